#include "driver/start.hpp"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <new>
#include <system_error>

#include "driver/anyoption.hpp"
#include "driver/chain.hpp"
#include "driver/command_line.hpp"
#include "driver/run_checkpoints.hpp"
#include "driver/interruption.hpp"
#include "driver/output_lock.hpp"
#include "model/rare_alleles.hpp"
#include "engine/thread_pool.hpp"
#include "io/discard_list.hpp"
#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "io/result_writers.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

std::string prefixed(const RunOptions& o, RunFile file) { return o.output_name(run_file_suffix(file)); }

std::string written_name(const Launch& launch, const std::string& name) {
    return launch.written_name ? launch.written_name(name) : name;
}

// Calls the reader of the data kind; the reader writes its own messages.
int read_data(ChainState& s, const RunOptions& o, const Launch& launch) {
    const std::string check_file = written_name(launch, prefixed(o, RunFile::check));
    switch (s.kind) {
        case DataKind::band_intensity:
        case DataKind::snp: return read_input_intensity(s, o.input_file, check_file, launch.loci);
        case DataKind::codominant:
        case DataKind::dominant:
        case DataKind::pool: break;
    }
    std::ifstream input(o.input_file);
    if (!assure(input, o.input_file)) return 1;
    return read_input(s, input, check_file, launch.loci);
}

int apply_discard_list(ChainState& s, const RunOptions& o, const Launch& launch) {
    std::fill(s.discarded_loci.begin(), s.discarded_loci.end(), 0);
    if (!o.has_discard_list) return 0;
    std::ifstream list(o.discard_file);
    if (!assure(list, o.discard_file)) return 1;
    read_discarded(s, list, launch.first_locus ? launch.first_locus() : 0);
    return 0;
}

// The data read, the discard list applied, and what the data's whole holds
// added where the loci are spread over processes.
int read_all_data(ChainState& s, const RunOptions& o, const Launch& launch) {
    if (read_data(s, o, launch) != 0) return 1;
    if (apply_discard_list(s, o, launch) != 0) return 1;
    if (launch.data_read && !launch.data_read(s)) return 1;
    return 0;
}

void warn_of_rare_alleles_of_run(const ChainState& s, const Launch& launch) {
    const RareAlleleCount mine = count_rare_alleles(s);
    warn_of_rare_alleles(s, launch.whole_data_counts ? launch.whole_data_counts(mine) : mine, std::cerr);
}

// Opens a result file when the run writes it (io/run_files.hpp); one it does
// not write stays closed, without a name.
bool open_result(ResultStream& out, std::string& name, RunFile file, const ChainState& s, const RunOptions& o,
                 const Launch& launch) {
    if (!writes_file(file, s, o)) return true;
    name = written_name(launch, prefixed(o, file));
    out.open(name, std::ios::out | std::ios::trunc);
    return assure(out, name);
}

// Opens the result files in their fixed order, clears the acceptance
// counters and writes the acceptance-rate header.
int open_result_files(ChainState& s, const RunOptions& o, ResultFiles& files, const Launch& launch) {
    if (!open_result(files.fst, files.fst_name, RunFile::locus_results, s, o, launch)) return 1;
    if (!open_result(files.freq, files.freq_name, RunFile::frequencies, s, o, launch)) return 1;
    if (!open_result(files.acc, files.acc_name, RunFile::acceptance_rates, s, o, launch)) return 1;
    reset_acceptance_counters(s);
    write_acc_rate_header(s, files.acc);
    if (!open_result(files.pilot, files.pilot_name, RunFile::pilot, s, o, launch)) return 1;
    return 0;
}

// The seed of the run, one line that -seed_file takes back.
int write_seed_file(const ChainState& s, const RunOptions& o, ResultFiles& files, const Launch& launch) {
    if (!open_result(files.seed, files.seed_name, RunFile::seed, s, o, launch)) return 1;
    files.seed << randgen.seed_record() << '\n';
    return close_checked(files.seed, files.seed_name) ? 0 : 1;
}

// The threads of the sweeps; null (after a one-line message) when the
// system cannot start them.
std::unique_ptr<ThreadPool> start_threads(int requested) {
    const int n = requested == 0 ? ThreadPool::machine_threads() : requested;
    try {
        return std::make_unique<ThreadPool>(n);
    } catch (const std::system_error&) {
        std::cerr << "Could not start " << n << " threads (-threads)" << "\n";
        return nullptr;
    }
}

// A fresh run with -checkpoint: the chain from its initial state, with a
// checkpoint every N iterations and on SIGTERM.
bool identify(const ChainState& s, const RunOptions& o, const Launch& launch, RunIdentity& id) {
    if (!identify_run(s, o, id)) return false;
    if (launch.identity) launch.identity(id);
    return true;
}

int run_checkpointed(ChainState& s, Engine& engine, const RunOptions& o, ResultFiles& files, const Launch& launch) {
    RunIdentity id;
    if (!identify(s, o, launch, id)) return 1;
    ChainProgress p;
    if (!start_chain(s, engine, o, p)) return 1;
    RunCheckpoints checkpoints(o, std::move(id), o.checkpoint_every, files, launch.checkpoints);
    // A checkpoint left by an earlier run on this prefix no longer matches
    // the result files this run has just started afresh.
    checkpoints.remove();
    const int status = continue_chain(s, engine, o, files, p, [&](const ChainState& state, const ChainProgress& at, int signal) {
        return checkpoints.after_iteration(state, at, signal);
    });
    checkpoints.remove_after(status);
    return status;
}

