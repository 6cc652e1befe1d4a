// Sweeps shared with other processes.
//
// Every process runs the same chain: the same generator stream, the same
// plans, a complete copy of the state. The loci are split into contiguous
// blocks, one a process; a locus or cell sweep evaluates only the moves of
// this process's block, then the processes exchange what the fold and the
// later moves need (every move's result, the new state of every locus whose
// move was accepted), so that each process folds every result in locus order
// itself and holds the whole state again when the sweep returns. The sums
// are therefore added in the one-thread order, from the very doubles a
// one-thread run computes.
//
// A population move is shared the same way: each process computes the
// terms of its own loci, the processes exchange them, and every process
// adds all of them in locus order; when the move is accepted they exchange
// the proposed cells of their loci, so that every process's cells follow.
//
// The engine knows only this interface; the exchange itself (MPI) lives
// above the driver.
#pragma once

#include "model/chain_state.hpp"

namespace tarnwick {

class Engine;

// Positions [begin, end) in the loci of a sweep.
struct LociRange {
    int begin = 0, end = 0;
};

class Distribution {
public:
    virtual ~Distribution() = default;
    // The positions of loci[0..count) (ascending) that lie in this
    // process's block.
    virtual LociRange block(const int* loci, int count) const = 0;
    // This process's block as locus numbers [begin, end).
    virtual LociRange own_loci() const = 0;
    // After the moves of `mine` were evaluated: fills e.result[0..count)
    // with every process's results and gives every locus whose move was
    // accepted elsewhere its new state.
    virtual void share_locus_moves(ChainState& s, Engine& e, int count, LociRange mine) = 0;
    // The same after a cell sweep: e.cell_accepted and e.cell_change of
    // every cell (j * count + n), and the new state of every locus with an
    // accepted cell.
    virtual void share_cell_moves(ChainState& s, Engine& e, int count, LociRange mine) = 0;
    // After each process filled e.locus_term (and, for `terms` 2,
    // e.locus_term2) for its own loci: those of every locus.
    virtual void share_locus_terms(const ChainState& s, Engine& e, int terms) = 0;
    // After each process filled e.population_pending for its own loci: the
    // pending cells of every locus.
    virtual void share_population_pending(const ChainState& s, Engine& e) = 0;
};

}  // namespace tarnwick
