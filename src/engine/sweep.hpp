// The engine of the sampler: where and when the moves run.
//
// Each sweep runs in three steps:
// 1. the plan, in order on the calling thread: every move of the sweep takes
//    its draws (model/move.hpp) exactly as a one-thread sweep takes them. A
//    move's draws depend only on its own locus's values at the start of the
//    sweep, which the sweep's earlier moves do not change, so they can all
//    be drawn before any move is evaluated;
// 2. the evaluation, side by side over the loci: each move computes its
//    ratio, decides with its planned uniform and keeps or restores its own
//    locus's values;
// 3. the fold, in order on the calling thread: log_likelihood follows the
//    accepted moves by the same additions, in the same order, as in a
//    one-thread sweep. It starts as soon as the moves of the first loci are
//    done, while the calling thread waits for the last parts.
// A move reads and writes only its own locus's values (and the pending terms
// the engine lends it), so every value is the same double whatever the
// number of threads; sums over loci are added in locus order by the caller.
//
// The Engine owns the threads and every scratch space of the sweeps; the
// chain state holds the model and its cache only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <vector>

#include "engine/distribution.hpp"
#include "engine/thread_pool.hpp"
#include "model/chain_state.hpp"
#include "model/move.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace engine_internal {
class Scratch;
}

class Engine {
public:
    // Sweeps on the threads of `pool`, or (null) all on the calling thread.
    explicit Engine(ThreadPool* pool = nullptr) : pool_(pool) {}

    ThreadPool* pool() const { return pool_; }
    // Shares the locus and cell sweeps with other processes (null, the
    // default: every move runs here).
    void distribute(Distribution* d) { distribution_ = d; }
    Distribution* distribution() const { return distribution_; }
    int workers() const { return pool_ != nullptr ? pool_->size() : 1; }

    // Sizes the scratch space for the state's loci, populations and terms.
    // Only a call that finds the space too small allocates: the driver makes
    // the first when the chain starts, and every sweep calls it again (the
    // cell sweeps' space is sized by the first cell sweep).
    void fit(const ChainState& s);

    // The populations whose values a sweep moves together (see
    // sweep_populations): all of them, unless their pending cells would take
    // more than population_block_bytes (with the sweeps shared with other
    // processes: those of any process would take more than its share of it).
    int population_block() const { return population_block_; }
    // At most this many populations in a block (0, the default: as many as
    // the memory bound allows); the tests use it for short blocks.
    void limit_population_block(int most) { most_moved_together_ = most; }

private:
    friend class engine_internal::Scratch;
    friend bool setup_current_terms(ChainState& s, Engine& e);

    // The pending terms lent to the move that a worker runs, with its room
    // for the kernels' batches.
    PendingTerms pending_of(int worker) {
        const std::size_t w = static_cast<std::size_t>(worker);
        double* const batch = batches_.data() + w * 2 * batch_room_;
        return {locus_pending_.data() + w * locus_span_, locus_values_.data() + w * values_span_,
                KernelBatch{batch, batch + batch_room_, batch_room_}};
    }
    // The cell sweeps' space for `cells` moves.
    void fit_cells(std::size_t cells);

    ThreadPool* pool_;
    Distribution* distribution_ = nullptr;
    // Scratch of the sweeps, filled and read within one sweep.
    std::vector<int> loci_;              // the loci a sweep moves, in order
    std::vector<MoveResult> result_;     // one per locus of the sweep
    // The planned draws of a sweep, one per locus (or population), by kind
    // of move.
    std::tuple<std::vector<NormalStepDraws>, std::vector<WindowStepDraws>, std::vector<AllelePairDraws>,
               std::vector<SwitchDraws>, std::vector<CauchyStepDraws>>
        plans_;
    // The cell sweeps: the generator outputs of every cell's move, then
    // whether it was accepted and its change of log_likelihood.
    std::vector<std::uint32_t> cell_words_;
    std::vector<char> cell_accepted_;
    std::vector<double> cell_change_;
    std::vector<double> locus_pending_, locus_values_;
    std::size_t locus_span_ = 0, values_span_ = 0;
    // Each worker's batch room: arguments, then results.
    std::vector<double> batches_;
    std::size_t batch_room_ = 0;
    // A block of population moves: the pending cells (one population's
    // after the other's), the pending values (band intensities, one
    // population), the moves' terms at every locus, their sums, their
    // proposals and decisions.
    std::vector<double> population_pending_;
    std::vector<double> population_values_;
    std::vector<double> population_terms_;
    std::vector<double> population_sums_;
    std::vector<PopulationProposal> population_proposals_;
    std::vector<char> population_accepted_;
    std::vector<double> population_rows_;  // I * J, sized by the first move that fills them
    int population_block_ = 1;
    int most_moved_together_ = 0;
    // Shared with other processes, every one moves blocks of the same
    // populations: the fewest any of them can hold (0: not agreed yet).
    long long agreed_block_ = 0;
};

