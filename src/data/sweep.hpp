// The sweeps of the sampler, each in three steps:
// 1. the plan, in order on the calling thread: every move of the sweep takes
//    its generator outputs (PlannedMove) exactly as a one-thread sweep takes
//    them. A move's draws depend only on its own locus's values at the start
//    of the sweep, which the sweep's earlier moves do not change, so they can
//    all be drawn before any move is evaluated;
// 2. the evaluation, side by side over the loci: each move computes its
//    ratio, decides with its planned uniform and keeps or restores its own
//    locus's values;
// 3. the fold, in order on the calling thread: log_likelihood follows the
//    accepted moves by the same additions, in the same order, as in a
//    one-thread sweep.
// A move reads and writes only its own locus's values (and its worker's
// pending terms), so every value is the same double whatever the number of
// threads; sums over loci are added in locus order by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "data/chain_state.hpp"
#include "data/thread_pool.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

// Workers the sweeps of s run on.
inline int sweep_workers(const ChainState& s) { return s.sweep.pool != nullptr ? s.sweep.pool->size() : 1; }

// Sizes the work space for the state's loci and populations. Only the first
// call allocates: the driver makes it when the chain starts, and the sweeps,
// which call it too, then reuse the space.
SweepSpace& sweep_space(ChainState& s);

// The most generator outputs a move of a cell sweep takes.
constexpr int most_cell_words = 3;

// Loci in a part of a sweep over loci: a part of fewer cells than this costs
// more to hand to a thread than it saves.
std::size_t locus_grain(const ChainState& s);
// The same for work that only copies a few values a locus (the accepted
// terms of a population move): far more loci make a part worth a thread.
std::size_t copy_grain(const ChainState& s);
// Sets the cells of the smallest part, of moves and of copies alike (0: the
// defaults). Small data sets then share their sweeps too: the tests use it
// to split sweeps of a few loci.
void set_smallest_part(std::size_t cells);

// A normal step in a plan: its two generator outputs, taken now, and the
// draw made from them by the move (the same double as randNorm's).
inline void plan_normal(PlannedMove& m) {
    m.radius_word = randgen.randInt();
    m.angle_word = randgen.randInt();
}
inline double planned_normal(const PlannedMove& m, double mean, double sd) {
    return normal_of_outputs(m.radius_word, m.angle_word, mean, sd);
}

// The acceptance uniform of a planned move (randDblExc's).
inline double planned_u(const PlannedMove& m) { return open_unit(m.accept_word); }

// The plans of the moves whose draws are one step and the acceptance
// uniform: a normal step, or a uniform window offset.
inline void plan_normal_step(PlannedMove& m) {
    plan_normal(m);
    m.accept_word = randgen.randInt();
}
inline void plan_window_step(PlannedMove& m) {
    m.step_word = randgen.randInt();
    m.accept_word = randgen.randInt();
}

// Puts the loci that pass keep(i) in sweep.loci, in order; returns how many.
template <class Keep>
int select_loci(ChainState& s, Keep keep) {
    SweepSpace& w = sweep_space(s);
    int n = 0;
    for (int i = 0; i < s.I; ++i)
        if (keep(i)) w.loci[n++] = i;
    return n;
}

// The loci that are not discarded, in sweep.loci; returns how many.
inline int select_kept_loci(ChainState& s) {
    return select_loci(s, [&](int i) { return !s.discarded_loci[i]; });
}

// How far a plan has come. The workers look at it while the plan goes on, so
// it has a cache line to itself: anything the plan writes next to it would
// be taken from the plan's core at every look.
struct alignas(64) PlanProgress {
    WaitWord planned;
};

// The three steps over the first `count` loci of sweep.loci:
// plan(i, planned) fills the PlannedMove in place (a plan writes only the
// draws its move reads), move(i, planned, worker) -> MoveResult,
// fold(i, result).
//
// The plan is made on the calling thread while the workers start on the
// moves: it publishes how far it has come, and a part of the moves waits
// until its loci are planned (briefly polling, then asleep: the planner may
// be descheduled on a busy machine). Planning a locus takes a few generator
// outputs, moving it far more, so the workers seldom wait; on one thread the
// plan is simply made first. The planner takes parts only once the plan is
// made, so no part it waits for depends on itself.
template <class Plan, class Move, class Fold>
void sweep_loci(ChainState& s, int count, Plan plan, Move move, Fold fold) {
    SweepSpace& w = sweep_space(s);
    constexpr int published_every = 256;
    PlanProgress progress;
    WaitWord& planned = progress.planned;
    auto make_plan = [&] {
        for (int n = 0; n < count; ++n) {
            plan(w.loci[n], w.plan[n]);
            if (n % published_every == published_every - 1) planned.store(static_cast<std::uint32_t>(n + 1));
        }
        planned.store(static_cast<std::uint32_t>(count));
    };
    for_each_part_after(w.pool, static_cast<std::size_t>(count), locus_grain(s), make_plan,
                        [&](std::size_t begin, std::size_t end, int worker) {
                            planned.wait([end](std::uint32_t done) { return done >= end; });
                            for (std::size_t n = begin; n < end; ++n)
                                w.result[n] = move(w.loci[n], w.plan[n], worker);
                        });
    for (int n = 0; n < count; ++n) fold(w.loci[n], w.result[n]);
}

// The moves of one value in every cell (locus and population) of the loci
// that are not discarded: population after population and, within each,
// locus after locus, the order of their draws and of the fold. Each move
// takes `words` generator outputs, all of them taken by the plan at once.
// The moves are evaluated locus by locus, side by side, so that a thread
// walks through the cells of its loci as they lie in memory:
// move(i, j, words, worker) -> MoveResult. The fold then adds each accepted
// move's change, added - removed, to log_likelihood in the order of the
// draws.
template <int words, class Move>
void sweep_cells(ChainState& s, Move move) {
    static_assert(words <= most_cell_words, "sweep_space holds most_cell_words outputs a cell");
    SweepSpace& w = sweep_space(s);
    const int count = select_kept_loci(s);
    const std::size_t cells = static_cast<std::size_t>(count) * static_cast<std::size_t>(s.J);
    randgen.fill(w.cell_words.data(), cells * static_cast<std::size_t>(words));
    for_each_part(w.pool, static_cast<std::size_t>(count), locus_grain(s),
                  [&](std::size_t begin, std::size_t end, int worker) {
                      for (std::size_t n = begin; n < end; ++n) {
                          for (int j = 0; j < s.J; ++j) {
                              const std::size_t c = static_cast<std::size_t>(j) * count + n;
                              const MoveResult r = move(w.loci[n], j, w.cell_words.data() + c * words, worker);
                              w.cell_accepted[c] = r.accepted;
                              w.cell_change[c] = r.added - r.removed;
                          }
                      }
                  });
    for (std::size_t c = 0; c < cells; ++c)
        if (w.cell_accepted[c]) s.log_likelihood = s.log_likelihood + w.cell_change[c];
}

// Runs body(i, worker) for every locus that is not discarded, side by side,
// at least `grain` loci a part.
template <class Body>
void for_each_kept_locus(ChainState& s, std::size_t grain, Body body) {
    for_each_part(s.sweep.pool, static_cast<std::size_t>(s.I), grain,
                  [&](std::size_t begin, std::size_t end, int worker) {
                      for (std::size_t i = begin; i < end; ++i)
                          if (!s.discarded_loci[i]) body(static_cast<int>(i), worker);
                  });
}

}  // namespace tarnwick
