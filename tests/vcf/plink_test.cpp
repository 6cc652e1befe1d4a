// PLINK 1 binary filesets: the two-bit calls worked out by hand on a tiny
// fileset, the outputs of a larger one equal to those of the same calls
// written as a VCF file, and the refusals of damaged filesets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plink_test_support.hpp"
#include "vcf/convert.hpp"

namespace tarnwick {
namespace {

using vcf_test::files_in;
using vcf_test::fresh_dir;
using vcf_test::PlinkSample;
using vcf_test::PlinkVariant;
using vcf_test::read_file;
using vcf_test::run_vcf;
using vcf_test::write_file;

// Five samples, so each variant takes two bytes and three pairs of padding.
const std::vector<PlinkSample> five_samples = {
    {"north", "n1"}, {"south", "s1"}, {"north", "n2"}, {"south", "s2"}, {"north", "n3"}};

// Calls as copies of allele 1 (the .bim's column 5), per sample n1 s1 n2 s2 n3.
const std::vector<PlinkVariant> five_variants = {
    {"1", "rs1", 100, "G", "A", {2, 1, 0, -1, 1}},
    {"1", "rs2", 200, "C", "T", {0, 0, 0, 0, -1}},   // allele 1 never seen: no information
    {"1", "ind3", 300, "AT", "A", {1, 1, 1, 1, 1}},  // an indel
    {"1", "mono4", 400, "0", "G", {0, 0, 0, 0, 0}},  // PLINK's monomorphic variant
    {"2", "rs5", 50, "t", "c", {-1, 2, 2, 1, 0}},
};

// Only rs1 and rs5 are kept. ind3 has a two-base allele and mono4 the allele "0", so both count as
// "not SNPs", and rs2 counts as "no information". With the two loci that makes the five sites
// read, so a new row in five_variants changes these counts as well as the tables.
TEST(PlinkFileset, TwoBitCallsCountedAsAllele1Alt) {
    // Read as a call, a padding pair of 0 is two copies of allele 1 and a pair of 3 two copies of
    // allele 2, so a reader that took the three unused pairs for samples would go wrong in a
    // different way in each round.
    for (const unsigned char padding : {0, 3}) {  // padding bits must not matter
        SCOPED_TRACE("padding " + std::to_string(padding));
        const auto dir = fresh_dir("plink_hand_" + std::to_string(padding));
        // For rs1 the calls 2, 1, 0, -1 become the codes 0, 2, 3, 1, which pack from the low bits
        // up to 0 + 8 + 48 + 64 = 0x78. The fifth call, 1, puts code 2 in the next byte, which is
        // 0x02 with padding 0 and 0xfe with padding 3.
        vcf_test::write_plink_fileset(dir / "in", five_samples, five_variants, padding);
        const auto r = run_vcf({"--bfile", (dir / "in").string(), "--pops-from-fam", "--out", (dir / "out").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string counts = read_file(dir / "out.txt");
        // north is n1 n2 n3, south s1 s2; per locus: copies, K, REF (allele 2), ALT (allele 1).
        EXPECT_NE(counts.find("[loci]=2\n[populations]=2\n\n[pop]=1\n"
                              "1 6 2 3 3\n"   // rs1: 2, 0, 1 copies of G
                              "2 4 2 2 2\n"   // rs5: missing, 2, 0
                              "\n[pop]=2\n"
                              "1 2 2 1 1\n"   // rs1: 1, missing
                              "2 4 2 1 3\n"), // rs5: 2, 1
                  std::string::npos)
            << counts;
        // Loci are numbered after the filters, so rs5, the fifth variant, is locus 2. Its alleles
        // stay in lower case as in the .bim, column 6 (c) as REF and column 5 (t) as ALT.
        EXPECT_EQ(read_file(dir / "out_loci.tsv"),
                  "locus\tCHROM\tPOS\tID\tREF\tALT\n1\t1\t100\trs1\tA\tG\n2\t2\t50\trs5\tc\tt\n");
        // Missing calls do not lower these numbers: north has 3 samples and south 2, although n1
        // has no call at rs5 and s2 none at rs1.
        EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\tnorth\t3\n2\tsouth\t2\n");
        EXPECT_NE(r.out.find("5 sites read from " + (dir / "in").string() + ".bed, 2 loci kept"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("2  not SNPs"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("1  no information"), std::string::npos) << r.out;
    }
}

// A reproducible table of calls: 9 samples (three bytes a variant, three
// pairs of padding) in three families, 60 variants on two chromosomes,
// some with many missing calls and some rare.
std::vector<PlinkVariant> varied_variants(std::size_t samples) {
    std::vector<PlinkVariant> variants;
    std::uint32_t state = 12345;
    // Unsigned arithmetic wraps modulo 2^32, so the sequence is the same on every platform. The
    // shift drops the low eight bits, which repeat with short periods in a generator of this kind.
    // The state is captured by reference, so each call moves the one sequence on; n must not be 0.
    const auto draw = [&state](std::uint32_t n) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % n;
    };
    const char* bases = "ACGT";
    for (int i = 0; i < 60; ++i) {
        PlinkVariant v;
        v.chrom = i < 35 ? "3" : "X";
        v.id = "v" + std::to_string(i + 1);
        v.pos = 1000 + 37 * i;
        const std::uint32_t a = draw(4);
        v.allele1 = std::string(1, bases[a]);
        // The offset 1 + draw(3) runs from 1 to 3, so allele 2 cannot equal allele 1. With a = 2
        // (G) and a draw of 1 the index is 4 % 4 = 0, which gives A.
        v.allele2 = std::string(1, bases[(a + 1 + draw(3)) % 4]);
        const std::uint32_t missing_per_100 = i % 7 == 0 ? 40 : 5;
        // The two conditions meet only at i = 0 and i = 35, so v1 and v36 combine a high rate of
        // missing calls with a rare allele 1.
        const std::uint32_t allele1_per_100 = i % 5 == 0 ? 4 : 45;
        for (std::size_t k = 0; k < samples; ++k) {
            // A missing call uses one draw and any other call three, so a change to either
            // percentage or to the number of samples shifts the rest of the table.
            if (draw(100) < missing_per_100) {
                v.calls.push_back(-1);
                continue;
            }
            // C++ leaves the order of the two draws open, but both are held against the same
            // limit, so the sum is the same either way.
            v.calls.push_back(static_cast<int>(draw(100) < allele1_per_100) + static_cast<int>(draw(100) < allele1_per_100));
        }
        variants.push_back(v);
    }
    return variants;
}

// The same calls through the VCF reader and through the PLINK reader give
// the same files, byte for byte, with every filter and the chunks at work.
TEST(PlinkFileset, SameFilesAsTheEquivalentVcf) {
    std::vector<PlinkSample> samples;
    std::string map;
    // Populations cycle through the sample order, so the members of one are not side by side in
    // either input. Both runs take this map, and its names P0 to P2 differ from the families fam0
    // to fam2, so a PLINK run that grouped by family instead would be seen.
    for (int k = 0; k < 9; ++k) {
        samples.push_back({"fam" + std::to_string(k % 3), "id" + std::to_string(k)});
        map += "id" + std::to_string(k) + " P" + std::to_string(k % 3) + "\n";
    }
    const std::vector<PlinkVariant> variants = varied_variants(samples.size());
    struct Case {
        const char* name;
        std::vector<std::string> options;
    };
    const std::vector<Case> cases = {
        {"counts", {}},
        {"snp_filters", {"--snp", "--min-maf", "0.1", "--max-missing", "0.25"}},
        {"chunks", {"--chunk", "12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = fresh_dir(std::string("plink_vs_vcf_") + c.name);
        vcf_test::write_plink_fileset(dir / "in", samples, variants);
        vcf_test::write_equivalent_vcf(dir / "in.vcf", samples, variants);
        write_file(dir / "map.txt", map);
        vcf_test::fs::create_directories(dir / "plink");
        vcf_test::fs::create_directories(dir / "vcf");
        std::vector<std::string> plink_args = {"--bfile", (dir / "in").string(), "--pops", (dir / "map.txt").string(),
                                               "--out", (dir / "plink" / "out").string()};
        std::vector<std::string> vcf_args = {(dir / "in.vcf").string(), "--pops", (dir / "map.txt").string(), "--out",
                                             (dir / "vcf" / "out").string()};
        plink_args.insert(plink_args.end(), c.options.begin(), c.options.end());
        vcf_args.insert(vcf_args.end(), c.options.begin(), c.options.end());
        const auto from_plink = run_vcf(plink_args);
        const auto from_vcf = run_vcf(vcf_args);
        ASSERT_EQ(from_plink.status, 0) << from_plink.err;
        ASSERT_EQ(from_vcf.status, 0) << from_vcf.err;
        const auto names = files_in(dir / "vcf");
        EXPECT_EQ(files_in(dir / "plink"), names);
        // Two empty folders would compare equal and leave the loop below nothing to check; this
        // floor keeps the test from passing that way.
        EXPECT_GE(names.size(), 3u);
        for (const std::string& name : names) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_file(dir / "plink" / name), read_file(dir / "vcf" / name));
        }
        // The summary too, but for the names of the input and the folder.
        std::string summary = from_plink.out;
        // The slashes limit the second change to the output folder and leave a name such as
        // plink_vs_vcf_counts alone. Neither replacement contains the text it replaces, so the
        // search ends.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"in.bed", "in.vcf"}, {"/plink/", "/vcf/"}})
            for (std::size_t at = summary.find(from); at != std::string::npos; at = summary.find(from, at + 1))
                summary.replace(at, from.size(), to);
        EXPECT_EQ(summary, from_vcf.out);
    }
}

TEST(PlinkFileset, RefusalsNameTheFileAndLeaveNoOutput) {
    const std::string good_fam = "f a 0 0 1 -9\nf b 0 0 2 -9\ng c 0 0 1 -9\n";
    const std::string good_bim = "1 r1 0 10 A G\n1 r2 0 20 C T\n";
    const std::string good_bed = vcf_test::bed_bytes(
        {{"1", "r1", 10, "A", "G", {0, 1, 2}}, {"1", "r2", 20, "C", "T", {2, 2, -1}}}, 3);
    struct Case {
        const char* name;
        std::string fam, bim, bed;
        std::string message;  // after "tarnwick-vcf: DIR/in"; @ stands for DIR/in
        std::string map = "";  // given as --pops @_map.txt; "": --pops-from-fam
    };
    const std::vector<Case> cases = {
        {"magic", good_fam, good_bim, "\x6c\x1c\x01\x01\x01",
         ".bed: not a PLINK 1 binary genotype file (it does not start with the bytes 0x6c 0x1b)"},
        {"sample_major", good_fam, good_bim, std::string("\x6c\x1b\x00\x01\x01", 5),
         ".bed: mode byte 0x00 (sample-major order); only variant-major files (mode byte 0x01) are read: plink "
         "--make-bed rewrites it so"},
        {"too_short", good_fam, good_bim, good_bed.substr(0, 4), "@.bed: 5 bytes expected (3 + 2 variants of @.bim x 1 "
                                                                 "bytes for the 3 samples of @.fam), 4 found"},
        {"extra_samples", good_fam + "g d 0 0 1 -9\ng e 0 0 1 -9\n", good_bim, good_bed,
         "@.bed: 7 bytes expected (3 + 2 variants of @.bim x 2 bytes for the 5 samples of @.fam), 5 found"},
        {"fam_fields", "f a 0 0 1\n", good_bim, good_bed,
         ".fam, line 1: 6 fields expected (family ID, sample ID, father, mother, sex, phenotype), 5 found"},
        {"fam_twice", "f a 0 0 1 -9\ng a 0 0 2 -9\nf c 0 0 1 -9\n", good_bim, good_bed,
         ".fam, line 2: sample ID 'a' is used twice (first on line 1); tarnwick-vcf names samples by their ID, which "
         "must be unique"},
        {"empty_fam", "", good_bim, good_bed, ".fam lists no sample"},
        {"bim_fields", good_fam, "1 r1 0 10 A G\n1 r2 0 20 C\n", good_bed,
         ".bim, line 2: 6 fields expected (chromosome, ID, genetic distance, position, allele 1, allele 2), 5 found"},
        {"bim_position", good_fam, "1 r1 0 1e3 A G\n1 r2 0 20 C T\n", good_bed,
         ".bim, line 1: position '1e3' is not a whole number of at least 0"},
        // The map's samples are looked for in the .fam; names that are its
        // family and sample IDs joined by '_' come from plink splitting a
        // VCF's sample IDs, and the message says how to keep them whole.
        {"map_sample_not_in_fam", good_fam, good_bim, good_bed, "@_map.txt, line 2: sample 'x' is not in @.fam",
         "a north\nx south\n"},
        {"map_names_split_by_plink", good_fam, good_bim, good_bed,
         "@_map.txt, line 1: sample 'f_a' is not in @.fam (nor are 2 more samples of the map); the .fam holds it "
         "split at '_', as family ID 'f' and sample ID 'a' (line 1): make the fileset again with plink's "
         "--double-id, or name the samples in the map by their .fam sample IDs",
         "f_a north\nf_b north\ng_c south\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto dir = fresh_dir(std::string("plink_refusal_") + c.name);
        write_file(dir / "in.fam", c.fam);
        write_file(dir / "in.bim", c.bim);
        write_file(dir / "in.bed", c.bed);
        const std::string prefix = (dir / "in").string();
        std::vector<std::string> args = {"--bfile", prefix, "--pops-from-fam", "--out", (dir / "out").string()};
        if (!c.map.empty()) {
            write_file(dir / "in_map.txt", c.map);
            args[2] = "--pops";
            args.insert(args.begin() + 3, prefix + "_map.txt");
        }
        const auto before = files_in(dir);
        const auto r = run_vcf(args);
        EXPECT_EQ(r.status, 1);
        std::string expected = c.message;
        for (std::size_t at = expected.find('@'); at != std::string::npos; at = expected.find('@', at + 1))
            expected.replace(at, 1, prefix);
        if (expected[0] != '/') expected = prefix + expected;
        EXPECT_EQ(r.err, "tarnwick-vcf: " + expected + "\n");
        EXPECT_EQ(files_in(dir), before);
    }
}

// The test creates none of the files it names, so these messages must come before an attempt to
// open an input, whose failure would be reported instead.
TEST(PlinkFileset, OptionsThatDoNotFitAreRefused) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"data.bed", "--pops", "m", "--out", "o"}, "data.bed looks like a PLINK 1 binary file: read a fileset with "
                                                     "--bfile data"},
        {{"in.vcf", "--pops-from-fam", "--out", "o"},
         "option --pops-from-fam needs a PLINK fileset (--bfile): a VCF has no family IDs"},
        {{"--bfile", "d", "--pops", "m", "--pops-from-fam", "--out", "o"},
         "options --pops and --pops-from-fam exclude each other: give one source of populations"},
        {{"in.vcf", "--bfile", "d", "--pops", "m", "--out", "o"},
         "give either an input file or --bfile, not both ('in.vcf' and --bfile d)"},
        {{"--bfile", "d", "--out", "o"}, "option --pops MAP is required: the population of every sample"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const auto r = run_vcf(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tarnwick-vcf: " + message + "\n");
    }
}

// The bundled VCF example written as a PLINK fileset by
// examples/vcf_to_plink.py (the walk through of docs/tarnwick-vcf.md): the
// same kept loci, counts, matrix and tables as from the VCF, the
// populations from the family IDs.
TEST(PlinkFileset, BundledExampleAsAFilesetGivesTheFilesOfTheVcf) {
    if (std::system("command -v python3 > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const auto dir = fresh_dir("plink_bundled");
    const std::string examples = std::string(TARNWICK_SOURCE_DIR) + "/examples";
    // The single quotes keep a path with blanks as one shell argument. The fileset is made once,
    // and both rounds of the loop below read it.
    const std::string make = "python3 '" + examples + "/vcf_to_plink.py' '" + examples + "/example.vcf' '" + examples +
                             "/example_pops.txt' '" + (dir / "example").string() + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    for (const bool snp : {false, true}) {
        SCOPED_TRACE(snp ? "--snp" : "allele counts");
        const std::string tag = snp ? "snp" : "counts";
        std::vector<std::string> plink = {"--bfile", (dir / "example").string(), "--pops-from-fam", "--out",
                                          (dir / ("p_" + tag)).string()};
        std::vector<std::string> vcf = {examples + "/example.vcf", "--pops", examples + "/example_pops.txt", "--out",
                                        (dir / ("v_" + tag)).string()};
        if (snp) {
            plink.push_back("--snp");
            vcf.push_back("--snp");
        }
        const auto from_plink = run_vcf(plink);
        const auto from_vcf = run_vcf(vcf);
        ASSERT_EQ(from_plink.status, 0) << from_plink.err;
        ASSERT_EQ(from_vcf.status, 0) << from_vcf.err;
        // The comparison of files would also pass if both runs dropped the same wrong sites; these
        // fixed numbers, the same with and without --snp, guard against that.
        EXPECT_NE(from_plink.out.find("400 sites read"), std::string::npos) << from_plink.out;
        EXPECT_NE(from_plink.out.find("385 loci kept"), std::string::npos) << from_plink.out;
        for (const char* ending : {".txt", "_loci.tsv", "_pops.tsv"}) {
            SCOPED_TRACE(ending);
            EXPECT_EQ(read_file(dir / ("p_" + tag + ending)), read_file(dir / ("v_" + tag + ending)));
        }
    }
}

}  // namespace
}  // namespace tarnwick
