#include "driver/run_checkpoints.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <utility>
#include <vector>

#include "driver/interruption.hpp"
#include "driver/start.hpp"

namespace tarnwick {

void (*iteration_observer)(long long) = nullptr;

namespace {

struct ResultFile {
    ResultStream* stream;
    std::string* name;
};

ResultFile result_file(ResultFiles& f, RunFile file) {
    switch (file) {
        case RunFile::trace: return {&f.sel, &f.sel_name};
        case RunFile::locus_results: return {&f.fst, &f.fst_name};
        case RunFile::frequencies: return {&f.freq, &f.freq_name};
        case RunFile::acceptance_rates: return {&f.acc, &f.acc_name};
        case RunFile::pilot: return {&f.pilot, &f.pilot_name};
        case RunFile::seed: return {&f.seed, &f.seed_name};
        case RunFile::check: break;  // the reader's, not a stream of the run
    }
    return {nullptr, nullptr};
}

// The files in the order the checkpoint records them; the pilot file is
// complete once the sampling run has started, the seed file from the start.
constexpr int pilot_file = static_cast<int>(RunFile::pilot);
constexpr int seed_file = static_cast<int>(RunFile::seed);
void result_files(ResultFiles& f, ResultFile (&out)[result_file_count]) {
    for (int k = 0; k < result_file_count; ++k) out[k] = result_file(f, run_file_table[k].file);
}

// Size of the file, or -1 when it is missing.
long long file_size(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// False for a name that is not a regular file (a device, /dev/null).
bool is_regular_or_missing(const std::string& name) {
    struct stat st {};
    return ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

void sync_file(const std::string& name) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The running checksum of the first `length` bytes of the file; false when
// they cannot all be read.
bool checksum_of_start(const std::string& name, std::uint64_t length, RunningChecksum& sum) {
    std::ifstream in(name, std::ios::binary);
    std::vector<char> block(1 << 16);
    sum = RunningChecksum();
    while (in && sum.bytes() < length) {
        const std::uint64_t left = length - sum.bytes();
        in.read(block.data(), static_cast<std::streamsize>(left < block.size() ? left : block.size()));
        sum.add(block.data(), static_cast<std::size_t>(in.gcount()));
    }
    return sum.bytes() == length;
}

}  // namespace

void measure_result_files(ResultFiles& files, ResultLength (&out)[result_file_count]) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        out[k] = ResultLength();
        if (list[k].name->empty()) continue;
        if (list[k].stream->is_open()) list[k].stream->flush();
        sync_file(*list[k].name);
        out[k].written = true;
        out[k].bytes = list[k].stream->checksum().bytes();
        out[k].checksum = list[k].stream->checksum().value();
    }
}

void name_result_files(const ChainState& s, const RunOptions& o, ResultFiles& files) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        const RunFile file = run_file_table[k].file;
        *list[k].name = writes_file(file, s, o) ? o.output_name(run_file_suffix(file)) : "";
    }
}

bool check_result_files(ResultFiles& files, const LoadedCheckpoint& c, std::string& error) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        const ResultLength& saved = c.files[k];
        if (saved.written != !list[k].name->empty()) {
            error = "the checkpoint records other result files than these settings write";
            return false;
        }
        if (!saved.written) continue;
        const std::string& name = *list[k].name;
        // A process of a shared chain that writes nowhere names /dev/null:
        // only a regular file holds the bytes the checkpoint saw.
        if (!is_regular_or_missing(name)) continue;
        const long long size = file_size(name);
        const std::string recorded = std::to_string(saved.bytes) + " bytes";
        if (size < 0) {
            error = name + " is missing; the checkpoint records " + recorded + " of it";
            return false;
        }
        if (static_cast<std::uint64_t>(size) < saved.bytes) {
            error = name + " holds " + std::to_string(size) + " bytes, fewer than the " + recorded +
                    " the checkpoint records (it was cut or edited)";
            return false;
        }
        RunningChecksum sum;
        if (!checksum_of_start(name, saved.bytes, sum)) {
            error = "could not read " + name;
            return false;
        }
        if (sum.value() != saved.checksum) {
            error = name + " is not the file the checkpoint saw (its first " + recorded +
                    " differ: edited, or written by another run)";
            return false;
        }
        list[k].stream->continue_checksum(sum);
    }
    return true;
}

bool reopen_result_files(ResultFiles& files, const LoadedCheckpoint& c, const ChainProgress& p) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        if (!c.files[k].written || k == seed_file) continue;  // the seed file is complete and the right length
        const std::string& name = *list[k].name;
        // Only a regular file holds earlier bytes to cut.
        if (is_regular_or_missing(name) && ::truncate(name.c_str(), static_cast<off_t>(c.files[k].bytes)) != 0) {
            std::cerr << "Could not open file " << name << "\n";
            return false;
        }
        const bool pilot_done = k == pilot_file && p.stage != ChainProgress::pilot_stage;
        if (pilot_done) continue;
        list[k].stream->open_for_appending(name);
        if (!assure(*list[k].stream, name)) return false;
    }
    return true;
}

