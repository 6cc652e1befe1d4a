// The sweeps of the moves of one value a population (the population effects
// beta[j], the Fis f[j]): the population-wise counterpart of sweep_loci.
//
// A population move's ratio sums terms over every kept locus, and a locus's
// term reads only that locus's values and the population's moved value, so
// the moves of several populations can be evaluated together: the engine
// takes the populations in blocks and, for each block,
// 1. plans the draws and makes the proposals, in population order (each move
//    takes its draws whatever the others decide, so the generator stream is
//    that of one move at a time);
// 2. evaluates every kept cell of the block side by side over the loci
//    (population by population within a part, each population's pending
//    cells written one after the other);
// 3. adds the sums of the block in locus order, passed along the processes
//    when the sweeps are shared (one pass carries the whole block's sums);
// 4. decides the moves in population order from their sums;
// 5. makes the accepted moves' pending cells current, side by side over the
//    loci (or, for a move whose sums computed its pending space population
//    by population, over the populations).
// The additions are those of a sweep of one population at a time, so every
// value is the same double on any number of threads and processes.
//
// A move is a class that gives the engine its kind and its steps:
//   using Draws = ...;                        the draws of one move
//   static constexpr int sums;                its sums over the loci (0 to 2)
//   static constexpr PopulationPending pending;   the pending space it needs
//   static constexpr bool evaluates;          whether step 2 runs: without it
//       the terms are computed in step 3 itself (each population in locus
//       order), and the populations of a block are summed side by side
//   static constexpr bool accept_computes;    whether making a cell current
//       computes it again (a move's share of a part) or copies it
//   PopulationProposal propose(int j, const Draws&);   stores the proposal
//   void evaluate(int i, int j, const PopulationCell&);      (if evaluates)
//   or void evaluate_range(int j, const PopulationSpan&);   the loci of a
//       part at once (model/move.hpp), so that their terms make batches
//   void start(int j, const PopulationProposal&, double* sums);  (if sums)
//   void add(int i, int j, const PopulationCell&, double* sums);  (if sums)
//       in locus order, the running sums in `sums`
//   bool decide(int j, const Draws&, const PopulationProposal&, const double* sums);
//       the accept rule: a rejection puts the value back
//   void accept(int i, int j, const PopulationCell&);
//   void accepted_locus(int i, double* row);   (optional) once the accepted
//       cells of locus i are current, in the same pass: row holds J doubles
//       of the engine's, for what the caller reads of every cell afterwards
//       (population_rows)
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/sweep.hpp"
#include "model/current_terms.hpp"

namespace tarnwick {

// The pending space a population move fills at each locus: the proposed
// cell (column layout), the proposed values of its individuals (band
// intensities: one population at a time), or none (a move whose decision
// does not read the data).
enum class PopulationPending { none, cells, values };

// What the engine lends a population move at locus i: its pending cell,
// the block's pending values (laid out by population_value) and the move's
// terms at the locus, term(0) to term(sums - 1). Each term k of a block lies
// in an array of its own, locus after locus, which the sums read in order.
struct PopulationCell {
    double* cell;
    double* values;
    double* terms;
    std::size_t term_stride;
    double& term(int k) const { return terms[static_cast<std::size_t>(k) * term_stride]; }
};

namespace engine_internal {

// Whether a move evaluates a range of loci at once (evaluate_range).
template <class Move, class = void>
struct evaluates_ranges : std::false_type {};
template <class Move>
struct evaluates_ranges<Move, std::void_t<decltype(std::declval<const Move&>().evaluate_range(0, std::declval<const PopulationSpan&>()))>>
    : std::true_type {};

// Whether a move follows each locus of its accept pass (accepted_locus).
template <class Move, class = void>
struct follows_loci : std::false_type {};
template <class Move>
struct follows_loci<Move, std::void_t<decltype(std::declval<Move&>().accepted_locus(0, std::declval<double*>()))>>
    : std::true_type {};

// The populations a sweep moves together for a move of this kind.
template <class Move>
int population_block_of(const ChainState& s, const Engine& e) {
    if constexpr (Move::pending == PopulationPending::cells) return e.population_block();
    if constexpr (Move::pending == PopulationPending::values) return 1;
    return std::max(s.J, 1);
}

// The space lent at locus i to the population in `slot` of a block.
template <class Move>
PopulationCell population_cell(const ChainState& s, Engine& e, int slot, int i) {
    PopulationCell c{nullptr, nullptr, nullptr, 0};
    if constexpr (Move::pending == PopulationPending::cells)
        c.cell = Scratch::population_pending(e) + static_cast<std::size_t>(slot) * s.terms.column[static_cast<std::size_t>(s.I)] +
                 s.terms.column[i];
    if constexpr (Move::pending == PopulationPending::values) c.values = Scratch::population_values(e);
    if constexpr (Move::sums > 0) {
        const std::size_t I = static_cast<std::size_t>(s.I);
        c.terms = Scratch::population_terms(e) + static_cast<std::size_t>(slot) * I + static_cast<std::size_t>(i);
        c.term_stride = static_cast<std::size_t>(e.population_block()) * I;
    }
    return c;
}

// The loci [begin, end) lent to the population in `slot` of a block, with
// the batch room of `worker`.
template <class Move>
PopulationSpan population_span(const ChainState& s, Engine& e, int slot, std::size_t begin, std::size_t end, int worker) {
    const PopulationCell first = population_cell<Move>(s, e, slot, 0);
    return {static_cast<int>(begin), static_cast<int>(end), first.cell - s.terms.column[0], first.terms, first.term_stride,
            Scratch::pending_of(e, worker).batch};
}

// Step 3 over this process's loci: the block's sums go on from `sums`.
template <class Move>
void add_block_sums(const ChainState& s, Engine& e, Move& move, int first, int count, double* sums) {
    constexpr int S = Move::sums;
    auto add_population = [&](int slot) {
        // The running sums in locals: through the pointer, each addition
        // would wait for the store of the one before.
        double running[S];
        for (int k = 0; k < S; ++k) running[k] = sums[slot * S + k];
        for (int i = 0; i < s.I; ++i)
            if (!s.discarded_loci[i]) move.add(i, first + slot, population_cell<Move>(s, e, slot, i), running);
        for (int k = 0; k < S; ++k) sums[slot * S + k] = running[k];
    };
    if constexpr (Move::evaluates) {
        for (int slot = 0; slot < count; ++slot) add_population(slot);
    } else {
        // The terms are the work here: the populations side by side, each
        // over its loci in order.
        for_each_part(e.pool(), static_cast<std::size_t>(count), 1, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t slot = begin; slot < end; ++slot) add_population(static_cast<int>(slot));
        });
    }
}

