// The chain driver: initial state, pilot runs that tune the proposals and
// measure each locus effect for the jump proposal, the sampling run with its
// keep rule, and the end of the run.
#pragma once

#include <fstream>
#include <string>

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"
#include "driver/command_line.hpp"

namespace tarnwick {

// Where every locus's heterozygote location mu starts. The mu moves draw
// inside (-aflp_pc, 1) from the current mu, so the threshold must lie below it.
constexpr double initial_mu = 0.2;

// The result files of a run, opened before the chain starts. A stream that
// the run does not write is left closed.
struct ResultFiles {
    std::ofstream sel, fst, freq, acc, pilot;
    std::string sel_name, fst_name, freq_name, acc_name, pilot_name;
};

// Gives every parameter, scale and accumulator its initial value (this fixes
// the first draws of the run), builds the current-state terms and computes
// log_likelihood. The engine runs the sweeps of the chain.
// False, with nothing built, for a state whose shape the cells cannot hold
// (the readers never make one).
[[nodiscard]] bool set_initial_state(ChainState& s, Engine& e, const RunOptions& o);

// One iteration of the schedule. In the sampling run the locus effects of
// included loci only are updated and the jumps run; `alpha_updates` counts
// the locus-effect updates made.
void run_iteration(ChainState& s, Engine& e, bool sampling, long long& alpha_updates);

// Multiplies or divides each proposal scale by its factor from the
// acceptance rates of the pilot run just ended.
void tune_proposals(ChainState& s);

// Whether pilot run r (from 0) of nb_pilot adds to the jump-proposal
// statistics: the later half of the runs, 2 (r + 1) >= nb_pilot.
inline bool contributes_to_jump_statistics(int r, int nb_pilot) { return 2LL * (r + 1) >= nb_pilot; }

// Sets every acceptance counter to 0.
void reset_acceptance_counters(ChainState& s);

// Runs the whole chain from the initial state to the closed result files.
// Returns the exit status (1 when a result file could not be written).
int run_chain(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files);

}  // namespace tarnwick
