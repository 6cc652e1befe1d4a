// The simulated data follow the model: population frequencies scatter
// around the ancestral ones with the target Fst, the selected loci carry
// their effects, and the observations follow their sampling laws.
#include "simulate/simulate.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

class SimulateModel : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

SimulationSettings make_settings(SimKind kind, int loci, const std::vector<double>& fst, int sample_size) {
    SimulationSettings s;
    s.kind = kind;
    s.loci = loci;
    s.populations = static_cast<int>(fst.size());
    s.fst = fst;
    s.sample_size.assign(fst.size(), sample_size);
    s.fis.assign(fst.size(), 0.0);
    s.selected_share = 0.0;
    return s;
}

double population_fst(double alpha, double fst) {
    return 1.0 / (1.0 + std::exp(-(alpha + std::log(fst / (1.0 - fst)))));
}

// Fst of population j from the simulated frequencies: given the ancestral
// frequencies p, every allele frequency x has mean p and variance
// p (1 - p) / (1 + theta) = p (1 - p) Fst. So at each locus
// num = sum_k (x_k - p_k)^2 (over both alleles for the biallelic kinds) has
// mean Fst * den with den = sum_k p_k (1 - p_k), and sum num / sum den over
// many loci estimates Fst; its standard error comes from the residuals
// num - Fst_hat * den (the delta method for a ratio of sums).
struct Estimate {
    double mean;
    double se;
};

Estimate estimate_fst(const SimulatedData& d, int j) {
    std::vector<double> num(d.loci, 0.0), den(d.loci, 0.0);
    double num_sum = 0.0, den_sum = 0.0;
    for (int i = 0; i < d.loci; ++i) {
        std::vector<double> p = d.ancestral[i], x = d.pop_freq[j][i];
        if (p.size() == 1) {
            p.push_back(1.0 - p[0]);
            x.push_back(1.0 - x[0]);
        }
        for (std::size_t k = 0; k < p.size(); ++k) {
            num[i] += (x[k] - p[k]) * (x[k] - p[k]);
            den[i] += p[k] * (1.0 - p[k]);
        }
        num_sum += num[i];
        den_sum += den[i];
    }
    const double fst = num_sum / den_sum;
    double residual2 = 0.0;
    for (int i = 0; i < d.loci; ++i) residual2 += (num[i] - fst * den[i]) * (num[i] - fst * den[i]);
    return {fst, std::sqrt(residual2) / den_sum};
}

struct FstCase {
    const char* name;
    SimKind kind;
    int alleles;
    std::vector<double> fst;
    double selected_share;  // 1 puts every locus under selection
    double pos_share;
    double alpha;           // the effect of the selected loci (alpha_pos or alpha_neg)
};

TEST_F(SimulateModel, PopulationFrequenciesReproduceTheTargetFst) {
    const FstCase cases[] = {
        {"codominant, 2 alleles, one Fst", SimKind::codominant, 2, {0.1, 0.1, 0.1}, 0.0, 0.5, 0.0},
        {"codominant, 5 alleles, Fst per population", SimKind::codominant, 5, {0.05, 0.2, 0.5}, 0.0, 0.5, 0.0},
        {"codominant, strong differentiation", SimKind::codominant, 3, {0.9, 0.95}, 0.0, 0.5, 0.0},
        {"dominant, Fst per population", SimKind::dominant, 2, {0.02, 0.3}, 0.0, 0.5, 0.0},
        {"snp", SimKind::snp, 2, {0.15, 0.15}, 0.0, 0.5, 0.0},
        {"codominant, every locus alpha_pos 1", SimKind::codominant, 4, {0.1, 0.3}, 1.0, 1.0, 1.0},
        {"intensity, every locus alpha_neg -1", SimKind::intensity, 2, {0.2, 0.4}, 1.0, 0.0, -1.0},
        {"pool, Fst per population", SimKind::pool, 2, {0.05, 0.25}, 0.0, 0.5, 0.0},
    };
    for (const FstCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulationSettings s = make_settings(c.kind, 10000, c.fst, 1);
        s.alleles = c.alleles;
        s.selected_share = c.selected_share;
        s.pos_share = c.pos_share;
        s.alpha_pos = c.alpha > 0.0 ? c.alpha : 2.0;
        s.alpha_neg = c.alpha < 0.0 ? c.alpha : -1.5;
        const SimulatedData d = simulate_data(s);
        for (int j = 0; j < s.populations; ++j) {
            const double target = population_fst(c.alpha, c.fst[j]);
            const Estimate e = estimate_fst(d, j);
            // The test resolves a deviation of a tenth of the target.
            EXPECT_LT(4.0 * e.se, 0.1 * target) << "population " << j + 1;
            EXPECT_NEAR(e.mean, target, 4.0 * e.se) << "population " << j + 1 << ", target " << target;
        }
    }
}

