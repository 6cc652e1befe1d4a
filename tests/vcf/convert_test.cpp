// The conversion on small fixtures whose every count and code was worked out
// by hand: the genotype file, the SNP matrix, the tables, the filters at
// their boundaries, the three input forms, and the output read back by
// tarnwick's own readers.
//
// mixed_sites.vcf: samples s1..s6 and x1; the map puts s4, s2, s3 in
// "north" and s1, s5, s6 in "south" and leaves x1 out. Its twelve sites:
//   1:100   rs1    A>G    biallelic, one missing call
//   1:200   .      C>T,A  multi-allelic
//   1:300   ind1   AT>A   indel
//   1:400   rs4    G>C    ALT only in x1: one allele among the kept samples
//   1:600   sv1    N><DEL> symbolic
//   1:700   ref7   A>.    no ALT
//   1:800   rs8    G>A    phased calls, "./1" and ".|." missing
//   1:900   rs9    c>t    lower-case bases; MAF 1/12
//   1:1000  rs10   A>T    3 of 6 calls missing; MAF 1/3
//   1:1100  mnp11  AC>GT  MNP
//   1:1200  rs12   C>G    a triploid call 0/0/1
//   X:500   rsX    T>C    haploid calls
// The mixed_sites.vcf.gz and .bcf forms were made from it with bgzip and
// bcftools view -Ob.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "model/chain_state.hpp"
#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "vcf/convert.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::files_in;
using vcf_test::fixture;
using vcf_test::fresh_dir;
using vcf_test::read_file;
using vcf_test::run_vcf;

const char* const title_line =
    "Allele counts from tarnwick-vcf: per locus the called gene copies, the number of alleles, then the copies of "
    "REF and of each ALT\n";

// Per locus: called copies, K, REF copies, ALT copies.
const std::string mixed_counts = std::string(title_line) +
                                 "[loci]=6\n"
                                 "[populations]=2\n"
                                 "\n[pop]=1\n"
                                 "1 6 2 2 4\n"   // rs1: s4 0/1, s2 0/1, s3 1/1
                                 "2 4 2 2 2\n"   // rs8: s4 0|0, s2 ./1 missing, s3 1|1
                                 "3 6 2 6 0\n"   // rs9
                                 "4 2 2 1 1\n"   // rs10: s4 0/1 only
                                 "5 6 2 3 3\n"   // rs12: s4 1/1, s2 0/1, s3 0/0
                                 "6 3 2 1 2\n"   // rsX: 1, 1, 0
                                 "\n[pop]=2\n"
                                 "1 4 2 4 0\n"   // rs1: s1 0/0, s5 ./., s6 0/0
                                 "2 4 2 2 2\n"   // rs8: s1 0|1, s5 0/1, s6 .|.
                                 "3 6 2 5 1\n"   // rs9: s1 0/1
                                 "4 4 2 1 3\n"   // rs10: s5 0/1, s6 1/1
                                 "5 7 2 5 2\n"   // rs12: s1 0/0/1, s5 0/1, s6 0/0
                                 "6 2 2 1 1\n";  // rsX: 0, ., 1

const char* const mixed_loci =
    "locus\tCHROM\tPOS\tID\tREF\tALT\n"
    "1\t1\t100\trs1\tA\tG\n"
    "2\t1\t800\trs8\tG\tA\n"
    "3\t1\t900\trs9\tc\tt\n"
    "4\t1\t1000\trs10\tA\tT\n"
    "5\t1\t1200\trs12\tC\tG\n"
    "6\tX\t500\trsX\tT\tC\n";

const char* const mixed_pops =
    "population\tname\tsamples\n"
    "1\tnorth\t3\n"
    "2\tsouth\t3\n";

ConvertOptions mixed_options(const vcf_test::fs::path& dir, const std::string& form = "vcf") {
    ConvertOptions o;
    o.input = fixture("mixed_sites." + form);
    o.pops = fixture("mixed_sites_pops.txt");
    o.out = (dir / "out").string();
    return o;
}

TEST(VcfConvert, AlleleCountsLociAndPopulationsOfMixedSites) {
    const auto dir = fresh_dir("mixed_counts");
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(mixed_options(dir), report, error, nullptr)) << error;
    EXPECT_EQ(read_file(dir / "out.txt"), mixed_counts);
    EXPECT_EQ(read_file(dir / "out_loci.tsv"), mixed_loci);
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), mixed_pops);
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"out.txt", "out_loci.tsv", "out_pops.tsv"}));

    EXPECT_EQ(report.sites_read, 12);
    EXPECT_EQ(report.loci_written, 6);
    EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::other_variant)], 4);  // ind1, sv1, ref7, mnp11
    EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::multiallelic)], 1);
    EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::no_information)], 1);  // rs4
    EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::missing_calls)], 0);
    EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::low_maf)], 0);
    EXPECT_EQ(report.samples_kept, 6);
    EXPECT_EQ(report.samples_left_out, 1);
}

