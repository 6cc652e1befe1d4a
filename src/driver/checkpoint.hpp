// Checkpoints: everything a run needs to go on in another process, in one
// file, PREFIX_checkpoint.bin.
//
// The file holds a header that names the run it belongs to (program version,
// data kind, checksums of the input file and the discard list, every
// setting), the byte length and the checksum of every result file and of
// the seed file when it was written (kept while they were written), the
// chain's progress, the state of the random module and the chain state
// without its current-state terms (a pure function of the state, built
// again on resume). The band-intensity totals log_likelihood and
// locus_likelihood lag behind the state and are saved as they are. A
// checksum of the contents ends it. A checkpoint is written under a
// temporary name, synced and renamed, so a kill during the write leaves the
// previous one whole.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "driver/chain.hpp"
#include "driver/checksum.hpp"
#include "driver/command_line.hpp"
#include "io/run_files.hpp"
#include "model/chain_state.hpp"
#include "random/generator_state.hpp"

namespace tarnwick {

// What a checkpoint must share with the run that resumes from it.
struct RunIdentity {
    std::string version;
    float data_kind = 0.0f;  // the kind value of the input's layout (model/data_kind.hpp)
    bool snp = false;        // -snp as given
    std::uint64_t input_checksum = 0;
    bool has_discard_list = false;
    std::uint64_t discard_checksum = 0;
    std::vector<std::pair<std::string, std::string>> settings;  // option, value as text
};

// The identity of the run the command line asks for: reads the input file
// and the discard list (to checksum them) and nothing else. False, after a
// "Could not open file" message, when one of them cannot be read.
[[nodiscard]] bool identify_run(const ChainState& s, const RunOptions& o, RunIdentity& id);

// One file the run writes: whether this run writes it, its length in bytes
// and the checksum64 of all those bytes, which tells a file of another run
// or one edited anywhere from the file the checkpoint saw.
struct ResultLength {
    bool written = false;
    std::uint64_t bytes = 0;
    std::uint64_t checksum = 0;
};
constexpr int result_file_count = checkpointed_file_count;  // in the order of io/run_files.hpp

// A checkpoint read back and checked against the run that resumes.
struct LoadedCheckpoint {
    int checkpoint_every = 0;
    ResultLength files[result_file_count];
    std::string state;  // the progress, generators and chain state, applied by apply_checkpoint
};

std::string checkpoint_name(const RunOptions& o);

// The file as bytes.
std::string checkpoint_bytes(const RunIdentity& id, int checkpoint_every, const ResultLength (&files)[result_file_count],
                             const ChainProgress& p, const GeneratorState& g, const ChainState& s);

// Reads and checks the checkpoint at `path` against `id`. False with a
// one-line reason in `error` when it is missing, not a checkpoint, cut,
// fails its checksum, or was written by another version or for another
// input, discard list or setting.
[[nodiscard]] bool load_checkpoint(const std::string& path, const RunIdentity& id, LoadedCheckpoint& out,
                                   std::string& error);

// Puts the progress, the generators and the chain state back into a state
// read from the same input (its shape already made by the readers). False
// with a reason when the saved shape does not fit it; the state is then
// partly overwritten and the run must end. The current-state terms are then
// built by the caller.
[[nodiscard]] bool apply_checkpoint(const LoadedCheckpoint& c, ChainState& s, ChainProgress& p, std::string& error);

// Writes `bytes` to path + ".tmp", syncs it, renames it to `path` and syncs
// the folder. False with the system's reason in `error`.
[[nodiscard]] bool write_file_atomically(const std::string& path, const std::string& bytes, std::string& error);
// Its two halves: the temporary file written and synced (removed when that
// fails), then renamed to `path` and the folder synced (a temporary file
// that cannot be renamed is left as it is).
[[nodiscard]] bool write_synced_file(const std::string& temporary, const std::string& bytes, std::string& error);
[[nodiscard]] bool commit_file(const std::string& temporary, const std::string& path, std::string& error);

// The iterations a loaded checkpoint's chain had run (-1 when they do not
// read).
long long checkpoint_iterations(const LoadedCheckpoint& c);

// For tests that kill a run at a chosen point: called in the middle of
// writing a checkpoint's temporary file, with the number of checkpoint
// writes begun so far. Null, the default, calls nothing.
extern void (*checkpoint_write_observer)(long long writes);

}  // namespace tarnwick