namespace engine_internal {

// The engine's scratch as its own sweeps (and the tests' single moves) reach
// it; the moves never name it.
class Scratch {
public:
    static std::vector<int>& loci(Engine& e) { return e.loci_; }
    static std::vector<MoveResult>& result(Engine& e) { return e.result_; }
    template <class Draws>
    static std::vector<Draws>& plans(Engine& e) {
        return std::get<std::vector<Draws>>(e.plans_);
    }
    static PendingTerms pending_of(Engine& e, int worker) { return e.pending_of(worker); }
    static void fit_cells(Engine& e, std::size_t cells) { e.fit_cells(cells); }
    static std::uint32_t* cell_words(Engine& e) { return e.cell_words_.data(); }
    static char* cell_accepted(Engine& e) { return e.cell_accepted_.data(); }
    static double* cell_change(Engine& e) { return e.cell_change_.data(); }
    static double* population_pending(Engine& e) { return e.population_pending_.data(); }
    static double* population_values(Engine& e) { return e.population_values_.data(); }
    static double* population_terms(Engine& e) { return e.population_terms_.data(); }
    static double* population_sums(Engine& e) { return e.population_sums_.data(); }
    static PopulationProposal* population_proposals(Engine& e) { return e.population_proposals_.data(); }
    static char* population_accepted(Engine& e) { return e.population_accepted_.data(); }
    static double* population_rows(Engine& e, const ChainState& s) {
        const std::size_t n = static_cast<std::size_t>(std::max(s.I, 0)) * static_cast<std::size_t>(std::max(s.J, 0));
        if (e.population_rows_.size() < n) e.population_rows_.resize(n);
        return e.population_rows_.data();
    }
};

}  // namespace engine_internal

// The most memory the pending cells of a block of population moves take;
// beyond it fewer populations are moved together. A population's sweep over
// loci this large is long enough to share among threads on its own.
constexpr std::size_t population_block_bytes = std::size_t{64} << 20;

// The most sums a population move adds over the loci.
constexpr int most_population_sums = 2;

// The cells of a population move whose terms are gathered into one batch
// (at most; a locus's cells are always one batch): enough that a vector
// kernel runs full (6 or more values a cell), few enough that the cells of
// the next batch, asked for from memory while the kernel runs, arrive in
// time.
constexpr std::size_t population_batch_cells = 16;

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

// Builds the current-state terms (model/current_terms.hpp), the loci's cells
// side by side, and fits the engine to them. False for a state whose shape
// the cells cannot hold.
[[nodiscard]] bool setup_current_terms(ChainState& s, Engine& e);

// Puts the loci that pass keep(i) in the engine's loci of a sweep, in order; returns how many.
template <class Keep>
int select_loci(const ChainState& s, Engine& e, Keep keep) {
    e.fit(s);
    std::vector<int>& loci = engine_internal::Scratch::loci(e);
    int n = 0;
    for (int i = 0; i < s.I; ++i)
        if (keep(i)) loci[n++] = i;
    return n;
}

// The loci that are not discarded, as the loci of a sweep; returns how many.
inline int select_kept_loci(const ChainState& s, Engine& e) {
    return select_loci(s, e, [&](int i) { return !s.discarded_loci[i]; });
}

