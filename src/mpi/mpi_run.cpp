#include "mpi/mpi_run.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/interruption.hpp"
#include "driver/start.hpp"
#include "io/discard_list.hpp"
#include "io/genotype_reader.hpp"
#include "io/run_files.hpp"
#include "mpi/block_split.hpp"
#include "mpi/messages.hpp"
#include "mpi/shared_sweeps.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// Every process seeds its generator as rank 0's is seeded once the command
// line is read (from /dev/urandom, -seed or -seed_file), so that all of
// them draw the same stream: rank 0 sends its seed record.
void share_seed() {
    std::string record = mpi::rank() == 0 ? randgen.seed_record() : std::string();
    mpi::broadcast_bytes(record);
    if (mpi::rank() != 0 && !randgen.seed_from_record(record)) mpi::fail("could not take rank 0's seed");
}

// What one process of the job keeps of its run.
struct Job {
    int rank = 0;
    // Files rank 0 writes under their own names at once, those whole before
    // the chain starts (io/run_files.hpp): the check file, and the seed,
    // which repeats the run even when it fails.
    std::vector<std::string> kept_names;
    std::vector<std::pair<std::string, std::string>> partial;  // rank 0: partial name, final name
    std::vector<std::string> copies;                         // the temporary copies of the inputs
    std::unique_ptr<SharedSweeps> sweeps;
    int agreements = 0;          // of the agreements before the chain, those taken part in
    bool chain_started = false;  // every process agreed to start it
    bool checkpointed = false;   // -checkpoint or -resume: the results take their names at once
    RunOptions options;          // as the run reads them (the inputs of ranks > 0 their copies)
    std::vector<int> first;      // the blocks of the loci, once the reading has seen how many

    ~Job() {
        for (const std::string& copy : copies) std::remove(copy.c_str());
    }
};

// Before the chain the processes agree three times that every one of them
// can go on: once the command line is read, once the data are read (before
// the first exchange of what the blocks hold), and when the chain is ready
// to start. Each process takes part in all of them: where its run reaches
// them, or after its run ended before, saying no, so that every process
// makes the same calls.
constexpr int agreements_before_chain = 3;

bool agree(Job& job, bool ready) {
    ++job.agreements;
    int mine = ready ? 1 : 0, all = 0;
    mpi::check(MPI_Allreduce(&mine, &all, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "agreeing to go on");
    // Only rank 0 speaks: when it could go on, say why it stops.
    if (ready && all == 0 && job.rank == 0)
        std::fprintf(stderr, "tarnwick-mpi: another process could not go on (its message is not shown: a file the "
                             "command line names that its machine lacks?)\n");
    return all == 1;
}

// Rank 0 reads `name` whole; false (with the plain program's message) when
// it cannot. The outcome and the bytes go to every process.
bool share_file(const std::string& name, std::string& bytes) {
    long long readable = 1;
    if (mpi::rank() == 0) {
        std::ifstream in(name, std::ios::binary);
        std::ostringstream os;
        if (in) os << in.rdbuf();
        readable = in && !in.bad() ? 1 : 0;
        if (!readable) std::fprintf(stderr, "Could not open file %s\n", name.c_str());
        bytes = os.str();
    }
    mpi::check(MPI_Bcast(&readable, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD), "sharing whether the input was read");
    if (!readable) return false;
    mpi::broadcast_bytes(bytes);
    return true;
}

// A process other than 0 keeps rank 0's bytes of an input in a temporary
// file of its own, and reads that.
std::string keep_copy(Job& job, const std::string& bytes, const std::string& of) {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/tarnwick-mpi-XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) mpi::fail("could not make a temporary copy of " + of + " (" + name + "): " + std::strerror(errno));
    job.copies.push_back(name);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            std::remove(name.c_str());
            mpi::fail("could not write its copy of " + of + " to " + name + ": " + std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) mpi::fail("could not write its copy of " + of + " to " + name);
    return name;
}

