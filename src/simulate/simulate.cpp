// Simulation of data sets under the model. Order of draws, which the same
// seed reproduces: the selected loci first; then, locus by locus, the
// ancestral frequencies, the frequencies of every population, and the
// observations population by population (for pools: the pool's gene copies,
// the depth, the reads).
#include "simulate/simulate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "random/beta.hpp"
#include "random/dirichlet.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

constexpr double pi = 3.14159265358979323846;

// Intensities are written to six significant digits. Absent bands are kept
// this fraction below the threshold and present bands this fraction above
// it, so that rounding can never move a value across the threshold once the
// reader has divided by the locus maximum.
constexpr double threshold_guard = 1.0e-4;

double theta_of(double alpha, double beta) { return std::exp(-(alpha + beta)); }

// Index of the category that u in (0, 1) falls in, by cumulative sum; the
// last category takes whatever rounding leaves above the total.
int draw_category(const std::vector<double>& p, double u) {
    const int K = static_cast<int>(p.size());
    double cumulative = 0.0;
    for (int k = 0; k < K - 1; ++k) {
        cumulative += p[k];
        if (u < cumulative) return k;
    }
    return K - 1;
}

// Picks round(selected_share * I) distinct loci by a partial Fisher-Yates
// shuffle; the first round(pos_share * n) of them get alpha_pos, the others
// alpha_neg.
void draw_locus_effects(const SimulationSettings& s, SimulatedData& d) {
    const int I = s.loci;
    d.selected.assign(I, 0);
    d.alpha.assign(I, 0.0);
    const long n_selected = std::lround(s.selected_share * I);
    const long n_pos = std::lround(s.pos_share * static_cast<double>(n_selected));
    std::vector<int> order(I);
    for (int i = 0; i < I; ++i) order[i] = i;
    for (long k = 0; k < n_selected; ++k) {
        const long r = k + static_cast<long>(randgen.randInt(static_cast<uint32_t>(I - 1 - k)));
        std::swap(order[k], order[r]);
        const int i = order[k];
        d.selected[i] = 1;
        d.alpha[i] = k < n_pos ? s.alpha_pos : s.alpha_neg;
    }
}

// Flat Dirichlet over K alleles. An allele frequency of exactly 0 (a uniform
// that rounds to 1 in single precision inside dirichlet_dev) is redrawn: the
// ancestral frequencies must be positive for theta * p to be a Dirichlet
// parameter.
std::vector<double> draw_ancestral_codominant(int K) {
    const std::vector<double> flat(K, 1.0);
    std::vector<double> p(K);
    for (;;) {
        dirichlet_dev(p.data(), flat.data(), K);
        bool positive = true;
        for (double x : p) positive = positive && x > 0.0;
        if (positive) return p;
    }
}

// Dirichlet(theta * p). For very small theta every gamma variate can
// underflow to 0 and dirichlet_dev divides 0 by 0; the law is then
// concentrated on the vertices, and allele k is fixed with probability
// p[k], the limit of Dirichlet(theta p) as theta goes to 0.
std::vector<double> draw_population_codominant(const std::vector<double>& p, double theta) {
    const int K = static_cast<int>(p.size());
    std::vector<double> shape(K), x(K);
    for (int k = 0; k < K; ++k) shape[k] = theta * p[k];
    dirichlet_dev(x.data(), shape.data(), K);
    if (std::isnan(x[0])) {
        const int fixed = draw_category(p, randgen.randDblExc());
        for (int k = 0; k < K; ++k) x[k] = k == fixed ? 1.0 : 0.0;
    }
    return x;
}

std::vector<int> draw_gene_copies(const std::vector<double>& x, int n) {
    std::vector<int> count(x.size(), 0);
    for (int c = 0; c < n; ++c) ++count[draw_category(x, randgen.randDblExc())];
    return count;
}

// Population frequency of a biallelic locus: Beta(theta p, theta (1 - p)).
double draw_population_biallelic(double p, double theta) {
    return genbet(theta * p, theta * (1.0 - p));
}

