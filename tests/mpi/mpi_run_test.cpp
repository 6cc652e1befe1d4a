// tarnwick-mpi under mpirun on this machine: any number of processes and
// threads writes the bytes of one thread, and a failure ends the job loudly
// without leaving a result file that looks complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "driver/golden_cases.hpp"
#include "driver/rare_snp_codes.hpp"
#include "kernels/batch_kernels.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using testing_support::golden_cases;
using testing_support::expect_golden_files;
using testing_support::golden_dir;
using testing_support::golden_suffixes;
using testing_support::GoldenCase;
using testing_support::read_file;
using testing_support::run_shell;
using testing_support::RunResult;
using testing_support::write_rare_snp_codes;
const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-mpi";
// The seed the recorded one-thread runs were made with, as a seed file
// records it.
const char* const golden_seed_record = "word 20261221\n";

// The folders of these tests are named apart from those of the driver's.
fs::path fresh_dir(const std::string& name) { return testing_support::fresh_dir("mpi_" + name); }

// The mpirun CMake found, else the one on the PATH; empty when there is none.
std::string mpirun() {
    const std::string configured = TARNWICK_MPIEXEC;
    if (!configured.empty() && access(configured.c_str(), X_OK) == 0) return configured;
    return std::system("command -v mpirun > /dev/null 2>&1") == 0 ? "mpirun" : "";
}

#define SKIP_WITHOUT_MPIRUN()                                                                     \
    if (mpirun().empty()) GTEST_SKIP() << "mpirun is not installed (Debian: openmpi-bin): the " \
                                          "tests of tarnwick-mpi cannot start a job"

// The command that starts `ranks` processes of tarnwick-mpi on this machine.
// They may outnumber the cores, and the threads of a process must not be
// bound to one core: idle processes yield rather than poll. In a build with
// AddressSanitizer the MPI libraries' own allocations, kept to the end of
// the process by plug-ins already unloaded then, would count as leaks:
// tarnwick-mpi is checked for every other fault, not for leaks.
std::string job(int ranks) {
    std::string c = "ASAN_OPTIONS=detect_leaks=0 " + mpirun();
    if (geteuid() == 0) c += " --allow-run-as-root";
    return c + " --oversubscribe --bind-to none --mca mpi_yield_when_idle 1 -np " + std::to_string(ranks) + " " +
           program;
}