bool share_inputs(Job& job, RunOptions& o) {
    if (!agree(job, true)) return false;
    job.checkpointed = o.checkpoint_every > 0 || o.resume;
    job.kept_names.clear();
    for (const RunFileRow& row : run_file_table)
        if (row.whole_before_chain) job.kept_names.push_back(o.output_name(row.suffix));
    share_seed();
    std::string bytes;
    if (!share_file(o.input_file, bytes)) return false;
    if (job.rank != 0) o.input_file = keep_copy(job, bytes, o.input_file);
    if (o.has_discard_list) {
        if (!share_file(o.discard_file, bytes)) return false;
        if (job.rank != 0) o.discard_file = keep_copy(job, bytes, o.discard_file);
    }
    job.options = o;
    return true;
}

// The block this process reads of a file of I loci: equal shares of the
// loci the discard list keeps (read here for the split alone: the run reads
// it again, with its own messages, once the data are read).
LociSpan choose_block(Job& job, int I) {
    ChainState listed;
    listed.I = I;
    listed.discarded_loci.assign(static_cast<std::size_t>(I), 0);
    if (job.options.has_discard_list) {
        std::ifstream list(job.options.discard_file);
        if (list) read_discarded(listed, list);
    }
    job.first = split_loci(listed.discarded_loci, mpi::ranks());
    return {job.first[job.rank], job.first[job.rank + 1]};
}

// The allele counts of the check file, which a genotype file read in blocks
// leaves out: population after population, the lines of every process's
// block gathered on rank 0 in locus order.
bool add_allele_counts(Job& job, const ChainState& s) {
    if (!agree(job, true)) return false;
    if (kind_traits(s.kind).individual_values) return true;  // the matrix reader has no allele counts
    std::ofstream check;
    const std::string name = job.options.output_name(run_file_suffix(RunFile::check));
    if (job.rank == 0) {
        check.open(name, std::ios::app);
        check << allele_counts_heading;
    }
    std::vector<char> all;
    std::vector<int> from;
    for (int j = 0; j < s.J; ++j) {
        std::ostringstream lines;
        write_allele_count_lines(s, j, job.first[job.rank], lines);
        const std::string text = lines.str();
        mpi::gather_bytes(std::vector<char>(text.begin(), text.end()), all, from);
        if (job.rank == 0) {
            check.write(all.data(), static_cast<std::streamsize>(all.size()));
            check << '\n';
        }
    }
    int written = 1;
    if (job.rank == 0) {
        check.close();
        written = check ? 1 : 0;
        if (!written) std::fprintf(stderr, "Could not write file %s\n", name.c_str());
    }
    // Every process goes on, or none.
    mpi::check(MPI_Bcast(&written, 1, MPI_INT, 0, MPI_COMM_WORLD), "sharing whether the check file was written");
    return written == 1;
}

// The rare-allele counts of the whole data: every process's summed.
RareAlleleCount whole_data_counts(const RareAlleleCount& mine) {
    long counts[2] = {mine.loci, mine.rare};
    long sums[2] = {0, 0};
    mpi::check(MPI_Allreduce(counts, sums, 2, MPI_LONG, MPI_SUM, MPI_COMM_WORLD), "adding up the rare-allele counts");
    RareAlleleCount all;
    all.loci = sums[0];
    all.rare = sums[1];
    return all;
}

// Rank 0 writes each result file under a partial name, and empties what an
// earlier run left under the final one, as the plain program does (the
// trace's file, which holds the lock of the prefix, is emptied rather than
// removed); the other processes write nowhere. A run with checkpoints
// writes its result files under their names, as the plain program does: its
// checkpoint tells how far they are complete.
std::string written_name(Job& job, const std::string& name) {
    if (job.rank != 0) return "/dev/null";
    if (job.checkpointed) return name;
    for (const std::string& kept : job.kept_names)
        if (name == kept) return name;
    if (std::FILE* earlier = std::fopen(name.c_str(), "r")) {
        std::fclose(earlier);
        std::ofstream emptied(name, std::ios::trunc);
    }
    job.partial.emplace_back(name + ".partial", name);
    return job.partial.back().first;
}

