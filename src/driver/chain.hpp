// The chain driver: initial state, pilot runs that tune the proposals and
// measure each locus effect for the jump proposal, the sampling run with its
// keep rule, and the end of the run.
#pragma once

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/sweep.hpp"
#include "model/chain_state.hpp"
#include "driver/command_line.hpp"
#include "driver/result_stream.hpp"

namespace tarnwick {

// Where every locus's heterozygote location mu starts. The mu moves draw
// inside (-aflp_pc, 1) from the current mu, so the threshold must lie below it.
constexpr double initial_mu = 0.2;

// The files a run writes besides the check file, opened before the chain
// starts, each with the running checksum of its bytes (the seed file is
// written and closed at the start). A stream that the run does not write is
// left closed.
struct ResultFiles {
    ResultStream sel, fst, freq, acc, pilot, seed;
    std::string sel_name, fst_name, freq_name, acc_name, pilot_name, seed_name;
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

// Where the chain stands between two iterations: what the driver keeps
// besides the chain state. A run restored with it (and the state and the
// generator of the same moment) goes on as if it had never stopped.
struct ChainProgress {
    static constexpr int pilot_stage = 0;
    static constexpr int sampling_stage = 1;
    int stage = pilot_stage;
    int pilot_run = 0;                // the pilot run under way (nb_pilot once they are over)
    int iteration = 0;                // the next iteration of that pilot run or of the sampling run
    long long iterations_run = 0;     // pilot and sampling iterations together
    std::vector<double> sum_squares;  // I: the pilot's sums of squared locus effects
    long long contributing = 0;       // pilot runs added to the jump-proposal statistics
    long long alpha_updates = 0;      // locus-effect updates of the sampling run
    long long last_printed = 0;       // the last percentage on the console
    int kept = 0;                     // samples kept
};

// Iterations of the whole schedule, pilot runs included.
long long schedule_length(const ChainState& s);

// Called after every iteration, when everything the iteration does is done
// (a pilot run's tuning included), with the signal that asked the run to
// stop (0 for none; see interruption.hpp), read once for the hook and the
// chain alike. keep_running goes on (and a signal then ends the run as an
// interrupted one); any other value stops the chain there and becomes the
// run's exit status.
constexpr int keep_running = -1;
using IterationHook = std::function<int(const ChainState&, const ChainProgress&, int signal)>;

// Sets the initial state (see set_initial_state), prints the start of the
// pilot runs and makes the progress of a fresh chain. False as
// set_initial_state, after a message.
[[nodiscard]] bool start_chain(ChainState& s, Engine& e, const RunOptions& o, ChainProgress& p);

// Runs the chain from `p` to the closed result files, calling `hook` (when
// set) after every iteration. Returns the exit status: 1 when a result file
// could not be written, the hook's status when it stopped the chain, 130 or
// 143 when a signal ended it.
int continue_chain(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files, ChainProgress& p,
                   const IterationHook& hook);

// Runs the whole chain from the initial state to the closed result files.
// Returns the exit status (1 when a result file could not be written).
int run_chain(ChainState& s, Engine& e, const RunOptions& o, ResultFiles& files);

}  // namespace tarnwick
