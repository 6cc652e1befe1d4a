// The command line: option syntax, usage text, settings, output names, the
// Fis prior, the refusals and the data-kind decision.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/anyoption.hpp"
#include "driver/command_line.hpp"
#include "driver/start.hpp"
#include "support/files.hpp"
#include "support/programs.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using testing_support::fresh_dir;
using testing_support::read_file;

// argv for a list of arguments; argv[0] is the program name.
struct Args {
    explicit Args(std::vector<std::string> a) : words(std::move(a)) {
        words.insert(words.begin(), "tarnwick");
        ptrs = testing_support::argv_of(words);
    }
    int argc() const { return static_cast<int>(words.size()); }
    char** argv() { return ptrs.data(); }
    std::vector<std::string> words;
    std::vector<char*> ptrs;
};

// What one reading of the command line leaves behind: the verdict, the settings it filled in
// through references, and the text printed on each stream. After a refusal the settings may be
// only partly filled, so tests check proceed before they rely on them.
struct Parsed {
    SetupResult result;
    ChainState s;
    RunOptions o;
    std::string out, err;
};

// Runs read_command_line alone, without starting a chain, and returns its results by value. Each
// call makes its own AnyOption, ChainState and RunOptions, so options from one list cannot reach
// the next, and a test may call it many times in a loop.
Parsed parse(std::vector<std::string> words) {
    Args args(std::move(words));
    AnyOption opt;
    Parsed p;
    // Both captures start just before the call and end just after it. GoogleTest permits one
    // capture per stream at a time, so a test must not call parse while it holds a capture of its
    // own.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    p.result = read_command_line(args.argc(), args.argv(), opt, p.s, p.o);
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

// Compared as a whole string, so spacing counts: some lines end in a space before the newline and
// others do not. The blank line at the start and the one at the end come from printUsage, which
// puts a newline before and after the added lines.
const char* const expected_usage =
    "\n"
    " --------------------------- \n"
    " | Tarnwick 2.0 usage:     | \n"
    " --------------------------- \n"
    " -help        Prints this help \n"
    " --------------------------- \n"
    " | Input                   | \n"
    " --------------------------- \n"
    " alleles.txt  Name of the genotypes data input file \n"
    " -d discarded Optional input file containing list of loci to discard\n"
    " -snp         Use SNP genotypes matrix\n"
    " --------------------------- \n"
    " | Output                  | \n"
    " --------------------------- \n"
    " -od .        Output file directory, default is the same as program file\n"
    " -o alleles   Output file prefix, default is input file without the extension\n"
    " -fstat       Only estimate F-stats (no selection)\n"
    " --------------------------- \n"
    " | Parameters of the chain | \n"
    " --------------------------- \n"
    " -n 5000      Number of outputted iterations, default is 5000 \n"
    " -thin 10     Thinning interval size, default is 10 \n"
    " -nbp 20      Number of pilot runs, default is 20 \n"
    " -pilot 5000  Length of pilot runs, default is 5000 \n"
    " -burn 50000  Burn-in length, default is 50000 \n"
    " --------------------------- \n"
    " | Parameters of the model | \n"
    " --------------------------- \n"
    " -pr_odds 10  Prior odds for the neutral model, default is 10 \n"
    " -lb_fis 0    Lower bound for uniform prior on Fis (dominant data), default is 0\n"
    " -hb_fis 1    Higher bound for uniform prior on Fis (dominant data), default is 1\n"
    " -beta_fis    Optional beta prior for Fis (dominant data, m_fis and sd_fis need to be set)\n"
    " -m_fis 0.05  Optional mean for beta prior on Fis (dominant data with -beta_fis)\n"
    " -sd_fis 0.01 Optional std. deviation for beta prior on Fis (dominant data with -beta_fis)\n"
    " -aflp_pc 0.1 Threshold for the recessive genotype as a fraction of maximum band intensity, default is 0.1\n"
    " --------------------------- \n"
    " | Output files            | \n"
    " --------------------------- \n"
    " -out_pilot   Optional output file for pilot runs\n"
    " -out_freq    Optional output file for allele frequencies\n"
    "\n";

// Having no input file is not an error: the run stops, but with status 0. In the second list 100
// is taken as the value of -n, so no plain argument is left to name an input.
TEST(Usage, PrintedByteForByteWhenThereIsNoInputFile) {
    // The element type is spelled out because auto cannot deduce one from nested braces.
    for (const auto& words : {std::vector<std::string>{}, std::vector<std::string>{"-n", "100"}}) {
        const Parsed p = parse(words);
        EXPECT_FALSE(p.result.proceed);
        EXPECT_EQ(p.result.status, 0);
        EXPECT_EQ(p.out, expected_usage);
    }
}

TEST(Usage, HelpPrintsOnceAndTheRunGoesOn) {
    const Parsed help = parse({"-help", "alleles.txt"});
    EXPECT_TRUE(help.result.proceed);
    EXPECT_EQ(help.out, expected_usage);

    AnyOption opt;
    opt.addUsage("line");
    testing::internal::CaptureStdout();
    opt.printUsage();
    opt.printUsage();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nline\n\n");
}

TEST(Options, SyntaxForms) {
    struct Case {
        std::vector<std::string> words;
        int interval;
        std::string input;
    };
    const Case cases[] = {
        {{"-thin=20", "in.txt"}, 20, "in.txt"},
        {{"-thin", "20", "in.txt"}, 20, "in.txt"},
        {{"--thin", "20", "in.txt"}, 20, "in.txt"},
        {{"in.txt", "-thin", "5", "-thin", "20"}, 20, "in.txt"},  // last value wins
        {{"-thin", "-7x", "-thin", "20", "in.txt"}, 20, "in.txt"},
        {{"-", "in.txt"}, 10, "-"},                               // a lone dash is an argument
        {{"in.txt", "-thin"}, 10, "in.txt"},                      // given last: no value
        {{"-thin", "12abc", "in.txt"}, 12, "in.txt"},             // leading number
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Parsed p = parse(c.words);
        ASSERT_TRUE(p.result.proceed) << p.err;
        EXPECT_EQ(p.s.interval, c.interval);
        EXPECT_EQ(p.o.input_file, c.input);
    }
    const Parsed neg = parse({"-lb_fis", "-0.1", "-hb_fis", "0.5", "in.txt"});
    EXPECT_FALSE(neg.result.proceed);  // the value -0.1 was taken, and refused
    EXPECT_EQ(neg.out, "Error in prior definition for Fis");
}

TEST(Options, DefaultsAndConversions) {
    const Parsed d = parse({"in.txt"});
    EXPECT_EQ(d.s.nr_out, 5000);
    EXPECT_EQ(d.s.interval, 10);
    EXPECT_EQ(d.s.discard, 50000);
    EXPECT_EQ(d.s.nb_pilot, 20);
    EXPECT_EQ(d.s.pilot_length, 5000);
    EXPECT_EQ(d.s.tot_nr_of_iter, 100000);
    EXPECT_EQ(d.s.prior_odds, 10.0);
    EXPECT_EQ(d.s.abscence_pc, 0.1f);
    EXPECT_FALSE(d.o.snp || d.s.fstat || d.s.logit_freq || d.s.median_start || d.o.out_pilot || d.o.out_freq ||
                 d.o.has_discard_list);

    const Parsed p = parse({"-n", "7", "-thin", "3", "-burn", "29", "-nbp", "2", "-pilot", "9", "-pr_odds", "2.5",
                            "-aflp_pc", "0.15", "-snp", "-fstat", "-logit_freq", "-median_start", "-out_pilot", "-out_freq", "-d", "x.txt",
                            "in"});
    ASSERT_TRUE(p.result.proceed) << p.err;
    EXPECT_EQ(p.s.tot_nr_of_iter, 7 * 3 + 29);
    EXPECT_EQ(p.s.nb_pilot, 2);
    EXPECT_EQ(p.s.pilot_length, 9);
    EXPECT_EQ(p.s.prior_odds, 2.5);
    EXPECT_EQ(p.s.abscence_pc, 0.15f);
    EXPECT_TRUE(p.o.snp && p.s.fstat && p.s.logit_freq && p.s.median_start && p.o.out_pilot &&
                p.o.out_freq);
    EXPECT_EQ(p.o.discard_file, "x.txt");
    EXPECT_EQ(atoi_saturating("99999999999"), 2147483647);
    EXPECT_EQ(atoi_saturating("abc"), 0);
}

TEST(OutputNames, DerivedFromTheInputFile) {
    // These results are not what a general path routine gives. A slash in first place stays in the
    // prefix, a.b is kept whole, and a dot in the directory name makes alleles lose its last four
    // letters. Using std::filesystem's stem() instead would turn /alleles.txt into alleles and a.b
    // into a, and so rename output files.
    const std::pair<const char*, const char*> cases[] = {
        {"data/alleles.txt", "alleles"}, {"./alleles", "alleles"}, {"alleles", "alleles"},
        {"/alleles.txt", "/alleles"},    {"old.runs/alleles", "all"}, {"a.b", "a.b"},
    };
    for (const auto& [input, prefix] : cases) EXPECT_EQ(derive_prefix(input), prefix) << input;

    // -od alone keeps the prefix derived from the input and puts the directory before it; -o alone
    // replaces the prefix and adds no directory. The suffix is appended as given, so the caller
    // supplies its dot or underscore.
    const Parsed od = parse({"-od", "out", "data/alleles.txt"});
    EXPECT_EQ(od.o.output_name(".sel"), "out/alleles.sel");
    const Parsed o = parse({"-o", "run1", "data/alleles.txt"});
    EXPECT_EQ(o.o.output_name(".sel"), "run1.sel");
    // The directory and prefix are joined with a slash even if the directory already ends in one,
    // hence the double slash.
    const Parsed slash = parse({"-od", "out/", "-o", "r", "x"});
    EXPECT_EQ(slash.o.output_name("_fst.txt"), "out//r_fst.txt");
}

TEST(FisPrior, AcceptedAndRejected) {
    // The mean m and deviation sd become beta shapes through k = m(1 - m)/sd^2 - 1, with a = mk
    // and b = (1 - m)k. Here k = 0.0475/0.0001 - 1 = 474, so a = 23.7 and b = 450.3. The
    // arithmetic rounds, hence the tolerance.
    const Parsed beta = parse({"-beta_fis", "-m_fis", "0.05", "-sd_fis", "0.01", "in"});
    ASSERT_TRUE(beta.result.proceed);
    EXPECT_FALSE(beta.s.prior_fis_unif);
    EXPECT_NEAR(beta.s.prior_fis_a, 23.7, 1e-9);
    EXPECT_NEAR(beta.s.prior_fis_b, 450.3, 1e-9);
    EXPECT_EQ(beta.o.m_fis, 0.05);

    // A lower bound given alone has no effect: the prior stays at 0 to 1 without a refusal. Both
    // bounds are needed to change it, as the next case shows.
    const Parsed lone = parse({"-lb_fis", "0.2", "in"});
    ASSERT_TRUE(lone.result.proceed);
    EXPECT_EQ(lone.s.prior_fis_lb, 0.0);
    EXPECT_EQ(lone.s.prior_fis_hb, 1.0);
    const Parsed both = parse({"-lb_fis", "0.2", "-hb_fis", "0.6", "in"});
    EXPECT_EQ(both.s.prior_fis_lb, 0.2);
    EXPECT_EQ(both.s.prior_fis_hb, 0.6);

    // Shapes must be positive and finite, and bounds must satisfy 0 <= lower < upper <= 1. With m
    // = 0.5 and sd = 0.5, k = 0.25/0.25 - 1 = 0, which gives shapes of zero. The nan row matters
    // because every ordered comparison with NaN is false, so a check that only looks for lower >=
    // upper would let it through.
    const std::vector<std::string> rejected[] = {
        {"-beta_fis", "-m_fis", "0.5", "-sd_fis", "0.5", "in"},  // k = 0
        {"-beta_fis", "in"},
        {"-beta_fis", "-m_fis", "0.05", "in"},
        {"-beta_fis", "-m_fis", "0.05", "-sd_fis", "0", "in"},    // infinite shapes
        {"-lb_fis", "0.3", "-hb_fis", "0.3", "in"},
        {"-lb_fis", "-0.1", "-hb_fis", "0.5", "in"},
        {"-lb_fis", "0.1", "-hb_fis", "1.5", "in"},
        {"-lb_fis", "nan", "-hb_fis", "0.5", "in"},
        // The prior is checked before the chain settings.
        {"-thin", "0", "-lb_fis", "0.3", "-hb_fis", "0.3", "in"},
    };
    for (const auto& words : rejected) {
        SCOPED_TRACE(testing::PrintToString(words));
        const Parsed p = parse(words);
        EXPECT_FALSE(p.result.proceed);
        EXPECT_EQ(p.result.status, 1);
        // This refusal goes to the standard output and has no newline, unlike the chain setting
        // refusals, which go to the standard error. The empty error text also proves the order in
        // the last row: -thin 0 would have written its own message there.
        EXPECT_EQ(p.out, "Error in prior definition for Fis");
        EXPECT_EQ(p.err, "");
    }
}

TEST(ChainSettings, RefusalsNameTheOptionAndRange) {
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const std::string aflp_refusal =
        "Option -aflp_pc must be a finite number below 0.2 (the starting heterozygote location mu, which must lie "
        "inside (aflp_pc, 1)); found ";
    const Case cases[] = {
        {{"-thin", "0", "in"}, "Option -thin must be an integer of at least 1; found 0\n"},
        {{"-n", "-1", "in"}, "Option -n must be an integer of at least 0; found -1\n"},
        {{"-burn", "-5", "in"}, "Option -burn must be an integer of at least 0; found -5\n"},
        {{"-nbp", "-1", "in"}, "Option -nbp must be an integer of at least 0; found -1\n"},
        {{"-pilot", "0", "in"}, "Option -pilot must be an integer of at least 1 when -nbp is above 0; found 0\n"},
        {{"-n", "4", "-thin", "10", "-burn", "9", "in"},
         "The total number of iterations, -n x -thin + -burn, must be between 50 and 2147483647; found 49\n"},
        {{"-n", "300000", "-thin", "10000", "in"},
         "The total number of iterations, -n x -thin + -burn, must be between 50 and 2147483647; found 3000050000\n"},
        {{"-pr_odds", "0", "in"}, "Option -pr_odds must be a finite number above 0; found 0\n"},
        {{"-pr_odds", "nan", "in"}, "Option -pr_odds must be a finite number above 0; found nan\n"},
        {{"-pr_odds", "inf", "in"}, "Option -pr_odds must be a finite number above 0; found inf\n"},
        // The threshold must lie below the starting mu of 0.2: above it the
        // first mu move would redraw until it landed in (threshold, 1).
        {{"-aflp_pc", "1", "in"}, aflp_refusal + "1\n"},
        {{"-aflp_pc", "0.99999999", "in"}, aflp_refusal + "0.99999999\n"},
        {{"-aflp_pc", "0.9999999", "in"}, aflp_refusal + "0.9999999\n"},
        {{"-aflp_pc", "0.5", "in"}, aflp_refusal + "0.5\n"},
        {{"-aflp_pc", "0.2", "in"}, aflp_refusal + "0.2\n"},
        {{"-aflp_pc", "nan", "in"}, aflp_refusal + "nan\n"},
        {{"-threads", "-1", "in"}, "Option -threads must be an integer from 0 to 1024; found -1\n"},
        {{"-threads", "1025", "in"}, "Option -threads must be an integer from 0 to 1024; found 1025\n"},
        {{"-threads", "99999999999", "in"}, "Option -threads must be an integer from 0 to 1024; found 99999999999\n"},
        // Not whole numbers: once read as their leading digits, or as 0 (every core).
        {{"-threads", "abc", "in"}, "Option -threads must be an integer from 0 to 1024; found \"abc\"\n"},
        {{"-threads", "2x", "in"}, "Option -threads must be an integer from 0 to 1024; found \"2x\"\n"},
        {{"-threads", "", "in"}, "Option -threads must be an integer from 0 to 1024; found \"\"\n"},
        {{"-threads", "+4", "in"}, "Option -threads must be an integer from 0 to 1024; found \"+4\"\n"},
        {{"-threads", " 4", "in"}, "Option -threads must be an integer from 0 to 1024; found \" 4\"\n"},
        // An option the program does not know, with the nearest known one by
        // edit distance, or the one it shortens; refused before anything
        // else, the usage text and -version included.
        {{"-thinn", "5", "data.txt"}, "-thinn is not an option; did you mean -thin?\n"},
        {{"data.txt", "-burnin", "100000"}, "-burnin is not an option; did you mean -burn?\n"},
        {{"--burnin", "100", "data.txt"}, "--burnin is not an option; did you mean -burn?\n"},
        {{"-outfreq", "data.txt"}, "-outfreq is not an option; did you mean -out_freq?\n"},
        {{"--threds=2", "data.txt"}, "--threds is not an option; did you mean -threads?\n"},
        {{"-snps", "data.txt"}, "-snps is not an option; did you mean -snp?\n"},
        {{"-h", "data.txt"}, "-h is not an option; did you mean -help?\n"},
        {{"-resum", "data.txt"}, "-resum is not an option; did you mean -resume?\n"},
        {{"-xyz", "data.txt"}, "-xyz is not an option\n"},
        {{"--", "data.txt"}, "-- is not an option\n"},
        {{"-=5", "data.txt"}, "- is not an option\n"},
        {{"-thinn"}, "-thinn is not an option; did you mean -thin?\n"},  // no input: no usage either
        {{"-version", "-seedfile", "s.txt"}, "-seedfile is not an option; did you mean -seed_file?\n"},
        {{"-xyz", "-abc", "data.txt"}, "-xyz is not an option\n"},  // the first one only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Parsed p = parse(c.words);
        EXPECT_FALSE(p.result.proceed);
        EXPECT_EQ(p.result.status, 1);
        EXPECT_EQ(p.err, c.message);
        EXPECT_EQ(p.out, "");
    }
    // Accepted edge values.
    for (const auto& words : {std::vector<std::string>{"-nbp", "0", "-pilot", "0", "in"},
                              std::vector<std::string>{"-n", "5", "-thin", "10", "-burn", "0", "in"},
                              std::vector<std::string>{"-n", "1", "-thin", "100", "-burn", "0", "in"}}) {
        const Parsed p = parse(words);
        EXPECT_TRUE(p.result.proceed) << p.err;
    }
    // -threads: 1 by default, 0 (every core) and the limit accepted.
    EXPECT_EQ(parse({"in"}).o.threads, 1);
    EXPECT_EQ(parse({"-threads", "0", "in"}).o.threads, 0);
    EXPECT_EQ(parse({"-threads", "1024", "in"}).o.threads, 1024);
}

// Every file of a folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files[entry.path().filename().string()] = entry.is_regular_file() ? read_file(entry.path()) : "";
    return files;
}

