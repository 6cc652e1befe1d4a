// The program as users run it: exit statuses, messages and the files left
// behind when something is wrong with the command line or the files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

RunResult run_binary(const fs::path& dir, const std::string& arguments, const std::string& program = "tarnwick") {
    return run_shell(dir, built_program(program) + " " + arguments);
}

const char* const dominant_file =
    "[loci]=2\n[populations]=2\n"
    "[pop]=1\n1 20 5\n2 20 15\n"
    "[pop]=2\n1 20 12\n2 19 3\n";
const char* const quick = "-n 10 -thin 5 -burn 0 -nbp 1 -pilot 20";

// tarnwick shows its usage, as the first version did; the companions take
// no arguments for a usage error, each with the same status and the usage
// after its message on the standard error.
TEST(Binary, NoArgumentsShowsTheUsage) {
    const fs::path dir = fresh_dir("bin_usage");
    const RunResult o = run_binary(dir, "");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out.rfind("\n --------------------------- \n | Tarnwick 2.0 usage:     | \n", 0), 0u) << o.out;
    const std::pair<const char*, const char*> companions[] = {
        {"tarnwick-report", "tarnwick-report: no run prefix given\n\nUsage: tarnwick-report "},
        {"tarnwick-simulate", "tarnwick-simulate: no options given\n\nUsage: tarnwick-simulate "},
        {"tarnwick-vcf", "tarnwick-vcf: no input file given\n\nUsage: tarnwick-vcf "},  // once 0, on the standard output
    };
    for (const auto& [program, err] : companions) {
        if (!fs::exists(fs::path(TARNWICK_BINARY_DIR) / program)) continue;  // tarnwick-vcf needs htslib
        SCOPED_TRACE(program);
        const RunResult c = run_binary(dir, "", program);
        EXPECT_EQ(c.status, 1);
        EXPECT_EQ(c.err.rfind(err, 0), 0u) << c.err.substr(0, 200);
        EXPECT_EQ(c.out, "");
    }
}

// Every program names itself and the project's version, in both spellings,
// and does nothing else; for tarnwick also among the options of a run.
TEST(Binary, EveryProgramPrintsItsVersion) {
    const fs::path dir = fresh_dir("bin_version");
    write_file(dir / "in.txt", dominant_file);
    const std::string run = std::string(quick) + " -od " + dir.string() + " --version " + (dir / "in.txt").string();
    for (const char* program : {"tarnwick", "tarnwick-report", "tarnwick-simulate", "tarnwick-vcf"}) {
        if (!fs::exists(fs::path(TARNWICK_BINARY_DIR) / program)) continue;  // tarnwick-vcf needs htslib
        std::vector<std::string> calls = {"--version", "-version"};
        if (std::string(program) == "tarnwick") calls.push_back(run);
        for (const std::string& arguments : calls) {
            SCOPED_TRACE(std::string(program) + " " + arguments);
            const RunResult o = run_binary(dir, arguments, program);
            EXPECT_EQ(o.status, 0);
            EXPECT_EQ(o.out, std::string(program) + " " + TARNWICK_PROJECT_VERSION + "\n");
            EXPECT_EQ(o.err, "");
        }
    }
    EXPECT_FALSE(fs::exists(dir / "in.sel")) << "a version request runs nothing";
}

TEST(Binary, HelpWithARunShowsTheUsageAndRuns) {
    const fs::path dir = fresh_dir("bin_help");
    write_file(dir / "in.txt", dominant_file);
    const RunResult o = run_binary(dir, std::string("-help ") + quick + " -od " + dir.string() + " " +
                                          (dir / "in.txt").string());
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out.rfind("\n --------------------------- \n", 0), 0u);
    EXPECT_NE(o.out.find("\n\nPilot runs...\n"), std::string::npos) << o.out;
    EXPECT_TRUE(fs::exists(dir / "in_fst.txt"));
}

TEST(Binary, FailuresAndTheFilesTheyLeave) {
    struct Case {
        const char* name;
        const char* input;            // contents of in.txt, or nullptr for none
        std::string extra;            // arguments before the input file; DIR stands for the folder
        const char* err;              // expected standard error, DIR for the folder
        const char* out_contains;     // expected piece of the standard output
        bool sel_empty, verif, fst;   // files left: .sel exists and is empty; _Verif.txt; _fst.txt
    };
    const Case cases[] = {
        // The input is opened before any file is created.
        {"missing_input", nullptr, "-od DIR", "Could not open file DIR/in.txt\n", "", false, false, false},
        {"missing_discard_list", dominant_file, "-od DIR -d DIR/none.txt", "Could not open file DIR/none.txt\n", "",
         true, true, false},
        {"unwritable_folder", dominant_file, "-od DIR/no/such/folder", "Could not open file DIR/no/such/folder/in.sel\n",
         "", false, false, false},
        {"reader_failure", "[loci]=2\n[populations]=2\n[pop]=1\n1 20 5\n2 20 15\n[pop]=2\n1 20 12\n", "-od DIR", "",
         "Could not find allele count for population 2 at locus 2", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_dir(std::string("bin_") + c.name);
        if (c.input != nullptr) write_file(dir / "in.txt", c.input);
        auto expand = [&](std::string text) {
            for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) text.replace(at, 3, dir.string());
            return text;
        };
        const RunResult o = run_binary(dir, expand(c.extra) + " " + quick + " " + (dir / "in.txt").string());
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, expand(c.err));
        EXPECT_NE(o.out.find(c.out_contains), std::string::npos) << o.out;
        EXPECT_EQ(fs::exists(dir / "in.sel") && fs::file_size(dir / "in.sel") == 0, c.sel_empty);
        EXPECT_EQ(fs::exists(dir / "in_Verif.txt"), c.verif);
        EXPECT_EQ(fs::exists(dir / "in_fst.txt"), c.fst);
        EXPECT_FALSE(fs::exists(dir / "in_AccRte.txt"));
    }
}

TEST(Binary, CompleteCheckFileBeforeAMissingDiscardList) {
    const fs::path dir = fresh_dir("bin_verif_complete");
    write_file(dir / "in.txt", dominant_file);
    // The missing list ends the run before any sampling, so the long default schedule costs no
    // time here.
    run_binary(dir, "-od " + dir.string() + " -d " + (dir / "none.txt").string() + " " + (dir / "in.txt").string());
    const std::string verif = read_file(dir / "in_Verif.txt");
    // This is the last row of the last population, "2 19 3" in the input, with the blank line that
    // closes it, so the check file was written to its end before the failure.
    EXPECT_NE(verif.find("Pop. 2 locus 2 :  19 3\n\n"), std::string::npos) << verif;
}

TEST(Binary, AFullDiskIsReportedAndTheRunFails) {
    const fs::path dir = fresh_dir("bin_full");
    write_file(dir / "in.txt", dominant_file);
    fs::create_symlink("/dev/full", dir / "in_fst.txt");
    const RunResult o = run_binary(dir, std::string(quick) + " -od " + dir.string() + " " + (dir / "in.txt").string());
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "Could not write file " + (dir / "in_fst.txt").string() + "\n");
}

}  // namespace
}  // namespace tarnwick
