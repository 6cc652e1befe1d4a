// The engine's sweeps shared over the processes of an MPI job: each process
// evaluates the moves of its block of loci (block_split.hpp), then every
// process receives every other's results in locus order and the new state
// of every locus whose move was accepted (locus_state.hpp), so that all of
// them fold the same results in the one-thread order and keep the whole
// state.
//
// Per sweep, one exchange of two round trips (the sizes, then the bytes):
// - a locus sweep: per locus of the block, whether its move was accepted
//   and its two terms (17 bytes), then the state of each accepted locus;
// - a cell sweep: per cell of the block, whether its move was accepted and
//   its change of log_likelihood (9 bytes), then the state of each locus
//   with an accepted cell;
// - a population move (population effects): its term, or two, of each
//   locus of the block (8 or 16 bytes), and when it is accepted the
//   proposed cells of the block's loci.
#pragma once

#include <vector>

#include "engine/distribution.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

class SharedSweeps : public Distribution {
public:
    // The blocks of `s` over the job's processes; this process is `rank`.
    SharedSweeps(const ChainState& s, int rank, int ranks);

    LociRange block(const int* loci, int count) const override;
    LociRange own_loci() const override { return {first_[rank_], first_[rank_ + 1]}; }
    void share_locus_moves(ChainState& s, Engine& e, int count, LociRange mine) override;
    void share_cell_moves(ChainState& s, Engine& e, int count, LociRange mine) override;
    void share_locus_terms(const ChainState& s, Engine& e, int terms) override;
    void share_population_pending(const ChainState& s, Engine& e) override;

    // The bytes this process has sent and the exchanges it has made so far.
    long long bytes_sent() const { return bytes_sent_; }
    long long exchanges() const { return exchanges_; }

private:
    LociRange block_of(int rank, const int* loci, int count) const;
    void exchange();

    int rank_, ranks_;
    std::vector<int> first_;  // ranks + 1: the first locus of each block
    std::vector<char> mine_, all_;
    std::vector<int> from_;
    long long bytes_sent_ = 0, exchanges_ = 0;
};

}  // namespace tarnwick
