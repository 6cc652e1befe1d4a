// The matrix reader on files it accepts: sizes, stored values, scaling by
// the locus maximum and the check file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/matrix_reader.hpp"
#include "reader_test_support.hpp"

namespace tarnwick {
namespace {

using test::captured_console;
using test::check_opening;
using test::read_file;
using test::run_settings_lines;
using test::temp_path;
using test::write_file;

struct read_result {
    int status;
    std::string out, check;
};

read_result read_matrix(ChainState& s, const std::string& name, const std::string& text) {
    test::set_run_settings(s);
    if (s.kind != DataKind::snp) s.kind = DataKind::band_intensity;  // the caller sets SNP codes
    const std::string input = temp_path(name + ".txt");
    const std::string check = temp_path(name + "_Verif.txt");
    write_file(input, text);
    captured_console console;
    const int status = read_input_intensity(s, input, check);
    return {status, console.out() + console.err(), read_file(check)};
}

std::vector<float> values(const ChainState& s, int j, int i) { return s.pop[j].locus[i].intensity; }

// Three loci. Population 1 has individuals 1 and 2, population 2 none,
// population 3 individuals 2 and 1 in that order. Locus 1 holds 0, 50, 200
// and a missing -1; locus 2 nothing positive; locus 3 has its maximum 3.
// The second line has two values too many, and blank lines stand between
// and after the data lines.
const char* const intensity_file =
    "1 1 0 0 3\n"
    "2 1 50 -1 1 8 8\n"
    "\n"
    "2 3 200 0 2\n"
    " \t\n"
    "1 3 -1 -2.5 6e-1\n"
    "\n";

TEST(ReadInputIntensity, ScalesEachLocusByItsMaximum) {
    ChainState s;
    const read_result r = read_matrix(s, "intensity", intensity_file);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(s.I, 3);
    ASSERT_EQ(s.J, 3);
    EXPECT_EQ(s.max_intenstiy, (std::vector<double>{200.0, 0.0, 3.0}));

    // Locus 1: 0, 50, 200 become 0, 0.25, 1; the missing -1 stays.
    EXPECT_EQ(values(s, 0, 0), (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(values(s, 2, 0), (std::vector<float>{-1.0f, 1.0f}));
    // Locus 2: no positive value, so the raw values stay.
    EXPECT_EQ(values(s, 0, 1), (std::vector<float>{0.0f, -1.0f}));
    EXPECT_EQ(values(s, 2, 1), (std::vector<float>{-2.5f, 0.0f}));
    // Locus 3: the quotient is taken in double and rounded once to float.
    const auto scaled = [](float v) { return static_cast<float>(static_cast<double>(v) / 3.0); };
    EXPECT_EQ(values(s, 0, 2), (std::vector<float>{1.0f, scaled(1.0f)}));
    EXPECT_EQ(values(s, 2, 2), (std::vector<float>{scaled(0.6f), scaled(2.0f)}));

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pop[0].locus[i].nb_ind, 2);
        EXPECT_EQ(s.pop[1].locus[i].nb_ind, 0);
        EXPECT_TRUE(s.pop[1].locus[i].intensity.empty());
        EXPECT_EQ(s.pop[2].locus[i].nb_ind, 2);
    }
    EXPECT_EQ(r.check, check_opening +
                           "There are 3 loci.\n\n"
                           "There are 3 populations.\n\n"
                           "There are 2 individuals in population 1.\n"
                           "There are 0 individuals in population 2.\n"
                           "There are 2 individuals in population 3.\n"
                           "\n" +
                           run_settings_lines);

    // The arrays of the matrix kinds, and none of the codominant ones.
    for (const auto* v : {&s.locus_likelihood, &s.alpha, &s.mu, &s.delta, &s.sigma1, &s.sigma2, &s.acc_mu,
                          &s.acc_delta, &s.acc_sigma1, &s.acc_sigma2, &s.e_mu, &s.e_delta, &s.var_prop_sigma1,
                          &s.var_prop_sigma2, &s.freq_ancestral, &s.e_ancestral})
        EXPECT_EQ(v->size(), 3u);
    for (const auto* v : {&s.f, &s.beta, &s.acc_beta, &s.var_prop_beta, &s.acc_f, &s.e_f}) EXPECT_EQ(v->size(), 3u);
    ASSERT_EQ(s.acc_freq.size(), 3u);
    EXPECT_EQ(s.acc_freq[2].size(), 3u);
    EXPECT_EQ(s.e_freq.size(), 3u);
    EXPECT_TRUE(s.freq_locus.empty());
    EXPECT_TRUE(s.pop[0].locus[0].data_allele_count.empty());
}

// SNP codes are kept as read, a missing code included; the maximum of the
// raw codes is still recorded. Windows line ends change nothing.
TEST(ReadInputIntensity, SnpCodesAreStoredUnchanged) {
    ChainState s;
    s.kind = DataKind::snp;
    const read_result r = read_matrix(s, "snp",
                                      "1 1 0 2 1\r\n"
                                      "2 1 2 -9 1\r\n"
                                      "1 2 1 1 0\r\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(s.I, 3);
    ASSERT_EQ(s.J, 2);
    EXPECT_EQ(s.max_intenstiy, (std::vector<double>{2.0, 2.0, 1.0}));
    EXPECT_EQ(values(s, 0, 0), (std::vector<float>{0.0f, 2.0f}));
    EXPECT_EQ(values(s, 0, 1), (std::vector<float>{2.0f, -9.0f}));
    EXPECT_EQ(values(s, 1, 2), (std::vector<float>{0.0f}));
    EXPECT_EQ(r.check, check_opening +
                           "There are 3 loci.\n\n"
                           "There are 2 populations.\n\n"
                           "There are 2 individuals in population 1.\n"
                           "There are 1 individuals in population 2.\n"
                           "\n" +
                           run_settings_lines);
}

// The first line fixes I at the values before its first non-number; later
// lines are read for exactly I values whatever follows them.
TEST(ReadInputIntensity, FirstLineFixesTheNumberOfLoci) {
    ChainState s;
    const read_result r = read_matrix(s, "five_loci",
                                      "1 1 1 2 3 4 5\n"
                                      "2 1 5 4 3 2 1 0 0\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(s.I, 5);
    EXPECT_EQ(values(s, 0, 4), (std::vector<float>{1.0f, static_cast<float>(1.0 / 5.0)}));
}

// A word among the first line's values is refused like one on any later
// line, band intensities and SNP codes alike, rather than ending the loci
// there.
TEST(ReadInputIntensity, FirstLineValuesMustAllBeNumbers) {
    struct Case {
        const char* first_line;
        const char* message;
    };
    const Case cases[] = {
        {"1 1 0.5 0.2 NA 0.4", "line 1: a number for locus 3 (field 5) expected, \"NA\" found"},
        {"1 1 0.5 0.3x 0.2 0.4", "line 1: a number for locus 2 (field 4) expected, \"0.3x\" found"},
        {"1 1 857.9.3191 1 2 3", "line 1: a number for locus 1 (field 3) expected, \"857.9.3191\" found"},
    };
    for (const bool snp : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.first_line) + (snp ? " with -snp" : ""));
            ChainState s;
            s.kind = snp ? DataKind::snp : DataKind::band_intensity;
            const read_result r = read_matrix(s, "first_line_word", std::string(c.first_line) + "\n2 1 1 1 1 1\n");
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.out, temp_path("first_line_word.txt") + ", " + c.message + "\n");
        }
    }
}

