// The warning about loci with very rare minor alleles: which loci count for
// each data kind, when it is given, its text, and that it goes to the
// standard error only.
#include "model/rare_alleles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

const char* const quick[] = {"-nbp", "0", "-burn", "50", "-n", "1", "-thin", "1"};

RunResult run_on(const fs::path& dir, const std::string& file, std::vector<std::string> extra) {
    std::vector<std::string> words(std::begin(quick), std::end(quick));
    words.insert(words.end(), extra.begin(), extra.end());
    words.push_back("-od");
    words.push_back(dir.string());
    words.push_back((dir / file).string());
    return run_tarnwick(words);
}

// A matrix file of two populations of 30 individuals; value(i, n) gives the
// value of locus i for individual n (0 to 59).
template <typename Value>
std::string matrix_file(int loci, Value value) {
    std::string text;
    for (int n = 0; n < 60; ++n) {
        text += std::to_string(n % 30 + 1) + " " + std::to_string(n / 30 + 1);
        for (int i = 0; i < loci; ++i) text += " " + value(i, n);
        text += "\n";
    }
    return text;
}

std::string warning_count(const std::string& err) {
    const std::size_t at = err.find("warning: ");
    if (at == std::string::npos) return "";
    return err.substr(at + 9, err.find(" loci", at) - at - 9);
}

TEST(RareAlleles, MinorAlleleFrequencyFromPresence) {
    struct Case {
        long present, scored;
        double maf;
    };
    // 19 of 100 showing: 1 - sqrt(0.81) = 0.1; 75 of 100: p = 0.5; all or
    // none showing: one allele only; nobody scored: nothing known.
    const Case cases[] = {{19, 100, 0.1}, {75, 100, 0.5}, {96, 100, 0.2}, {0, 10, 0.0}, {10, 10, 0.0}, {0, 0, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(minor_allele_frequency_from_presence(c.present, c.scored), c.maf, 1e-12)
            << c.present << " of " << c.scored;
    }
}

TEST(RareAlleles, TheShareThatCallsForTheWarning) {
    const long loci = 1000;
    const long at = static_cast<long>(std::ceil(rare_locus_share_to_warn * loci));
    EXPECT_FALSE(rare_alleles_matter({loci, at - 1}));
    EXPECT_TRUE(rare_alleles_matter({loci, at}));
    EXPECT_FALSE(rare_alleles_matter({0, 0}));
    const std::string text = rare_allele_warning({20, 3}, RareAlleleSource::vcf_snp_matrix);
    const std::string start = "warning: 3 of 20 loci (15.0 %) have a minor-allele frequency below 0.01;";
    const std::string end = "run tarnwick with -logit_freq, which mends these sites, or on the allele counts instead "
                            "(leave out --snp), or leave the rarest SNPs out (--min-maf 0.01)\n";
    EXPECT_EQ(text.substr(0, start.size()), start);
    ASSERT_GE(text.size(), end.size());
    EXPECT_EQ(text.substr(text.size() - end.size()), end);
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
}

// Locus 1 of each file is rare, the others common: one locus of two is
// rare and the warning names it; with locus 1 discarded it is not given.
// The SNP file's locus 1 carries one copy in 58 scored individuals; codes
// other than 0, 1 and 2 do not count (counting the 3 would make it common).
// The intensity file's locus 1 shows one band in 60 (7 of 60 at locus 2).
// In the "flipped" files the rare allele of locus 1 is the one not counted:
// 115 copies in 116, every individual showing the band. -logit_freq holds
// both tails: a run with it is not warned.
TEST(RareAlleles, EachKindCountsItsRareLociAndWarnsOnTheStandardErrorOnly) {
    const fs::path dir = fresh_dir("rare_alleles_kinds");
    for (const bool flipped : {false, true}) {
        const std::string rare_code = flipped ? "2" : "0";
        write_file(dir / (flipped ? "snp_flipped.txt" : "snp.txt"), matrix_file(2, [&](int i, int n) {
                       if (i == 1) return std::to_string(n % 3);
                       return std::string(n == 5 ? "1" : n == 6 ? "3" : n == 7 ? "-9" : rare_code);
                   }));
        write_file(dir / (flipped ? "intensity_flipped.txt" : "intensity.txt"), matrix_file(2, [&](int i, int n) {
                       const bool band = i == 0 ? flipped || n == 10 : n % 9 == 0;
                       return std::string(band ? "800" : "20");
                   }));
    }
    write_file(dir / "dominant.txt",
               "[loci]=2\n[populations]=2\n[pop]=1\n1 30 0\n2 30 10\n[pop]=2\n1 30 1\n2 30 12\n");
    write_file(dir / "dominant_flipped.txt",
               "[loci]=2\n[populations]=2\n[pop]=1\n1 30 30\n2 30 10\n[pop]=2\n1 30 30\n2 30 12\n");
    write_file(dir / "counts.txt",
               "[loci]=2\n[populations]=2\n[pop]=1\n1 60 2 60 0\n2 60 2 30 30\n[pop]=2\n1 60 2 59 1\n2 60 2 20 40\n");
    write_file(dir / "first.txt", "1\n");
    const std::string discard = (dir / "first.txt").string();
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* kind_text;  // empty: no warning
    };
    const Case cases[] = {
        {"snp.txt", {"-snp"}, "SNP-matrix"},
        {"intensity.txt", {}, "band-intensity"},
        {"dominant.txt", {}, "dominant"},
        {"snp_flipped.txt", {"-snp"}, "SNP-matrix"},
        {"counts.txt", {}, ""},
        {"snp.txt", {"-snp", "-d", discard}, ""},
        {"snp.txt", {"-snp", "-logit_freq"}, ""},
        {"intensity.txt", {"-logit_freq"}, ""},
        {"dominant.txt", {"-logit_freq"}, ""},
        {"intensity_flipped.txt", {}, "band-intensity"},
        {"dominant_flipped.txt", {}, "dominant"},
        {"snp_flipped.txt", {"-snp", "-logit_freq"}, ""},
        {"intensity_flipped.txt", {"-logit_freq"}, ""},
        {"dominant_flipped.txt", {"-logit_freq"}, ""},
    };
    for (const Case& c : cases) {
        std::string shown = c.file;
        for (const std::string& o : c.options) shown += " " + (o == discard ? std::string("first.txt") : o);
        SCOPED_TRACE(shown);
        const RunResult r = run_on(dir, c.file, c.options);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(r.out.find("warning"), std::string::npos);
        if (std::string(c.kind_text).empty()) {
            EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
            continue;
        }
        EXPECT_EQ(warning_count(r.err), "1 of 2") << r.err;
        EXPECT_NE(r.err.find("the " + std::string(c.kind_text) + " model underestimates the population Fst"),
                  std::string::npos)
            << r.err;
        const bool snp = std::string(c.file).rfind("snp", 0) == 0;
        EXPECT_EQ(r.err.find("tarnwick-vcf without --snp") != std::string::npos, snp) << r.err;
        EXPECT_EQ(r.err.find("(-d FILE)") != std::string::npos, !snp) << r.err;
        EXPECT_NE(r.err.find("run with -logit_freq, which mends these loci"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
    }
}

}  // namespace
}  // namespace tarnwick
