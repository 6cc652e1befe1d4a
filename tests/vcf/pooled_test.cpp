// Pooled reads: a VCF whose samples are pools, read through AD, and a sync
// file of pool-seq read counts, each to the pooled-reads file and the locus
// table; every count of the small fixtures below was worked out by hand.
// The refusals name the file and line (or the option) and leave no output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::files_in;
using vcf_test::fresh_dir;
using vcf_test::last_line;
using vcf_test::read_file;
using vcf_test::replaced;
using vcf_test::run_vcf;
using vcf_test::write_file;

const char* const title_line =
    "Pooled reads from tarnwick-vcf: per locus the reads of REF and ALT, then the reads of ALT\n";

// AD is declared here; the second fixture leaves it out of the header, so
// that htslib reads it as text.
const std::string vcf_header =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=AD,Number=R,Type=Integer,Description=\"Allele depths\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tpA\tpB\tpC\n";

std::string site(const std::string& pos, const std::string& ref, const std::string& alt, const std::string& ad) {
    return "1\t" + pos + "\t.\t" + ref + "\t" + alt + "\t.\t.\t.\tAD\t" + ad + "\n";
}

// The sites, in order, with what becomes of each at --min-depth 5
// (pools pA, pB, pC; depth = REF + ALT reads, the counted allele is ALT):
const std::string pooled_sites =
    site("10", "A", "G", "30,12\t5,20\t9,0") +  // kept: 42 12, 25 20, 9 0
    site("20", "C", "T", ".\t3,1\t8,0") +       // pA unread, pB below --min-depth, pC no ALT: no information
    site("30", "C", "T", "6,1\t7,0\t8,0") +     // minor allele read once: skipped (--min-minor-reads 2)
    site("40", "C", "T,G", "1,2,3\t4,5,6\t0,0,0") +  // more than two alleles
    site("50", "CA", "T", "3,1\t4,0\t1,1") +    // not a SNP
    site("60", "G", "A", "2,2\t10,10\t0,6");    // kept: pA and pC below depth 5 are missing: 0 0, 20 10, 6 6

TEST(VcfPooled, AlleleDepthsOfAVcfBecomeThePooledReadsFile) {
    const auto dir = fresh_dir("pooled_vcf");
    const std::string d = dir.string();
    write_file(dir / "pools.vcf", vcf_header + pooled_sites);
    const vcf_test::RunResult r =
        run_vcf({d + "/pools.vcf", "--pools", "50,40,30", "--min-depth", "5", "--out", d + "/out", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out.txt"), std::string(title_line) +
                                              "[loci]=2\n[populations]=3\n[pools]=50 40 30\n"
                                              "\n[pop]=1\n1 42 12\n2 0 0\n"
                                              "\n[pop]=2\n1 25 20\n2 20 10\n"
                                              "\n[pop]=3\n1 9 0\n2 6 6\n");
    EXPECT_EQ(read_file(dir / "out_loci.tsv"),
              "locus\tCHROM\tPOS\tID\tREF\tALT\n1\t1\t10\t.\tA\tG\n2\t1\t60\t.\tG\tA\n");
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\tpA\t1\n2\tpB\t1\n3\tpC\t1\n");
    for (const char* line : {"6 sites read from " , "2 loci kept", "    1  not SNPs", "    1  SNPs with more than two alleles",
                             "    1  no information", "    1  minor allele read fewer than 2 times (--min-minor-reads)",
                             "    0  share of pools read fewer than 5 times (--min-depth) above 1 (--max-missing)"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"out.txt", "out_loci.tsv", "out_pops.tsv", "pools.vcf"}));
}