// Values that are all 0, 1, 2 or missing, read as band intensities, are
// likely SNP codes given without -snp: read as asked, with a warning on the
// standard error.
TEST(ReadInputIntensity, SnpCodesWithoutSnpOptionGetAWarning) {
    const std::string warning = "warning: the values look like SNP genotype codes; add -snp to read them as such\n";
    struct Case {
        const char* file;
        bool snp;
        bool warned;
    };
    const Case cases[] = {
        {"1 1 0 1 2\n2 1 2 -1 0\n", false, true},
        {"1 1 0 1 2\n2 1 2 -1 0\n", true, false},
        {"1 1 0 1 2\n2 1 2 1.5 0\n", false, false},  // one value that no code has
        {"1 1 -1 -1\n", false, false},              // nothing but missing values
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.snp ? " with -snp" : ""));
        ChainState s;
        test::set_run_settings(s);
        s.kind = c.snp ? DataKind::snp : DataKind::band_intensity;
        const std::string input = temp_path("codes.txt");
        write_file(input, c.file);
        captured_console console;
        EXPECT_EQ(read_input_intensity(s, input, temp_path("codes_Verif.txt")), 0);
        EXPECT_EQ(console.out(), "");
        EXPECT_EQ(console.err(), c.warned ? warning : "");
    }
}

}  // namespace
}  // namespace tarnwick
