// Scoring a run against the truth of its simulation: recall and false
// discovery proportion of each list, over all selected loci and for each
// direction, on a hand-made set where every figure is known; the truth
// matched through a locus table's IDs; the whole program on a real run,
// with its BED of the outliers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report/power.hpp"
#include "report/truth_table.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

// Six loci, by prob: q-values 0, 0.01, 0.02, 0.04, 0.132, 0.26.
//   1  prob 1     alpha +2    truly diversifying
//   2  prob 0.98  alpha -1    truly balancing
//   3  prob 0.96  alpha +1    truly balancing: called the wrong way
//   4  prob 0.9   alpha +1    neutral
//   5  prob 0.5   alpha -1    truly diversifying: called the wrong way
//   6  prob 0.1   alpha 0.1   neutral
struct HandMade {
    std::vector<LocusResult> rows;
    std::vector<TrueEffect> truth;
    std::vector<LocusCall> calls;
    HandMade() {
        const double prob[] = {1.0, 0.98, 0.96, 0.9, 0.5, 0.1};
        const double alpha[] = {2, -1, 1, 1, -1, 0.1};
        truth = {TrueEffect::diversifying, TrueEffect::balancing, TrueEffect::balancing,
                 TrueEffect::neutral,      TrueEffect::diversifying, TrueEffect::neutral};
        // In another order than by prob, so that the curve must sort.
        for (const int i : {3, 0, 5, 1, 4, 2}) {
            LocusResult r;
            r.locus = i + 1;
            r.prob = prob[i];
            r.alpha = alpha[i];
            rows.push_back(r);
        }
        std::vector<TrueEffect> in_row_order;
        for (const LocusResult& r : rows) in_row_order.push_back(truth[static_cast<std::size_t>(r.locus - 1)]);
        truth = in_row_order;
        calls = call_outliers(rows, 0.05);
    }
};

TEST(PowerScores, RecallAndFalseDiscoveriesOfEachListAreCounted) {
    const HandMade h;
    const std::vector<CurvePoint> curve = power_curve(h.rows, h.calls, h.truth);
    ASSERT_EQ(curve.size(), 6u);
    struct Case {
        double target;
        ScoredLoci loci;
        std::size_t selected, called, true_calls;
        double recall, fdp;
    };
    const Case cases[] = {
        // Only locus 1, at q 0.
        {0.001, ScoredLoci::all, 4, 1, 1, 0.25, 0.0},
        // Loci 1 and 2; q 0.01 is reached in binary a hair above 0.01.
        {0.01, ScoredLoci::all, 4, 2, 2, 0.5, 0.0},
        {0.01, ScoredLoci::diversifying, 2, 1, 1, 0.5, 0.0},
        {0.01, ScoredLoci::balancing, 2, 1, 1, 0.5, 0.0},
        // Loci 1 to 4: locus 3 is selected, but balancing, and called
        // diversifying; locus 4 is neutral.
        {0.05, ScoredLoci::all, 4, 4, 3, 0.75, 0.25},
        {0.05, ScoredLoci::diversifying, 2, 3, 1, 0.5, 2.0 / 3.0},
        {0.05, ScoredLoci::balancing, 2, 1, 1, 0.5, 0.0},
        {0.1, ScoredLoci::all, 4, 4, 3, 0.75, 0.25},
        // Adds locus 5, diversifying in truth and called balancing.
        {0.2, ScoredLoci::all, 4, 5, 4, 1.0, 0.2},
        {0.2, ScoredLoci::diversifying, 2, 3, 1, 0.5, 2.0 / 3.0},
        {0.2, ScoredLoci::balancing, 2, 2, 1, 0.5, 0.5},
        // Every locus: locus 6 has alpha 0.1 > 0.
        {0.5, ScoredLoci::diversifying, 2, 4, 1, 0.5, 0.75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.target) + " " + scored_loci_name(c.loci));
        const ClassScore s = scores_at(curve, h.truth, c.target)[static_cast<std::size_t>(c.loci)];
        EXPECT_EQ(s.selected, c.selected);
        EXPECT_EQ(s.called, c.called);
        EXPECT_EQ(s.true_calls, c.true_calls);
        EXPECT_DOUBLE_EQ(s.recall(), c.recall);
        EXPECT_DOUBLE_EQ(s.fdp(), c.fdp);
    }
}