const char* const result_suffixes[] = {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt"};

// No result file with content under its own name, the only name a complete
// one has (an empty trace may remain: it holds the lock of the prefix).
void expect_no_result_file(const fs::path& dir) {
    for (const char* suffix : result_suffixes) {
        const fs::path file = dir / (std::string("run") + suffix);
        EXPECT_TRUE(!fs::exists(file) || fs::file_size(file) == 0) << suffix;
    }
}

// The golden runs (driver/golden_cases.hpp): every data kind, -fstat and a
// discard list. The inputs hold 5 or 6 loci, so 3 and 4 processes leave
// blocks of a single locus (and with the discard list, of none).
std::string options_of(const GoldenCase& c) {
    std::string words;
    for (const std::string& w : c.options) words += (words.empty() ? "" : " ") + w;
    return words;
}

class MpiRun : public ::testing::TestWithParam<std::tuple<GoldenCase, int, int>> {};

TEST_P(MpiRun, WritesTheFilesOfOneProcess) {
    SKIP_WITHOUT_MPIRUN();
    const auto& [c, ranks, threads] = GetParam();
    const fs::path dir = fresh_dir(std::string(c.name) + "_" + std::to_string(ranks) + "_" + std::to_string(threads));
    std::ofstream(dir / "golden_seed.txt") << golden_seed_record;
    const RunResult o = run_shell(dir, job(ranks) + " " + options_of(c) + " -seed_file " +
                                           (dir / "golden_seed.txt").string() + " -threads " + std::to_string(threads) +
                                           " -od " + dir.string() + " -o run " + (golden_dir / c.input).string());
    ASSERT_EQ(o.status, 0) << o.err;
    expect_golden_files(c, dir);
    for (const char* suffix : golden_suffixes) EXPECT_FALSE(fs::exists(dir / (std::string("run") + suffix + ".partial")));
    EXPECT_EQ(o.out, read_file(golden_dir / c.name / "console.txt"));
    EXPECT_EQ(read_file(dir / "run_seed.txt"), golden_seed_record);
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, MpiRun,
                         ::testing::Combine(::testing::ValuesIn(golden_cases()), ::testing::Values(1, 2, 3, 4),
                                            ::testing::Values(1, 2)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "_ranks_" +
                                    std::to_string(std::get<2>(info.param)) + "_threads";
                         });

// The plain program's run of `options` on `input` (prefix "one") against
// jobs of 2 and 3 processes of 2 threads (prefixes "ranks2", "ranks3"): the
// files of `suffixes` byte for byte, and with `same_console` the standard
// output too.
void expect_jobs_write_the_bytes_of_one_process(const fs::path& dir, const std::string& options,
                                                const std::string& input, std::vector<const char*> suffixes,
                                                bool same_console) {
    const RunResult one = run_shell(dir, std::string(TARNWICK_BINARY_DIR) + "/tarnwick " + options + " -o one" + input);
    ASSERT_EQ(one.status, 0) << one.err;
    for (int ranks : {2, 3}) {
        const std::string name = "ranks" + std::to_string(ranks);
        const RunResult o = run_shell(dir, job(ranks) + " " + options + " -threads 2 -o " + name + input);
        ASSERT_EQ(o.status, 0) << o.err;
        for (const char* suffix : suffixes) {
            SCOPED_TRACE(name + suffix);
            EXPECT_EQ(read_file(dir / (name + suffix)), read_file(dir / (std::string("one") + suffix)));
        }
        if (same_console) {
            EXPECT_EQ(o.out, one.out);
        }
    }
}

// -logit_freq on SNP codes with rare counted alleles: the jumps of those
// loci move the frequencies of every population with the effect (the
// frequencies, cells and terms of a locus travel with its block), and the
// job still writes the bytes of one process (driver/rare_snp_codes.hpp).
TEST(MpiRareAlleles, JumpsMovingTheFrequenciesWriteTheBytesOfOneProcess) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("rare_logit");
    write_rare_snp_codes(dir / "rare.txt");
    std::ofstream(dir / "seed.txt") << golden_seed_record;
    const std::string options = "-snp -logit_freq -n 40 -thin 5 -burn 100 -nbp 3 -pilot 100 -seed_file " +
                                (dir / "seed.txt").string() + " -od " + dir.string();
    expect_jobs_write_the_bytes_of_one_process(dir, options, " " + (dir / "rare.txt").string(),
                                               {".sel", "_fst.txt", "_AccRte.txt"}, true);
}

// -logit_freq on band intensities warms the chain up from two starts and
// goes on from the better (the log-likelihoods summed over every process's
// loci, the records following the chain that runs): the job writes the
// bytes of one process, on 2 and 3 ranks.
TEST(MpiLogitFrequencies, BandIntensitiesFromTwoStartsWriteTheBytesOfOneProcess) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("logit_intensity");
    std::ofstream(dir / "seed.txt") << golden_seed_record;
    const std::string options = "-logit_freq -out_freq -n 40 -thin 5 -burn 100 -nbp 3 -pilot 100 -seed_file " +
                                (dir / "seed.txt").string() + " -od " + dir.string();
    expect_jobs_write_the_bytes_of_one_process(dir, options, " " + (golden_dir / "intensity.txt").string(),
                                               {".sel", "_fst.txt", "_AccRte.txt", "_freq.txt"}, false);
}

