#include "model/intensity_likelihood.hpp"

#include <algorithm>
#include <cmath>

#include "model/current_terms.hpp"
#include "model/logit_frequency.hpp"

// The roundings follow the rule stated in the header: each float variable
// is a deliberate rounding to single precision.

namespace tarnwick {

namespace {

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

// Under -logit_freq the genotype probabilities come in logarithms from the
// cell's logit (model/logit_frequency.hpp): a frequency near 0 or 1 keeps
// its rare genotypes' probabilities. The band intensities' components still
// take theirs as floats.
// Where the cell's logit entry is the frequency's logit (every move but
// those of the frequency itself), its ln p and ln(1 - p) are those of the
// logit, and only p and 1 - p are formed again.
FrequencyForms frequency_forms_of(const ChainState& s, int i, int j) {
    const double x = s.pop[j].locus[i].logit;
    const double* cell = s.terms.cell(i, j);
    if (cell[logit_entry(s, i)] == x) return frequency_pair(x, {cell[BandCell::log_p], cell[BandCell::log_1mp]});
    return frequency_forms(x);
}

void set_genotype_terms(const ChainState& s, int i, int j, IntensityCell& c) {
    if (s.logit_freq) {
        const LogGenotypes g = log_genotype_probabilities(*s.kernels, frequency_forms_of(s, i, j), s.f[j]);
        c.log_P[0] = g.log_P0;
        if (c.snp) {
            c.log_P[1] = g.log_P1;
            c.log_P[2] = g.log_P2;
        } else {
            c.P1 = static_cast<float>(std::exp(g.log_P1));
            c.P2 = static_cast<float>(std::exp(g.log_P2));
        }
        return;
    }
    const GenotypeProbabilities g = genotype_probabilities(s.pop[j].locus[i].freq, s.f[j]);
    if (c.snp) {
        const double x[3] = {static_cast<double>(g.P0), static_cast<double>(g.P1), static_cast<double>(g.P2)};
        s.kernels->log(x, c.log_P, 3);
    } else {
        const double x = static_cast<double>(g.P0);
        s.kernels->log(&x, c.log_P, 1);
        c.P1 = g.P1;
        c.P2 = g.P2;
    }
}

}  // namespace

void snp_genotype_probabilities(const ChainState& s, int i, int j, float* P) {
    const GenotypeProbabilities g = genotype_probabilities(s.pop[j].locus[i].freq, s.f[j]);
    P[0] = g.P0;
    P[1] = g.P1;
    P[2] = g.P2;
}

IntensityCell snp_cell_of(const ChainState& s, const double* log_P) {
    IntensityCell c;
    c.snp = true;
    c.threshold = s.abscence_pc;
    for (int g = 0; g < 3; ++g) c.log_P[g] = log_P[g];
    return c;
}

IntensityCell intensity_cell(const ChainState& s, int i, int j) {
    IntensityCell c;
    c.snp = s.kind == DataKind::snp;
    c.threshold = s.abscence_pc;
    set_genotype_terms(s, i, j, c);
    if (c.snp) return c;
    // Heterozygotes around mu, band homozygotes around mu + delta.
    c.m1 = static_cast<float>(s.mu[i]);
    c.s1 = static_cast<float>(s.sigma1[i]);
    c.m2 = static_cast<float>(s.mu[i] + s.delta[i]);
    c.s2 = static_cast<float>(s.sigma2[i]);
    c.above1 = 1.0f - pi_norm_cumulative(c.threshold, c.m1, c.s1);
    c.above2 = 1.0f - pi_norm_cumulative(c.threshold, c.m2, c.s2);
    return c;
}

double intensity_loglikelihood(const ChainState& s, float x, int i, int j) {
    return intensity_loglikelihood(intensity_cell(s, i, j), x);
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
