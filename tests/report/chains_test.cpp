// The diagnostics over several chains against a reference written in
// Python from the paper's formulas (tests/data_files/report/
// make_chains_reference.py): chains that agree, one shifted, one with
// three times the spread, an odd length, tied values and a sticky pair;
// and the normal quantile against Python's statistics.NormalDist.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "report/chains.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

TEST(Chains, NormalQuantileToDoublePrecision) {
    // Values of statistics.NormalDist().inv_cdf (Wichura's AS241).
    const double cases[][2] = {
        {1e-300, -37.0470962993612},        {1e-10, -6.361340902404056},    {0.001, -3.090232306167813},
        {0.02425, -1.9729610513118845},     {0.1, -1.2815515655446008},     {0.3, -0.5244005127080407},
        {0.5, 0.0},                         {0.7, 0.5244005127080407},      {0.97575, 1.9729610513118847},
        {0.999, 3.090232306167813},         {0.9999999999, 6.361340889697421}};
    for (const auto& c : cases) EXPECT_NEAR(normal_quantile(c[0]), c[1], 1e-13 * std::max(1.0, std::fabs(c[1]))) << c[0];
    EXPECT_TRUE(std::isnan(normal_quantile(1.5)));
}

struct ReferenceCase {
    std::string name;
    Chains chains;
    double rhat = 0, ess_bulk = 0, ess_tail = 0;
};

std::vector<ReferenceCase> read_reference() {
    std::vector<ReferenceCase> cases;
    std::istringstream in(read_file(fixture("chains_reference.txt")));
    std::string word;
    while (in >> word) {
        if (word == "case") {
            ReferenceCase c;
            std::size_t m = 0, n = 0;
            in >> c.name >> m >> n;
            c.chains.assign(m, std::vector<double>(n));
            for (auto& chain : c.chains)
                for (double& v : chain) in >> v;
            cases.push_back(c);
        } else if (word == "expect" && !cases.empty()) {
            in >> cases.back().rhat >> cases.back().ess_bulk >> cases.back().ess_tail;
        }
    }
    return cases;
}

TEST(Chains, RhatAndEffectiveSampleSizesMatchTheReference) {
    const std::vector<ReferenceCase> cases = read_reference();
    ASSERT_EQ(cases.size(), 6u);
    for (const ReferenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChainDiagnostics d = diagnose_chains(c.chains);
        EXPECT_NEAR(d.rhat, c.rhat, 1e-10 * c.rhat);
        EXPECT_NEAR(d.ess_bulk, c.ess_bulk, 1e-9 * c.ess_bulk);
        EXPECT_NEAR(d.ess_tail, c.ess_tail, 1e-9 * c.ess_tail);
    }
    // What the cases are there to show: agreeing chains pass, a shifted
    // chain and one with a wider spread (seen through the folded draws) fail.
    EXPECT_LT(diagnose_chains(cases[0].chains).rhat, 1.05);
    EXPECT_GT(diagnose_chains(cases[1].chains).rhat, 1.1);
    const Chains scaled = split_chains(cases[2].chains);
    EXPECT_LT(basic_rhat(rank_normalise(scaled)), diagnose_chains(cases[2].chains).rhat);
}

TEST(Chains, ConstantDrawsHaveNoDiagnostics) {
    const Chains flat = {{0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}};
    const ChainDiagnostics d = diagnose_chains(flat);
    EXPECT_TRUE(std::isnan(d.rhat));
    EXPECT_TRUE(std::isnan(d.ess_bulk));
    EXPECT_TRUE(std::isnan(d.ess_tail));
}

}  // namespace
}  // namespace tarnwick
