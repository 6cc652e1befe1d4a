// Checkpoints of a running chain: when to write one, the lengths of the
// result files it records, SIGTERM, and the resumed run's set-up (the
// checks that leave everything on disk alone when they refuse, then the
// result files cut back to their recorded lengths).
#pragma once

#include <functional>
#include <string>

#include "driver/chain.hpp"
#include "driver/checkpoint.hpp"
#include "driver/command_line.hpp"
#include "engine/sweep.hpp"

namespace tarnwick {

// How the processes of a chain spread over several keep their checkpoints:
// each process writes its own file, and they are committed together. Left
// empty (one process), the run keeps one file.
struct CheckpointSharing {
    // This process's checkpoint file, from the run's.
    std::function<std::string(const std::string& path)> path_of_process;
    // Whether every process can go on, from `ok` of each: false on every
    // process when one of them could not, with the first such process's
    // reason in `error`.
    std::function<bool(bool ok, std::string& error)> all_ok;
    // The first process's `value`, on every process.
    std::function<long long(long long value)> first_value;
    bool first_process = true;

    bool shared() const { return static_cast<bool>(all_ok); }
    std::string path(const std::string& run_path) const {
        return path_of_process ? path_of_process(run_path) : run_path;
    }
};

// Reads this process's checkpoint for a resumed run (see RunCheckpoints for
// how several processes commit theirs). False with the reason.
[[nodiscard]] bool load_run_checkpoint(const RunOptions& o, const RunIdentity& id, const CheckpointSharing& sharing,
                                       LoadedCheckpoint& c, std::string& error);

class RunCheckpoints {
public:
    // Each process of a shared chain writes its checkpoint to a temporary
    // file; once every one is on disk, the first process renames its own,
    // which commits the checkpoint, then the others rename theirs. A kill
    // between the two leaves a process's new checkpoint in its temporary
    // file, which a resume takes when it is the one the first process's
    // names (load_run_checkpoint).
    RunCheckpoints(const RunOptions& o, RunIdentity id, int every, ResultFiles& files,
                   CheckpointSharing sharing = {});

    // The hook of continue_chain: writes a checkpoint every `every`
    // iterations and when SIGTERM came (see interruption.hpp), then stops in
    // that case with status 143. A checkpoint that cannot be written stops
    // the run with status 1.
    int after_iteration(const ChainState& s, const ChainProgress& p, int signal);

    // A finished run leaves no checkpoint.
    void remove() const;
    // After a run that ended with `status`: removes the checkpoint when the
    // run finished, on every process of a shared chain (every one must call
    // it), only when all of them did.
    void remove_after(int status) const;

private:
    bool write(const ChainState& s, const ChainProgress& p);

    RunOptions options_;
    RunIdentity id_;
    int every_;
    ResultFiles& files_;
    CheckpointSharing sharing_;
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