// How far a plan has come. The workers look at it while the plan goes on, so
// it has a cache line to itself: anything the plan writes next to it would
// be taken from the plan's core at every look.
struct alignas(64) PlanProgress {
    WaitWord planned;
};

// The loci of the whole data (with the sweeps shared, not only this
// process's block).
inline int all_loci(const ChainState& s, const Engine& e) {
    return e.distribution() != nullptr ? e.distribution()->all_loci() : s.I;
}

// A sum over the loci in locus order: add(values) continues values[0 .. n)
// over the loci of the state, each term added in the one-thread order.
// Shared with other processes, the values arrive holding the running sums
// after the loci of the blocks before this one, and every process returns
// with the totals (engine/distribution.hpp).
template <class Add>
void add_over_loci(Engine& e, double* values, int n, Add add) {
    if (e.distribution() == nullptr) {
        add(values);
        return;
    }
    e.distribution()->continue_in_order(values, n, 1, [&](int, double* v) { add(v); });
}

// The same for one sum from `start`; returns the total.
template <class Add>
double sum_over_loci(Engine& e, double start, Add add) {
    double value = start;
    add_over_loci(e, &value, 1, [&](double* v) { *v = add(*v); });
    return value;
}

// After moves that may change what a plan reads of a locus (whether it
// carries its effect, the values that bound a redraw loop, the proposal
// scales): with the sweeps shared, the records of every locus made current.
inline void share_locus_records(const ChainState& s, Engine& e) {
    if (e.distribution() != nullptr) e.distribution()->share_records(s);
}

// The generator outputs that the replays of a range of loci pass over, taken
// in one go: a replay of a fixed number of draws adds them here; one that
// draws in place (a redraw loop) first passes over what is pending.
class SkippedWords {
public:
    void pass(std::size_t n) { words_ += n; }
    void flush() {
        randgen.skip(words_);
        words_ = 0;
    }

private:
    std::size_t words_ = 0;
};

// sweep_loci when the sweeps are shared with other processes (below).
template <class Draws, class Plan, class Move, class Fold, class Replay>
int sweep_loci_of_block(ChainState& s, Engine& e, int count, Plan plan, Move move, Fold fold, Replay replay);

// The three steps over the first `count` loci that select_loci chose:
// plan(i) -> Draws, move(i, draws, pending) -> MoveResult, fold(i, result).
// replay(records, i, skipped) takes the draws of locus i of another
// process's block (from its records) as plan would take them, and says
// whether the sweep moves it (nothing is drawn for a locus it does not
// move). Returns how many loci of the whole data the sweep moved.
//
// The plan is made on the calling thread while the workers start on the
// moves: it publishes how far it has come, and a part of the moves waits
// until its loci are planned (briefly polling, then asleep: the planner may
// be descheduled on a busy machine). Planning a locus takes a few generator
// outputs, moving it far more, so the workers seldom wait; on one thread the
// plan is simply made first. The planner takes parts only once the plan is
// made, so no part it waits for depends on itself.
template <class Draws, class Plan, class Move, class Fold, class Replay>
int sweep_loci(ChainState& s, Engine& e, int count, Plan plan, Move move, Fold fold, Replay replay) {
    if (e.distribution() != nullptr) return sweep_loci_of_block<Draws>(s, e, count, plan, move, fold, replay);
    e.fit(s);
    std::vector<Draws>& plans = engine_internal::Scratch::plans<Draws>(e);
    const std::vector<int>& loci = engine_internal::Scratch::loci(e);
    std::vector<MoveResult>& result = engine_internal::Scratch::result(e);
    constexpr int published_every = 256;
    PlanProgress progress;
    WaitWord& planned = progress.planned;
    auto make_plan = [&] {
        for (int n = 0; n < count; ++n) {
            plans[n] = plan(loci[n]);
            if (n % published_every == published_every - 1) planned.store(static_cast<std::uint32_t>(n + 1));
        }
        planned.store(static_cast<std::uint32_t>(count));
    };
    // The fold goes as far as the moves are done from the first locus on,
    // while the caller waits for the last parts.
    std::size_t folded = 0;
    auto fold_to = [&](std::size_t end) {
        for (; folded < end; ++folded) fold(loci[folded], result[folded]);
    };
    for_each_part_following(e.pool(), static_cast<std::size_t>(count), locus_grain(s), make_plan,
                            [&](std::size_t begin, std::size_t end, int worker) {
                                planned.wait([end](std::uint32_t done) { return done >= end; });
                                const PendingTerms pending = engine_internal::Scratch::pending_of(e, worker);
                                for (std::size_t n = begin; n < end; ++n)
                                    result[n] = move(loci[n], plans[n], pending);
                            },
                            fold_to);
    return count;
}

