#include "driver/run_checkpoints.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <utility>

#include "driver/interruption.hpp"
#include "driver/start.hpp"

namespace tarnwick {

void (*iteration_observer)(long long) = nullptr;

namespace {

struct ResultFile {
    std::ofstream* stream;
    const std::string* name;
};

// The result files in the order the checkpoint records them; the pilot
// file is complete once the sampling run has started.
constexpr int pilot_file = 4;
void result_files(ResultFiles& f, ResultFile (&out)[result_file_count]) {
    out[0] = {&f.sel, &f.sel_name};
    out[1] = {&f.fst, &f.fst_name};
    out[2] = {&f.freq, &f.freq_name};
    out[3] = {&f.acc, &f.acc_name};
    out[4] = {&f.pilot, &f.pilot_name};
}

void result_names(const ResultFiles& f, const std::string* (&out)[result_file_count]) {
    out[0] = &f.sel_name;
    out[1] = &f.fst_name;
    out[2] = &f.freq_name;
    out[3] = &f.acc_name;
    out[4] = &f.pilot_name;
}

// Size of the file, or -1 when it is missing.
long long file_size(const std::string& name) {
    struct stat st {};
    if (::stat(name.c_str(), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

// Checksum of the result_tail_bytes before `length` (fewer for a shorter
// file); also syncs the file's contents when `sync` is set.
std::uint64_t tail_checksum(const std::string& name, std::uint64_t length, bool sync) {
    const int fd = ::open(name.c_str(), O_RDONLY);
    if (fd < 0) return 0;
    if (sync) ::fsync(fd);
    const std::uint64_t n = length < result_tail_bytes ? length : result_tail_bytes;
    char buffer[result_tail_bytes];
    std::uint64_t got = 0;
    while (got < n) {
        const ssize_t r = ::pread(fd, buffer + got, n - got, static_cast<off_t>(length - n + got));
        if (r <= 0) break;
        got += static_cast<std::uint64_t>(r);
    }
    ::close(fd);
    return checksum64(buffer, static_cast<std::size_t>(got));
}

}  // namespace

void measure_result_files(ResultFiles& files, ResultLength (&out)[result_file_count]) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        out[k] = ResultLength();
        if (list[k].name->empty()) continue;
        if (list[k].stream->is_open()) list[k].stream->flush();
        const long long size = file_size(*list[k].name);
        out[k].written = true;
        out[k].bytes = size < 0 ? 0 : static_cast<std::uint64_t>(size);
        out[k].tail_checksum = tail_checksum(*list[k].name, out[k].bytes, true);
    }
}

void name_result_files(const ChainState& s, const RunOptions& o, ResultFiles& files) {
    files.sel_name = o.output_name(".sel");
    if (!s.fstat) files.fst_name = o.output_name("_fst.txt");
    if (o.out_freq && s.codominant < 1) files.freq_name = o.output_name("_freq.txt");
    files.acc_name = o.output_name("_AccRte.txt");
    if (o.out_pilot) files.pilot_name = o.output_name("_prop.txt");
}

bool check_result_files(const ResultFiles& files, const LoadedCheckpoint& c, std::string& error) {
    const std::string* names[result_file_count];
    result_names(files, names);
    for (int k = 0; k < result_file_count; ++k) {
        const ResultLength& saved = c.files[k];
        if (saved.written != !names[k]->empty()) {
            error = "the checkpoint records other result files than these settings write";
            return false;
        }
        if (!saved.written) continue;
        const std::string& name = *names[k];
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
        if (tail_checksum(name, saved.bytes, false) != saved.tail_checksum) {
            error = name + " is not the file the checkpoint saw (the bytes before its recorded length differ: "
                           "edited, or written by another run)";
            return false;
        }
    }
    return true;
}

bool reopen_result_files(ResultFiles& files, const LoadedCheckpoint& c, const ChainProgress& p) {
    ResultFile list[result_file_count];
    result_files(files, list);
    for (int k = 0; k < result_file_count; ++k) {
        if (!c.files[k].written) continue;
        const std::string& name = *list[k].name;
        // Only a regular file holds earlier bytes to cut (a process of a
        // shared chain that writes nowhere names /dev/null).
        struct stat st {};
        const bool regular = ::stat(name.c_str(), &st) != 0 || S_ISREG(st.st_mode);
        if (regular && ::truncate(name.c_str(), static_cast<off_t>(c.files[k].bytes)) != 0) {
            std::cerr << "Could not open file " << name << "\n";
            return false;
        }
        const bool pilot_done = k == pilot_file && p.stage != ChainProgress::pilot_stage;
        if (pilot_done) continue;
        list[k].stream->open(name, std::ios::out | std::ios::app);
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
    if (ok && checkpoint_iterations(c) != committed) {
        LoadedCheckpoint newer;
        std::string unused;
        if (load_checkpoint(path + ".tmp", id, newer, unused) && checkpoint_iterations(newer) == committed) {
            c = std::move(newer);
        } else {
            ok = false;
            error = "the checkpoint " + path + " is of iteration " + std::to_string(checkpoint_iterations(c)) +
                    ", the first process's of iteration " + std::to_string(committed);
        }
    }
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

int RunCheckpoints::after_iteration(const ChainState& s, const ChainProgress& p, int signal) {
    // SIGTERM stops the run here, after a checkpoint; in the last iteration
    // it lets the run finish (as without checkpoints), and SIGINT is left to
    // the chain's own handling of signals.
    const bool stop = signal == SIGTERM && p.iterations_run < schedule_length(s);
    const bool due = every_ > 0 && p.iterations_run % every_ == 0;
    if ((due || stop) && !write(s, p)) return 1;
    if (iteration_observer != nullptr) iteration_observer(p.iterations_run);
    if (!stop) return keep_running;
    std::cout << std::endl;
    std::cerr << "Stopped by SIGTERM after iteration " << p.iterations_run << " of " << schedule_length(s)
              << "; the checkpoint is " << path_ << ". Run the same command with -resume to go on." << "\n";
    return interrupted_status();
}

void RunCheckpoints::remove() const {
    std::remove(path_.c_str());
    std::remove((path_ + ".tmp").c_str());
}

}  // namespace tarnwick