// -fast: every process runs the same vectorised kernels, and jobs of 1, 2
// and 3 processes of 2 threads write the bytes of the plain program's -fast
// run, console included.
class MpiFast : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(MpiFast, JobsWriteTheBytesOfOneProcess) {
    SKIP_WITHOUT_MPIRUN();
    if (fast_kernels() == nullptr) GTEST_SKIP() << "built without the vectorised kernels";
    const GoldenCase& c = GetParam();
    const fs::path dir = fresh_dir(std::string("fast_") + c.name);
    std::ofstream(dir / "seed.txt") << golden_seed_record;
    const std::string options =
        options_of(c) + " -fast -seed_file " + (dir / "seed.txt").string() + " -od " + dir.string();
    const std::string input = " " + (golden_dir / c.input).string();
    const RunResult one = run_shell(dir, std::string(TARNWICK_BINARY_DIR) + "/tarnwick " + options + " -o one" + input);
    ASSERT_EQ(one.status, 0) << one.err;
    for (int ranks : {1, 2, 3}) {
        const std::string name = "ranks" + std::to_string(ranks);
        const RunResult o = run_shell(dir, job(ranks) + " " + options + " -threads 2 -o " + name + input);
        ASSERT_EQ(o.status, 0) << o.err;
        for (const char* suffix : golden_suffixes) {
            SCOPED_TRACE(name + suffix);
            ASSERT_EQ(fs::exists(dir / (name + suffix)), fs::exists(dir / (std::string("one") + suffix)));
            if (fs::exists(dir / (name + suffix))) {
                EXPECT_EQ(read_file(dir / (name + suffix)), read_file(dir / (std::string("one") + suffix)));
            }
        }
        EXPECT_EQ(o.out, one.out);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, MpiFast, ::testing::ValuesIn(golden_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

const char* const quick = "-n 40 -thin 5 -burn 10 -nbp 2 -pilot 50";

// Processes other than rank 0 keep their copy of the input under TMPDIR: one
// that cannot has not its block, and ends the job, naming itself. The job
// ends before it opens its result files (every process reads its block
// first), so a result file an earlier run left stays as it was, and nothing
// of this run's has a result file's name.
TEST(MpiFailure, AProcessThatCannotKeepTheInputEndsTheJob) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("no_copy");
    std::ofstream(dir / "run_fst.txt") << "a complete file of an earlier run\n";
    std::ofstream(dir / "plain_file");
    const std::string arguments =
        " " + std::string(quick) + " -od " + dir.string() + " -o run " + (golden_dir / "dominant.txt").string();
    // Ranks 1 and 2 get a TMPDIR below a plain file.
    const RunResult o = run_shell(dir, job(1) + arguments + " : -np 2 env TMPDIR=" +
                                   (dir / "plain_file" / "tmp").string() + " " + program + arguments);
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(o.err.find("tarnwick-mpi: rank 1: could not make a temporary copy of") != std::string::npos ||
                o.err.find("tarnwick-mpi: rank 2: could not make a temporary copy of") != std::string::npos)
        << o.err;
    EXPECT_EQ(read_file(dir / "run_fst.txt"), "a complete file of an earlier run\n");
    for (const char* suffix : {".sel", "_AccRte.txt", "_prop.txt", "_freq.txt"}) {
        const fs::path file = dir / (std::string("run") + suffix);
        EXPECT_TRUE(!fs::exists(file) || fs::file_size(file) == 0) << suffix;
    }
}

// Waits up to a minute for done().
template <class Done>
bool wait_for(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

bool has_content(const fs::path& file) {
    std::error_code ec;
    return fs::file_size(file, ec) > 0 && !ec;
}

// A job started in the background, its processes marked by a tag in their
// environment; its exit status lands in status.txt of `dir`.
struct BackgroundJob {
    fs::path dir;
    std::string tag;

    BackgroundJob(const fs::path& folder, const std::string& command)
        : dir(folder), tag("tarnwick_mpi_test_" + std::to_string(getpid()) + "_" + folder.filename().string()) {
        const std::string line = "TARNWICK_MPI_TEST_TAG=" + tag + " " + command + " > " +
                                 (dir / "stdout.txt").string() + " 2> " + (dir / "stderr.txt").string() +
                                 " < /dev/null";
        EXPECT_EQ(std::system(("(" + line + "; echo $? > " + (dir / "status.txt").string() + ") &").c_str()), 0);
    }

    // Sends `signal` to the process of rank `rank` (or, rank -1, to the
    // first process found that holds the tag: the plain program's).
    bool signal_rank(int rank, int signal) const {
        bool sent = false;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string pid = entry.path().filename().string();
            if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
            std::istringstream variables(read_file(entry.path() / "environ"));
            bool ours = false, of_rank = rank < 0;
            for (std::string v; std::getline(variables, v, '\0');) {
                ours = ours || v == "TARNWICK_MPI_TEST_TAG=" + tag;
                of_rank = of_rank || v == "OMPI_COMM_WORLD_RANK=" + std::to_string(rank);
            }
            if (!ours || !of_rank) continue;
            // The shell that runs the command holds the tag too: only the
            // program itself, by the name of its executable.
            std::error_code ec;
            const std::string exe = fs::read_symlink(entry.path() / "exe", ec).filename().string();
            if (!ec && (exe == "tarnwick" || exe == "tarnwick-mpi"))
                sent = kill(std::stoi(pid), signal) == 0 || sent;
            if (sent && rank < 0) break;
        }
        return sent;
    }

    // The exit status once the job has ended (-1 if it did not end in time).
    int status() const {
        if (!wait_for([&] { return !read_file(dir / "status.txt").empty(); })) return -1;
        return std::stoi(read_file(dir / "status.txt"));
    }
};

// A process killed in the middle of the chain ends the job: mpirun names
// its rank and returns non-zero, and the result files keep their partial
// names.
TEST(MpiFailure, AProcessThatDiesEndsTheJob) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("killed");
    const BackgroundJob running(dir, job(2) + " -n 1000000 -thin 5 -burn 10 -nbp 1 -pilot 20 -od " + dir.string() +
                                         " -o run " + (golden_dir / "intensity.txt").string());
    // The trace's header is written when the sampling starts.
    ASSERT_TRUE(wait_for([&] { return has_content(dir / "run.sel.partial"); }));
    ASSERT_TRUE(running.signal_rank(1, SIGKILL));
    EXPECT_NE(running.status(), 0);
    EXPECT_NE(read_file(dir / "stderr.txt").find("rank 1"), std::string::npos) << read_file(dir / "stderr.txt");
    expect_no_result_file(dir);
    EXPECT_TRUE(fs::exists(dir / "run.sel.partial"));
}

// SIGTERM to one process stops every process after the same iteration, as
// it stops the plain program: the trace keeps whole rows of the chain the
// plain program runs (the shorter of two such traces is the start of the
// longer), the per-locus results stay empty, and the job's status is 143.
TEST(MpiSignals, SigtermToOneProcessStopsEveryOneAfterTheSameIteration) {
    SKIP_WITHOUT_MPIRUN();
    const std::string schedule = " -n 1000000 -thin 5 -burn 10 -nbp 1 -pilot 20 -seed_file ";
    auto stopped_run = [&](const std::string& name, const std::string& launcher, int rank) {
        const fs::path dir = fresh_dir(name);
        std::ofstream(dir / "seed.txt") << golden_seed_record;
        const BackgroundJob running(dir, launcher + schedule + (dir / "seed.txt").string() + " -od " + dir.string() +
                                             " -o run " + (golden_dir / "codominant.txt").string());
        const fs::path trace = dir / (rank < 0 ? "run.sel" : "run.sel.partial");
        EXPECT_TRUE(wait_for([&] { return read_file(trace).size() > 20000; }));
        EXPECT_TRUE(running.signal_rank(rank, SIGTERM));
        EXPECT_EQ(running.status(), 143);
        const std::string err = read_file(dir / "stderr.txt");
        EXPECT_NE(err.find("interrupted at iteration"), std::string::npos) << err;
        EXPECT_EQ(read_file(dir / "run_fst.txt"), "");
        EXPECT_FALSE(fs::exists(dir / "run.sel.partial"));
        return read_file(dir / "run.sel");
    };
    const std::string one = stopped_run("sigterm_one", std::string(TARNWICK_BINARY_DIR) + "/tarnwick", -1);
    const std::string shared = stopped_run("sigterm_three", job(3) + " -threads 2", 1);
    ASSERT_FALSE(one.empty());
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(one.back(), '\n');
    EXPECT_EQ(shared.back(), '\n');
    const std::size_t common = std::min(one.size(), shared.size());
    EXPECT_EQ(one.substr(0, common), shared.substr(0, common));
}

// The chain of the checkpoint tests: long enough (about 200 000 iterations)
// to be stopped in its middle.
const char* const long_schedule = "-n 40000 -thin 5 -burn 100 -nbp 3 -pilot 100 -threads 2";

// The files of the plain program's uninterrupted run of that chain, in `dir`
// under the prefix "one".
void run_plain_chain(const fs::path& dir, const std::string& input) {
    const RunResult one = run_shell(dir, std::string(TARNWICK_BINARY_DIR) + "/tarnwick " + long_schedule +
                                             " -seed_file " + (dir / "seed.txt").string() + " -od " + dir.string() +
                                             " -o one " + input);
    ASSERT_EQ(one.status, 0) << one.err;
}

void expect_files_of_plain_chain(const fs::path& dir) {
    for (const char* suffix : {".sel", "_fst.txt", "_AccRte.txt"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(read_file(dir / (std::string("run") + suffix)), read_file(dir / (std::string("one") + suffix)));
    }
    EXPECT_FALSE(fs::exists(dir / "run_checkpoint.bin"));
}

std::string checkpointed_job(int ranks, const fs::path& dir, const std::string& input, const std::string& extra) {
    return job(ranks) + " " + long_schedule + " " + extra + " -seed_file " + (dir / "seed.txt").string() + " -od " +
           dir.string() + " -o run " + input;
}

// A job with checkpoints whose process is killed resumes, on as many
// processes, to the bytes of the plain program's uninterrupted chain; each
// process's checkpoint holds its block (PREFIX_checkpoint.rank-R.bin beside
// rank 0's).
TEST(MpiCheckpoints, ARankKilledThenTheJobResumedWritesTheBytesOfOneUninterruptedProcess) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("killed_resumed");
    std::ofstream(dir / "seed.txt") << golden_seed_record;
    const std::string input = (golden_dir / "dominant.txt").string();
    run_plain_chain(dir, input);
    {
        const BackgroundJob running(dir, checkpointed_job(3, dir, input, "-checkpoint 5000"));
        ASSERT_TRUE(wait_for([&] {
            return fs::exists(dir / "run_checkpoint.rank-2.bin") && read_file(dir / "run.sel").size() > 200000;
        }));
        ASSERT_TRUE(running.signal_rank(2, SIGKILL));
        EXPECT_NE(running.status(), 0);
    }
    EXPECT_TRUE(fs::exists(dir / "run_checkpoint.bin"));
    const RunResult resumed = run_shell(dir, checkpointed_job(3, dir, input, "-resume"));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("Resuming after iteration"), std::string::npos) << resumed.out;
    expect_files_of_plain_chain(dir);
    EXPECT_FALSE(fs::exists(dir / "run_checkpoint.rank-1.bin"));
}

