// The genotype reader on files it accepts: what it stores and the check file
// it writes. The check files are compared whole, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "io/genotype_reader.hpp"
#include "reader_test_support.hpp"

namespace tarnwick {
namespace {

using test::captured_console;
using test::check_opening;
using test::read_file;
using test::run_settings_lines;
using test::temp_path;

// A title with an equals sign in it, populations before loci, a header
// written with a space before its '=' (so "[loci] " is no header and the 5
// after it starts the next chunk, which ends in the real "[loci]"), extra
// numbers after a header value and after a locus line, a remark and a blank
// line between the blocks, and a count wider than three characters.
const char* const codominant_file =
    "Test data = codominant, two loci\n"
    "[populations]=2 extra 9\n"
    "[loci] =5\n"
    "[loci]=2\n"
    "[pop]=1\n"
    "1 10 2 7 3\n"
    "2 6 3 1 2 3 99\n"
    "remark between the blocks\n"
    "\n"
    "[pop]=2\n"
    "1 1008 2 4 1004\n"
    "2 5 3 0 0 5\n";

const std::string codominant_check = check_opening +
                                     "There are 2 populations.\n\n"
                                     "There are 2 loci.\n\n" +
                                     run_settings_lines +
                                     "Allele counts:\n"
                                     "Pop. 1 locus 1 :   7   3 \n"
                                     "Pop. 1 locus 2 :   1   2   3 \n"
                                     "\n"
                                     "Pop. 2 locus 1 :   4 1004 \n"
                                     "Pop. 2 locus 2 :   0   0   5 \n"
                                     "\n";

struct read_result {
    int status;
    std::string out, check;
};

read_result read_genotype(ChainState& s, const std::string& text, const std::string& check_name) {
    test::set_run_settings(s);
    std::istringstream input(text);
    captured_console console;
    const int status = read_input(s, input, check_name);
    return {status, console.out() + console.err(), read_file(check_name)};
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

void expect_codominant_state(const ChainState& s) {
    ASSERT_EQ(s.I, 2);
    ASSERT_EQ(s.J, 2);
    ASSERT_EQ(s.pop.size(), 2u);
    const locus_data& d = s.pop[1].locus[0];
    EXPECT_EQ(d.nb_genes, 1008);
    EXPECT_EQ(d.nb_alleles, 2);
    EXPECT_EQ(d.data_allele_count, (std::vector<int>{4, 1004}));
    EXPECT_EQ(s.pop[0].locus[1].data_allele_count, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(s.freq_locus.size(), 2u);
    EXPECT_EQ(s.freq_locus[0].nb_alleles, 2);
    EXPECT_EQ(s.freq_locus[0].allele.size(), 2u);
    EXPECT_EQ(s.freq_locus[1].nb_alleles, 3);
    EXPECT_EQ(s.freq_locus[1].allele.size(), 3u);
}

TEST(ReadInput, CodominantFileWithRemarksAndPopulationsFirst) {
    ChainState s;
    s.kind = DataKind::codominant;
    const read_result r = read_genotype(s, codominant_file, temp_path("codominant_Verif.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.check, codominant_check);
    expect_codominant_state(s);

    // Every array of the codominant kind, sized from the file; those of the
    // other kinds stay empty.
    for (const auto* v : {&s.alpha, &s.mean_alpha, &s.var_alpha, &s.post_alpha, &s.cur_fst, &s.post_fst,
                          &s.freq_ancestral, &s.acc_alpha, &s.var_prop_alpha, &s.acc_freq_ancestral, &s.e_ancestral})
        EXPECT_EQ(v->size(), 2u);
    EXPECT_EQ(s.alpha_included.size(), 2u);
    EXPECT_EQ(s.discarded_loci.size(), 2u);
    EXPECT_EQ(s.nb_alpha.size(), 2u);
    for (const auto* v : {&s.beta, &s.acc_beta, &s.var_prop_beta}) EXPECT_EQ(v->size(), 2u);
    for (const auto* t : {&s.acc_freq, &s.e_freq}) {
        ASSERT_EQ(t->size(), 2u);
        for (const auto& row : *t) EXPECT_EQ(row.size(), 2u);
    }
    for (const auto* v : {&s.f, &s.acc_f, &s.e_f, &s.mu, &s.delta, &s.sigma1, &s.sigma2, &s.max_intenstiy,
                          &s.locus_likelihood, &s.acc_mu, &s.e_mu, &s.var_prop_sigma1})
        EXPECT_TRUE(v->empty());
    for (const pop_data& p : s.pop)
        for (const locus_data& d : p.locus) EXPECT_TRUE(d.intensity.empty());
}

// A file written with Windows line ends reads exactly like the Unix one.
TEST(ReadInput, WindowsLineEndsReadAsUnixOnes) {
    ChainState s;
    s.kind = DataKind::codominant;
    const read_result r = read_genotype(s, with_crlf(codominant_file), temp_path("crlf_Verif.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.check, codominant_check);
    expect_codominant_state(s);
}

// Two loci in two populations of dominant band counts; the second block of
// population 1 replaces its first.
TEST(ReadInput, DominantFileLaterBlockReplacesEarlier) {
    const char* const text =
        "[loci]=2\n"
        "[populations]=2\n"
        "[pop]=1\n"
        "1 3 3\n"
        "2 3 3\n"
        "[pop]=2\n"
        "1 1000 999\n"
        "2 0 0\n"
        "[pop]=1\n"
        "1 20 7\n"
        "2 5 0\n";
    ChainState s;
    s.kind = DataKind::dominant;
    const read_result r = read_genotype(s, text, temp_path("dominant_Verif.txt"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.check, check_opening +
                           "There are 2 loci.\n\n"
                           "There are 2 populations.\n\n" +
                           run_settings_lines +
                           "Allele counts:\n"
                           "Pop. 1 locus 1 :  20 7\n"
                           "Pop. 1 locus 2 :   5 0\n"
                           "\n"
                           "Pop. 2 locus 1 : 1000 999\n"
                           "Pop. 2 locus 2 :   0 0\n"
                           "\n");
    EXPECT_EQ(s.pop[0].locus[0].nb_ind, 20);
    EXPECT_EQ(s.pop[0].locus[0].nb_band, 7);
    EXPECT_EQ(s.pop[1].locus[0].nb_band, 999);
    for (const auto* v : {&s.f, &s.acc_f, &s.e_f, &s.beta}) EXPECT_EQ(v->size(), 2u);
    EXPECT_TRUE(s.freq_locus.empty());
    EXPECT_TRUE(s.pop[0].locus[0].data_allele_count.empty());
    EXPECT_TRUE(s.mu.empty());
}

// The reader closes the file it was given once the whole file is read.
TEST(ReadInput, ClosesTheInputFileOnSuccess) {
    const std::string name = temp_path("closed.txt");
    test::write_file(name, "[loci]=1\n[populations]=1\n[pop]=1\n1 4 2 1 3\n");
    std::ifstream input(name);
    ChainState s;
    s.kind = DataKind::codominant;
    captured_console console;
    EXPECT_EQ(read_input(s, input, temp_path("closed_Verif.txt")), 0);
    EXPECT_FALSE(input.is_open());
}

}  // namespace
}  // namespace tarnwick