TEST_F(SimulateModel, SelectedLociCarryTheirEffectsAndTheTruthFst) {
    SimulationSettings s = make_settings(SimKind::dominant, 200, {0.05, 0.1, 0.2}, 10);
    s.selected_share = 0.1;  // 20 loci
    s.pos_share = 0.75;      // 15 with alpha_pos
    s.alpha_pos = 2.5;
    s.alpha_neg = -1.0;
    const SimulatedData d = simulate_data(s);
    int n_pos = 0, n_neg = 0;
    for (int i = 0; i < s.loci; ++i) {
        SCOPED_TRACE("locus " + std::to_string(i + 1));
        double expected_alpha = 0.0;
        if (d.selected[i]) {
            ASSERT_TRUE(d.alpha[i] == 2.5 || d.alpha[i] == -1.0) << d.alpha[i];
            expected_alpha = d.alpha[i];
            (d.alpha[i] > 0 ? n_pos : n_neg) += 1;
        } else {
            EXPECT_EQ(d.alpha[i], 0.0);
        }
        const double fst = (population_fst(expected_alpha, 0.05) + population_fst(expected_alpha, 0.1) +
                            population_fst(expected_alpha, 0.2)) / 3.0;
        EXPECT_NEAR(d.locus_fst[i], fst, 1e-12);
    }
    EXPECT_EQ(n_pos, 15);
    EXPECT_EQ(n_neg, 5);
    // The selected loci are spread over the data set, not the first 20.
    int first_twenty = 0;
    for (int i = 0; i < 20; ++i) first_twenty += d.selected[i];
    EXPECT_LT(first_twenty, 20);
}

// Sum of (observed - expected) over many independent counts, divided by
// the square root of the summed variances: close to a standard normal.
struct ZScore {
    double sum = 0.0;
    double var = 0.0;
    void add(double observed, double n, double p) {
        sum += observed - n * p;
        var += n * p * (1.0 - p);
    }
    double z() const { return sum / std::sqrt(var); }
};

TEST_F(SimulateModel, GeneCopiesAreMultinomialOnThePopulationFrequencies) {
    SimulationSettings s = make_settings(SimKind::codominant, 500, {0.1, 0.3}, 40);
    s.alleles = 3;
    s.sample_size = {40, 7};
    const SimulatedData d = simulate_data(s);
    std::vector<ZScore> per_allele(3);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < s.loci; ++i) {
            const std::vector<int>& c = d.allele_count[j][i];
            ASSERT_EQ(c.size(), 3u);
            EXPECT_EQ(c[0] + c[1] + c[2], s.sample_size[j]);
            for (int k = 0; k < 3; ++k) per_allele[k].add(c[k], s.sample_size[j], d.pop_freq[j][i][k]);
        }
    }
    for (int k = 0; k < 3; ++k) EXPECT_LT(std::fabs(per_allele[k].z()), 4.0) << "allele " << k + 1;
}