// sweep_loci shared with other processes: the loci of the blocks before
// this one replayed, this block's planned, both in order (the draws advance
// the one generator stream), then, while the calling thread replays the
// blocks after it, this block's moves evaluated side by side; the fold is
// passed along the processes.
template <class Draws, class Plan, class Move, class Fold, class Replay>
int sweep_loci_of_block(ChainState& s, Engine& e, int count, Plan plan, Move move, Fold fold, Replay replay) {
    e.fit(s);
    Distribution& shared = *e.distribution();
    const LocusRecords& records = shared.records();
    const LociRange own = shared.own_loci();
    int moved = count;
    SkippedWords skipped;
    auto replay_loci = [&](int from, int to) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = from; i < to; ++i) moved += replay(records, i, skipped) ? 1 : 0;
        skipped.flush();
        shared.count_replay(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    };
    replay_loci(0, own.begin);
    std::vector<Draws>& plans = engine_internal::Scratch::plans<Draws>(e);
    const std::vector<int>& loci = engine_internal::Scratch::loci(e);
    std::vector<MoveResult>& result = engine_internal::Scratch::result(e);
    for (int n = 0; n < count; ++n) plans[n] = plan(loci[n]);
    auto replay_later_blocks = [&] { replay_loci(own.end, shared.all_loci()); };
    for_each_part_after(e.pool(), static_cast<std::size_t>(count), locus_grain(s), replay_later_blocks,
                        [&](std::size_t begin, std::size_t end, int worker) {
                            const PendingTerms pending = engine_internal::Scratch::pending_of(e, worker);
                            for (std::size_t n = begin; n < end; ++n) result[n] = move(loci[n], plans[n], pending);
                        });
    shared.continue_in_order(&s.log_likelihood, 1, 1, [&](int, double* running) {
        s.log_likelihood = *running;
        for (int n = 0; n < count; ++n) fold(loci[n], result[n]);
        *running = s.log_likelihood;
    });
    return moved;
}

// The replay of a move of fixed draws (Draws::words outputs) at every locus
// that is not discarded.
template <class Draws>
bool replay_kept_locus(const LocusRecords& records, int i, SkippedWords& skipped) {
    if (records.loci[i].discarded) return false;
    skipped.pass(Draws::words);
    return true;
}

// Shared with other processes: this block's generator outputs of a cell
// sweep over `count` kept loci, `words` a cell, in the engine's cell words (population
// after population), the other blocks' passed over.
void take_cell_words(const ChainState& s, Engine& e, int count, int words);

// The cells of one locus as a cell sweep hands them to a row move: the
// draws of population j's cell, and the place of its result.
template <class Draws>
class CellRow {
public:
    CellRow(const std::uint32_t* words, char* accepted, double* change, std::size_t stride, std::size_t n)
        : words_(words), accepted_(accepted), change_(change), stride_(stride), n_(n) {}
    Draws draws(int j) const { return Draws::from_words(words_ + cell(j) * Draws::words); }
    void result(int j, const MoveResult& r) const {
        accepted_[cell(j)] = r.accepted;
        change_[cell(j)] = r.accepted ? r.added - r.removed : -0.0;
    }

private:
    std::size_t cell(int j) const { return static_cast<std::size_t>(j) * stride_ + n_; }
    const std::uint32_t* words_;
    char* accepted_;
    double* change_;
    std::size_t stride_, n_;
};

