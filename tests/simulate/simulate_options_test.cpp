// The command line: every refusal with its exact message and status and no
// file written, the accepted spellings of options, and the usage text.
#include "simulate/simulate_options.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "random/mtrand.hpp"
#include "simulate_helpers.hpp"

namespace tarnwick {
namespace {

using testing_simulate::read_file;
using testing_simulate::RunResult;
using testing_simulate::run_simulate;
using testing_simulate::ScratchDir;

// Each test gets its own scratch folder and starts from the same generator state, so its result
// does not depend on which tests ran before it in this process.
class SimulateOptions : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
    // Shared by every run within one test, so a file left by one run is still there for later
    // checks.
    ScratchDir dir;
};

// "P" in a case stands for the output prefix inside the scratch folder.
struct RefusalCase {
    // Only an argument that is exactly "P" is replaced; a "P" inside a longer argument stays.
    std::vector<std::string> args;
    std::string message;  // first line on the standard error, without the program name
    bool shows_usage;     // the usage text follows the message
};

// Runs every case through the whole program and checks the status, both streams to the last byte,
// and the scratch folder.
TEST_F(SimulateOptions, RefusalsNameTheOptionAndTheAcceptedValues) {
    // Each base already gives the two required options, so the arguments added to it are the only
    // reason for a refusal.
    const std::vector<std::string> cod{"-k", "codominant", "-o", "P"};
    const std::vector<std::string> dom{"-k", "dominant", "-o", "P"};
    const std::vector<std::string> ity{"-k", "intensity", "-o", "P"};
    const std::vector<std::string> pool{"-k", "pool", "-o", "P"};
    // base is taken by value, so the shared lists stay as they are from one case to the next.
    auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    // Malformed lines bring the usage text, bad values only the message. Many values sit on or
    // just past a limit, to tell open ends from closed ones: --fst 1 is outside [0.001, 0.999],
    // and --missing 1 is refused because [0, 1) excludes it. Some limits depend on other options:
    // mu 0.8 leaves 1 - 0.8 = 0.2 as the largest delta. The size cases are products: 100000 loci
    // times 30 + 40 + 50 = 120 individuals make 12000000 values, above the 10000000 allowed.
    const RefusalCase cases[] = {
        // Malformed command lines.
        {{}, "no options given", true},
        {{"--kind"}, "option --kind needs a value", true},
        {with(cod, {"--fst"}), "option --fst needs a value", true},
        {with(cod, {"--bogus", "1"}), "unknown option '--bogus'", true},
        {with(cod, {"-x"}), "unknown option '-x'", true},
        {with(cod, {"-kdominant"}), "unknown option '-kdominant'", true},
        {with(cod, {"stray"}), "unexpected argument 'stray'", true},
        {{"-k", "codominant"}, "option --output is required", true},
        {{"-o", "P"}, "option --kind is required", true},
        // Values.
        {{"-k", "codom", "-o", "P"}, "option --kind: 'codom' is not one of codominant, dominant, snp, intensity, pool", false},
        {{"-k", "dominant", "-o", ""}, "option --output: the prefix is empty", false},
        {with(dom, {"--alleles", "3"}), "option --alleles is not used with --kind dominant (it applies to: codominant)", false},
        {with(cod, {"--fis", "0.1"}), "option --fis is not used with --kind codominant (it applies to: dominant snp intensity)", false},
        {with(dom, {"--missing", "0.1"}), "option --missing is not used with --kind dominant (it applies to: snp intensity)", false},
        {{"-k", "snp", "-o", "P", "--mu", "0.5"}, "option --mu is not used with --kind snp (it applies to: intensity)", false},
        {with(cod, {"--loci", "0"}), "option --loci: '0' is not an integer in [1, 1000000]", false},
        {with(cod, {"--loci", "12x"}), "option --loci: '12x' is not an integer in [1, 1000000]", false},
        {with(cod, {"--loci", " 12"}), "option --loci: ' 12' is not an integer in [1, 1000000]", false},
        {with(cod, {"--loci", "99999999999999999999"}), "option --loci: '99999999999999999999' is not an integer in [1, 1000000]", false},
        {with(cod, {"--populations", "1001"}), "option --populations: '1001' is not an integer in [1, 1000]", false},
        {with(cod, {"--fst", "1"}), "option --fst: '1' is not a number in [0.001, 0.999]", false},
        {with(cod, {"--fst", "nan"}), "option --fst: 'nan' is not a number in [0.001, 0.999]", false},
        // One rule for the numbers of every program's options.
        {with(cod, {"--fst", "+0.1"}), "option --fst: '+0.1' is not a number in [0.001, 0.999]", false},
        {with(cod, {"--fst", ".1"}), "option --fst: '.1' is not a number in [0.001, 0.999]", false},
        {with(cod, {"--fst", "0x0.2p0"}), "option --fst: '0x0.2p0' is not a number in [0.001, 0.999]", false},
        {with(cod, {"--fst", "0.1,,0.2"}), "option --fst: '' is not a number in [0.001, 0.999]", false},
        {with(cod, {"--fst", "0.1,0.2,0.3", "--populations", "4"}), "option --fst: 3 values for 4 populations; give 1 value or 4", false},
        {with(cod, {"--fst", "0.1,0.2", "--sample-size", "10,20,30"}), "option --sample-size: 3 values for 2 populations; give 1 value or 2", false},
        {with(cod, {"--selected", "1.5"}), "option --selected: '1.5' is not a number in [0, 1]", false},
        {with(cod, {"--pos-share", "-0.1"}), "option --pos-share: '-0.1' is not a number in [0, 1]", false},
        {with(cod, {"--alpha-pos", "0"}), "option --alpha-pos: '0' is not a number in (0, 5]", false},
        {with(cod, {"--alpha-neg", "0.5"}), "option --alpha-neg: '0.5' is not a number in [-5, 0)", false},
        {with(cod, {"--sample-size", "0"}), "option --sample-size: '0' is not an integer in [1, 100000]", false},
        {with(cod, {"--alleles", "1"}), "option --alleles: '1' is not an integer in [2, 100]", false},
        {with(dom, {"--fis", "0.5,1.1"}), "option --fis: '1.1' is not a number in [-1, 1]", false},
        {with(dom, {"--fis", "-1.01"}), "option --fis: '-1.01' is not a number in [-1, 1]", false},
        {with(cod, {"--ancestral", "0.1:0.2"}), "option --ancestral is not used with --kind codominant (it applies to: dominant snp intensity pool)", false},
        {with(dom, {"--ancestral", "0.1"}), "option --ancestral: '0.1' is not a range LO:HI of frequencies with 0 < LO <= HI < 1", false},
        {with(ity, {"--ancestral", "0:0.2"}), "option --ancestral: '0:0.2' is not a range LO:HI of frequencies with 0 < LO <= HI < 1", false},
        {with(dom, {"--ancestral", "0.05:0.5,0.3:0.2"}), "option --ancestral: '0.3:0.2' is not a range LO:HI of frequencies with 0 < LO <= HI < 1", false},
        {{"-k", "snp", "-o", "P", "--ancestral", "0.5:1"}, "option --ancestral: '0.5:1' is not a range LO:HI of frequencies with 0 < LO <= HI < 1", false},
        {{"-k", "snp", "-o", "P", "--ancestral", "0.1:0.2,"}, "option --ancestral: '' is not a range LO:HI of frequencies with 0 < LO <= HI < 1", false},
        {with(dom, {"--frequencies=yes"}), "option --frequencies takes no value", true},
        {with(cod, {"--frequencies"}), "option --frequencies is not used with --kind codominant (it applies to: dominant snp intensity pool)", false},
        {{"-k", "snp", "-o", "P", "--missing", "1"}, "option --missing: '1' is not a number in [0, 1)", false},
        {with(ity, {"--threshold", "0"}), "option --threshold: '0' is not a number in (0, 1)", false},
        {with(ity, {"--mu", "0.05"}), "option --mu: '0.05' is not a number in (0.1, 1); it must lie above --threshold", false},
        {with(ity, {"--mu", "0.8", "--delta", "0.3"}), "option --delta: '0.3' is not a number in (0, 0.2]; mu + delta must not exceed 1", false},
        {with(ity, {"--sigma1", "0"}), "option --sigma1: '0' is not a number in (0, 1]", false},
        {with(ity, {"--sigma2", "2"}), "option --sigma2: '2' is not a number in (0, 1]", false},
        {with(ity, {"--scale", "-1000"}), "option --scale: '-1000' is not a number in (0, 1000000]", false},
        {with(pool, {"--sample-size", "10"}), "option --sample-size is not used with --kind pool (it applies to: codominant dominant snp intensity)", false},
        {with(dom, {"--pool-size", "10"}), "option --pool-size is not used with --kind dominant (it applies to: pool)", false},
        {with(cod, {"--coverage", "10"}), "option --coverage is not used with --kind codominant (it applies to: pool)", false},
        {with(pool, {"--fis", "0.1"}), "option --fis is not used with --kind pool (it applies to: dominant snp intensity)", false},
        {with(pool, {"--pool-size", "0"}), "option --pool-size: '0' is not an integer in [1, 100000]", false},
        {with(pool, {"--fst", "0.1,0.2", "--pool-size", "5,6,7"}), "option --pool-size: 3 values for 2 populations; give 1 value or 2", false},
        {with(pool, {"--coverage", "0"}), "option --coverage: '0' is not a number in (0, 10000]", false},
        {with(pool, {"--coverage", "10001"}), "option --coverage: '10001' is not a number in (0, 10000]", false},
        {with(pool, {"--coverage-dispersion", "0.4"}), "option --coverage-dispersion: '0.4' is not a number in [0.5, 1000000]", false},
        {with(pool, {"--loci", "1000000", "--populations", "3"}),
         "the data set would hold 12000000 values, more than 10000000; reduce --loci, --populations", false},
        {with(cod, {"--seed", "-1"}), "option --seed: '-1' is not an integer in [0, 4294967295]", false},
        {with(cod, {"--seed", "4294967296"}), "option --seed: '4294967296' is not an integer in [0, 4294967295]", false},
        {with(cod, {"--loci", "1000000", "--populations", "1000"}),
         "the data set would hold 2000000000 values, more than 10000000; reduce --loci, --populations, --sample-size or --alleles", false},
        {{"-k", "snp", "-o", "P", "--loci", "100000", "--sample-size", "30,40,50"},
         "the data set would hold 12000000 values, more than 10000000; reduce --loci, --populations, --sample-size or --alleles", false},
    };
    // The prefix lies inside dir, so output written under it would show up in dir.files().
    const std::string prefix = dir / "out";
    for (const RefusalCase& c : cases) {
        // A copy, because the table is const and the placeholder is replaced in place.
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            if (a == "P") a = prefix;
        }
        // All cases share the checks below, so a failure has to name the command line it came
        // from.
        std::string shown;
        for (const std::string& a : args) shown += " " + a;
        SCOPED_TRACE("tarnwick-simulate" + shown);
        const RunResult r = run_simulate(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        // Without a newline, find returns npos and the whole text becomes the first line; rest is
        // then empty and fails its check too.
        const std::string first_line = r.err.substr(0, r.err.find('\n'));
        EXPECT_EQ(first_line, "tarnwick-simulate: " + c.message);
        const std::string rest = r.err.substr(first_line.size());
        // With usage, a blank line separates the message from the text and nothing may follow it.
        // Without usage, the message must be one line ended by a single newline.
        EXPECT_EQ(rest, c.shows_usage ? "\n\n" + std::string(simulate_usage()) : "\n");
        // The streamed part is evaluated only when the check fails, that is when at least one file
        // exists, so front() is not called on an empty list.
        EXPECT_TRUE(dir.files().empty()) << "a refused command line wrote " << dir.files().front();
    }
}

// Help is a success: status 0, with the text on the standard output and nothing on the error
// stream.
TEST_F(SimulateOptions, HelpPrintsTheUsageTextOnly) {
    // In the third list -h comes before an unknown option and --output is absent, yet neither may
    // cause a refusal. The first element spells out its type because the loop deduces the element
    // type from it; the bare braces after it could not supply one.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"-k", "codominant", "-h", "--bogus"}}) {
        const RunResult r = run_simulate(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, simulate_usage());
        EXPECT_EQ(r.err, "");
    }
    EXPECT_TRUE(dir.files().empty());
}