// The Fis a population frequency g can carry: no lower than
// -min(g, 1-g) / max(g, 1-g), where the rarer homozygote has probability 0.
double fis_carried(double g, double F) {
    return std::max(F, -std::min(g, 1.0 - g) / std::max(g, 1.0 - g));
}

TEST_F(SimulateModel, BandsAndGenotypesFollowTheirProbabilitiesWithFis) {
    // Strong inbreeding in one population and an excess of heterozygotes in
    // another: a draw that ignored F, or let a negative F run past what the
    // frequency allows, would miss the heterozygote and band counts by many
    // standard errors.
    for (SimKind kind : {SimKind::dominant, SimKind::snp}) {
        SCOPED_TRACE(kind == SimKind::dominant ? "dominant" : "snp");
        SimulationSettings s = make_settings(kind, 1000, {0.1, 0.1, 0.1}, 30);
        s.fis = {0.0, 0.6, -0.5};
        s.missing = kind == SimKind::snp ? 0.2 : 0.0;
        const SimulatedData d = simulate_data(s);
        int held_cells = 0;
        for (int j = 0; j < 3; ++j) {
            ZScore band, het, hom, missing;
            for (int i = 0; i < s.loci; ++i) {
                const double g = d.pop_freq[j][i][0];
                const double F = fis_carried(g, s.fis[j]);
                const bool held = F != s.fis[j];
                held_cells += held ? 1 : 0;
                const double P1 = 2.0 * g * (1.0 - g) * (1.0 - F);
                const double P2 = g * g + F * g * (1.0 - g);
                if (kind == SimKind::dominant) {
                    band.add(d.nb_band[j][i], s.sample_size[j], P1 + P2);
                    continue;
                }
                for (int n = 0; n < s.sample_size[j]; ++n) {
                    const int code = d.genotype[j][n][i];
                    missing.add(code < 0 ? 1 : 0, 1, s.missing);
                    if (code < 0) continue;
                    EXPECT_EQ(d.value[j][n][i], code);
                    if (held) {
                        EXPECT_NE(code, g < 0.5 ? 2 : 0) << "the rarer homozygote where Fis is held at its bound";
                    }
                    het.add(code == 1 ? 1 : 0, 1, P1);
                    hom.add(code == 2 ? 1 : 0, 1, P2);
                }
            }
            if (kind == SimKind::dominant) {
                EXPECT_LT(std::fabs(band.z()), 4.0) << "population " << j + 1;
            } else {
                EXPECT_LT(std::fabs(het.z()), 4.0) << "population " << j + 1;
                EXPECT_LT(std::fabs(hom.z()), 4.0) << "population " << j + 1;
                EXPECT_LT(std::fabs(missing.z()), 4.0) << "population " << j + 1;
            }
        }
        // Fst 0.1 puts a good share of the frequencies below 1/3 or above
        // 2/3, where Fis -0.5 is out of reach.
        EXPECT_GT(held_cells, 100);
    }
}