// SIGTERM to one process of a job with checkpoints: every process writes
// its checkpoint after the same iteration and the job stops with status
// 143. A resume on another number of processes is refused, naming both,
// before anything changes on disk; on as many it ends with the bytes of the
// plain program's uninterrupted chain.
TEST(MpiCheckpoints, StoppedBySigtermAndResumedOnAsManyProcesses) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("sigterm_resumed");
    std::ofstream(dir / "seed.txt") << golden_seed_record;
    const std::string input = (golden_dir / "codominant.txt").string();
    run_plain_chain(dir, input);
    {
        const BackgroundJob running(dir, checkpointed_job(3, dir, input, "-checkpoint 1000000"));
        ASSERT_TRUE(wait_for([&] { return read_file(dir / "run.sel").size() > 200000; }));
        ASSERT_TRUE(running.signal_rank(1, SIGTERM));
        EXPECT_EQ(running.status(), 143);
        EXPECT_NE(read_file(dir / "stderr.txt").find("Stopped by SIGTERM after iteration"), std::string::npos)
            << read_file(dir / "stderr.txt");
    }
    const std::string trace = read_file(dir / "run.sel"), checkpoint = read_file(dir / "run_checkpoint.bin");
    const RunResult elsewhere = run_shell(dir, checkpointed_job(2, dir, input, "-resume"));
    EXPECT_EQ(elsewhere.status, 1);
    EXPECT_NE(elsewhere.err.find("Cannot resume: the checkpoint " + (dir / "run_checkpoint.bin").string() +
                                 " was written with -np 3, not 2"),
              std::string::npos)
        << elsewhere.err;
    EXPECT_EQ(read_file(dir / "run.sel"), trace);
    EXPECT_EQ(read_file(dir / "run_checkpoint.bin"), checkpoint);

    const RunResult resumed = run_shell(dir, checkpointed_job(3, dir, input, "-resume"));
    ASSERT_EQ(resumed.status, 0) << resumed.err;
    expect_files_of_plain_chain(dir);
}