// The inbreeding coefficient a population frequency g can carry: an excess
// of heterozygotes (F < 0) takes the genotype probabilities
// (1-g)^2 + F g(1-g) and g^2 + F g(1-g) below 0 once F falls under
// -min(g, 1-g) / max(g, 1-g); F is held there, where the rarer homozygote
// has probability 0. F >= 0 is returned as it is.
double fis_within_reach(double g, double F) {
    if (F >= 0.0) return F;
    const double lowest = -std::min(g, 1.0 - g) / std::max(g, 1.0 - g);
    return F < lowest ? lowest : F;
}

double band_probability(double g, double F) {
    return g * g + 2.0 * g * (1.0 - g) * (1.0 - F) + F * g * (1.0 - g);
}

int draw_band_count(double g, double F, int n) {
    const double P = band_probability(g, fis_within_reach(g, F));
    int bands = 0;
    for (int k = 0; k < n; ++k) bands += randgen.randDblExc() < P ? 1 : 0;
    return bands;
}

// Copies (0, 1, 2) of the allele of frequency g, with inbreeding F.
int draw_genotype(double g, double F_given) {
    const double F = fis_within_reach(g, F_given);
    const double P0 = (1.0 - g) * (1.0 - g) + F * g * (1.0 - g);
    const double P1 = 2.0 * g * (1.0 - g) * (1.0 - F);
    const double u = randgen.randDblExc();
    if (u < P0) return 0;
    return u < P0 + P1 ? 1 : 2;
}

// Cauchy(m, s) truncated to (lower, 1], by inversion of the distribution
// function 1/2 + atan((x - m) / s) / pi. A draw that rounding puts on or
// outside the bounds is redrawn.
double draw_truncated_cauchy(double m, double s, double lower) {
    const double F_lower = 0.5 + std::atan((lower - m) / s) / pi;
    const double F_upper = 0.5 + std::atan((1.0 - m) / s) / pi;
    for (;;) {
        const double u = F_lower + (F_upper - F_lower) * randgen.randDblExc();
        const double x = m + s * std::tan(pi * (u - 0.5));
        if (x > lower && x <= 1.0) return x;
    }
}

// True with probability `share` (no draw when the share is 0).
bool draw_missing(double share) { return share > 0.0 && randgen.randDblExc() < share; }

void simulate_codominant_locus(const SimulationSettings& s, int i, SimulatedData& d) {
    const std::vector<double> p = draw_ancestral_codominant(s.alleles);
    d.ancestral[i] = p;
    for (int j = 0; j < s.populations; ++j) {
        d.pop_freq[j][i] = draw_population_codominant(p, theta_of(d.alpha[i], d.beta[j]));
    }
    for (int j = 0; j < s.populations; ++j) {
        d.allele_count[j][i] = draw_gene_copies(d.pop_freq[j][i], s.sample_size[j]);
    }
}

// Ancestral frequency of a biallelic locus: uniform on (0, 1), or on a range
// chosen at random among those given (no draw for the choice when there is
// one range).
double draw_ancestral_biallelic(const std::vector<FrequencyRange>& ranges) {
    if (ranges.empty()) return randgen.randDblExc();
    const std::size_t R = ranges.size();
    const std::size_t r = R == 1 ? 0 : randgen.randInt(static_cast<uint32_t>(R - 1));
    const FrequencyRange& range = ranges[r];
    return range.lo + (range.hi - range.lo) * randgen.randDblExc();
}

// Ancestral and population frequencies of the biallelic kinds.
void draw_biallelic_frequencies(const SimulationSettings& s, int i, SimulatedData& d) {
    const double p = draw_ancestral_biallelic(s.ancestral);
    d.ancestral[i] = {p};
    for (int j = 0; j < s.populations; ++j) {
        d.pop_freq[j][i] = {draw_population_biallelic(p, theta_of(d.alpha[i], d.beta[j]))};
    }
}

void simulate_dominant_locus(const SimulationSettings& s, int i, SimulatedData& d) {
    draw_biallelic_frequencies(s, i, d);
    for (int j = 0; j < s.populations; ++j) {
        d.nb_band[j][i] = draw_band_count(d.pop_freq[j][i][0], s.fis[j], s.sample_size[j]);
    }
}