TEST(VcfConvert, BgzippedVcfAndBcfGiveTheSameFiles) {
    for (const std::string form : {"vcf.gz", "bcf"}) {
        SCOPED_TRACE(form);
        const auto dir = fresh_dir("form_" + form);
        ConvertOptions o = mixed_options(dir, form);
        o.threads = 2;
        ConversionReport report;
        std::string error;
        ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
        EXPECT_EQ(read_file(dir / "out.txt"), mixed_counts);
        EXPECT_EQ(read_file(dir / "out_loci.tsv"), mixed_loci);
    }
}

TEST(VcfConvert, MultiallelicSiteKeptWithItsThreeAlleles) {
    const auto dir = fresh_dir("multiallelic");
    ConvertOptions o = mixed_options(dir);
    o.multiallelic = true;
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
    const std::string counts = read_file(dir / "out.txt");
    // north: s4 0/0, s2 0/2, s3 1/1; south: s1 0/1, s5 2/2, s6 0/1.
    EXPECT_NE(counts.find("[pop]=1\n1 6 2 2 4\n2 6 3 3 2 1\n3 4 2 2 2\n"), std::string::npos) << counts;
    EXPECT_NE(counts.find("[pop]=2\n1 4 2 4 0\n2 6 3 2 2 2\n3 4 2 2 2\n"), std::string::npos) << counts;
    EXPECT_NE(read_file(dir / "out_loci.tsv").find("\n2\t1\t200\t.\tC\tT,A\n3\t1\t800\trs8\t"), std::string::npos);
    EXPECT_EQ(report.loci_written, 7);
}

// Which IDs each filter setting keeps. MAFs: rs1 4/10, rs8 4/8, rs9 1/12,
// rs10 2/6, rs12 5/13, rsX 2/5. Missing shares: rs1 1/6, rs8 2/6, rs9 0,
// rs10 3/6, rs12 0, rsX 1/6.
TEST(VcfConvert, FiltersKeepSitesAtTheirBoundary) {
    const struct {
        double max_missing, min_maf;
        const char* kept;
        long missing_skipped, maf_skipped;
    } cases[] = {
        {0.5, 0.0, "rs1 rs8 rs9 rs10 rs12 rsX", 0, 0},
        {0.49, 0.0, "rs1 rs8 rs9 rs12 rsX", 1, 0},
        {0.0, 0.0, "rs9 rs12", 4, 0},
        {1.0, 0.4, "rs1 rs8 rsX", 0, 3},
        {1.0, 0.5, "rs8", 0, 5},
        {0.3, 0.4, "rs1 rsX", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("max-missing ") + std::to_string(c.max_missing) + ", min-maf " +
                     std::to_string(c.min_maf));
        const auto dir = fresh_dir("filters");
        ConvertOptions o = mixed_options(dir);
        o.max_missing = c.max_missing;
        o.min_maf = c.min_maf;
        ConversionReport report;
        std::string error;
        ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
        std::istringstream table(read_file(dir / "out_loci.tsv"));
        std::string line, kept;
        std::getline(table, line);
        while (std::getline(table, line)) {
            std::istringstream fields(line);
            std::string number, chrom, pos, id;
            fields >> number >> chrom >> pos >> id;
            kept += (kept.empty() ? "" : " ") + id;
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::missing_calls)], c.missing_skipped);
        EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::low_maf)], c.maf_skipped);
        EXPECT_EQ(report.skipped[static_cast<int>(SkipReason::no_information)], 1);
    }
}

// diploid_sites.vcf: samples a1 a2 b1 b2 b3 z; the map puts b2, b1, b3 in
// B (population 1) and a1, a2 in A, and leaves z out. Kept: snpA, snpC,
// snpF; skipped: an indel, snpD (ALT only in z) and the multi-allelic snpE.
TEST(VcfConvert, SnpMatrixCodesAndSampleTable) {
    const auto dir = fresh_dir("snp_matrix");
    ConvertOptions o;
    o.input = fixture("diploid_sites.vcf");
    o.pops = fixture("diploid_sites_pops.txt");
    o.out = (dir / "out").string();
    o.snp = true;
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
    EXPECT_EQ(read_file(dir / "out.txt"),
              // ind pop snpA snpC snpF
              "1 1 -1 1 0\n"    // b2: ./.  0|1  0/0
              "2 1 0 2 1\n"     // b1: 0/0  1/1  0/1
              "3 1 1 0 1\n"     // b3: 1|0  0/0  0/1
              "1 2 1 -1 -1\n"   // a1: 0/1  ./1  .
              "2 2 2 0 2\n");   // a2: 1/1  0/0  1/1
    EXPECT_EQ(read_file(dir / "out_samples.tsv"),
              "population\tindividual\tsample\n1\t1\tb2\n1\t2\tb1\n1\t3\tb3\n2\t1\ta1\n2\t2\ta2\n");
    EXPECT_EQ(read_file(dir / "out_loci.tsv"),
              "locus\tCHROM\tPOS\tID\tREF\tALT\n1\t2\t10\tsnpA\tA\tC\n2\t2\t30\tsnpC\tT\tG\n3\t2\t60\tsnpF\tA\tG\n");
    EXPECT_EQ(read_file(dir / "out_pops.tsv"), "population\tname\tsamples\n1\tB\t3\n2\tA\t2\n");
}