// Refusals of the set-up: no file is created (no lock, trace or seed file)
// and the files an earlier run left on the prefix stay as they were.
TEST(ChainSettings, RefusedBeforeAnyFileIsCreated) {
    const fs::path dir = fresh_dir("refusal");
    fs::create_directories(dir / "folder");
    const std::string d = dir.string();
    const std::string input = d + "/in.txt";
    std::ofstream(input) << "[loci]=1\n[populations]=1\n[pop]=1\n1 2 1\n";
    std::ofstream(d + "/old.sel") << "an earlier run's trace\n";
    std::ofstream(d + "/old_seed.txt") << "seed 5\n";
    struct Case {
        std::vector<std::string> words;
        std::string message;
    };
    const Case cases[] = {
        {{"-thin", "0", input}, "Option -thin must be an integer of at least 1; found 0\n"},
        // A misspelt option once took its value for the input file: "5.sel"
        // and "5_seed.txt" were left behind.
        {{"-thinn", "5", input}, "-thinn is not an option; did you mean -thin?\n"},
        {{"--burnin", "100", input}, "--burnin is not an option; did you mean -burn?\n"},
        // An input that cannot be opened or read once left an empty trace
        // and a seed file named after it, and emptied an earlier run's.
        {{"-o", "old", d + "/missing.txt"}, "Could not open file " + d + "/missing.txt\n"},
        {{d + "/folder"}, "Could not read file " + d + "/folder\n"},  // the scan once never ended
        // The trace was opened before the input: its refusal still comes first.
        {{"-od", d + "/none", d + "/missing.txt"}, "Could not open file " + d + "/none/missing.sel\n"},
    };
    const auto before = snapshot(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        std::vector<std::string> words = {"-od", d};
        words.insert(words.end(), c.words.begin(), c.words.end());
        Args args(words);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = tarnwick_main(args.argc(), args.argv());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 1);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(out, "");
        EXPECT_TRUE(snapshot(dir) == before) << "a file was created or changed";
    }
}