TEST(VcfPooled, FiltersMapAndPoolSizesOfAVcf) {
    // AD undeclared (read as text by htslib), a map that names the
    // populations and leaves pC out, one pool size for all, and a
    // --max-missing that the site at 60 fails (pA missing: 1 of 2 pools).
    const auto dir = fresh_dir("pooled_vcf_map");
    const std::string d = dir.string();
    std::string header = vcf_header;
    header.erase(header.find("##FORMAT=<ID=AD"), header.find("#CHROM") - header.find("##FORMAT=<ID=AD"));
    write_file(dir / "pools.vcf", header + pooled_sites);
    write_file(dir / "map.txt", "pB south\npA north\n");
    const vcf_test::RunResult r = run_vcf({d + "/pools.vcf", "--pools", "25", "--pops", d + "/map.txt", "--min-depth",
                                           "5", "--max-missing", "0.4", "--min-minor-reads", "1", "--out", d + "/out",
                                           "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    // 10: kept; 20: both pools missing; 30: kept with one minor read; 60: pA missing.
    EXPECT_EQ(read_file(dir / "out.txt"), std::string(title_line) +
                                              "[loci]=2\n[populations]=2\n[pools]=25 25\n"
                                              "\n[pop]=1\n1 25 20\n2 7 0\n"
                                              "\n[pop]=2\n1 42 12\n2 7 1\n");
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\tsouth\t1\n2\tnorth\t1\n");
    EXPECT_NE(r.out.find("    2  share of pools read fewer than 5 times (--min-depth) above 0.4 (--max-missing)"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 sample of the VCF not in"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(only AD is converted)"), std::string::npos) << r.out;
}

// CHROM POS REF and per pool A:T:C:G:N:del.
const std::string sync_sites =
    "# a remark\n"
    "2L\t100\tA\t10:2:0:0:0:0\t5:5:0:0:0:0\n"    // A 15, T 7: T counted: 12 2, 10 5
    "\n"
    "2L\t101\tc\t0:0:7:3:9:9\t0:0:0:9:0:0\n"     // lower-case REF; C 7, G 12: G counted; N, del not read
    "2L\t102\tG\t0:1:0:0:0:0\t0:0:0:9:0:0\n"     // T read once: minor below 2
    "2L\t103\tA\t0:0:0:4:0:0\t0:5:0:0:0:0\n"     // REF not read: T and G are the two most read
    "2L\t104\tA\t9:1:2:0:0:0\t0:5:0:0:0:0\n"     // a third base C read twice
    "2L\t105\tT\t3:3:1:0:0:0\t3:3:0:0:0:0\n"     // A and T tie at 6: REF T first, A counted; C once is ignored
    "3R\t7\tC\t0:4:4:0:0:0\t0:0:0:0:0:0\r\n";    // T and C tie, REF C first; pool2 unread: 8 4, 0 0

TEST(VcfPooled, SyncFilesChooseTheTwoMostReadBases) {
    const auto dir = fresh_dir("pooled_sync");
    const std::string d = dir.string();
    write_file(dir / "reads.sync", sync_sites);
    const vcf_test::RunResult r = run_vcf({d + "/reads.sync", "--pools", "20,10", "--out", d + "/out", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out.txt"), std::string(title_line) +
                                              "[loci]=4\n[populations]=2\n[pools]=20 10\n"
                                              "\n[pop]=1\n1 12 2\n2 10 3\n3 6 3\n4 8 4\n"
                                              "\n[pop]=2\n1 10 5\n2 9 9\n3 6 3\n4 0 0\n");
    EXPECT_EQ(read_file(dir / "out_loci.tsv"), "locus\tCHROM\tPOS\tID\tREF\tALT\n"
                                               "1\t2L\t100\t.\tA\tT\n2\t2L\t101\t.\tC\tG\n"
                                               "3\t2L\t105\t.\tT\tA\n4\t3R\t7\t.\tC\tT\n");
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\tpool1\t1\n2\tpool2\t1\n");
    for (const char* line : {"7 sites read from", "    1  REF not one of the two most read bases",
                             "    1  a third base read at least 2 times (--min-minor-reads)",
                             "    1  minor allele read fewer than 2 times (--min-minor-reads)"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
}

TEST(VcfPooled, ASyncMapChoosesAndNamesThePools) {
    // pool1 left out: the bases are chosen on pool2's reads alone. At 100
    // A and T are read 5 times each; at 104 the C of pool1 no longer counts
    // as a third base, and pool2 reads T only, as at 101, 102 and 103, while
    // 3R:7 is not read at all: five sites without information.
    const auto dir = fresh_dir("pooled_sync_map");
    const std::string d = dir.string();
    write_file(dir / "reads.sync", sync_sites);
    write_file(dir / "map.txt", "pool2 east\n");
    const vcf_test::RunResult r =
        run_vcf({d + "/reads.sync", "--pools", "8", "--pops", d + "/map.txt", "--out", d + "/out", "--quiet"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out.txt"), std::string(title_line) +
                                              "[loci]=2\n[populations]=1\n[pools]=8\n"
                                              "\n[pop]=1\n1 10 5\n2 6 3\n");
    EXPECT_EQ(read_file(dir / "out_loci.tsv"), "locus\tCHROM\tPOS\tID\tREF\tALT\n"
                                               "1\t2L\t100\t.\tA\tT\n2\t2L\t105\t.\tT\tA\n");
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\teast\t1\n");
    for (const std::string& line :
         std::vector<std::string>{"    5  no information", "    0  a third base", "1 sample of " + d + "/reads.sync not in"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " not in\n" << r.out;
}

TEST(VcfPooled, RefusalsNameTheFileAndLineAndLeaveNoOutput) {
    const std::string good_sync = "1\t5\tA\t1:2:0:0:0:0\t3:4:0:0:0:0\n";
    const struct {
        const char* what;
        const char* input;  // file name written in the folder
        std::string text;
        std::vector<std::string> args;  // {dir} is the folder
        std::string message;
    } cases[] = {
        {"AD with one value", "in.vcf", vcf_header + site("10", "A", "G", "3,1\t4\t1,1"), {"--pools", "10"},
         "{dir}/in.vcf, line 6 (1:10): sample 'pB' has AD '4': a biallelic site needs two read counts REF,ALT, each "
         "a whole number from 0 to 100000000"},
        {"AD negative", "in.vcf", vcf_header + site("10", "A", "G", "3,1\t4,-2\t1,1"), {"--pools", "10"},
         "{dir}/in.vcf, line 6 (1:10): sample 'pB' has AD '4,-2': a biallelic site needs two read counts REF,ALT, "
         "each a whole number from 0 to 100000000"},
        {"two samples in a population", "in.vcf", vcf_header + site("10", "A", "G", "3,1\t4,2\t1,1"),
         {"--pools", "10", "--pops", "{dir}/map.txt"},
         "{dir}/map.txt: population 'P' has 2 samples ('pA', 'pC', ...); with --pools each population is one pool, "
         "one sample"},
        {"pool sizes for other populations", "in.vcf", vcf_header + site("10", "A", "G", "3,1\t4,2\t1,1"),
         {"--pools", "10,20"},
         "option --pools: 2 pool sizes for 3 populations; give 1 or 3 (one per population, in the order of "
         "{dir}/out_pops.tsv)"},
        {"sync: columns unlike the first line's", "in.sync", good_sync + "1\t6\tA\t1:2:0:0:0:0\n", {"--pools", "10"},
         "{dir}/in.sync, line 2: 5 tab-separated columns expected (CHROM, POS, REF and 2 pools, as on the first "
         "line), 4 found"},
        {"sync: no pool", "in.sync", "1\t5\tA\n", {"--pools", "10"},
         "{dir}/in.sync, line 1: 3 tab-separated columns found; a sync line holds CHROM, POS, REF and a field per "
         "pool"},
        {"sync: five counts", "in.sync", good_sync + "1\t6\tA\t1:2:0:0:0\t3:4:0:0:0:0\n", {"--pools", "10"},
         "{dir}/in.sync, line 2: pool 1: \"1:2:0:0:0\" is not six read counts A:T:C:G:N:del, whole numbers from 0 "
         "to 100000000"},
        {"sync: a negative count", "in.sync", "# head\n" + good_sync + "1\t6\tA\t1:2:0:0:0:0\t3:-4:0:0:0:0\n",
         {"--pools", "10"},
         "{dir}/in.sync, line 3: pool 2: \"3:-4:0:0:0:0\" is not six read counts A:T:C:G:N:del, whole numbers from "
         "0 to 100000000"},
        {"sync: POS", "in.sync", good_sync + "1\tx5\tA\t1:2:0:0:0:0\t3:4:0:0:0:0\n", {"--pools", "10"},
         "{dir}/in.sync, line 2: POS \"x5\" is not a whole number from 1"},
        {"sync: REF of two bases", "in.sync", good_sync + "1\t6\tAT\t1:2:0:0:0:0\t3:4:0:0:0:0\n", {"--pools", "10"},
         "{dir}/in.sync, line 2: REF \"AT\" is not one base"},
        {"sync: empty", "in.sync", "# nothing\n", {"--pools", "10"},
         "{dir}/in.sync: no site (a line CHROM, POS, REF and an A:T:C:G:N:del field per pool)"},
        {"sync without pool sizes", "in.sync", good_sync, {},
         "{dir}/in.sync is a sync file of pooled reads: give the pool sizes with --pools"},
        {"a pool size 0", "in.sync", good_sync, {"--pools", "10,0"},
         "option --pools: '0' is not a pool size, a whole number of individuals from 1 to 1000000"},
        {"--pools with --snp", "in.vcf", vcf_header, {"--pools", "10", "--snp"},
         "options --pools and --snp exclude each other: pooled reads are two alleles' read counts (filtered by "
         "--min-depth and --min-minor-reads)"},
        {"--pools with --min-maf", "in.vcf", vcf_header, {"--pools", "10", "--min-maf", "0.1"},
         "options --pools and --min-maf exclude each other: pooled reads are two alleles' read counts (filtered by "
         "--min-depth and --min-minor-reads)"},
        {"--min-depth without --pools", "in.vcf", vcf_header, {"--pops", "{dir}/map.txt", "--min-depth", "3"},
         "options --min-depth and --min-minor-reads filter pooled reads: they need --pools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = fresh_dir("pooled_refusal");
        const std::string d = dir.string();
        write_file(dir / c.input, c.text);
        write_file(dir / "map.txt", "pA P\npB Q\npC P\n");
        std::vector<std::string> args = {d + "/" + c.input, "--out", d + "/out", "--quiet"};
        for (const std::string& a : c.args) args.push_back(replaced(a, "{dir}", d));
        const vcf_test::RunResult r = run_vcf(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(last_line(r.err), "tarnwick-vcf: " + replaced(c.message, "{dir}", d)) << r.err;
        EXPECT_EQ(files_in(dir), (std::vector<std::string>{c.input, "map.txt"}));
    }
}

}  // namespace
}  // namespace tarnwick
