#include "intensity/intensity_likelihood.hpp"

#include <algorithm>
#include <cmath>

// The roundings below are part of the model's arithmetic: every float
// variable is a deliberate rounding to single precision, and values are
// widened to double exactly where a double step is wanted. Each step gets
// its own float variable so that no wider intermediate survives.

namespace tarnwick {

namespace {

constexpr double one_over_pi = 0.318309886183791;

// Probabilities of the three genotypes of an individual of a population
// with band-allele frequency p and inbreeding coefficient F.
struct GenotypeProbabilities {
    float P0;  // homozygous band-absent: (1-p)^2 + F p (1-p)
    float P1;  // heterozygous:           2 p (1-p) (1-F)
    float P2;  // homozygous band-present: p^2 + F p (1-p)
};

// The factors p^2, (1-p), (1-p)^2 and 2p(1-p) are single precision; the
// products with F are double; each probability is stored as float.
GenotypeProbabilities genotype_probabilities(float p, double F) {
    const float p_sq = p * p;
    const float q = 1.0f - p;
    const float q_sq = q * q;
    const float two_p = 2.0f * p;
    const float het = two_p * q;
    const double inbred = F * static_cast<double>(p) * static_cast<double>(q);
    GenotypeProbabilities g;
    g.P0 = static_cast<float>(static_cast<double>(q_sq) + inbred);
    g.P1 = static_cast<float>(static_cast<double>(het) * (1.0 - F));
    g.P2 = static_cast<float>(static_cast<double>(p_sq) + inbred);
    return g;
}

double log_of(float x) { return std::log(static_cast<double>(x)); }

// Density of one Cauchy component truncated to the range above the
// threshold, times the probability of its genotype (all single precision).
float truncated_component(float x, float m, float s, float P, float threshold) {
    const float density = pi_norm(x, m, s);
    const float weighted = density * P;
    const float above = 1.0f - pi_norm_cumulative(threshold, m, s);
    const float component = weighted / above;
    return component;
}

}  // namespace

double intensity_loglikelihood(const ChainState& s, float x, int i, int j) {
    // Missing observations are negative; a NaN fails the test as well.
    if (!(x >= 0.0f)) return 0.0;

    const GenotypeProbabilities g =
        genotype_probabilities(s.pop[j].locus[i].freq, s.f[j]);

    if (s.SNP_genotypes) {
        // The code counts copies of the allele whose frequency is freq.
        if (x == 0.0f) return log_of(g.P0);
        if (x == 1.0f) return log_of(g.P1);
        if (x == 2.0f) return log_of(g.P2);
        return 0.0;
    }

    // At or below the threshold the band counts as absent.
    if (x <= s.abscence_pc) return log_of(g.P0);

    // Above it: heterozygotes around mu, band homozygotes around mu + delta.
    const float m1 = static_cast<float>(s.mu[i]);
    const float s1 = static_cast<float>(s.sigma1[i]);
    const float m2 = static_cast<float>(s.mu[i] + s.delta[i]);
    const float s2 = static_cast<float>(s.sigma2[i]);
    const float A = truncated_component(x, m1, s1, g.P1, s.abscence_pc);
    const float B = truncated_component(x, m2, s2, g.P2, s.abscence_pc);
    const float total = B + A;
    return log_of(total);
}

// Cauchy density 1 / (pi s (1 + z^2)), z = (x - m) / s; single precision
// except the final division by pi's reciprocal, done in double.
float pi_norm(float x, float m, float s) {
    const float diff = x - m;
    const float z = diff / s;
    const float z_sq = z * z;
    const float one_plus = 1.0f + z_sq;
    const float d = one_plus * s;
    return static_cast<float>(one_over_pi / static_cast<double>(d));
}

// Cauchy distribution function at the threshold, with the cheap arctangent.
// The cap keeps 1 - F away from zero for locations far below the threshold.
float pi_norm_cumulative(float abscence_pc, float m, float s) {
    const float diff = abscence_pc - m;
    const float q = diff / s;
    const float t = atan_66(q);
    const double v = 0.5 + static_cast<double>(t) * one_over_pi;
    return static_cast<float>(std::min(v, 0.999999));
}

// Arctangent by argument reduction and the two-term series y - y^3/3:
// negative arguments by symmetry, arguments above 1 through
// atan(y) = pi/2 - atan(1/y), and arguments above tan(pi/12) shifted by
// pi/6 through atan(y) = pi/6 + atan((y - tan(pi/6)) / (1 + y tan(pi/6))).
// The constants carry only the digits given, so atan_66(1) is 0.78513473,
// not pi/4, and very large arguments give slightly more than pi/2.
float atan_66(float x) {
    float y = x;
    bool negative = false;
    bool complement = false;
    bool shifted = false;
    if (y < 0.0f) {
        y = -y;
        negative = true;
    }
    if (y > 1.0f) {
        y = 1.0f / y;
        complement = true;
    }
    if (static_cast<double>(y) > 0.267949) {
        const double yd = static_cast<double>(y);
        y = static_cast<float>((yd - 0.57735) / (1.0 + yd * 0.57735));
        shifted = true;
    }
    const float y_sq = y * y;
    const float y_cu = y_sq * y;
    const float third = y_cu / -3.0f;
    float r = third + y;
    if (shifted) r = static_cast<float>(static_cast<double>(r) + 0.523598);
    if (complement) r = static_cast<float>(1.5708 - static_cast<double>(r));
    if (negative) r = -r;
    return r;
}

}  // namespace tarnwick