// Failures before the chain end every process with the plain program's
// message, once, and status 1.
TEST(MpiFailure, RefusedInputsEndEveryProcessWithOneMessage) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("refused");
    const RunResult missing = run_shell(dir, job(3) + " " + std::string(quick) + " -od " + dir.string() +
                                         " -o run " + (dir / "absent.txt").string());
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.err.find("Could not open file " + (dir / "absent.txt").string()), 0u) << missing.err;
    EXPECT_EQ(missing.err.find("Could not open file", 1), std::string::npos) << missing.err;

    // A seed file only rank 0's machine has: the others refuse the command
    // line, and rank 0 says that another process stopped.
    std::ofstream(dir / "seed.txt") << "seed 5\n";
    const std::string seed_file = (dir / "seed.txt").string();
    const std::string arguments = " " + std::string(quick) + " -od " + dir.string() + " -o run ";
    const RunResult seed = run_shell(dir, job(1) + arguments + "-seed_file " + seed_file + " " +
                                      (golden_dir / "dominant.txt").string() + " : -np 2 " + program + arguments +
                                      "-seed_file " + (dir / "absent_seed.txt").string() + " " +
                                      (golden_dir / "dominant.txt").string());
    EXPECT_NE(seed.status, 0);
    EXPECT_NE(seed.err.find("tarnwick-mpi: another process could not go on"), std::string::npos) << seed.err;
    expect_no_result_file(dir);

    // Only rank 0 writes the check file: when it cannot, the others, which
    // have read their blocks, end with it before they exchange anything.
    const fs::path blocked = fresh_dir("refused_check_file");
    fs::create_directories(blocked / "run_Verif.txt");
    const RunResult check = run_shell(blocked, job(3) + " " + std::string(quick) + " -od " + blocked.string() +
                                                   " -o run " + (golden_dir / "codominant.txt").string());
    EXPECT_NE(check.status, 0) << check.err;
    EXPECT_EQ(check.err.find("Could not open file " + (blocked / "run_Verif.txt").string() + "\n"), 0u) << check.err;
    EXPECT_EQ(check.err.find("Could not open file", 1), std::string::npos) << check.err;
    expect_no_result_file(blocked);
}

// tarnwick-mpi names itself, not tarnwick: in -version and in the title of
// the usage text (tarnwick's options otherwise), which no arguments show.
TEST(MpiNames, TheProgramNamesItself) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("names_itself");
    const RunResult version = run_shell(dir, job(1) + " --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("tarnwick-mpi ") + TARNWICK_PROJECT_VERSION + "\n");
    for (const char* arguments : {"", " -help"}) {
        SCOPED_TRACE(arguments);
        const RunResult usage = run_shell(dir, job(1) + arguments);
        EXPECT_EQ(usage.status, 0) << usage.err;
        EXPECT_EQ(usage.out.rfind("\n --------------------------- \n | tarnwick-mpi 2.0 usage: | \n --------------------------- \n -help ", 0), 0u)
            << usage.out.substr(0, 200);
    }
}

}  // namespace
}  // namespace tarnwick