void simulate_snp_locus(const SimulationSettings& s, int i, SimulatedData& d) {
    draw_biallelic_frequencies(s, i, d);
    for (int j = 0; j < s.populations; ++j) {
        const double g = d.pop_freq[j][i][0];
        for (int n = 0; n < s.sample_size[j]; ++n) {
            const int code = draw_missing(s.missing) ? -1 : draw_genotype(g, s.fis[j]);
            d.genotype[j][n][i] = code;
            d.value[j][n][i] = code;
        }
    }
}

// Band intensities, in two sweeps over the individuals: the present bands
// first, which fix the locus maximum M, then the absent bands as background
// below threshold * M, so that they stay below the threshold once the reader
// divides by the maximum. A locus without any present band is written as
// zeros, which the reader keeps as they are.
void simulate_intensity_locus(const SimulationSettings& s, int i, SimulatedData& d) {
    const IntensityModel& m = s.intensity;
    draw_biallelic_frequencies(s, i, d);
    double M = 0.0;
    for (int j = 0; j < s.populations; ++j) {
        const double g = d.pop_freq[j][i][0];
        for (int n = 0; n < s.sample_size[j]; ++n) {
            const int genotype = draw_missing(s.missing) ? -1 : draw_genotype(g, s.fis[j]);
            double x = -1.0;
            if (genotype == 1) x = draw_truncated_cauchy(m.mu, m.sigma1, m.threshold * (1.0 + threshold_guard));
            if (genotype == 2) x = draw_truncated_cauchy(m.mu + m.delta, m.sigma2, m.threshold * (1.0 + threshold_guard));
            if (x > M) M = x;
            d.genotype[j][n][i] = genotype;
            d.value[j][n][i] = x;
        }
    }
    const double background = m.threshold * (1.0 - threshold_guard) * M;
    for (int j = 0; j < s.populations; ++j) {
        for (int n = 0; n < s.sample_size[j]; ++n) {
            double& x = d.value[j][n][i];
            if (d.genotype[j][n][i] == 0) x = background * randgen.randDblExc();
            if (d.genotype[j][n][i] >= 0) x *= m.scale;
        }
    }
}

// Reads of the counted allele among `depth`, each carrying it with
// probability f (no draw where f is 0 or 1).
int draw_reads(int depth, double f) {
    if (f <= 0.0) return 0;
    if (f >= 1.0) return depth;
    int carrying = 0;
    for (int r = 0; r < depth; ++r) carrying += randgen.randDblExc() < f ? 1 : 0;
    return carrying;
}

// The codominant law with two alleles (a flat Dirichlet(1, 1) is the uniform
// ancestral frequency, Dirichlet(theta p, theta (1 - p)) the beta), drawn as
// the biallelic kinds draw it: the beta keeps the very small population
// frequencies of rare alleles that the Dirichlet's gamma variates round to 0.
// Both alleles' frequencies are kept, the counted one first.
void simulate_pool_locus(const SimulationSettings& s, const DepthLaw& depth_law, int i, SimulatedData& d) {
    const double p = draw_ancestral_biallelic(s.ancestral);
    d.ancestral[i] = {p, 1.0 - p};
    for (int j = 0; j < s.populations; ++j) {
        const double g = draw_population_biallelic(p, theta_of(d.alpha[i], d.beta[j]));
        d.pop_freq[j][i] = {g, 1.0 - g};
    }
    for (int j = 0; j < s.populations; ++j) {
        const int copies = 2 * s.sample_size[j];
        d.allele_count[j][i] = draw_gene_copies(d.pop_freq[j][i], copies);
        d.depth[j][i] = depth_law.draw();
        d.reads[j][i] = draw_reads(d.depth[j][i], static_cast<double>(d.allele_count[j][i][0]) / copies);
    }
}