TEST_F(SimulateModel, AncestralFrequenciesComeFromTheRangesGiven) {
    // One range, and a mixture of a common and a rare range: every ancestral
    // frequency lies in a range, and a mixture draws each range about
    // equally often.
    const std::vector<std::vector<FrequencyRange>> cases = {
        {{0.2, 0.3}},
        {{0.05, 0.5}, {0.0003, 0.005}},
        {{0.01, 0.01}, {0.4, 0.6}, {0.9, 0.95}},
    };
    for (SimKind kind : {SimKind::dominant, SimKind::snp, SimKind::intensity, SimKind::pool}) {
        for (const std::vector<FrequencyRange>& ranges : cases) {
            SCOPED_TRACE(std::to_string(ranges.size()) + " ranges, kind " + std::to_string(static_cast<int>(kind)));
            SimulationSettings s = make_settings(kind, 3000, {0.05, 0.05}, 2);
            s.ancestral = ranges;
            const SimulatedData d = simulate_data(s);
            std::vector<int> in_range(ranges.size(), 0);
            for (int i = 0; i < s.loci; ++i) {
                const double p = d.ancestral[i][0];
                int found = -1;
                for (std::size_t r = 0; r < ranges.size(); ++r) {
                    if (p >= ranges[r].lo && p <= ranges[r].hi) found = static_cast<int>(r);
                }
                ASSERT_GE(found, 0) << "locus " << i + 1 << ": ancestral frequency " << p << " outside every range";
                ++in_range[found];
            }
            for (std::size_t r = 0; r < ranges.size() && ranges.size() > 1; ++r) {
                ZScore share;
                share.add(in_range[r], s.loci, 1.0 / static_cast<double>(ranges.size()));
                EXPECT_LT(std::fabs(share.z()), 4.0) << "range " << r + 1;
            }
        }
    }
}

// Mean, variance and share of zeros of a sample of depths, each against the
// negative binomial's within four standard errors (that of the variance
// from the sample's fourth central moment).
void expect_negative_binomial(const std::vector<int>& depths, double mean, double size) {
    const double n = static_cast<double>(depths.size());
    const double variance = mean + mean * mean / size;
    double sum = 0.0, zeros = 0.0;
    for (int x : depths) {
        sum += x;
        zeros += x == 0 ? 1.0 : 0.0;
    }
    const double m = sum / n;
    double m2 = 0.0, m4 = 0.0;
    for (int x : depths) {
        const double e = x - m;
        m2 += e * e / n;
        m4 += e * e * e * e / n;
    }
    EXPECT_NEAR(m, mean, 4.0 * std::sqrt(variance / n));
    EXPECT_NEAR(m2, variance, 4.0 * std::sqrt((m4 - m2 * m2) / n));
    const double p0 = std::pow(size / (size + mean), size);
    ZScore zero;
    zero.add(zeros, n, p0);
    if (p0 > 1e-3) {
        EXPECT_LT(std::fabs(zero.z()), 4.0) << "share of depth 0, expected " << p0;
    }
}

TEST_F(SimulateModel, DepthsFollowTheNegativeBinomial) {
    // Low coverage with many zeros, the usual spread, a heavy tail, and a
    // near-Poisson law at a mean where P(0) underflows.
    struct Case {
        double mean;
        double size;
    };
    for (const Case c : {Case{0.5, 1.0}, Case{20.0, 2.0}, Case{50.0, 10.0}, Case{10000.0, 0.5},
                         Case{10000.0, 1.0e6}}) {
        SCOPED_TRACE("mean " + std::to_string(c.mean) + ", size " + std::to_string(c.size));
        const DepthLaw law(c.mean, c.size);
        EXPECT_GE(law.lowest(), 0);
        std::vector<int> depths(20000);
        for (int& x : depths) x = law.draw();
        for (int x : depths) ASSERT_TRUE(x >= law.lowest() && x <= law.highest()) << x;
        expect_negative_binomial(depths, c.mean, c.size);
    }
}

TEST_F(SimulateModel, PoolReadsAreBinomialOnThePoolCounts) {
    SimulationSettings s = make_settings(SimKind::pool, 2000, {0.1, 0.3, 0.2}, 1);
    s.sample_size = {50, 1, 7};
    s.coverage = 15.0;
    s.coverage_dispersion = 3.0;
    const SimulatedData d = simulate_data(s);
    std::vector<int> depths;
    for (int j = 0; j < 3; ++j) {
        const int copies = 2 * s.sample_size[j];
        ZScore copies_z, reads_z;
        for (int i = 0; i < s.loci; ++i) {
            const std::vector<int>& y = d.allele_count[j][i];
            ASSERT_EQ(y.size(), 2u);
            ASSERT_EQ(y[0] + y[1], copies);
            const int depth = d.depth[j][i], reads = d.reads[j][i];
            ASSERT_TRUE(reads >= 0 && reads <= depth) << reads << " of " << depth;
            if (y[0] == 0) {
                EXPECT_EQ(reads, 0);
            }
            if (y[0] == copies) {
                EXPECT_EQ(reads, depth);
            }
            copies_z.add(y[0], copies, d.pop_freq[j][i][0]);
            reads_z.add(reads, depth, static_cast<double>(y[0]) / copies);
            depths.push_back(depth);
        }
        EXPECT_LT(std::fabs(copies_z.z()), 4.0) << "population " << j + 1;
        EXPECT_LT(std::fabs(reads_z.z()), 4.0) << "population " << j + 1;
    }
    expect_negative_binomial(depths, s.coverage, s.coverage_dispersion);
}

