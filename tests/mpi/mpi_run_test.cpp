// tarnwick-mpi under mpirun on this machine: any number of processes and
// threads writes the bytes of one thread, and a failure ends the job loudly
// without leaving a result file that looks complete.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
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

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using testing_support::golden_cases;
using testing_support::golden_dir;
using testing_support::GoldenCase;
using testing_support::write_rare_snp_codes;
const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-mpi";
// The seed the recorded one-thread runs were made with, as a seed file
// records it.
const char* const golden_seed_record = "word 20261221\n";

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

fs::path fresh_dir(const std::string& name) {
    const fs::path dir = fs::path(::testing::TempDir()) / ("tarnwick_mpi_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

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

struct Outcome {
    int status;
    std::string out, err;
};

Outcome run(const fs::path& dir, const std::string& command) {
    const std::string out = (dir / "stdout.txt").string(), err = (dir / "stderr.txt").string();
    const int raw = std::system((command + " > " + out + " 2> " + err + " < /dev/null").c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err)};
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
    const Outcome o = run(dir, job(ranks) + " " + options_of(c) + " -seed_file " + (dir / "golden_seed.txt").string() +
                                   " -threads " + std::to_string(threads) + " -od " + dir.string() + " -o run " +
                                   (golden_dir / c.input).string());
    ASSERT_EQ(o.status, 0) << o.err;
    const fs::path expected_dir = golden_dir / c.name;
    for (const char* suffix : {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt", "_Verif.txt"}) {
        const fs::path produced = dir / (std::string("run") + suffix), expected = expected_dir / (std::string("run") + suffix);
        SCOPED_TRACE(expected.string());
        ASSERT_EQ(fs::exists(produced), fs::exists(expected));
        if (fs::exists(expected)) {
            EXPECT_EQ(read_file(produced), read_file(expected));
        }
        EXPECT_FALSE(fs::exists(produced.string() + ".partial"));
    }
    EXPECT_EQ(o.out, read_file(expected_dir / "console.txt"));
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
    const std::string input = " " + (dir / "rare.txt").string();
    const Outcome one = run(dir, std::string(TARNWICK_BINARY_DIR) + "/tarnwick " + options + " -o one" + input);
    ASSERT_EQ(one.status, 0) << one.err;
    for (int ranks : {2, 3}) {
        const std::string name = "ranks" + std::to_string(ranks);
        const Outcome o = run(dir, job(ranks) + " " + options + " -threads 2 -o " + name + input);
        ASSERT_EQ(o.status, 0) << o.err;
        for (const char* suffix : {".sel", "_fst.txt", "_AccRte.txt"}) {
            SCOPED_TRACE(name + suffix);
            EXPECT_EQ(read_file(dir / (name + suffix)), read_file(dir / (std::string("one") + suffix)));
        }
        EXPECT_EQ(o.out, one.out);
    }
}

const char* const quick = "-n 40 -thin 5 -burn 10 -nbp 2 -pilot 50";

// Processes other than rank 0 keep their copy of the input under TMPDIR: one
// that cannot has not its block, and ends the job, naming itself. A result
// file an earlier run left is emptied rather than passing for this run's.
TEST(MpiFailure, AProcessThatCannotKeepTheInputEndsTheJob) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("no_copy");
    std::ofstream(dir / "run_fst.txt") << "a complete file of an earlier run\n";
    std::ofstream(dir / "plain_file");
    const std::string arguments =
        " " + std::string(quick) + " -od " + dir.string() + " -o run " + (golden_dir / "dominant.txt").string();
    // Ranks 1 and 2 get a TMPDIR below a plain file.
    const Outcome o = run(dir, job(1) + arguments + " : -np 2 env TMPDIR=" +
                                   (dir / "plain_file" / "tmp").string() + " " + program + arguments);
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(o.err.find("tarnwick-mpi: rank 1: could not make a temporary copy of") != std::string::npos ||
                o.err.find("tarnwick-mpi: rank 2: could not make a temporary copy of") != std::string::npos)
        << o.err;
    expect_no_result_file(dir);
}

// A process killed in the middle of the chain ends the job: mpirun names
// its rank and returns non-zero, and the result files keep their partial
// names.
TEST(MpiFailure, AProcessThatDiesEndsTheJob) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("killed");
    const std::string tag = "tarnwick_mpi_test_" + std::to_string(getpid());
    const fs::path status_file = dir / "status.txt";
    const std::string command = "TARNWICK_MPI_TEST_TAG=" + tag + " " + job(2) +
                                " -n 1000000 -thin 5 -burn 10 -nbp 1 -pilot 20 -od " + dir.string() + " -o run " +
                                (golden_dir / "intensity.txt").string() + " > " + (dir / "stdout.txt").string() +
                                " 2> " + (dir / "stderr.txt").string() + " < /dev/null";
    ASSERT_EQ(std::system(("(" + command + "; echo $? > " + status_file.string() + ") &").c_str()), 0);
    auto wait_for = [](auto done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return done();
    };
    // The trace's header is written when the sampling starts.
    ASSERT_TRUE(wait_for([&] {
        std::error_code ec;
        return fs::file_size(dir / "run.sel.partial", ec) > 0 && !ec;
    }));
    // Rank 1 of this job: the process whose environment holds the tag.
    bool killed = false;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string environment = read_file(entry.path() / "environ");
        std::istringstream variables(environment);
        bool ours = false, rank_1 = false;
        for (std::string v; std::getline(variables, v, '\0');) {
            ours = ours || v == "TARNWICK_MPI_TEST_TAG=" + tag;
            rank_1 = rank_1 || v == "OMPI_COMM_WORLD_RANK=1";
        }
        if (ours && rank_1) killed = kill(std::stoi(pid), SIGKILL) == 0;
    }
    ASSERT_TRUE(killed);
    ASSERT_TRUE(wait_for([&] { return !read_file(status_file).empty(); }));
    EXPECT_NE(std::stoi(read_file(status_file)), 0);
    EXPECT_NE(read_file(dir / "stderr.txt").find("rank 1"), std::string::npos) << read_file(dir / "stderr.txt");
    expect_no_result_file(dir);
    EXPECT_TRUE(fs::exists(dir / "run.sel.partial"));
}