TEST(PowerScores, EqualProbEntersTheListTogetherAndAnEmptyClassHasNoRecall) {
    std::vector<LocusResult> rows(3);
    const double prob[] = {0.99, 0.99, 0.2};
    for (std::size_t i = 0; i < 3; ++i) {
        rows[i].locus = static_cast<int>(i) + 1;
        rows[i].prob = prob[i];
        rows[i].alpha = 1.0;
    }
    const std::vector<TrueEffect> truth = {TrueEffect::diversifying, TrueEffect::neutral, TrueEffect::neutral};
    const std::vector<CurvePoint> curve = power_curve(rows, call_outliers(rows, 0.05), truth);
    ASSERT_EQ(curve.size(), 2u);
    EXPECT_EQ(curve[0].scores[0].called, 2u);
    EXPECT_DOUBLE_EQ(curve[0].scores[0].fdp(), 0.5);
    EXPECT_TRUE(std::isnan(curve[0].scores[2].recall()));  // no balancing locus in the truth

    std::ostringstream table;
    write_power_table(table, {0.05}, {scores_at(curve, truth, 0.05)});
    EXPECT_EQ(table.str(),
              "q\tloci\tselected\tcalled\ttrue_calls\trecall\tfdp\n"
              "0.05\tall\t1\t2\t1\t1\t0.5\n"
              "0.05\tdiversifying\t1\t2\t1\t1\t0.5\n"
              "0.05\tbalancing\t0\t0\t0\tNA\t0\n");
}

// tarnwick-vcf numbers the loci it keeps anew; through the IDs of its
// locus table (the simulated locus numbers) the truth finds them, and the
// truth's loci that were skipped are counted.
TEST(PowerScores, TruthIsMatchedThroughTheLocusTableIds) {
    ScratchDir dir;
    write_file(dir / "truth.tsv", "locus\tselected\talpha\tfst\n1\t1\t2\t0.3\n2\t1\t-1.5\t0.01\n3\t0\t0\t0.1\n"
                                  "4\t1\t2\t0.3\n");
    write_file(dir / "loci.tsv", "locus\tCHROM\tPOS\tID\n1\tsim\t1\t1\n2\tsim\t3\t3\n3\tsim\t4\t4\n");
    Truth truth;
    LocusTable table;
    std::string error;
    ASSERT_TRUE(read_truth(dir / "truth.tsv", truth, error)) << error;
    ASSERT_TRUE(read_locus_table(dir / "loci.tsv", table, error)) << error;
    std::vector<LocusResult> rows(3);
    for (std::size_t i = 0; i < 3; ++i) rows[i].locus = static_cast<int>(i) + 1;
    MatchedTruth matched;
    ASSERT_TRUE(match_truth(truth, rows, &table, dir / "loci.tsv", matched, error)) << error;
    EXPECT_TRUE(matched.through_ids);
    EXPECT_EQ(matched.effect,
              (std::vector<TrueEffect>{TrueEffect::diversifying, TrueEffect::neutral, TrueEffect::diversifying}));
    EXPECT_EQ(matched.outside_loci, 1u);  // simulated locus 2, skipped
    EXPECT_EQ(matched.outside_selected, 1u);

    // The bundled VCF example's truth names its SNPs by ID.
    write_file(dir / "by_id.tsv", "ID\tselected\talpha\tfst\nsnp2\t1\t-2\t0.1\nsnp1\t0\t0\t0.1\nsnp9\t0\t0\t0.1\n");
    write_file(dir / "loci.tsv", "locus\tCHROM\tPOS\tID\n1\tchr1\t5\tsnp1\n2\tchr1\t9\tsnp2\n");
    ASSERT_TRUE(read_truth(dir / "by_id.tsv", truth, error)) << error;
    ASSERT_TRUE(read_locus_table(dir / "loci.tsv", table, error)) << error;
    rows.resize(2);
    ASSERT_TRUE(match_truth(truth, rows, &table, dir / "loci.tsv", matched, error)) << error;
    EXPECT_EQ(matched.effect, (std::vector<TrueEffect>{TrueEffect::neutral, TrueEffect::balancing}));
    EXPECT_EQ(matched.outside_loci, 1u);
    EXPECT_EQ(matched.outside_selected, 0u);
}

