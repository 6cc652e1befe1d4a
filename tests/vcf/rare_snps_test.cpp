// The warning of the SNP matrix about sites with a very rare minor allele:
// on the standard error with --snp only, never in the summary, and not for
// the sites --min-maf leaves out.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/rare_alleles.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::fresh_dir;
using vcf_test::run_vcf;
using vcf_test::write_file;

// 20 sites in 60 diploid samples, two populations of 30: sites 1 to 3
// carry one ALT copy (minor-allele frequency 1/120), the others are common.
void write_fixture(const vcf_test::fs::path& dir) {
    std::string vcf = "##fileformat=VCFv4.2\n##contig=<ID=1>\n"
                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    std::string pops;
    for (int n = 1; n <= 60; ++n) {
        vcf += "\ts" + std::to_string(n);
        pops += "s" + std::to_string(n) + (n <= 30 ? " north\n" : " south\n");
    }
    vcf += "\n";
    for (int site = 1; site <= 20; ++site) {
        vcf += "1\t" + std::to_string(100 * site) + "\tsnp" + std::to_string(site) + "\tA\tG\t.\tPASS\t.\tGT";
        for (int n = 1; n <= 60; ++n) {
            const bool rare = site <= 3;
            vcf += rare ? (n == 7 ? "\t0/1" : "\t0/0") : (n % 3 == 0 ? "\t0/1" : n % 3 == 1 ? "\t1/1" : "\t0/0");
        }
        vcf += "\n";
    }
    write_file(dir / "calls.vcf", vcf);
    write_file(dir / "pops.txt", pops);
}

TEST(VcfRareSnps, TheSnpMatrixWarnsOfItsRareSitesOnTheStandardError) {
    const auto dir = fresh_dir("rare_snps");
    write_fixture(dir);
    ASSERT_LE(rare_locus_share_to_warn, 3.0 / 20.0) << "the fixture needs more rare sites";
    struct Case {
        std::vector<std::string> options;
        bool warns;
    };
    const Case cases[] = {
        {{"--snp"}, true},
        {{"--snp", "--quiet"}, true},
        {{}, false},
        {{"--snp", "--min-maf", "0.01"}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {(dir / "calls.vcf").string(), "--pops", (dir / "pops.txt").string(), "--out",
                                         (dir / "out").string()};
        args.insert(args.end(), c.options.begin(), c.options.end());
        std::string shown;
        for (const std::string& a : c.options) shown += " " + a;
        SCOPED_TRACE("options:" + shown);
        const vcf_test::RunResult r = run_vcf(args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
        if (!c.warns) {
            EXPECT_EQ(r.err, "");
            continue;
        }
        EXPECT_EQ(r.err, rare_allele_warning({20, 3}, RareAlleleSource::vcf_snp_matrix));
        EXPECT_NE(r.err.find("3 of 20 loci (15.0 %)"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace tarnwick