// Every process's checkpoint: rank 0's under the run's name, rank R's
// beside it as PREFIX_checkpoint.rank-R.bin.
std::string checkpoint_of_process(const Job& job, const std::string& path) {
    if (job.rank == 0) return path;
    const std::string suffix = ".bin";
    const std::string stem = path.size() > suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0
                                 ? path.substr(0, path.size() - suffix.size())
                                 : path;
    return stem + ".rank-" + std::to_string(job.rank) + suffix;
}

// False on every process when one of them is not ok, with the reason of the
// first such process (which only rank 0 prints).
bool all_ok(bool ok, std::string& error) {
    int mine = ok ? mpi::ranks() : mpi::rank();
    int first_failing = mine;
    mpi::check(MPI_Allreduce(&mine, &first_failing, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "agreeing to go on");
    if (first_failing == mpi::ranks()) return true;
    std::string reason = mpi::rank() == first_failing ? error : std::string();
    mpi::broadcast_bytes(reason, first_failing);
    error = first_failing == 0 ? reason : "rank " + std::to_string(first_failing) + ": " + reason;
    return false;
}

long long first_value(long long value) {
    mpi::check(MPI_Bcast(&value, 1, MPI_LONG_LONG, 0, MPI_COMM_WORLD), "sharing a value of rank 0");
    return value;
}

// Every process runs the kernels rank 0 runs: with -fast, processors of
// different vector families would give their blocks' terms other last bits,
// and the result would depend on how the loci were split. The processes
// compare their choice with rank 0's and all refuse when one differs.
bool same_kernels_everywhere(const ChainState& s) {
    std::string first = s.kernels->name;
    mpi::broadcast_bytes(first);
    int mine = first == s.kernels->name ? mpi::ranks() : mpi::rank();
    int differing = mine;
    mpi::check(MPI_Allreduce(&mine, &differing, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "comparing the kernels");
    if (differing == mpi::ranks()) return true;
    std::string theirs = mpi::rank() == differing ? std::string(s.kernels->name) : std::string();
    mpi::broadcast_bytes(theirs, differing);
    if (mpi::rank() == 0)
        std::fprintf(stderr,
                     "Option -fast: rank 0 runs the vectorised kernels for %s, rank %d those for %s (run the job "
                     "on processors of one family, or without -fast)\n",
                     first.c_str(), differing, theirs.c_str());
    return false;
}

bool start_chain(Job& job, const ChainState& s, Engine& e) {
    if (!agree(job, true)) return false;
    if (!same_kernels_everywhere(s)) return false;
    job.chain_started = true;
    job.sweeps = std::make_unique<SharedSweeps>(s, job.first, job.rank, mpi::ranks());
    e.distribute(job.sweeps.get());
    return true;
}

// With TARNWICK_MPI_TRAFFIC set (on rank 0) to a file name, rank 0 writes
// there one line per rank: "rank R bytes B messages M peak_kb K passes P
// pass_bytes PB record_bytes RB gather_bytes GB replay_us T": what the rank
// sent to the others over the whole run (all bytes and messages, then by
// kind), the peak of its resident memory, the passes of the ordered sums it
// took part in, and the time its calling thread spent replaying the other
// blocks' draws. The benchmark reads it.
void report_traffic(const Job& job) {
    const char* file = job.rank == 0 ? std::getenv("TARNWICK_MPI_TRAFFIC") : nullptr;
    int wanted = file != nullptr && *file != '\0' ? 1 : 0;
    mpi::check(MPI_Bcast(&wanted, 1, MPI_INT, 0, MPI_COMM_WORLD), "sharing whether to report the traffic");
    if (!wanted) return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const SharedSweeps& w = *job.sweeps;
    const SharedSweeps::Traffic &pass = w.sent(SharedSweeps::pass), &record = w.sent(SharedSweeps::record),
                                &gather = w.sent(SharedSweeps::gather);
    constexpr int fields = 8;
    const long long mine[fields] = {pass.bytes + record.bytes + gather.bytes,
                                    pass.messages + record.messages + gather.messages,
                                    static_cast<long long>(usage.ru_maxrss), w.passes(), pass.bytes, record.bytes,
                                    gather.bytes, static_cast<long long>(w.replay_seconds() * 1e6)};
    std::vector<long long> all(fields * static_cast<std::size_t>(mpi::ranks()));
    mpi::check(MPI_Gather(mine, fields, MPI_LONG_LONG, all.data(), fields, MPI_LONG_LONG, 0, MPI_COMM_WORLD),
               "gathering the traffic");
    if (job.rank != 0) return;
    std::ofstream out(file);
    for (std::size_t r = 0; fields * r < all.size(); ++r) {
        const long long* v = all.data() + fields * r;
        out << "rank " << r << " bytes " << v[0] << " messages " << v[1] << " peak_kb " << v[2] << " passes " << v[3]
            << " pass_bytes " << v[4] << " record_bytes " << v[5] << " gather_bytes " << v[6] << " replay_us "
            << v[7] << "\n";
    }
    if (!out) std::fprintf(stderr, "Could not write file %s\n", file);
}

// Rank 0 gives the result files their names once every process has ended
// the chain without fault, or stopped it after the iteration they agreed on
// when a signal came (the files then hold what the plain program's do).
int finish(Job& job, int status) {
    // Before the chain every process ends together; in it, a process whose
    // run fails ends the job, as the others cannot go on without it.
    if (!job.chain_started) {
        while (job.agreements < agreements_before_chain) agree(job, false);
        return status;
    }
    // A signal stop returns 128 + the agreed signal; a later signal that one
    // process catches does not make it a failure.
    const bool stopped = interrupted() && (status == 128 + SIGINT || status == 128 + SIGTERM);
    if (status != 0 && !stopped) mpi::fail("the run ended with status " + std::to_string(status));
    report_traffic(job);
    mpi::check(MPI_Barrier(MPI_COMM_WORLD), "waiting for every process to end the chain");
    if (job.rank != 0) return status;
    for (const auto& [partial, final_name] : job.partial) {
        if (std::rename(partial.c_str(), final_name.c_str()) != 0) {
            std::fprintf(stderr, "Could not write file %s\n", final_name.c_str());
            status = 1;
        }
    }
    return status;
}

}  // namespace

int tarnwick_mpi_main(int argc, char** argv) {
    int provided = 0;
    if (MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided) != MPI_SUCCESS) {
        std::fprintf(stderr, "tarnwick-mpi: could not start MPI\n");
        return 1;
    }
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    int status = 1;
    {
        // SIGINT and SIGTERM stop the chain after an iteration, as in the
        // plain program; the processes agree on which.
        const InterruptionGuard signals;
        Job job;
        job.rank = mpi::rank();
        // Only rank 0 speaks: the others would repeat its every line.
        if (job.rank != 0) {
            std::cout.rdbuf(nullptr);
            std::cerr.rdbuf(nullptr);
        }
        Launch launch;
        launch.program = "tarnwick-mpi";
        launch.inputs = [&](RunOptions& o) { return share_inputs(job, o); };
        launch.written_name = [&](const std::string& name) { return written_name(job, name); };
        launch.locks_output = job.rank == 0;
        launch.chain_ready = [&](const ChainState& s, Engine& e) { return start_chain(job, s, e); };
        // Each process reads its own block of the loci only.
        launch.loci.choose = [&](int I) { return choose_block(job, I); };
        launch.first_locus = [&] { return job.first.empty() ? 0 : job.first[job.rank]; };
        launch.data_read = [&](const ChainState& s) { return add_allele_counts(job, s); };
        launch.whole_data_counts = whole_data_counts;
        // A checkpoint holds one process's block: it resumes on as many.
        launch.identity = [](RunIdentity& id) { id.settings.emplace_back("-np", std::to_string(mpi::ranks())); };
        launch.checkpoints.path_of_process = [&](const std::string& path) { return checkpoint_of_process(job, path); };
        launch.checkpoints.all_ok = all_ok;
        launch.checkpoints.first_value = first_value;
        launch.checkpoints.first_process = job.rank == 0;
        status = finish(job, tarnwick_main(argc, argv, launch));
    }
    MPI_Finalize();
    return status;
}

}  // namespace tarnwick
