// Reading the result files of real runs, and the locus table with the
// genome layout built from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/genome_layout.hpp"
#include "report/locus_table.hpp"
#include "report/result_files.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

const std::string golden = std::string(TARNWICK_TEST_DATA) + "/golden/";

// Dominant data, three populations, locus 2 discarded, 39 kept samples.
TEST(ResultFiles, ReadsAGoldenRunWithADiscardedLocus) {
    std::string error;
    Trace trace;
    ASSERT_TRUE(read_trace(golden + "dominant_discard/run.sel", trace, error)) << error;
    const std::vector<std::string> names = {"logL", "Fis1", "Fis2", "Fis3", "Fst1", "Fst2", "Fst3"};
    EXPECT_EQ(trace.names, names);
    EXPECT_TRUE(trace.has_fis);
    EXPECT_EQ(trace.populations, 3);
    EXPECT_EQ(trace.alpha_loci, (std::vector<int>{1, 3, 4}));
    ASSERT_EQ(trace.samples(), 39u);
    EXPECT_EQ(trace.iterations.front(), 105);
    EXPECT_DOUBLE_EQ(trace.columns[0][0], -11.301803);  // logL of the first row
    EXPECT_DOUBLE_EQ(trace.columns[6][1], 0.31244635);  // Fst3 of the second

    std::vector<LocusResult> rows;
    ASSERT_TRUE(read_locus_results(golden + "dominant_discard/run_fst.txt", rows, error)) << error;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].locus, 3);
    EXPECT_DOUBLE_EQ(rows[1].prob, 0.46154);
    EXPECT_DOUBLE_EQ(rows[1].log10_po, -0.066947);
    ASSERT_TRUE(match_results_to_trace("f", "s", trace, rows, error)) << error;
    EXPECT_EQ(rows[0].prob, 3.0 / 39);
    EXPECT_EQ(rows[1].prob, 18.0 / 39);
    EXPECT_EQ(rows[2].prob, 5.0 / 39);
}

TEST(ResultFiles, CodominantTraceHasNoFisColumns) {
    std::string error;
    Trace trace;
    ASSERT_TRUE(read_trace(golden + "codominant/run.sel", trace, error)) << error;
    EXPECT_FALSE(trace.has_fis);
    EXPECT_EQ(trace.names, (std::vector<std::string>{"logL", "Fst1", "Fst2", "Fst3"}));
    EXPECT_EQ(trace.alpha_loci.size(), 6u);
}

// The first row of the per-locus file is printed with six significant
// digits and the others with five, so 3/39 reads 0.0769231 on the first row
// and 0.076923 below it. Both must become the same share, or the two loci
// would not tie. prob 1 and prob 0 (log10(PO) 1000 and -1000) stay exact.
TEST(ResultFiles, ProbabilitiesPrintedAtDifferentPrecisionsTie) {
    ScratchDir dir;
    std::string sel = "logL Fst1 alpha1 alpha2 alpha3 alpha4 \n";
    for (int k = 1; k <= 39; ++k) sel += std::to_string(k * 5) + "   -7.5 0.1 0 0 0 0\n";
    write_file(dir / "r.sel", sel);
    write_file(dir / "r_fst.txt",
               "    prob  log10(PO)  alpha  fst\n"
               "1  0.0769231 -1.07918 0.010000 0.10000\n"
               "2  0.076923 -1.0792 0.010000 0.10000\n"
               "3  1.0000 1000.0 2.0000 0.40000\n"
               "4  0.0000 -1000.0 0.0000 0.10000\n");
    std::string error;
    Trace trace;
    std::vector<LocusResult> rows;
    ASSERT_TRUE(read_trace(dir / "r.sel", trace, error)) << error;
    ASSERT_TRUE(read_locus_results(dir / "r_fst.txt", rows, error)) << error;
    ASSERT_NE(rows[0].prob, rows[1].prob);
    ASSERT_TRUE(match_results_to_trace(dir / "r_fst.txt", dir / "r.sel", trace, rows, error)) << error;
    EXPECT_EQ(rows[0].prob, rows[1].prob);
    EXPECT_EQ(rows[0].prob, 3.0 / 39);
    EXPECT_EQ(rows[2].prob, 1.0);
    EXPECT_EQ(rows[3].prob, 0.0);
    EXPECT_EQ(rows[2].log10_po, 1000.0);
}

