// The engine's sweeps shared over the processes of an MPI job
// (engine/distribution.hpp): each process holds the state of its block of
// loci (block_split.hpp), and what crosses between them is
// - the sums passed along: a message of a few doubles from each process to
//   the next (the last to the first between the rounds of a sum ordered by
//   population), then the totals broadcast by the last;
// - the records of the loci whose record changed (after the jumps, the
//   moves of mu and delta, the tuning of the proposals): the locus number
//   and its record, gathered by every process;
// - for the result files, the per-locus values the writers print, gathered
//   on rank 0: the locus effects of each trace row, the posterior sums at
//   the end, the jump proposals once.
#pragma once

#include <vector>

#include "engine/distribution.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

class SharedSweeps : public Distribution {
public:
    // The blocks `first` (ranks + 1 locus numbers, block_split.hpp) over
    // the job's processes; this process is `rank` and `s` the state of its
    // block, whose records every process gathers here.
    SharedSweeps(const ChainState& s, std::vector<int> first, int rank, int ranks);

    LociRange own_loci() const override { return {first_[rank_], first_[rank_ + 1]}; }
    int all_loci() const override { return first_.back(); }
    int processes() const override { return ranks_; }
    const LocusRecords& records() const override { return records_; }
    void share_records(const ChainState& s) override;
    void share_loci_values(const std::vector<double>& mine, std::vector<double>& all) override;
    void continue_in_order(double* values, int n, int rounds,
                           const std::function<void(int round, double* values)>& add) override;
    void gather_loci(const double* mine, int width, std::vector<double>& all) override;
    long long smallest(long long value) override;
    long long largest(long long value) override;
    bool writes() const override { return rank_ == 0; }
    void count_replay(double seconds) override { replay_seconds_ += seconds; }
    double replay_seconds() const { return replay_seconds_; }

    // What this process has sent so far, by kind of message: the passes of
    // the ordered sums (a message to the next process, or the broadcast of
    // the totals), the changed records, the gathers for the result files.
    struct Traffic {
        long long messages = 0, bytes = 0;
    };
    enum Kind { pass, record, gather, kinds };
    const Traffic& sent(Kind k) const { return sent_[k]; }
    // The passes along the processes made so far (each sum's, on every
    // process).
    long long passes() const { return passes_; }

private:
    void gather_records(const ChainState& s);
    void count(Kind k, long long bytes) {
        sent_[k].bytes += bytes;
        ++sent_[k].messages;
    }

    int rank_, ranks_;
    std::vector<int> first_;  // ranks + 1: the first locus of each block
    LocusRecords records_;
    std::vector<char> mine_, all_;
    std::vector<int> sizes_, from_;
    Traffic sent_[kinds];
    long long passes_ = 0;
    double replay_seconds_ = 0.0;
};

}  // namespace tarnwick
