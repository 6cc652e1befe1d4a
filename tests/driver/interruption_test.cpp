// SIGINT and SIGTERM in the middle of a run: the trace ends on a whole row,
// the files are closed, the standard error says where the run stopped, the
// exit status is 128 + the signal, and tarnwick-report refuses the run.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

TEST(Interruption, ASignalEndsTheRunOnAWholeRowAndSaysSo) {
    struct Case {
        int signal_number;
        int status;
        std::vector<std::string> schedule;
        std::string where;  // what the message adds after the iteration number
    };
    const Case cases[] = {
        {SIGINT, 130, {"-nbp", "0"}, ""},
        {SIGTERM, 143, {"-nbp", "0"}, ""},
        {SIGTERM, 143, {"-nbp", "1", "-pilot", "100000000"}, " of a pilot run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal_number);
        const fs::path dir = fresh_dir("interruption");
        const std::string input = (dir / "in.txt").string();
        write_file(input, "[loci]=3\n[populations]=2\n[pop]=1\n1 20 5\n2 20 15\n3 20 10\n"
                          "[pop]=2\n1 20 12\n2 19 3\n3 20 10\n");
        std::vector<std::string> words = {"-n", "100000000", "-thin", "1", "-burn", "0", "-od", dir.string(),
                                          "-o", "run", input};
        words.insert(words.begin(), c.schedule.begin(), c.schedule.end());
        const pid_t run = start_program(built_program("tarnwick"), words, dir / "out.txt", dir / "err.txt");
        ASSERT_GT(run, 0);
        // Sampling: wait for a few kept rows; a pilot run: for the check file.
        const bool pilot = !c.where.empty();
        for (int k = 0; k < 2000; ++k) {
            if (pilot ? fs::exists(dir / "run_Verif.txt") : lines_of(read_file(dir / "run.sel")).size() > 3) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (pilot) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(kill(run, c.signal_number), 0);
        const ProcessEnd end = wait_for_end(run);
        EXPECT_FALSE(end.killed);
        EXPECT_EQ(end.code, c.status);

        const std::string err = read_file(dir / "err.txt");
        // "interrupted at iteration N<where>: the results are incomplete"
        const std::string head = "interrupted at iteration ";
        const std::string tail = c.where + ": the results are incomplete\n";
        ASSERT_GT(err.size(), head.size() + tail.size()) << err;
        EXPECT_EQ(err.substr(0, head.size()), head) << err;
        EXPECT_EQ(err.substr(err.size() - tail.size()), tail) << err;
        const std::string number = err.substr(head.size(), err.size() - head.size() - tail.size());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << err;
        // Every row of the trace is whole: the iteration, logL, 2 Fis, 2 Fst, 3 alpha.
        const std::string trace = read_file(dir / "run.sel");
        if (!pilot) {
            ASSERT_FALSE(trace.empty());
            EXPECT_EQ(trace.back(), '\n');
            const std::vector<std::string> rows = lines_of(trace);
            for (std::size_t r = 1; r < rows.size(); ++r) {
                std::istringstream row(rows[r]);
                std::vector<std::string> fields;
                for (std::string f; row >> f;) fields.push_back(f);
                EXPECT_EQ(fields.size(), 9u) << rows[r];
            }
        }
        EXPECT_EQ(read_file(dir / "run_fst.txt"), "") << "no per-locus results from a run cut short";

        const pid_t report = start_program(built_program("tarnwick-report"), {(dir / "run").string()},
                                           dir / "report_out.txt", dir / "report_err.txt");
        ASSERT_GT(report, 0);
        const ProcessEnd report_end = wait_for_end(report);
        EXPECT_FALSE(report_end.killed);
        EXPECT_EQ(report_end.code, 1);
        EXPECT_NE(read_file(dir / "report_err.txt").find("did not finish"), std::string::npos)
            << read_file(dir / "report_err.txt");
    }
}

}  // namespace
}  // namespace tarnwick
