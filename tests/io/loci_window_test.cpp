// The readers with a window of loci (a process of a chain spread over
// several reads its own block only): for every window of small files of
// each shape, the state holds exactly the window's loci as the whole read
// holds them, and the check file is the whole read's (its allele counts
// left to the caller, who writes them from the blocks' states).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "reader_test_support.hpp"

namespace tarnwick {
namespace {

using test::captured_console;
using test::read_file;
using test::temp_path;

// Codominant, 4 loci of 2 or 3 alleles, population 1's block given twice
// (the later one counts).
const char* const codominant_file =
    "[loci]=4\n[populations]=2\n"
    "[pop]=1\n1 4 2 1 3\n2 4 3 1 1 2\n3 2 2 0 2\n4 6 2 5 1\n"
    "[pop]=2\n1 3 2 2 1\n2 5 3 0 4 1\n3 4 2 4 0\n4 1 2 1 0\n"
    "[pop]=1\n1 5 2 2 3\n2 2 3 1 1 0\n3 3 2 1 2\n4 6 2 3 3\n";

// Dominant, 3 loci in 3 populations.
const char* const dominant_file =
    "[loci]=3\n[populations]=3\n"
    "[pop]=1\n1 10 4\n2 8 8\n3 5 0\n"
    "[pop]=2\n1 7 1\n2 9 3\n3 6 6\n"
    "[pop]=3\n1 4 2\n2 3 0\n3 8 5\n";

// Band intensities, 4 loci: individuals in two populations, a missing value.
const char* const intensity_file =
    "1 1 0.5 3 0 7\n"
    "2 1 1.5 -1 2 1\n"
    "1 2 2.5 6 4 0\n"
    "2 2 0.1 2 1 3\n";

struct whole_and_window {
    ChainState whole, window;
    std::string whole_check, window_check;
};

whole_and_window read_genotype_both(DataKind kind, const std::string& text, LociSpan span) {
    whole_and_window r;
    for (ChainState* s : {&r.whole, &r.window}) {
        test::set_run_settings(*s);
        s->kind = kind;
    }
    const std::string whole_check = temp_path("window_whole_Verif.txt");
    const std::string window_check = temp_path("window_part_Verif.txt");
    captured_console console;
    std::istringstream a(text), b(text);
    EXPECT_EQ(read_input(r.whole, a, whole_check), 0);
    LociWindow window;
    window.choose = [&](int I) {
        EXPECT_EQ(I, r.whole.I);
        return span;
    };
    EXPECT_EQ(read_input(r.window, b, window_check, window), 0);
    r.whole_check = read_file(whole_check);
    r.window_check = read_file(window_check);
    return r;
}

// Every array of a locus holds the window's loci, no more.
void expect_window_sizes(const ChainState& window, int loci) {
    ASSERT_EQ(window.I, loci);
    for (const pop_data& p : window.pop) EXPECT_EQ(p.locus.size(), static_cast<std::size_t>(loci));
    EXPECT_EQ(window.discarded_loci.size(), static_cast<std::size_t>(loci));
    EXPECT_EQ(window.alpha.size(), static_cast<std::size_t>(loci));
    EXPECT_EQ(window.e_freq.size(), static_cast<std::size_t>(loci));
    if (window.kind == DataKind::codominant) {
        EXPECT_EQ(window.freq_locus.size(), static_cast<std::size_t>(loci));
    }
}

void expect_same_locus(const ChainState& whole, int i, const ChainState& window, int k) {
    for (int j = 0; j < whole.J; ++j) {
        const locus_data &a = whole.pop[j].locus[i], &b = window.pop[j].locus[k];
        EXPECT_EQ(a.nb_ind, b.nb_ind);
        EXPECT_EQ(a.nb_band, b.nb_band);
        EXPECT_EQ(a.nb_alleles, b.nb_alleles);
        EXPECT_EQ(a.nb_genes, b.nb_genes);
        EXPECT_EQ(a.data_allele_count, b.data_allele_count);
        EXPECT_EQ(a.intensity, b.intensity);
    }
    if (whole.kind == DataKind::codominant) {
        EXPECT_EQ(whole.freq_locus[i].nb_alleles, window.freq_locus[k].nb_alleles);
    }
    if (kind_traits(whole.kind).individual_values) {
        EXPECT_EQ(whole.max_intenstiy[i], window.max_intenstiy[k]);
    }
}

TEST(LociWindow, GenotypeReaderKeepsTheWindowsLociAndTheirCountsLines) {
    for (const auto& [kind, text] : {std::pair{DataKind::codominant, codominant_file}, std::pair{DataKind::dominant, dominant_file}}) {
        const int I = kind == DataKind::codominant ? 4 : 3;
        for (int first = 0; first <= I; ++first) {
            for (int end = first; end <= I; ++end) {
                SCOPED_TRACE(std::string(kind_traits(kind).description) + " [" + std::to_string(first) + ", " + std::to_string(end) + ")");
                const whole_and_window r = read_genotype_both(kind, text, {first, end});
                ASSERT_EQ(r.window.J, r.whole.J);
                expect_window_sizes(r.window, end - first);
                for (int k = 0; k < r.window.I; ++k) expect_same_locus(r.whole, first + k, r.window, k);
                // The check file is the whole read's up to its allele
                // counts; the window's lines are those of its loci.
                const std::size_t counts = r.whole_check.find(allele_counts_heading);
                ASSERT_NE(counts, std::string::npos);
                EXPECT_EQ(r.window_check, r.whole_check.substr(0, counts));
                for (int j = 0; j < r.whole.J; ++j) {
                    std::ostringstream mine, all;
                    write_allele_count_lines(r.window, j, first, mine);
                    write_allele_count_lines(r.whole, j, 0, all);
                    EXPECT_NE(all.str().find(mine.str()), std::string::npos) << mine.str();
                    EXPECT_EQ(mine.str().empty(), first == end);
                }
            }
        }
    }
}

TEST(LociWindow, MatrixReaderKeepsTheWindowsLociScaledAsInTheWholeFile) {
    const std::string input = temp_path("window_matrix.txt");
    test::write_file(input, intensity_file);
    for (int first = 0; first <= 4; ++first) {
        for (int end = first; end <= 4; ++end) {
            SCOPED_TRACE("[" + std::to_string(first) + ", " + std::to_string(end) + ")");
            ChainState whole, window;
            for (ChainState* s : {&whole, &window}) {
                test::set_run_settings(*s);
                s->kind = DataKind::band_intensity;
            }
            LociWindow part;
            part.choose = [&](int I) {
                EXPECT_EQ(I, 4);
                return LociSpan{first, end};
            };
            captured_console console;
            ASSERT_EQ(read_input_intensity(whole, input, temp_path("window_matrix_whole_Verif.txt")), 0);
            ASSERT_EQ(read_input_intensity(window, input, temp_path("window_matrix_part_Verif.txt"), part), 0);
            expect_window_sizes(window, end - first);
            for (int k = 0; k < window.I; ++k) expect_same_locus(whole, first + k, window, k);
            EXPECT_EQ(read_file(temp_path("window_matrix_part_Verif.txt")),
                      read_file(temp_path("window_matrix_whole_Verif.txt")));
        }
    }
}

}  // namespace
}  // namespace tarnwick