bool load_run_checkpoint(const RunOptions& o, const RunIdentity& id, const CheckpointSharing& sharing,
                         LoadedCheckpoint& c, std::string& error) {
    const std::string path = sharing.path(checkpoint_name(o));
    bool ok = load_checkpoint(path, id, c, error);
    if (!sharing.shared()) return ok;
    // The checkpoint the first process holds is the one the job resumes.
    const long long committed = sharing.first_value(ok ? checkpoint_iterations(c) : -1);
    bool from_temporary = false;
    if (ok && checkpoint_iterations(c) != committed) {
        LoadedCheckpoint newer;
        std::string unused;
        if (load_checkpoint(path + ".tmp", id, newer, unused) && checkpoint_iterations(newer) == committed) {
            c = std::move(newer);
            from_temporary = true;
        } else {
            ok = false;
            error = "the checkpoint " + path + " is of iteration " + std::to_string(checkpoint_iterations(c)) +
                    ", the first process's of iteration " + std::to_string(committed);
        }
    }
    if (!sharing.all_ok(ok, error)) return false;
    // The temporary file holds the committed checkpoint: it takes its name
    // before the next checkpoint's temporary file would overwrite it.
    if (from_temporary && !commit_file(path + ".tmp", path, error)) ok = false;
    return sharing.all_ok(ok, error);
}

RunCheckpoints::RunCheckpoints(const RunOptions& o, RunIdentity id, int every, ResultFiles& files,
                               CheckpointSharing sharing)
    : options_(o), id_(std::move(id)), every_(every), files_(files), sharing_(std::move(sharing)),
      path_(sharing_.path(checkpoint_name(o))) {}

bool RunCheckpoints::write(const ChainState& s, const ChainProgress& p) {
    ResultLength lengths[result_file_count];
    measure_result_files(files_, lengths);
    std::string error;
    const std::string bytes = checkpoint_bytes(id_, every_, lengths, p, save_generators(), s);
    const std::string temporary = path_ + ".tmp";
    bool ok = write_synced_file(temporary, bytes, error);
    if (sharing_.shared()) {
        ok = sharing_.all_ok(ok, error);
        if (ok && sharing_.first_process) ok = commit_file(temporary, path_, error);
        ok = sharing_.all_ok(ok, error);
        if (ok && !sharing_.first_process) ok = commit_file(temporary, path_, error);
        ok = sharing_.all_ok(ok, error);
    } else if (ok) {
        ok = commit_file(temporary, path_, error);
    }
    if (ok) return true;
    std::cerr << "Could not write the checkpoint " << path_ << ": " << error << "\n";
    return false;
}

// Returns keep_running to go on, 1 when a checkpoint fails, or interrupted_status() after a stop.
int RunCheckpoints::after_iteration(const ChainState& s, const ChainProgress& p, int signal) {
    // SIGTERM stops the run here, after a checkpoint; in the last iteration
    // it lets the run finish (as without checkpoints), and SIGINT is left to
    // the chain's own handling of signals.
    const bool stop = signal == SIGTERM && p.iterations_run < schedule_length(s);
    // With every_ 0 the first test avoids a division by zero, and only SIGTERM leads to a
    // checkpoint. With 100, iterations 100, 200 and so on are due.
    const bool due = every_ > 0 && p.iterations_run % every_ == 0;
    if ((due || stop) && !write(s, p)) return 1;
    if (iteration_observer != nullptr) iteration_observer(p.iterations_run);
    if (!stop) return keep_running;
    std::cout << std::endl;
    std::cerr << "Stopped by SIGTERM after iteration " << p.iterations_run << " of " << schedule_length(s)
              << "; the checkpoint is " << path_ << ". Run the same command with -resume to go on." << "\n";
    return interrupted_status();
}

void RunCheckpoints::remove_after(int status) const {
    bool finished = status == 0;
    std::string unused;
    // A process of a shared chain keeps its checkpoint unless every one
    // finished: a run that failed at its end on one process only resumes.
    if (sharing_.shared()) finished = sharing_.all_ok(finished, unused);
    if (finished) remove();
}

// Results are ignored, so absent files do no harm: a fresh run calls this before its first
// iteration too.
void RunCheckpoints::remove() const {
    std::remove(path_.c_str());
    std::remove((path_ + ".tmp").c_str());
}

}  // namespace tarnwick