int refuse_resume(const std::string& reason) {
    std::cerr << "Cannot resume: " << reason << "\n";
    return 1;
}

// -resume: checks the checkpoint and the result files before anything on
// disk changes (the data kind is decided already), then reads the data
// again, puts the chain back where the checkpoint left it, cuts the result
// files back to their recorded lengths and goes on.
int resume(ChainState& s, Engine& engine, const RunOptions& o, const Launch& launch) {
    RunIdentity id;
    if (!identify(s, o, launch, id)) return 1;
    LoadedCheckpoint c;
    std::string error;
    if (!load_run_checkpoint(o, id, launch.checkpoints, c, error)) return refuse_resume(error);
    ResultFiles files;
    name_result_files(s, o, files);
    for (std::string* name :
         {&files.sel_name, &files.fst_name, &files.freq_name, &files.acc_name, &files.pilot_name, &files.seed_name})
        if (!name->empty()) *name = written_name(launch, *name);
    bool checked = check_result_files(files, c, error);
    if (launch.checkpoints.shared()) checked = launch.checkpoints.all_ok(checked, error);
    if (!checked) return refuse_resume(error);

    if (read_all_data(s, o, launch) != 0) return 1;
    if (launch.chain_ready && !launch.chain_ready(s, engine)) return 1;
    ChainProgress p;
    bool applied = apply_checkpoint(c, s, p, error);
    if (launch.checkpoints.shared()) applied = launch.checkpoints.all_ok(applied, error);
    if (!applied) return refuse_resume(error);
    mark_jumps_moving_frequencies(s);
    if (!setup_current_terms(s, engine)) return refuse_resume("the data read cannot be laid out for the chain");
    share_locus_records(s, engine);
    if (!reopen_result_files(files, c, p)) return 1;
    std::cout << "Resuming after iteration " << p.iterations_run << " of " << schedule_length(s) << "\n";

    RunCheckpoints checkpoints(o, std::move(id), o.checkpoint_every > 0 ? o.checkpoint_every : c.checkpoint_every,
                               files, launch.checkpoints);
    const int status = continue_chain(s, engine, o, files, p, [&](const ChainState& state, const ChainProgress& at, int signal) {
        return checkpoints.after_iteration(state, at, signal);
    });
    checkpoints.remove_after(status);
    return status;
}

// The input is opened and read for its data kind before the run creates any
// file (the lock, the trace, the seed file), so that a run whose input cannot
// be read leaves nothing behind and the files an earlier run left on the
// prefix stay whole. A fresh run opened its trace before the input, so when
// the trace could not be opened either, that refusal still comes first.
bool decide_data_kind(ChainState& s, const RunOptions& o, bool fresh_run) {
    std::ifstream input(o.input_file);
    if (input) {
        s.kind = data_kind_of(detect_data_kind(input), o.snp);
        if (!input.bad()) return true;
    }
    if (fresh_run && !assure_writable(prefixed(o, RunFile::trace))) return false;
    if (!input.is_open()) return assure(input, o.input_file);
    std::cerr << "Could not read file " << o.input_file << "\n";  // a folder, say
    return false;
}

int run(int argc, char** argv, const Launch& launch) {
    AnyOption opt;
    ChainState s;
    RunOptions o;
    const SetupResult setup = read_command_line(argc, argv, opt, s, o, launch.program);
    if (!setup.proceed) return setup.status;
    if (launch.inputs && !launch.inputs(o)) return 1;
    std::unique_ptr<ThreadPool> pool = start_threads(o.threads);
    if (!pool) return 1;
    Engine engine(pool.get());
    if (!decide_data_kind(s, o, !o.resume)) return 1;
    // Before anything is written: a second run on the same prefix would mix
    // its rows into this run's files. (A resumed run whose trace is missing
    // takes no lock: it refuses without creating the file.)
    OutputLock lock;
    const std::string trace = prefixed(o, RunFile::trace);
    const bool lockable = launch.locks_output && (!o.resume || ::access(trace.c_str(), F_OK) == 0);
    const OutputLock::Outcome locking = lockable ? lock.take(trace) : OutputLock::Outcome::unavailable;
    if (locking == OutputLock::Outcome::in_use) return report_prefix_in_use(o.output_name(""), trace);
    if (locking == OutputLock::Outcome::unlockable) warn_prefix_not_locked(o.output_name(""), trace);
    if (o.resume) return resume(s, engine, o, launch);
    ResultFiles files;
    if (!open_result(files.sel, files.sel_name, RunFile::trace, s, o, launch)) return 1;
    if (write_seed_file(s, o, files, launch) != 0) return 1;
    if (read_all_data(s, o, launch) != 0) return 1;
    warn_of_rare_alleles_of_run(s, launch);
    if (open_result_files(s, o, files, launch) != 0) return 1;
    if (launch.chain_ready && !launch.chain_ready(s, engine)) return 1;
    if (o.checkpoint_every > 0) return run_checkpointed(s, engine, o, files, launch);
    return run_chain(s, engine, o, files);
}

}  // namespace

int tarnwick_main(int argc, char** argv) {
    const InterruptionGuard signals;
    return tarnwick_main(argc, argv, Launch{});
}

int tarnwick_main(int argc, char** argv, const Launch& launch) {
    try {
        return run(argc, argv, launch);
    } catch (const std::bad_alloc&) {
        // The readers report a shortage while they build the state; this
        // catches one anywhere else.
        std::cout << "Not enough memory to run the chain" << std::endl;
        return 1;
    }
}

}  // namespace tarnwick