// The usage text fits a terminal of 80 columns.
TEST_F(SimulateOptions, UsageLinesFitEightyColumns) {
    // Lengths are counted in bytes and leave out the newline, so a line of exactly 80 passes.
    const std::string usage = simulate_usage();
    std::size_t start = 0;
    // The text must end in a newline: stepping past the last one brings start to usage.size() and
    // ends the loop.
    while (start < usage.size()) {
        const std::size_t end = usage.find('\n', start);
        EXPECT_LE(end - start, 80u) << usage.substr(start, end - start);
        start = end + 1;
    }
}

// Two runs write to the same prefix, so the checks on the first run's files have to come before
// the second run.
TEST_F(SimulateOptions, ValuesAfterEqualsNegativeValuesAndRepeatedOptionsAreAccepted) {
    const std::string prefix = dir / "forms";
    // --alpha-neg takes "-2" as its value; the later --fst replaces the earlier.
    const RunResult r = run_simulate({"--kind=codominant", "--output", prefix, "--loci=4", "--fst", "0.9",
                                      "--fst=0.2", "--selected=1", "--pos-share", "0", "--alpha-neg", "-2",
                                      "-s", "3"});
    // Stops here on failure, since the files read below would not mean anything.
    ASSERT_EQ(r.status, 0) << r.err;
    std::ifstream truth(prefix + "_truth.tsv");
    std::string line;
    // Drops the header line; the rows for the loci follow.
    std::getline(truth, line);
    // The effect is added on the logit scale: log(0.2 / 0.8) = -1.386294, plus -2 gives -3.386294,
    // and the inverse logit of that is 0.032727. Had the earlier --fst 0.9 stayed in force, the
    // result would be about 0.549, so this also shows which value won.
    const double fst = 1.0 / (1.0 + std::exp(-(-2.0 + std::log(0.2 / 0.8))));
    // Ample room: the longest row expected here has 22 characters.
    char expected[64];
    // With --selected=1 and --pos-share 0 all four loci must be selected with the negative effect,
    // so every row can be predicted exactly whatever the random draws are.
    for (int i = 1; i <= 4; ++i) {
        // A file with too few rows ends the test here rather than comparing a line that was not
        // read.
        ASSERT_TRUE(std::getline(truth, line));
        std::snprintf(expected, sizeof expected, "%d\t1\t-2.000000\t%.6f", i, fst);
        EXPECT_EQ(line, expected);
    }
    // Four populations by default; a LIST with several values sets their number.
    EXPECT_NE(read_file(prefix + ".txt").find("[populations]=4\n"), std::string::npos);
    // No --populations is given, so the three --fis values must set the number to 3 in place of
    // the default 4.
    ASSERT_EQ(run_simulate({"-k", "dominant", "-o", prefix, "--fis", "0.1,0.2,0.3"}).status, 0);
    // The newline in the text sought keeps a number such as 30 from passing as 3.
    EXPECT_NE(read_file(prefix + ".txt").find("[populations]=3\n"), std::string::npos);
}