void set_short_run(ChainState& s) {
    s.discard = 10;
    s.interval = 1;
    s.nr_out = 10;
    s.tot_nr_of_iter = 20;
    s.nb_pilot = 1;
    s.pilot_length = 10;
}

// tarnwick's genotype reader takes the count file, K = 3 locus included.
TEST(VcfConvert, CountFileReadBackByTarnwick) {
    const auto dir = fresh_dir("read_back_counts");
    ConvertOptions o = mixed_options(dir);
    o.multiallelic = true;
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;

    ChainState s;
    s.kind = DataKind::codominant;
    set_short_run(s);
    std::istringstream input(read_file(dir / "out.txt"));
    ::testing::internal::CaptureStdout();
    const int status = read_input(s, input, (dir / "check.txt").string());
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(s.I, 7);
    ASSERT_EQ(s.J, 2);
    const locus_data& multi_south = s.pop[1].locus[1];
    EXPECT_EQ(multi_south.nb_alleles, 3);
    EXPECT_EQ(multi_south.nb_genes, 6);
    EXPECT_EQ(multi_south.data_allele_count, (std::vector<int>{2, 2, 2}));
    const locus_data& triploid_south = s.pop[1].locus[5];  // rs12
    EXPECT_EQ(triploid_south.nb_genes, 7);
    EXPECT_EQ(triploid_south.data_allele_count, (std::vector<int>{5, 2}));
    EXPECT_EQ(s.freq_locus[1].nb_alleles, 3);
}