// Files written with Windows line ends read as the same files.
TEST(ResultFiles, CarriageReturnsAreBlanks) {
    ScratchDir dir;
    write_file(dir / "r.sel", "logL Fst1 alpha1 \r\n5   -3.5 0.1 0\r\n10   -3.4 0.2 1.5\r\n");
    write_file(dir / "names.tsv", "locus\tmarker\r\n1\trs7\r\n");
    std::string error;
    Trace trace;
    ASSERT_TRUE(read_trace(dir / "r.sel", trace, error)) << error;
    EXPECT_EQ(trace.samples(), 2u);
    EXPECT_DOUBLE_EQ(trace.columns[1][1], 0.2);
    LocusTable table;
    ASSERT_TRUE(read_locus_table(dir / "names.tsv", table, error)) << error;
    EXPECT_EQ(table.columns, std::vector<std::string>{"marker"});
    EXPECT_EQ(*table.find(1), std::vector<std::string>{"rs7"});
}

std::vector<LocusResult> results_for(const std::vector<int>& loci) {
    std::vector<LocusResult> rows;
    for (int l : loci) {
        LocusResult r;
        r.locus = l;
        rows.push_back(r);
    }
    return rows;
}

LocusTable table_from(const std::string& text) {
    ScratchDir dir;
    write_file(dir / "t.tsv", text);
    LocusTable table;
    std::string error;
    EXPECT_TRUE(read_locus_table(dir / "t.tsv", table, error)) << error;
    return table;
}

TEST(GenomeLayout, ByLocusNumberWithoutChromosomeOrPosition) {
    const std::vector<LocusResult> rows = results_for({1, 3, 7});
    const LocusTable names = table_from("locus\tmarker\n1\ta\n3\tb\n7\tc\n");
    for (const LocusTable* table : {static_cast<const LocusTable*>(nullptr), &names}) {
        const GenomeLayout layout = genome_layout(rows, table);
        EXPECT_EQ(layout.axis, GenomeAxis::locus_number);
        EXPECT_EQ(layout.label, "locus");
        EXPECT_EQ(layout.x, (std::vector<double>{1, 3, 7}));
    }
}

TEST(GenomeLayout, OneChromosomeIsAPositionAxis) {
    const LocusTable table = table_from("locus\tCHROM\tPOS\tID\n1\t2L\t5000\ta\n2\t2L\t100\tb\n");
    const GenomeLayout layout = genome_layout(results_for({1, 2}), &table);
    EXPECT_EQ(layout.axis, GenomeAxis::position);
    EXPECT_EQ(layout.label, "position on 2L");
    EXPECT_EQ(layout.x, (std::vector<double>{5000, 100}));
}

// Chromosomes in the order of the table, each over the span of its
// positions, none overlapping; a chromosome with no locus of the run (here
// chrU, whose only locus was discarded) takes no room.
TEST(GenomeLayout, ChromosomesSideBySideInTableOrder) {
    const LocusTable table = table_from(
        "locus\tchrom\tpos\n"
        "1\tchrX\t1000\n2\tchrX\t3000\n3\tchrU\t10\n4\tchr1\t500\n5\tchr1\t100\n6\tchr1\t900\n7\tchr9\t42\n");
    const std::vector<LocusResult> rows = results_for({1, 2, 4, 5, 6, 7});
    const GenomeLayout layout = genome_layout(rows, &table);
    ASSERT_EQ(layout.axis, GenomeAxis::chromosomes);
    ASSERT_EQ(layout.segments.size(), 3u);
    EXPECT_EQ(layout.segments[0].name, "chrX");
    EXPECT_EQ(layout.segments[1].name, "chr1");
    EXPECT_EQ(layout.segments[2].name, "chr9");
    for (std::size_t s = 0; s + 1 < layout.segments.size(); ++s) {
        EXPECT_LT(layout.segments[s].end, layout.segments[s + 1].start);
    }
    // spans 2000 and 800: positions keep their distances within a chromosome
    EXPECT_DOUBLE_EQ(layout.x[1] - layout.x[0], 2000.0);
    EXPECT_DOUBLE_EQ(layout.x[2] - layout.x[3], 400.0);
    EXPECT_LT(layout.x[3], layout.x[2]);
    EXPECT_LT(layout.x[2], layout.x[4]);
    EXPECT_EQ(layout.segment, (std::vector<std::size_t>{0, 0, 1, 1, 1, 2}));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const GenomeSegment& s = layout.segments[layout.segment[r]];
        EXPECT_GE(layout.x[r], s.start);
        EXPECT_LE(layout.x[r], s.end);
    }
}

TEST(GenomeLayout, ChromosomesWithoutPositionsUseLocusNumbers) {
    const LocusTable table = table_from("locus\tchr\n1\tA\n2\tA\n3\tB\n");
    const GenomeLayout layout = genome_layout(results_for({1, 2, 3}), &table);
    ASSERT_EQ(layout.axis, GenomeAxis::chromosomes);
    EXPECT_DOUBLE_EQ(layout.x[1] - layout.x[0], 1.0);
    EXPECT_GT(layout.x[2], layout.segments[0].end);
}

}  // namespace
}  // namespace tarnwick
