// The command line: what each accepted form sets, and one table of every
// refusal with the option it names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcf/vcf_options.hpp"

namespace tarnwick {
namespace {

using Args = std::vector<std::string>;

// Parses a command line that must be accepted and hands back the result. It uses EXPECT_TRUE
// because the ASSERT_ macros need a function returning void; after a refusal the test therefore
// goes on with whatever the parser left in parsed, and the parser's message is printed with the
// failure.
ParsedCommandLine parse_ok(const Args& args) {
    ParsedCommandLine parsed;
    std::string error;
    EXPECT_TRUE(parse_command_line(args, parsed, error)) << error;
    return parsed;
}

// Only the input file, --pops and --out are given, as a conversion is refused without any of them;
// the other values checked here are the defaults.
TEST(VcfOptions, DefaultsOfTheShortestConversion) {
    const ConvertOptions o = parse_ok({"in.vcf", "--pops", "map.txt", "--out", "res/x"}).convert;
    EXPECT_EQ(o.input, "in.vcf");
    EXPECT_EQ(o.pops, "map.txt");
    EXPECT_EQ(o.out, "res/x");
    EXPECT_FALSE(o.snp);
    EXPECT_FALSE(o.multiallelic);
    // With these two limits the filters drop nothing: no frequency is below 0 and no share of
    // missing calls is above 1.
    EXPECT_EQ(o.min_maf, 0.0);
    EXPECT_EQ(o.max_missing, 1.0);
    EXPECT_EQ(o.chunk, 0);
    EXPECT_EQ(o.threads, 0);
    EXPECT_FALSE(o.quiet);
}

TEST(VcfOptions, EveryOptionInBothSpellingsAndAnyOrder) {
    // Values come both as "--name=value" and as "--name value", and the input file stands between
    // options, so it must be recognised by its form and not by its place.
    const ParsedCommandLine p = parse_ok({"--pops=m.txt", "--snp", "--min-maf", "0.05", "in.bcf", "--max-missing=0.2",
                                          "--chunk", "5000", "--threads=3", "--quiet", "--out", "o"});
    EXPECT_EQ(p.command, Command::convert);
    const ConvertOptions& o = p.convert;
    EXPECT_EQ(o.input, "in.bcf");
    EXPECT_EQ(o.pops, "m.txt");
    EXPECT_EQ(o.out, "o");
    EXPECT_TRUE(o.snp);
    // Exact comparison of doubles works here because the text "0.05" and the literal 0.05 convert
    // to the same nearest double.
    EXPECT_EQ(o.min_maf, 0.05);
    EXPECT_EQ(o.max_missing, 0.2);
    EXPECT_EQ(o.chunk, 5000);
    EXPECT_EQ(o.threads, 3);
    EXPECT_TRUE(o.quiet);
    // This needs a command line of its own, since --multiallelic together with --snp is refused.
    EXPECT_TRUE(parse_ok({"in.vcf", "--pops", "m", "--out", "o", "--multiallelic"}).convert.multiallelic);
}

TEST(VcfOptions, MergeAndHelp) {
    // The leading word merge selects the other command, and its results land in p.merge instead of
    // p.convert.
    const ParsedCommandLine p = parse_ok({"merge", "run/x", "--results", "out", "--out=all.tsv"});
    EXPECT_EQ(p.command, Command::merge);
    EXPECT_EQ(p.merge.prefix, "run/x");
    EXPECT_EQ(p.merge.results, "out");
    EXPECT_EQ(p.merge.out, "all.tsv");
    // Neither line gives the options its command requires, yet both must parse: a request for help
    // takes precedence over the checks for missing options.
    EXPECT_EQ(parse_ok({"in.vcf", "--help"}).command, Command::help);
    EXPECT_EQ(parse_ok({"merge", "-h"}).command, Command::help);
}

TEST(VcfOptions, RefusalsNameTheOption) {
    // Messages are compared whole, so a change of wording in the parser must be repeated here.
    // Some rows break two rules and so fix which is reported: "in.vcf --pops" also lacks --out,
    // but the missing value is what gets named.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{}, "no input file given"},  // the usage follows it, as for the other programs
        {{"--pops", "m", "--out", "o"}, "no input file given (tarnwick-vcf --help shows the usage)"},
        {{"in.vcf", "--out", "o"}, "option --pops MAP is required: the population of every sample"},
        {{"in.vcf", "--pops", "m"}, "option --out PREFIX is required"},
        {{"in.vcf", "--pops"}, "option --pops needs a value"},
        {{"in.vcf", "--pops=", "--out", "o"}, "option --pops needs a non-empty value"},
        {{"in.vcf", "--pops", "m", "--out", "o", "-snp"}, "unknown option -snp (tarnwick-vcf --help lists the options)"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--maf", "0.1"}, "unknown option --maf (tarnwick-vcf --help lists the options)"},
        {{"a.vcf", "b.vcf", "--pops", "m", "--out", "o"}, "more than one input file given: 'a.vcf' and 'b.vcf'"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--min-maf", "0.6"}, "option --min-maf: '0.6' is not a number in [0, 0.5]"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--min-maf", "5%"}, "option --min-maf: '5%' is not a number in [0, 0.5]"},
        // One rule for the numbers of every program's options.
        {{"in.vcf", "--pops", "m", "--out", "o", "--min-maf", "+0.1"}, "option --min-maf: '+0.1' is not a number in [0, 0.5]"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--min-maf", ".1"}, "option --min-maf: '.1' is not a number in [0, 0.5]"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--chunk", "+100"}, "option --chunk: '+100' is not an integer from 1 to 1000000000"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--max-missing", "-0.1"}, "option --max-missing: '-0.1' is not a number in [0, 1]"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--max-missing", "nan"}, "option --max-missing: 'nan' is not a number in [0, 1]"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--chunk", "0"}, "option --chunk: '0' is not an integer from 1 to 1000000000"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--chunk", "1e3"}, "option --chunk: '1e3' is not an integer from 1 to 1000000000"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--threads", "-1"}, "option --threads: '-1' is not an integer from 0 to 256"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--snp=yes"}, "option --snp takes no value"},
        {{"in.vcf", "--pops", "m", "--out", "o", "--snp", "--multiallelic"},
         "options --snp and --multiallelic exclude each other: the SNP matrix holds two alleles per locus"},
        {{"merge", "--out", "t"}, "merge: no PREFIX given (the --out PREFIX of the chunked conversion)"},
        {{"merge", "x"}, "merge: option --out TABLE is required"},
        {{"merge", "x", "--out", "t", "--pops", "m"}, "unknown option --pops (tarnwick-vcf --help lists the options)"},
    };
    for (const auto& c : cases) {
        std::string joined;
        // The joined arguments identify the failing row in the test output; for the row without
        // arguments this text is empty.
        for (const auto& a : c.args) joined += a + " ";
        SCOPED_TRACE(joined);
        // Both are made anew for each row, so a message left by the previous row cannot satisfy
        // the check.
        ParsedCommandLine parsed;
        std::string error;
        EXPECT_FALSE(parse_command_line(c.args, parsed, error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
}  // namespace tarnwick