// Creates the arrays of the observations of the data kind.
void size_observations(const SimulationSettings& s, SimulatedData& d) {
    const int I = s.loci;
    const int J = s.populations;
    d.ancestral.assign(I, {});
    d.pop_freq.assign(J, std::vector<std::vector<double>>(I));
    switch (s.kind) {
    case SimKind::codominant:
        d.allele_count.assign(J, std::vector<std::vector<int>>(I));
        break;
    case SimKind::pool:
        d.allele_count.assign(J, std::vector<std::vector<int>>(I));
        d.depth.assign(J, std::vector<int>(I, 0));
        d.reads.assign(J, std::vector<int>(I, 0));
        break;
    case SimKind::dominant:
        d.nb_band.assign(J, std::vector<int>(I, 0));
        break;
    case SimKind::snp:
    case SimKind::intensity:
        d.genotype.resize(J);
        d.value.resize(J);
        for (int j = 0; j < J; ++j) {
            d.genotype[j].assign(s.sample_size[j], std::vector<int>(I, -1));
            d.value[j].assign(s.sample_size[j], std::vector<double>(I, -1.0));
        }
        break;
    }
}

}  // namespace

double beta_of_fst(double fst) { return std::log(fst / (1.0 - fst)); }

// Weights relative to the mode, by the ratio of successive probabilities
// P(d + 1) / P(d) = (d + size) / (d + 1) * mean / (mean + size), out from the
// mode on both sides until they fall below 1e-30: no log-gamma, and no
// underflow of P(0) at a high mean. The ratio falls below 1 above the mode,
// so the table ends.
DepthLaw::DepthLaw(double mean, double size) {
    constexpr double negligible = 1.0e-30;
    const double q = mean / (mean + size);
    const int mode = size > 1.0 ? static_cast<int>(std::floor((size - 1.0) * mean / size)) : 0;
    std::vector<double> below;  // weights of mode - 1, mode - 2, ...
    double w = 1.0;
    for (int k = mode; k > 0; --k) {
        w *= k / ((k - 1 + size) * q);
        if (w < negligible) break;
        below.push_back(w);
    }
    lowest_ = mode - static_cast<int>(below.size());
    std::vector<double> weight(below.rbegin(), below.rend());
    weight.push_back(1.0);
    w = 1.0;
    for (int k = mode;; ++k) {
        w *= (k + size) / (k + 1) * q;
        if (w < negligible) break;
        weight.push_back(w);
    }
    double total = 0.0;
    cumulative_.reserve(weight.size());
    for (double x : weight) cumulative_.push_back(total += x);
}

int DepthLaw::draw() const {
    const double u = randgen.randDblExc() * cumulative_.back();
    const auto at = std::upper_bound(cumulative_.begin(), cumulative_.end(), u);
    const long k = std::min<long>(at - cumulative_.begin(), static_cast<long>(cumulative_.size()) - 1);
    return lowest_ + static_cast<int>(k);
}

SimulatedData simulate_data(const SimulationSettings& s) {
    SimulatedData d;
    d.kind = s.kind;
    d.loci = s.loci;
    d.populations = s.populations;
    d.sample_size = s.sample_size;
    d.beta.resize(s.populations);
    for (int j = 0; j < s.populations; ++j) d.beta[j] = beta_of_fst(s.fst[j]);

    draw_locus_effects(s, d);
    size_observations(s, d);
    const DepthLaw depth_law(s.coverage, s.coverage_dispersion);  // drawn from by pools only
    for (int i = 0; i < s.loci; ++i) {
        switch (s.kind) {
        case SimKind::codominant: simulate_codominant_locus(s, i, d); break;
        case SimKind::dominant: simulate_dominant_locus(s, i, d); break;
        case SimKind::snp: simulate_snp_locus(s, i, d); break;
        case SimKind::intensity: simulate_intensity_locus(s, i, d); break;
        case SimKind::pool: simulate_pool_locus(s, depth_law, i, d); break;
        }
    }

    d.locus_fst.assign(s.loci, 0.0);
    for (int i = 0; i < s.loci; ++i) {
        double sum = 0.0;
        for (int j = 0; j < s.populations; ++j) sum += 1.0 / (1.0 + theta_of(d.alpha[i], d.beta[j]));
        d.locus_fst[i] = sum / s.populations;
    }
    return d;
}

}  // namespace tarnwick
