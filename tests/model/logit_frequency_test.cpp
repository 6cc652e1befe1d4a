// The frequency held as its logit: the two sides ln p and ln(1 - p), the
// band probability and the genotype probabilities, each taken in logarithms
// from the logit, against the plain formulas in p and 1 - p computed here
// (at logits where those lose nothing: p and 1 - p formed each from its own
// exponential, no 1 - p of a number near 1).
#include "model/logit_frequency.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {
namespace {

void expect_log_near(double actual, double expected) {
    EXPECT_NEAR(actual, expected, 1e-12 * std::max(1.0, std::fabs(expected)));
}

TEST(LogitFrequency, SidesAndProbabilitiesAgreeWithThePlainFormulas) {
    for (const double x : {-30.0, -3.0, -0.4, 0.0, 0.4, 3.0, 30.0}) {
        const double p = 1.0 / (1.0 + std::exp(-x));
        const double q = 1.0 / (1.0 + std::exp(x));
        SCOPED_TRACE(::testing::Message() << "logit " << x);
        const FrequencySides sides = frequency_sides(x);
        expect_log_near(sides.log_p, std::log(p));
        expect_log_near(sides.log_1mp, std::log(q));
        const FrequencyForms forms = frequency_forms(x);
        expect_log_near(forms.log_p, std::log(p));
        expect_log_near(forms.log_1mp, std::log(q));
        EXPECT_NEAR(forms.p, p, 1e-15 * p);
        EXPECT_NEAR(forms.q, q, 1e-15 * q);
        for (const double F : {0.0, 0.3}) {
            SCOPED_TRACE(::testing::Message() << "F " << F);
            const LogBand band = log_band_probability(forms, F);
            expect_log_near(band.log_P, std::log(p * p + 2.0 * p * q * (1.0 - F) + F * p * q));
            expect_log_near(band.log_1mP, std::log(q * q + F * p * q));
            const LogGenotypes g = log_genotype_probabilities(forms, F);
            expect_log_near(g.log_P0, std::log(q * q + F * p * q));
            expect_log_near(g.log_P1, std::log(2.0 * p * q * (1.0 - F)));
            expect_log_near(g.log_P2, std::log(p * p + F * p * q));
        }
    }
}

}  // namespace
}  // namespace tarnwick