// tarnwick's matrix reader with -snp takes the matrix: one record per
// individual of each population, the codes as written.
TEST(VcfConvert, SnpMatrixReadBackByTarnwick) {
    const auto dir = fresh_dir("read_back_matrix");
    ConvertOptions o;
    o.input = fixture("diploid_sites.vcf");
    o.pops = fixture("diploid_sites_pops.txt");
    o.out = (dir / "out").string();
    o.snp = true;
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;

    ChainState s;
    s.kind = DataKind::snp;
    set_short_run(s);
    ::testing::internal::CaptureStdout();
    const int status = read_input_intensity(s, (dir / "out.txt").string(), (dir / "check.txt").string());
    const std::string said = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0) << said;
    ASSERT_EQ(s.I, 3);
    ASSERT_EQ(s.J, 2);
    EXPECT_EQ(s.pop[0].locus[0].intensity, (std::vector<float>{-1, 0, 1}));  // snpA in B: b2, b1, b3
    EXPECT_EQ(s.pop[0].locus[1].intensity, (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(s.pop[1].locus[2].intensity, (std::vector<float>{-1, 2}));     // snpF in A: a1, a2
}

// The program's summary: every filter with its count, the samples left out
// and the files written; progress lines go to the standard error.
TEST(VcfConvert, SummaryAndProgress) {
    const auto dir = fresh_dir("summary");
    const vcf_test::RunResult r = run_vcf({fixture("mixed_sites.vcf"), "--pops", fixture("mixed_sites_pops.txt"), "--out",
                                     (dir / "out").string(), "--min-maf", "0.4"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string d = (dir / "out").string();
    EXPECT_EQ(r.out, "tarnwick-vcf: 12 sites read from " + fixture("mixed_sites.vcf") +
                         ", 3 loci kept\n"
                         "  6 samples in 2 populations; 1 sample of the VCF not in " +
                         fixture("mixed_sites_pops.txt") +
                         ", left out\n"
                         "  sites skipped:\n"
                         "    4  not SNPs (indels, MNPs, symbolic alleles, no ALT)\n"
                         "    1  SNPs with more than two alleles (--multiallelic keeps them)\n"
                         "    0  share of missing calls above 1 (--max-missing)\n"
                         "    1  no information: fewer than two alleles in the samples kept\n"
                         "    3  minor allele frequency below 0.4 (--min-maf)\n"
                         "  written: " + d + "_loci.tsv " + d + ".txt " + d + "_pops.tsv\n");
    EXPECT_EQ(r.err, "");

    std::ostringstream progress;
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(mixed_options(dir), report, error, &progress, 5)) << error;
    EXPECT_EQ(progress.str(), "tarnwick-vcf: 5 sites read, 1 kept\ntarnwick-vcf: 10 sites read, 4 kept\n");
}

// A VCF whose header defines no contig and none of the INFO, FORMAT and
// FILTER tags its lines use (as many tools write them): no message from
// htslib line by line, one note per kind in the summary, and the same
// files as from the full header.
TEST(VcfConvert, NamesTheHeaderLacksAreNotedOnce) {
    const auto dir = fresh_dir("header_lacks");
    const std::string rows =
        "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n"
        "1\t10\t.\tA\tG\t.\tq10\tDP=3;DB\tGT:GQ\t0/1:20\t0/0:30\n"
        "1\t20\t.\tA\tG\t.\tPASS\tDP=4\tGT\t0/1\t1/1\n"
        "2\t20\t.\tC\tT\t.\t.\t.\tGT\t1/1\t0/1\n"
        "X\t5\t.\tC\tT\t.\t.\t.\tGT\t0/0\t0/1\n";
    const std::string gt = "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
    vcf_test::write_file(dir / "bare.vcf", "##fileformat=VCFv4.2\n" + gt + rows);
    vcf_test::write_file(dir / "full.vcf",
                         "##fileformat=VCFv4.2\n##contig=<ID=1>\n##contig=<ID=2>\n##contig=<ID=X>\n"
                         "##FILTER=<ID=q10,Description=\"low\">\n"
                         "##INFO=<ID=DP,Number=1,Type=Integer,Description=\"depth\">\n"
                         "##INFO=<ID=DB,Number=0,Type=Flag,Description=\"known\">\n"
                         "##FORMAT=<ID=GQ,Number=1,Type=Integer,Description=\"quality\">\n" +
                             gt + rows);
    vcf_test::write_file(dir / "pops.txt", "a P\nb Q\n");
    vcf_test::fs::create_directories(dir / "bare");
    vcf_test::fs::create_directories(dir / "full");
    const auto bare = run_vcf({(dir / "bare.vcf").string(), "--pops", (dir / "pops.txt").string(), "--out",
                               (dir / "bare" / "out").string()});
    const auto full = run_vcf({(dir / "full.vcf").string(), "--pops", (dir / "pops.txt").string(), "--out",
                               (dir / "full" / "out").string()});
    ASSERT_EQ(bare.status, 0) << bare.err;
    ASSERT_EQ(full.status, 0) << full.err;
    EXPECT_EQ(bare.err, "");
    EXPECT_NE(bare.out.find("  note: 3 contigs used by the data are not in the header (1, 2, X); they are taken "
                            "from the data\n"),
              std::string::npos)
        << bare.out;
    EXPECT_NE(bare.out.find("  note: 4 tags used by the data are not in the header (FILTER/q10, INFO/DP, INFO/DB, "
                            "FORMAT/GQ); they are read as text (only GT is converted)\n"),
              std::string::npos)
        << bare.out;
    EXPECT_EQ(full.out.find("note:"), std::string::npos) << full.out;
    for (const std::string& name : files_in(dir / "full")) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read_file(dir / "bare" / name), read_file(dir / "full" / name));
    }
}

// A FORMAT column may name GT while every sample drops it (trailing fields
// may be left out): htslib, asked for such a site's genotypes, ended the
// process. The site counts as one whose calls are all missing (as a site
// without GT in its FORMAT does), in both forms of the output, and the
// sites around it are converted as usual.
TEST(VcfConvert, ASiteWhoseSamplesAllDropGtHasOnlyMissingCalls) {
    const auto dir = fresh_dir("gt_dropped");
    vcf_test::write_file(dir / "in.vcf",
                         "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                         "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                         "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"depth\">\n"
                         "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\n"
                         "1\t10\t.\tA\tG\t.\tPASS\t.\tGT\t0/1\t1/1\n"
                         "1\t20\t.\tA\tG\t.\tPASS\t.\tDP:GT\t3\t4\n"
                         "1\t30\t.\tC\tT\t.\tPASS\t.\tGT:DP\t0/0\t0/1:5\n");
    vcf_test::write_file(dir / "pops.txt", "a P\nb Q\n");
    for (const bool snp : {false, true}) {
        SCOPED_TRACE(snp ? "--snp" : "allele counts");
        std::vector<std::string> args = {(dir / "in.vcf").string(), "--pops", (dir / "pops.txt").string(), "--out",
                                         (dir / (snp ? "snp" : "counts")).string()};
        if (snp) args.push_back("--snp");
        const auto r = run_vcf(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("3 sites read from " + (dir / "in.vcf").string() + ", 2 loci kept"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("    1  no information: fewer than two alleles in the samples kept"), std::string::npos)
            << r.out;
    }
}

}  // namespace
}  // namespace tarnwick