// sweep_cells with the J cells of a locus handed to the move together:
// row_move(i, row, pending) evaluates every population's move of locus i,
// each from row.draws(j), and gives each result to row.result(j, r). A
// cell's move reads and writes only its own cell (and the locus's and its
// population's parameters, which no cell move changes), so a row move may
// work on its cells side by side, e.g. to take their terms in one kernel
// call; what each move computes is the same.
template <class Draws, class RowMove>
void sweep_cell_rows(ChainState& s, Engine& e, RowMove row_move);

// The moves of one value in every cell (locus and population) of the loci
// that are not discarded: population after population and, within each,
// locus after locus, the order of their draws and of the fold. Each move
// takes Draws::words generator outputs, all of them taken by the plan at
// once. The moves are evaluated locus by locus, side by side, so that a
// thread walks through the cells of its loci as they lie in memory:
// move(i, j, draws, pending) -> MoveResult. The fold then adds each accepted
// move's change, added - removed, to log_likelihood in the order of the
// draws (a rejected move's change is kept as -0.0). Shared with other
// processes, each takes its own cells' outputs of every population's run
// and passes over the others', and the fold goes round the processes once a
// population.
template <class Draws, class Move>
void sweep_cells(ChainState& s, Engine& e, Move move) {
    sweep_cell_rows<Draws>(s, e, [&](int i, const CellRow<Draws>& row, const PendingTerms& pending) {
        for (int j = 0; j < s.J; ++j) row.result(j, move(i, j, row.draws(j), pending));
    });
}

template <class Draws, class RowMove>
void sweep_cell_rows(ChainState& s, Engine& e, RowMove row_move) {
    constexpr int words = Draws::words;
    static_assert(words <= most_cell_words, "the engine holds most_cell_words outputs a cell");
    const int count = select_kept_loci(s, e);
    const std::size_t cells = static_cast<std::size_t>(count) * static_cast<std::size_t>(s.J);
    Distribution* const shared = e.distribution();
    engine_internal::Scratch::fit_cells(e, cells);
    std::uint32_t* const cell_words = engine_internal::Scratch::cell_words(e);
    char* const cell_accepted = engine_internal::Scratch::cell_accepted(e);
    double* const cell_change = engine_internal::Scratch::cell_change(e);
    const std::vector<int>& loci = engine_internal::Scratch::loci(e);
    if (shared == nullptr) {
        randgen.fill(cell_words, cells * static_cast<std::size_t>(words));
    } else {
        take_cell_words(s, e, count, words);
    }
    for_each_part(e.pool(), static_cast<std::size_t>(count), locus_grain(s),
                  [&](std::size_t begin, std::size_t end, int worker) {
                      const PendingTerms pending = engine_internal::Scratch::pending_of(e, worker);
                      for (std::size_t n = begin; n < end; ++n) {
                          const CellRow<Draws> row(cell_words, cell_accepted, cell_change,
                                                   static_cast<std::size_t>(count), n);
                          row_move(loci[n], row, pending);
                      }
                  });
    // A rejected move's change is -0.0, which leaves every double as it is
    // (x + -0.0 is x, -0.0 included), so the fold adds every cell's change
    // without a branch: about half the moves are accepted, at random, and a
    // branch on it would be mispredicted as often, on the one thread.
    if (shared == nullptr) {
        double log_likelihood = s.log_likelihood;
        for (std::size_t c = 0; c < cells; ++c) log_likelihood = log_likelihood + cell_change[c];
        s.log_likelihood = log_likelihood;
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(count);
    shared->continue_in_order(&s.log_likelihood, 1, s.J, [&](int j, double* running) {
        double log_likelihood = *running;
        const double* change = cell_change + static_cast<std::size_t>(j) * stride;
        for (std::size_t n = 0; n < stride; ++n) log_likelihood = log_likelihood + change[n];
        *running = log_likelihood;
    });
}

// Runs body(i) for every locus that is not discarded, side by side, at
// least `grain` loci a part.
template <class Body>
void for_each_kept_locus(const ChainState& s, const Engine& e, std::size_t grain, Body body) {
    for_each_part(e.pool(), static_cast<std::size_t>(s.I), grain, [&](std::size_t begin, std::size_t end, int) {
        for (std::size_t i = begin; i < end; ++i)
            if (!s.discarded_loci[i]) body(static_cast<int>(i));
    });
}

}  // namespace tarnwick