// Failures before the chain end every process with the plain program's
// message, once, and status 1.
TEST(MpiFailure, RefusedInputsEndEveryProcessWithOneMessage) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("refused");
    const Outcome missing = run(dir, job(3) + " " + std::string(quick) + " -od " + dir.string() +
                                         " -o run " + (dir / "absent.txt").string());
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.err.find("Could not open file " + (dir / "absent.txt").string()), 0u) << missing.err;
    EXPECT_EQ(missing.err.find("Could not open file", 1), std::string::npos) << missing.err;

    // A seed file only rank 0's machine has: the others refuse the command
    // line, and rank 0 says that another process stopped.
    std::ofstream(dir / "seed.txt") << "seed 5\n";
    const std::string seed_file = (dir / "seed.txt").string();
    const std::string arguments = " " + std::string(quick) + " -od " + dir.string() + " -o run ";
    const Outcome seed = run(dir, job(1) + arguments + "-seed_file " + seed_file + " " +
                                      (golden_dir / "dominant.txt").string() + " : -np 2 " + program + arguments +
                                      "-seed_file " + (dir / "absent_seed.txt").string() + " " +
                                      (golden_dir / "dominant.txt").string());
    EXPECT_NE(seed.status, 0);
    EXPECT_NE(seed.err.find("tarnwick-mpi: another process could not go on"), std::string::npos) << seed.err;
    expect_no_result_file(dir);
}

// One checkpoint file cannot hold a chain spread over processes: the job
// refuses -checkpoint and -resume before it writes anything.
TEST(MpiFailure, CheckpointsAreRefused) {
    SKIP_WITHOUT_MPIRUN();
    for (const char* option : {"-checkpoint 10", "-resume"}) {
        SCOPED_TRACE(option);
        const fs::path dir = fresh_dir("no_checkpoints");
        const Outcome o = run(dir, job(2) + " " + std::string(quick) + " " + option + " -od " + dir.string() +
                                       " -o run " + (golden_dir / "dominant.txt").string());
        EXPECT_NE(o.status, 0);
        EXPECT_NE(o.err.find("-checkpoint and -resume are not available when the chain runs over several processes"),
                  std::string::npos)
            << o.err;
        expect_no_result_file(dir);
        EXPECT_FALSE(fs::exists(dir / "run.sel"));
    }
}

// tarnwick-mpi names itself, not tarnwick: in -version and in the title of
// the usage text (tarnwick's options otherwise), which no arguments show.
TEST(MpiNames, TheProgramNamesItself) {
    SKIP_WITHOUT_MPIRUN();
    const fs::path dir = fresh_dir("names_itself");
    const Outcome version = run(dir, job(1) + " --version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string("tarnwick-mpi ") + TARNWICK_PROJECT_VERSION + "\n");
    for (const char* arguments : {"", " -help"}) {
        SCOPED_TRACE(arguments);
        const Outcome usage = run(dir, job(1) + arguments);
        EXPECT_EQ(usage.status, 0) << usage.err;
        EXPECT_EQ(usage.out.rfind("\n --------------------------- \n | tarnwick-mpi 2.0 usage: | \n --------------------------- \n -help ", 0), 0u)
            << usage.out.substr(0, 200);
    }
}

}  // namespace
}  // namespace tarnwick