// Calls the parser directly, because the check is on the values stored in the settings and not on
// a data set made from them.
TEST_F(SimulateOptions, NegativeFisAndAncestralRangesAreRead) {
    // The --fis list begins with a minus sign and must still be taken as a value, not as an
    // option; -1 and 1 are the closed ends of its range. Three --fis values stand beside two
    // ranges, so the two lists need not be equally long.
    const char* const argv[] = {"tarnwick-simulate", "-k", "snp", "-o", "x", "--fis", "-0.04,-1,1",
                                "--ancestral", "0.05:0.5,1e-4:1e-4"};
    SimulationSettings s;
    std::ostringstream err;
    // The 9 is the number of entries in argv, program name included; change it together with the
    // list.
    ASSERT_EQ(parse_simulate_options(9, argv, s, err), ParseOutcome::run) << err.str();
    // Exact equality is meant: the parser has to reach the same double as the compiler does for
    // the same decimal.
    EXPECT_EQ(s.fis, (std::vector<double>{-0.04, -1.0, 1.0}));
    // Guards the indexing below, which would run past the end of a shorter list.
    ASSERT_EQ(s.ancestral.size(), 2u);
    EXPECT_EQ(s.ancestral[0].lo, 0.05);
    EXPECT_EQ(s.ancestral[0].hi, 0.5);
    // Equal ends are a valid range, as the LO <= HI in the refusal messages says, and exponent
    // notation is accepted in both.
    EXPECT_EQ(s.ancestral[1].lo, 1e-4);
    EXPECT_EQ(s.ancestral[1].hi, 1e-4);
}

}  // namespace
}  // namespace tarnwick