TEST_F(SimulateModel, IntensitiesSeparateAbsentAndPresentBandsAtTheThreshold) {
    SimulationSettings s = make_settings(SimKind::intensity, 300, {0.2, 0.2, 0.2}, 20);
    s.missing = 0.05;
    s.fis = {0.3, 0.3, 0.3};
    const SimulatedData d = simulate_data(s);
    const IntensityModel& m = s.intensity;
    std::vector<double> het, hom;
    for (int i = 0; i < s.loci; ++i) {
        double max = 0.0;
        for (int j = 0; j < 3; ++j)
            for (int n = 0; n < 20; ++n) max = std::fmax(max, d.value[j][n][i]);
        for (int j = 0; j < 3; ++j) {
            for (int n = 0; n < 20; ++n) {
                const int genotype = d.genotype[j][n][i];
                const double v = d.value[j][n][i];
                if (genotype < 0) {
                    EXPECT_EQ(v, -1.0);
                } else if (genotype == 0 && max == 0.0) {
                    EXPECT_EQ(v, 0.0) << "a locus without bands is written as zeros";
                } else if (genotype == 0) {
                    EXPECT_GE(v, 0.0);
                    EXPECT_LT(v, m.threshold * max) << "absent band above the threshold at locus " << i + 1;
                } else {
                    EXPECT_GT(v, m.threshold * m.scale);
                    EXPECT_LE(v, m.scale);
                    (genotype == 1 ? het : hom).push_back(v / m.scale);
                }
            }
        }
    }
    // The medians of the two truncated Cauchy components sit near their
    // locations (the truncation to (0.1, 1] barely moves them for scales 0.05).
    ASSERT_GT(het.size(), 200u);
    ASSERT_GT(hom.size(), 200u);
    std::sort(het.begin(), het.end());
    std::sort(hom.begin(), hom.end());
    EXPECT_NEAR(het[het.size() / 2], m.mu, 0.01);
    EXPECT_NEAR(hom[hom.size() / 2], m.mu + m.delta, 0.01);
}

TEST_F(SimulateModel, ExtremeDifferentiationStaysFinite) {
    // theta as small as the options allow: the Dirichlet and beta draws
    // degenerate to fixed alleles and must still give frequencies in [0, 1].
    SimulationSettings s = make_settings(SimKind::codominant, 300, {0.999, 0.999}, 5);
    s.alleles = 100;
    s.selected_share = 1.0;
    s.pos_share = 1.0;
    s.alpha_pos = 5.0;
    for (SimKind kind : {SimKind::codominant, SimKind::dominant}) {
        s.kind = kind;
        const SimulatedData d = simulate_data(s);
        for (int j = 0; j < 2; ++j) {
            for (int i = 0; i < s.loci; ++i) {
                double sum = 0.0;
                for (double x : d.pop_freq[j][i]) {
                    ASSERT_TRUE(x >= 0.0 && x <= 1.0) << x;
                    sum += x;
                }
                if (kind == SimKind::codominant) {
                    EXPECT_NEAR(sum, 1.0, 1e-12);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarnwick
