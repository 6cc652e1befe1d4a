// q-values on tables worked by hand: sort by prob, highest first; the
// q-value is the mean of (1 - prob) down to and including the locus, loci
// with equal prob sharing the value of the list that takes them all.
#include <gtest/gtest.h>

#include <vector>

#include "report/qvalue.hpp"

namespace tarnwick {
namespace {

TEST(QValue, HandWorkedTables) {
    struct Case {
        const char* what;
        std::vector<double> prob;
        std::vector<double> q;
    };
    const Case cases[] = {
        // sorted 1, 0.9, 0.8, 0.5, 0: means 0/1, 0.1/2, 0.3/3, 0.8/4, 1.8/5
        {"distinct, with prob 0 and 1", {0.9, 0.5, 1.0, 0.0, 0.8}, {0.05, 0.2, 0.0, 0.36, 0.1}},
        // the two 0.6 share (0 + 0.4 + 0.4) / 3, not 0.4/2 for the first of them
        {"tie after the top", {0.6, 1.0, 0.6}, {0.8 / 3, 0.0, 0.8 / 3}},
        // 0.9 pair: 0.2/2; 0.7 pair: (0.2 + 0.6)/4; then (0.8 + 0.8)/5
        {"two ties", {0.9, 0.7, 0.9, 0.7, 0.2}, {0.1, 0.2, 0.1, 0.2, 0.32}},
        {"all prob 1", {1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},
        {"all prob 0", {0.0, 0.0}, {1.0, 1.0}},
        {"one locus", {0.25}, {0.75}},
        {"no locus", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<double> q = bayesian_qvalues(c.prob);
        ASSERT_EQ(q.size(), c.q.size());
        for (std::size_t i = 0; i < q.size(); ++i) EXPECT_NEAR(q[i], c.q[i], 1e-15) << "locus " << i + 1;
    }
}

// Each q-value is the mean of (1 - prob) over the loci with a prob at least
// as high as its own, computed here from that definition for a table with
// many ties, and never smaller than the q-value of a better locus.
TEST(QValue, AgreesWithTheDefinitionAndNeverDecreasesDownTheList) {
    std::vector<double> prob;
    for (int i = 0; i < 200; ++i) prob.push_back(static_cast<double>((i * 37) % 41) / 40.0);
    const std::vector<double> q = bayesian_qvalues(prob);
    for (std::size_t i = 0; i < prob.size(); ++i) {
        double sum = 0.0;
        int count = 0;
        for (double p : prob) {
            if (p >= prob[i]) {
                sum += 1.0 - p;
                ++count;
            }
        }
        EXPECT_NEAR(q[i], sum / count, 1e-13) << "locus " << i + 1;
        for (std::size_t k = 0; k < prob.size(); ++k) {
            if (prob[k] > prob[i]) {
                EXPECT_LE(q[k], q[i]);
            }
        }
    }
}

TEST(QValue, OutlierCallsAndDirections) {
    auto row = [](int locus, double prob, double log10_po, double alpha) {
        LocusResult r;
        r.locus = locus;
        r.prob = prob;
        r.log10_po = log10_po;
        r.alpha = alpha;
        return r;
    };
    // Locus numbers with gaps, as a discard list leaves them.
    const std::vector<LocusResult> rows = {row(2, 1.0, 1000, 2.1), row(5, 0.95, 1.2788, -1.4),
                                           row(9, 0.6, 0.17609, 0.3), row(12, 0.96, 1.3802, 0.0)};
    // sorted 1, 0.96, 0.95, 0.6: q = 0, 0.02, 0.03, 0.1225
    const std::vector<LocusCall> calls = call_outliers(rows, 0.05);
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_TRUE(calls[0].outlier);
    EXPECT_STREQ(call_text(calls[0]), "outlier diversifying");
    EXPECT_STREQ(call_text(calls[1]), "outlier balancing");
    EXPECT_NEAR(calls[2].q, 0.1225, 1e-15);
    EXPECT_STREQ(call_text(calls[2]), "-");
    EXPECT_STREQ(call_text(calls[3]), "outlier");  // mean alpha exactly 0: no direction
    double threshold = 0.0;
    ASSERT_TRUE(outlier_threshold(rows, calls, threshold));
    EXPECT_EQ(threshold, 1.2788);  // the least-supported outlier

    // At a target below 0.02 only the prob-1 locus is left, and the
    // threshold is its 1000; below every q-value there is none.
    const std::vector<LocusCall> strict = call_outliers(rows, 0.01);
    ASSERT_TRUE(outlier_threshold(rows, strict, threshold));
    EXPECT_EQ(threshold, 1000.0);
    const std::vector<LocusResult> weak = {row(1, 0.5, 0.0, 1.0), row(2, 0.4, -0.17609, -1.0)};
    EXPECT_FALSE(outlier_threshold(weak, call_outliers(weak, 0.05), threshold));
}

// Two loci at prob 0.99 make a list whose decimal FDR is exactly 0.01; in
// binary the mean comes out at 0.010000000000000009, above the double 0.01.
// The list at target 0.01 must still hold them.
TEST(QValue, TargetEqualToAQValueInDecimalKeepsTheLocus) {
    const std::vector<double> q = bayesian_qvalues({0.99, 0.99});
    ASSERT_GT(q[0], 0.01);
    EXPECT_TRUE(within_fdr(q[0], 0.01));
    EXPECT_FALSE(within_fdr(0.0100001, 0.01));
}

}  // namespace
}  // namespace tarnwick