// The bundled codominant run against its simulation's truth: the four loci
// of the list at q 0.1 are all selected, in the direction the run gives
// them; the BED holds the three outliers at 0.05 by the example's table.
TEST(PowerReport, ScoresARealRunAndWritesItsOutliersAsBed) {
    ScratchDir dir;
    const RunResult r = run_report({"--names", fixture("codominant_loci.tsv"), "-o", dir / "cod", "--truth",
                                    std::string(TARNWICK_SOURCE_DIR) + "/examples/codominant_truth.tsv", "--bed",
                                    dir / "out.bed", fixture("codominant_run/codominant")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "cod_truth.tsv"),
              "q\tloci\tselected\tcalled\ttrue_calls\trecall\tfdp\n"
              "0.01\tall\t5\t3\t3\t0.6\t0\n0.01\tdiversifying\t3\t3\t3\t1\t0\n0.01\tbalancing\t2\t0\t0\t0\t0\n"
              "0.05\tall\t5\t3\t3\t0.6\t0\n0.05\tdiversifying\t3\t3\t3\t1\t0\n0.05\tbalancing\t2\t0\t0\t0\t0\n"
              "0.1\tall\t5\t4\t4\t0.8\t0\n0.1\tdiversifying\t3\t3\t3\t1\t0\n0.1\tbalancing\t2\t1\t1\t0.5\t0\n");
    EXPECT_NE(r.out.find("5 selected (3 diversifying, 2 balancing)"), std::string::npos) << r.out;

    // The curve: one row per q-value, each list no shorter than the last,
    // ending with every locus.
    const std::vector<std::string> curve = lines_of(read_file(dir / "cod_truth_curve.tsv"));
    ASSERT_GE(curve.size(), 3u);
    EXPECT_EQ(split_tab(curve[0]).size(), 13u);
    EXPECT_EQ(curve[1].substr(0, 4), "3\t0\t");
    EXPECT_EQ(split_tab(curve.back())[0], "100");
    EXPECT_EQ(split_tab(curve.back())[3], "1");  // every selected locus found

    XmlElement root;
    std::string error;
    ASSERT_TRUE(XmlReader(read_file(dir / "cod_truth.svg")).parse(root, error)) << error;
    EXPECT_EQ(root.all("polyline").size(), 6u);  // three curves in each of two panels

    EXPECT_EQ(read_file(dir / "out.bed"),
              "chr1\t3510865\t3510866\tm014\t1000\nchr2\t2000921\t2000922\tm038\t1000\n"
              "chr3\t5093924\t5093925\tm075\t1000\n");
    // At q 0.1 locus 13 joins, with its prob as the score.
    ASSERT_EQ(run_report({"--names", fixture("codominant_loci.tsv"), "-o", dir / "cod", "--fdr", "0.1", "--bed",
                          dir / "out.bed", fixture("codominant_run/codominant")})
                  .status,
              0);
    EXPECT_NE(read_file(dir / "out.bed").find("chr1\t3252946\t3252947\tm013\t"), std::string::npos);

    // Two chains (here one run copied, so the pooled calls are the run's).
    for (const char* chain : {"c1", "c2"}) {
        fs::create_directories(dir / chain);
        for (const char* f : {"codominant.sel", "codominant_fst.txt"})
            fs::copy_file(fixture(std::string("codominant_run/") + f), dir / (std::string(chain) + "/" + f));
    }
    const RunResult chains = run_report({"--names", fixture("codominant_loci.tsv"), "-o", dir / "chains", "--truth",
                                         std::string(TARNWICK_SOURCE_DIR) + "/examples/codominant_truth.tsv",
                                         dir / "c1/codominant", dir / "c2/codominant"});
    ASSERT_EQ(chains.status, 0) << chains.err;
    EXPECT_EQ(read_file(dir / "chains_truth.tsv"), read_file(dir / "cod_truth.tsv"));
}

// A merged table names its loci itself: its IDs (the simulated locus
// numbers) match the truth, and its CHROM and POS place the BED.
TEST(PowerReport, MergedTableIsScoredByItsIdsAndPlacedByItsPositions) {
    ScratchDir dir;
    write_file(dir / "merged.tsv",
               "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n"
               "1\tsim\t1\t1\tA\tG\t0.999\t2.99957\t1.8\t0.3\n"
               "2\tsim\t3\t3\tA\tG\t0.05\t-1.27875\t0.01\t0.1\n"
               "3\tsim\t4\t4\tA\tG\t0.97\t1.50965\t-1.2\t0.02\n");
    write_file(dir / "truth.tsv", "locus\tselected\talpha\tfst\n1\t1\t2\t0.3\n2\t0\t0\t0.1\n3\t0\t0\t0.1\n"
                                  "4\t1\t-1.5\t0.02\n");
    const RunResult r = run_report({"--truth", dir / "truth.tsv", "--bed", dir / "out.bed", dir / "merged.tsv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 loci of the run, 2 selected (1 diversifying, 1 balancing), matched by ID"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 locus of the truth (0 selected) is not in the run"), std::string::npos) << r.out;
    const std::vector<std::string> rows = lines_of(read_file(dir / "merged_truth.tsv"));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[4], "0.05\tall\t2\t2\t2\t1\t0");
    EXPECT_EQ(read_file(dir / "out.bed"), "sim\t0\t1\t1\t999\nsim\t3\t4\t4\t970\n");
}

}  // namespace
}  // namespace tarnwick
