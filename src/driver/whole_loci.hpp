// The loci that the result files print, when the chain's loci are spread
// over processes: each process holds the state of its own block of loci, and
// the process that writes gathers what a writer reads of every locus (the
// locus effects of a trace row, the sums of the per-locus results, the jump
// proposals of the pilot file) into a state of the whole data's loci, then
// writes from it with the writers of one process. Without shared sweeps the
// run's own state is written.
#pragma once

#include <vector>

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

class WholeLoci {
public:
    // Whether this process writes the result files.
    static bool writes(const Engine& e) { return e.distribution() == nullptr || e.distribution()->writes(); }

    // The sizes, flags and discard flags of the whole data (nothing is
    // gathered).
    const ChainState& shape(const ChainState& s, Engine& e);
    // The state a trace header or row is written from: sizes, flags, the
    // population values and log_likelihood of `s`, and the effect and the
    // discard flag of every locus. Every process calls it (the effects are
    // gathered); only the writing one may read the result.
    const ChainState& trace(const ChainState& s, Engine& e);
    // The state of the per-locus results: with the posterior sums and the
    // model counts of every locus.
    const ChainState& locus_results(const ChainState& s, Engine& e);
    // The jump proposals of every locus, for the pilot file.
    const ChainState& jump_proposals(const ChainState& s, Engine& e);
    // The band-frequency sums of every cell, sum_freq[i * J + j].
    const std::vector<double>& frequency_sums(const ChainState& s, Engine& e);

private:
    void take_shape(const ChainState& s, const Distribution& d);
    std::vector<double>& gathered(const Engine& e, const std::vector<double>& mine, int width);

    ChainState whole_;
    std::vector<double> mine_, all_;
};

}  // namespace tarnwick