// Steps 1 to 5 for the populations [first, first + count); returns how many
// moves were accepted.
template <class Move>
int sweep_population_block(ChainState& s, Engine& e, Move& move, int first, int count) {
    using Draws = typename Move::Draws;
    constexpr int S = Move::sums;
    std::vector<Draws>& plans = Scratch::plans<Draws>(e);
    PopulationProposal* const proposals = Scratch::population_proposals(e);
    char* const accepted = Scratch::population_accepted(e);
    double* const sums = Scratch::population_sums(e);
    for (int slot = 0; slot < count; ++slot) {
        plans[slot] = Draws::plan();
        proposals[slot] = move.propose(first + slot, plans[slot]);
    }
    if constexpr (Move::evaluates) {
        for_each_part(e.pool(), static_cast<std::size_t>(s.I), locus_grain(s),
                      [&](std::size_t begin, std::size_t end, int worker) {
                          for (int slot = 0; slot < count; ++slot) {
                              const int j = first + slot;
                              if constexpr (evaluates_ranges<Move>::value) {
                                  move.evaluate_range(j, population_span<Move>(s, e, slot, begin, end, worker));
                              } else {
                                  for (std::size_t n = begin; n < end; ++n) {
                                      const int i = static_cast<int>(n);
                                      if (s.discarded_loci[i]) continue;
                                      // A population's cells lie a row apart:
                                      // the next locus's is fetched ahead.
                                      if (const double* next = next_locus_cell(s, i, j)) {
                                          __builtin_prefetch(next);
                                          __builtin_prefetch(next + s.terms.width[i + 1] - 1);
                                      }
                                      move.evaluate(i, j, population_cell<Move>(s, e, slot, i));
                                  }
                              }
                          }
                      });
    }
    if constexpr (S > 0) {
        for (int slot = 0; slot < count; ++slot) move.start(first + slot, proposals[slot], sums + slot * S);
        add_over_loci(e, sums, count * S, [&](double* v) { add_block_sums(s, e, move, first, count, v); });
    }
    int taken = 0;
    for (int slot = 0; slot < count; ++slot) {
        accepted[slot] = move.decide(first + slot, plans[slot], proposals[slot], sums + slot * S);
        taken += accepted[slot] ? 1 : 0;
    }
    if (taken == 0) return 0;
    if constexpr (!Move::evaluates && S > 0) {
        // The pending space was filled population by population, side by
        // side: it is made current the same way.
        for_each_part(e.pool(), static_cast<std::size_t>(count), 1, [&](std::size_t begin, std::size_t end, int) {
            for (std::size_t n = begin; n < end; ++n) {
                const int slot = static_cast<int>(n);
                if (!accepted[slot]) continue;
                for (int i = 0; i < s.I; ++i)
                    if (!s.discarded_loci[i]) move.accept(i, first + slot, population_cell<Move>(s, e, slot, i));
            }
        });
        return taken;
    }
    const std::size_t grain = Move::accept_computes ? locus_grain(s) : copy_grain(s);
    double* const rows = follows_loci<Move>::value ? Scratch::population_rows(e, s) : nullptr;
    for_each_kept_locus(s, e, grain, [&](int i) {
        for (int slot = 0; slot < count; ++slot)
            if (accepted[slot]) move.accept(i, first + slot, population_cell<Move>(s, e, slot, i));
        if constexpr (follows_loci<Move>::value)
            move.accepted_locus(i, rows + static_cast<std::size_t>(i) * static_cast<std::size_t>(s.J));
    });
    return taken;
}

}  // namespace engine_internal

// The rows that a move's accepted_locus filled in its last sweep: J doubles
// a locus, locus after locus.
inline const double* population_rows(const ChainState& s, Engine& e) {
    return engine_internal::Scratch::population_rows(e, s);
}

// The moves of every population, in blocks (see above); returns how many
// were accepted.
template <class Move>
int sweep_populations(ChainState& s, Engine& e, Move& move) {
    static_assert(Move::sums >= 0 && Move::sums <= most_population_sums, "the engine holds at most two sums");
    // The terms are held for a block of pending cells at most.
    static_assert(Move::sums == 0 || Move::pending != PopulationPending::none, "a move with sums has pending space");
    e.fit(s);
    const int block = engine_internal::population_block_of<Move>(s, e);
    int taken = 0;
    for (int first = 0; first < s.J; first += block)
        taken += engine_internal::sweep_population_block(s, e, move, first, std::min(block, s.J - first));
    return taken;
}

}  // namespace tarnwick
