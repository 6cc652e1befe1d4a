// One run per output prefix: while a run is going, a second run on the same
// -od/-o is refused before it writes anything, and the lock goes with the
// first run's process, also when that is killed.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/output_lock.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

const char* const dominant_file =
    "[loci]=2\n[populations]=2\n"
    "[pop]=1\n1 20 5\n2 20 15\n"
    "[pop]=2\n1 20 12\n2 19 3\n";

TEST(OutputLock, ASecondRunOnTheSamePrefixIsRefusedUntilTheFirstEnds) {
    const fs::path dir = fresh_dir("output_lock");
    const std::string input = (dir / "in.txt").string();
    write_file(input, dominant_file);
    const std::vector<std::string> quick = {"-n", "10", "-thin", "5", "-burn", "0", "-nbp", "1", "-pilot", "20",
                                            "-od", dir.string(), "-o", "run", input};

    // A first run long enough to be caught in the middle.
    const pid_t first = start_program(built_program("tarnwick"), {"-n", "100000000", "-thin", "10", "-nbp", "0", "-od",
                                      dir.string(), "-o", "run", input}, "/dev/null", "");
    ASSERT_GT(first, 0);
    // Its check file comes after its lock.
    for (int k = 0; k < 1000 && !fs::exists(dir / "run_Verif.txt"); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(dir / "run_Verif.txt"));
    const std::string verif = read_file(dir / "run_Verif.txt");

    const RunResult second = run_tarnwick(quick);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, "");
    const std::string prefix = (dir / "run").string();
    EXPECT_EQ(second.err, "The output prefix " + prefix + " is in use by another run (" + prefix +
                              ".sel is locked); wait for it to end or give this run another -o or -od\n");
    EXPECT_EQ(read_file(dir / "run_Verif.txt"), verif) << "the refused run wrote nothing";

    // Another prefix in the same folder is free.
    std::vector<std::string> other = quick;
    other[other.size() - 2] = "other";
    EXPECT_EQ(run_tarnwick(other).status, 0);

    // Killed, the first run leaves no lock behind.
    ASSERT_EQ(kill(first, SIGKILL), 0);
    EXPECT_TRUE(wait_for_end(first).killed);
    const RunResult third = run_tarnwick(quick);
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_EQ(read_file(dir / "run.sel").rfind("logL ", 0), 0u);
}

// A file system without flock: the run goes on, and says that its prefix is
// not locked (it used to go on without a word, and two runs on the prefix
// mixed their files again). A lock held elsewhere still refuses the run.
int failing_errno = 0;
int failing_lock(int, int) {
    errno = failing_errno;
    return -1;
}

TEST(OutputLock, AFileSystemWithoutLocksIsNamed) {
    const fs::path dir = fresh_dir("output_lock_unlockable");
    const std::string input = (dir / "in.txt").string();
    write_file(input, dominant_file);
    const std::string prefix = (dir / "run").string();
    const std::string warning = "warning: the output prefix " + prefix + " is not locked (the file system of " +
                                prefix + ".sel offers no lock), so another run on it would not be refused and " +
                                "would mix its rows into this run's files\n";
    struct Case {
        int error;
        int status;
        std::string err;
    };
    const Case cases[] = {
        {ENOLCK, 0, warning},
        {EOPNOTSUPP, 0, warning},
        {EINVAL, 0, warning},
        {EBADF, 0, warning},
        {EWOULDBLOCK, 1, "The output prefix " + prefix + " is in use by another run (" + prefix +
                             ".sel is locked); wait for it to end or give this run another -o or -od\n"},
    };
    int (*const system_lock)(int, int) = lock_call;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        failing_errno = c.error;
        lock_call = failing_lock;
        const RunResult r = run_tarnwick({"-n", "10", "-thin", "5", "-burn", "0", "-nbp", "1", "-pilot", "20", "-od",
                                          dir.string(), "-o", "run", input});
        lock_call = system_lock;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.err);
    }
}

}  // namespace
}  // namespace tarnwick
