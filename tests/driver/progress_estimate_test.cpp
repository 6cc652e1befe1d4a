// The estimate of the time left: its lines, the terminal it writes to and
// when it writes, and, under a pseudo-terminal made by `script`, a real run
// whose standard output is the same byte for byte as with the standard
// error in a file (which then stays empty).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "driver/progress_estimate.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

TEST(PhaseEstimate, Lines) {
    EXPECT_EQ(PhaseEstimate::clock_text(0.0), "0:00:00");
    EXPECT_EQ(PhaseEstimate::clock_text(59.99), "0:00:59");
    EXPECT_EQ(PhaseEstimate::clock_text(3725.0), "1:02:05");
    EXPECT_EQ(PhaseEstimate::clock_text(100.0 * 3600.0), "100:00:00");
    EXPECT_EQ(PhaseEstimate::clock_text(-3.0), "0:00:00");
    // 25 % in a minute: three more minutes at that rate.
    EXPECT_EQ(PhaseEstimate::progress_line("Calculation", 25, 60.0), "Calculation: 25% in 0:01:00, about 0:03:00 left");
    EXPECT_EQ(PhaseEstimate::progress_line("Pilot runs", 1, 72.0), "Pilot runs: 1% in 0:01:12, about 1:58:48 left");
    EXPECT_EQ(PhaseEstimate::progress_line("Calculation", 100, 90.0), "Calculation: 100% in 0:01:30, about 0:00:00 left");
    EXPECT_EQ(PhaseEstimate::finished_line("Calculation", 3600.0), "Calculation: done in 1:00:00");
}

TEST(PhaseEstimate, RewritesOneLineAfterTheFirstPercent) {
    std::ostringstream terminal;
    PhaseEstimate shared("Calculation", &terminal, true);
    shared.finish();
    EXPECT_EQ(terminal.str(), "");  // nothing shown, nothing to finish
    shared.at(0);
    EXPECT_EQ(terminal.str(), "");
    shared.at(1);
    shared.at(2);
    const std::string shown = terminal.str();
    EXPECT_EQ(shown.rfind("\r\033[KCalculation: 1% in ", 0), 0u) << shown;
    EXPECT_NE(shown.find("\r\033[KCalculation: 2% in "), std::string::npos) << shown;
    shared.finish();
    EXPECT_NE(terminal.str().find("\r\033[KCalculation: done in "), std::string::npos);
    EXPECT_NE(terminal.str().back(), '\n');  // the percentages end the line

    std::ostringstream alone;
    PhaseEstimate own_line("Pilot runs", &alone, false);
    own_line.at(50);
    own_line.finish();
    EXPECT_EQ(alone.str().back(), '\n');

    PhaseEstimate silent("Calculation", nullptr, false);  // not a terminal: nothing, and no fault
    silent.at(10);
    silent.finish();
}

// Why no pseudo-terminal can be had here, or "" when one can: the steps
// `script` takes, a master from /dev/ptmx and its slave opened by name (a
// chroot without /dev/pts gives the first and not the second).
std::string pseudo_terminal_missing() {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return std::string("posix_openpt: ") + std::strerror(errno);
    std::string why;
    const char* slave_name = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || (slave_name = ptsname(master)) == nullptr) {
        why = std::string("grantpt/unlockpt/ptsname: ") + std::strerror(errno);
    } else {
        const int slave = open(slave_name, O_RDWR | O_NOCTTY);
        if (slave < 0) why = std::string("open ") + slave_name + ": " + std::strerror(errno);
        if (slave >= 0) close(slave);
    }
    close(master);
    return why;
}

TEST(PhaseEstimate, OnlyOnATerminalAndNeverOnTheStandardOutput) {
    const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick";
    if (!fs::exists(program)) GTEST_SKIP() << "tarnwick is not built at " << program;
    if (std::system("command -v script > /dev/null 2>&1") != 0) GTEST_SKIP() << "script (util-linux) is not installed";
    const std::string no_terminal = pseudo_terminal_missing();
    if (!no_terminal.empty()) GTEST_SKIP() << "no pseudo-terminal can be opened here (" << no_terminal << ")";
    const fs::path dir = fresh_dir("progress_estimate");
    const std::string run = "'" + program + "' -n 40 -thin 5 -burn 100 -nbp 3 -pilot 100 -seed 7 -o run '" +
                            std::string(TARNWICK_TEST_DATA) + "/golden/codominant.txt'";
    fs::create_directories(dir / "tty");
    fs::create_directories(dir / "files");
    // Under script the standard error is the pseudo-terminal; the standard
    // output goes to a file.
    const std::string on_tty = "script -qec \"" + run + " -od '" + (dir / "tty").string() + "' > '" +
                               (dir / "tty_stdout.txt").string() + "'\" '" + (dir / "typescript").string() +
                               "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(on_tty.c_str()), 0) << read_file(dir / "typescript");
    const std::string in_files = run + " -od '" + (dir / "files").string() + "' > '" +
                                 (dir / "files_stdout.txt").string() + "' 2> '" + (dir / "files_stderr.txt").string() +
                                 "'";
    ASSERT_EQ(std::system(in_files.c_str()), 0);

    const std::string stdout_text = read_file(dir / "files_stdout.txt");
    EXPECT_NE(stdout_text.find("Calculation..."), std::string::npos);
    EXPECT_EQ(read_file(dir / "tty_stdout.txt"), stdout_text);
    EXPECT_EQ(read_file(dir / "files_stderr.txt"), "");
    const std::string typescript = read_file(dir / "typescript");
    EXPECT_NE(typescript.find("\r\033[KPilot runs: 1% in "), std::string::npos) << typescript.substr(0, 400);
    EXPECT_NE(typescript.find("\r\033[KCalculation: 99% in "), std::string::npos);
    EXPECT_NE(typescript.find("Calculation: done in "), std::string::npos);
    EXPECT_EQ(read_file(dir / "tty" / "run.sel"), read_file(dir / "files" / "run.sel"));
}

}  // namespace
}  // namespace tarnwick
