// Checkpoints of a running chain: when to write one, the lengths of the
// result files it records, SIGTERM, and the resumed run's set-up (the
// checks that leave everything on disk alone when they refuse, then the
// result files cut back to their recorded lengths).
#pragma once

#include <string>

#include "driver/chain.hpp"
#include "driver/checkpoint.hpp"
#include "driver/command_line.hpp"
#include "engine/sweep.hpp"

namespace tarnwick {

class RunCheckpoints {
public:
    RunCheckpoints(const RunOptions& o, RunIdentity id, int every, ResultFiles& files);

    // The hook of continue_chain: writes a checkpoint every `every`
    // iterations and when SIGTERM came (see interruption.hpp), then stops in
    // that case with status 143. A checkpoint that cannot be written stops
    // the run with status 1.
    int after_iteration(const ChainState& s, const ChainProgress& p, int signal);

    // A finished run leaves no checkpoint.
    void remove() const;

private:
    bool write(const ChainState& s, const ChainProgress& p);

    RunOptions options_;
    RunIdentity id_;
    int every_;
    ResultFiles& files_;
    std::string path_;
};

// The lengths and checksums of the result files and the seed file, as their
// streams counted them; the streams are flushed and the files synced first,
// so that what the checkpoint records is on disk.
void measure_result_files(ResultFiles& files, ResultLength (&out)[result_file_count]);

// Names the result files this run writes, as the fresh run opens them.
void name_result_files(const ChainState& s, const RunOptions& o, ResultFiles& files);

// Checks each result file and the seed file against the checkpoint's
// record: present when it records one, at least as long, the same checksum
// of every byte up to the recorded length (read whole, once). False with the
// reason, naming the file; otherwise each stream of `files` continues from
// the checksum of those bytes.
[[nodiscard]] bool check_result_files(ResultFiles& files, const LoadedCheckpoint& c, std::string& error);

// Cuts each recorded result file back to its length and opens for appending
// those the rest of the run writes (the pilot file only before the sampling
// run), after check_result_files. False after a "Could not open file"
// message.
[[nodiscard]] bool reopen_result_files(ResultFiles& files, const LoadedCheckpoint& c, const ChainProgress& p);

// For tests that kill a run at a chosen point: called after every iteration
// of a checkpointing run, once its checkpoint (if due) is written, with the
// number of iterations run. Null, the default, calls nothing.
extern void (*iteration_observer)(long long iterations_run);

}  // namespace tarnwick