// Slips the run survives as it always did, each named on the standard error
// with the value the run goes on with; the standard output stays as it was.
TEST(Warnings, PartlyReadNumbers) {
    struct Case {
        std::vector<std::string> words;
        std::string err;
    };
    const Case cases[] = {
        {{"-burn", "1e5", "data.txt"}, "warning: -burn 1e5 is read as 1\n"},
        {{"-n", "1e4", "data.txt"}, "warning: -n 1e4 is read as 1\n"},
        {{"-thin", "ten", "-n", "6000", "data.txt"}, "warning: -thin ten is read as 0\n"
                                                      "Option -thin must be an integer of at least 1; found 0\n"},
        {{"-pr_odds", "2.5x", "data.txt"}, "warning: -pr_odds 2.5x is read as 2.5\n"},
        {{"-aflp_pc", "0.05%", "data.txt"}, "warning: -aflp_pc 0.05% is read as 0.05\n"},
        {{"-pr_odds=", "-n", "6000", "data.txt"}, "warning: -pr_odds \"\" is read as 0\n"
                                                   "Option -pr_odds must be a finite number above 0; found 0\n"},
        // Numbers read whole give no word.
        {{"-burn", "100000", "-pr_odds", "1e1", "-aflp_pc", ".05", "data.txt"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        const Parsed p = parse(c.words);
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.o.input_file, "data.txt");
    }
    const Parsed burn = parse({"-burn", "1e5", "-n", "1e4", "-thin", "100", "data.txt"});
    EXPECT_TRUE(burn.result.proceed);
    EXPECT_EQ(burn.s.discard, 1);
    EXPECT_EQ(burn.s.nr_out, 1);
}

TEST(DataKind, DecidedFromTheLineAfterTheFirstPopulationHeader) {
    const std::pair<const char*, float> cases[] = {
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5\n", 0.0f},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 40 2 20 20\n", 1.0f},
        {"1 1 0.5 0.2\n2 1 0.1 0.9\n", 0.5f},
        {"title\n[pop]=1\n\n1 20 5\n", 0.5f},              // the line after holds no number
        {"[pop]=1\n1 20 five\n", 0.0f},                     // stops at the first non-number
        {"[pop] =1\n1 20 5\n", 0.5f},                       // not a header
        {"a=b=[pop]=1 trailing\n1 2 3 4 5 6\n", 1.0f},
        // A "[pools]" header before the blocks names pooled reads, whatever
        // the lines; one after the first block does not (the reader refuses it).
        {"[loci]=1\n[populations]=1\n[pools]=5\n[pop]=1\n1 20 5\n", 2.0f},
        {"[pools]=5\n[pop]=1\n1 40 2 20 20\n", 2.0f},
        {"[loci]=1\n[populations]=1\n[pop]=1\n1 20 5\n[pools]=5\n", 0.0f},
        {"[pool]=5\n[pop]=1\n1 20 5\n", 0.0f},
    };
    for (const auto& [text, kind] : cases) {
        std::istringstream in(text);
        EXPECT_EQ(detect_data_kind(in), kind) << text;
    }
    // A header after a long text, across the scan's blocks of 65535 bytes,
    // and a long text of NUL bytes with no header at all.
    for (const std::size_t lead : {std::size_t{65533}, std::size_t{65535}, std::size_t{200000}}) {
        std::istringstream in(std::string(lead, 'x') + "[pop]=1\n1 20 5\n");
        EXPECT_EQ(detect_data_kind(in), 0.0f) << lead;
    }
    std::istringstream nul(std::string(300000, '\0'));
    EXPECT_EQ(detect_data_kind(nul), 0.5f);
}

// The run's kind from the file's kind value and -snp: -snp decides between
// the matrix kinds only, and a value that is none of the four (a damaged
// checkpoint's, say) is taken for a matrix, as the checkpoint's messages
// always named it.
TEST(DataKind, KindOfTheFileValueAndSnp) {
    struct Case {
        float file_value;
        bool snp;
        DataKind kind;
    };
    const Case cases[] = {
        {1.0f, false, DataKind::codominant},    {1.0f, true, DataKind::codominant},
        {0.0f, false, DataKind::dominant},      {0.0f, true, DataKind::dominant},
        {0.5f, false, DataKind::band_intensity}, {0.5f, true, DataKind::snp},
        {0.7f, false, DataKind::band_intensity}, {0.7f, true, DataKind::snp},
        {2.0f, false, DataKind::pool},          {2.0f, true, DataKind::pool},
        {3.0f, false, DataKind::band_intensity},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data_kind_of(c.file_value, c.snp), c.kind) << c.file_value << (c.snp ? " with -snp" : "");
    // A checkpoint records the kind as its file value and -snp: each kind
    // comes back from its row.
    for (const KindTraits& row : kind_table) {
        EXPECT_EQ(data_kind_of(row.file_value, row.kind == DataKind::snp), row.kind) << row.description;
        EXPECT_EQ(&kind_traits(row.kind), &row) << row.description;
    }
}

// A text of `lead` then `size` bytes of `filler`, made as it is read: a
// stream of any length that costs no memory.
class MadeText : public std::streambuf {
public:
    MadeText(std::string lead, char filler, std::size_t size) : lead_(std::move(lead)), filler_(filler), left_(size) {}
    std::size_t handed_out() const { return handed_; }

protected:
    int_type underflow() override {
        if (!lead_.empty()) {
            chunk_.swap(lead_);
            lead_.clear();
        } else if (left_ > 0) {
            chunk_.assign(std::min<std::size_t>(left_, 1 << 16), filler_);
            left_ -= chunk_.size();
        } else {
            return traits_type::eof();
        }
        handed_ += chunk_.size();
        setg(chunk_.data(), chunk_.data(), chunk_.data() + chunk_.size());
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    std::string lead_, chunk_;
    char filler_;
    std::size_t left_;
    std::size_t handed_ = 0;
};

TEST(DataKind, AnEnormousLocusLineIsDecidedFromItsStart) {
    // A locus line of a gigabyte: the kind comes from its first numbers, and
    // the scan reads no more of it than a line's start.
    MadeText codominant("[loci]=1\n[populations]=1\n[pop]=1\n1 40 2 20 20 ", '7', std::size_t{1} << 30);
    std::istream in(&codominant);
    EXPECT_EQ(detect_data_kind(in), 1.0f);
    EXPECT_LT(codominant.handed_out(), std::size_t{1} << 20);
    // Three numbers, then a field that outgrows the line's start: as an
    // integer it would overflow, so the line holds three numbers.
    MadeText dominant("[pop]=1\n1 20 5 ", '9', std::size_t{1} << 30);
    std::istream in2(&dominant);
    EXPECT_EQ(detect_data_kind(in2), 0.0f);
    EXPECT_LT(dominant.handed_out(), std::size_t{1} << 20);
    // A population line of a gigabyte is passed over without being held.
    MadeText long_header("[pop]=", '1', std::size_t{1} << 28);
    std::istream in3(&long_header);
    EXPECT_EQ(detect_data_kind(in3), 0.5f);
}

}  // namespace
}  // namespace tarnwick
