// The population Fst that the model's own reading of a data set gives, with
// no sampler: one Fst shared by all populations, every population frequency
// and the ancestral frequency q of every locus integrated out numerically,
// and the Fst of the largest marginal likelihood found by a golden-section
// search on beta = ln(Fst / (1 - Fst)). Two-allele counts (the file
// `tarnwick-vcf` writes without --snp) or dominant band counts.
//
// It is computed four ways, to tell apart what the model assumes from what
// a simulated data set was drawn under:
//   flat q            q uniform on (0, 1), the model's prior;
//   flat q | poly     the same, each locus's likelihood divided by its
//                     chance to be polymorphic in the sample (loci that
//                     show one allele only are dropped before a run);
//   drawn q           q uniform on the ranges the data were simulated with
//                     (--ancestral LO:HI,LO:HI,...; tarnwick-simulate's
//                     option, each range as likely);
//   drawn q | poly    the same, conditioned as above: the law the kept
//                     loci were drawn under, whose maximum should sit at
//                     the simulated Fst.
//
// Usage: tarnwick_exact_fst FILE [--dominant] [--fis F] [--ancestral RANGES]
//                           [--threads N]
//
// Per population the likelihood given q and theta = 1 / Fst - 1 is, for
// counts, the beta-binomial of the counted allele's copies with shapes
// theta q and theta (1 - q); for bands, the binomial of the individuals
// showing the band with the model's band probability at Fis F (default 0)
// integrated over the Beta(theta q, theta (1 - q)) population frequency on a
// logit grid (the mass below 1e-15 taken at g = 0). The integral over q runs
// on a logit grid for the flat prior and on a fine grid inside each range
// for the drawn one.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/genotype_reader.hpp"
#include "model/chain_state.hpp"
#include "model/likelihood.hpp"

namespace {

[[noreturn]] void refuse(const std::string& what) {
    std::fprintf(stderr, "tarnwick_exact_fst: %s\n", what.c_str());
    std::exit(1);
}

struct Settings {
    std::string data;
    bool dominant = false;
    double fis = 0.0;
    std::vector<std::pair<double, double>> ranges;
    int threads = 8;
};

Settings read_settings(int argc, char** argv) {
    Settings s;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto value = [&]() -> std::string {
            if (k + 1 >= argc) refuse(a + " needs a value");
            return argv[++k];
        };
        if (a == "--dominant") {
            s.dominant = true;
        } else if (a == "--fis") {
            s.fis = std::atof(value().c_str());
        } else if (a == "--threads") {
            s.threads = std::max(1, std::atoi(value().c_str()));
        } else if (a == "--ancestral") {
            const std::string text = value();
            size_t start = 0;
            while (start <= text.size()) {
                const size_t end = std::min(text.find(',', start), text.size());
                const std::string range = text.substr(start, end - start);
                const size_t colon = range.find(':');
                if (colon == std::string::npos) refuse("a range of --ancestral is LO:HI, not \"" + range + "\"");
                const double lo = std::atof(range.substr(0, colon).c_str());
                const double hi = std::atof(range.substr(colon + 1).c_str());
                if (!(lo > 0.0 && lo < hi && hi < 1.0)) refuse("a range of --ancestral must lie inside (0, 1)");
                s.ranges.emplace_back(lo, hi);
                start = end + 1;
            }
        } else if (!a.empty() && a[0] == '-') {
            refuse("unknown option " + a);
        } else {
            s.data = a;
        }
    }
    if (s.data.empty()) refuse("usage: tarnwick_exact_fst FILE [--dominant] [--fis F] [--ancestral RANGES]");
    return s;
}

// One locus's data: the (sample size, count) of each population, with the
// number of populations that share it (most rare loci have few distinct
// pairs, which is what keeps the integrals cheap).
struct LocusData {
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> times;
    std::vector<int> sizes;  // every population's sample size, for the monomorphic chance
};

std::vector<LocusData> read_loci(const Settings& set) {
    tarnwick::ChainState s;
    s.kind = set.dominant ? tarnwick::DataKind::dominant : tarnwick::DataKind::codominant;
    std::ifstream in(set.data);
    if (!in) refuse("cannot open " + set.data);
    const std::string check = set.data + ".exact_check";
    if (tarnwick::read_input(s, in, check) != 0) refuse("cannot read " + set.data);
    std::remove(check.c_str());
    std::vector<LocusData> loci(s.I);
    for (int i = 0; i < s.I; ++i) {
        std::map<std::pair<int, int>, int> seen;
        for (int j = 0; j < s.J; ++j) {
            const tarnwick::locus_data& r = s.pop[j].locus[i];
            int n = 0, k = 0;
            if (set.dominant) {
                n = r.nb_ind;
                k = r.nb_band;
            } else {
                if (r.nb_alleles != 2) refuse("locus " + std::to_string(i + 1) + " has not two alleles");
                n = r.nb_genes;
                k = r.data_allele_count[1];
            }
            ++seen[{n, k}];
            loci[i].sizes.push_back(n);
        }
        for (const auto& [pair, times] : seen) {
            loci[i].pairs.push_back(pair);
            loci[i].times.push_back(times);
        }
    }
    return loci;
}

double log_beta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

double log_sum_exp(const std::vector<double>& v) {
    const double top = *std::max_element(v.begin(), v.end());
    if (!std::isfinite(top)) return top;
    double sum = 0.0;
    for (double x : v) sum += std::exp(x - top);
    return top + std::log(sum);
}

// ln of the regularised incomplete beta I_x(a, b) for small x (series).
double log_beta_cdf_small(double x, double a, double b) {
    const double front = a * std::log(x) + b * std::log1p(-x) - std::log(a) - log_beta(a, b);
    double total = 1.0, term = 1.0;
    for (int n = 0; n < 200; ++n) {
        term *= (a + b + n) / (a + 1 + n) * x;
        total += term;
        if (term < 1e-17 * total) break;
    }
    return front + std::log(total);
}

// A quadrature over q: points and ln of their weights (the prior's mass).
struct Grid {
    std::vector<double> q, log_w;
};

Grid flat_grid() {
    Grid g;
    const double lo = -30.0, hi = 30.0, step = 0.04;
    for (double x = lo + step / 2; x < hi; x += step) {
        const double q = 1.0 / (1.0 + std::exp(-x));
        g.q.push_back(q);
        g.log_w.push_back(std::log(q) + std::log1p(-q) + std::log(step));
    }
    return g;
}

Grid drawn_grid(const std::vector<std::pair<double, double>>& ranges) {
    Grid g;
    const int points = 400;
    for (const auto& [lo, hi] : ranges) {
        for (int t = 0; t < points; ++t) {
            g.q.push_back(lo + (hi - lo) * (t + 0.5) / points);
            g.log_w.push_back(-std::log(static_cast<double>(points * ranges.size())));
        }
    }
    return g;
}

// ln P(n, k | q, theta) up to a factor free of q and theta, and the exact
// ln P of k = 0 and of k = n (monomorphic populations).
class PopulationLaw {
public:
    PopulationLaw(const Settings& s) : dominant_(s.dominant), fis_(s.fis) {}

    // Prepares the band integrals for one (q, theta); counts need nothing.
    void set(double q, double theta) {
        a_ = theta * q;
        b_ = theta * (1.0 - q);
        if (!dominant_) return;
        const double eps = 1e-15;
        const double lo = std::log(eps) - std::log1p(-eps), hi = 37.0, step = 0.02;
        // The masses beyond the grid's ends, taken at g = 0 and g = 1.
        log_mass_below_ = log_beta_cdf_small(eps, a_, b_);
        log_mass_above_ = log_beta_cdf_small(1.0 / (1.0 + std::exp(hi)), b_, a_);
        const double lb = log_beta(a_, b_);
        logw_.clear();
        logb_.clear();
        log1mb_.clear();
        double total = std::exp(log_mass_below_) + std::exp(log_mass_above_);
        std::vector<double> w;
        for (double x = lo + step / 2; x < hi; x += step) {
            const double g = 1.0 / (1.0 + std::exp(-x));
            const double lw = a_ * std::log(g) + b_ * std::log1p(-g) - lb + std::log(step);
            if (lw < -60.0) continue;
            const double P = tarnwick::band_probability(static_cast<float>(g), fis_);
            logw_.push_back(lw);
            logb_.push_back(std::log(P));
            log1mb_.push_back(std::log1p(-P));
            total += std::exp(lw);
        }
        // The grid's own error is taken out by scaling its mass to 1.
        const double fix = -std::log(total);
        for (double& v : logw_) v += fix;
        log_mass_below_ += fix;
        log_mass_above_ += fix;
    }

    double log_p(int n, int k) const {
        if (!dominant_) return log_beta(k + a_, n - k + b_) - log_beta(a_, b_);
        std::vector<double> terms;
        terms.reserve(logw_.size() + 1);
        if (k == 0) terms.push_back(log_mass_below_);
        if (k == n) terms.push_back(log_mass_above_);
        // A band probability of 0 or 1 (g beyond the float's range) gives
        // an infinite logarithm, which counts only where its count is not 0.
        for (size_t t = 0; t < logw_.size(); ++t) {
            terms.push_back(logw_[t] + (k > 0 ? k * logb_[t] : 0.0) + (n - k > 0 ? (n - k) * log1mb_[t] : 0.0));
        }
        return log_sum_exp(terms);
    }
    // The binomial coefficient is 1 for both, so these are exact.
    double log_p_none(int n) const { return log_p(n, 0); }
    double log_p_all(int n) const { return log_p(n, n); }

private:
    bool dominant_;
    double fis_;
    double a_ = 1.0, b_ = 1.0, log_mass_below_ = 0.0, log_mass_above_ = 0.0;
    std::vector<double> logw_, logb_, log1mb_;
};

struct Totals {
    double plain = 0.0, conditioned = 0.0;
};

// The summed ln marginal likelihood of the loci over a q grid at one Fst,
// without and with the conditioning on polymorphism. The threads share out
// the q points; each computes a point's population terms once for all loci.
Totals log_likelihood(const Settings& set, const std::vector<LocusData>& loci, const Grid& grid, double fst) {
    const double theta = 1.0 / fst - 1.0;
    const size_t Q = grid.q.size();
    std::vector<std::vector<double>> data(loci.size(), std::vector<double>(Q)), mono = data;
    std::vector<std::thread> pool;
    for (int part = 0; part < set.threads; ++part) {
        pool.emplace_back([&, part] {
            PopulationLaw law(set);
            std::map<std::pair<int, int>, double> cache;
            for (size_t t = part; t < Q; t += set.threads) {
                law.set(grid.q[t], theta);
                cache.clear();
                auto term = [&](int n, int k) {
                    auto it = cache.find({n, k});
                    if (it != cache.end()) return it->second;
                    const double v = law.log_p(n, k);
                    cache.emplace(std::make_pair(n, k), v);
                    return v;
                };
                for (size_t i = 0; i < loci.size(); ++i) {
                    const LocusData& L = loci[i];
                    double l = grid.log_w[t];
                    for (size_t p = 0; p < L.pairs.size(); ++p) l += L.times[p] * term(L.pairs[p].first, L.pairs[p].second);
                    double none = grid.log_w[t], all = grid.log_w[t];
                    for (int n : L.sizes) {
                        none += term(n, 0);
                        all += term(n, n);
                    }
                    data[i][t] = l;
                    mono[i][t] = log_sum_exp({none, all});
                }
            }
        });
    }
    for (auto& t : pool) t.join();
    const double log_prior_mass = log_sum_exp(grid.log_w);
    Totals total;
    for (size_t i = 0; i < loci.size(); ++i) {
        const double plain = log_sum_exp(data[i]);
        const double p_mono = std::exp(log_sum_exp(mono[i]) - log_prior_mass);
        total.plain += plain;
        total.conditioned += plain - std::log1p(-std::min(p_mono, 1.0 - 1e-16));
    }
    return total;
}

// Golden-section search of beta = logit Fst for the largest value of one of
// the two totals; also the standard error of Fst from the curvature.
struct Estimate {
    double fst, se;
};
Estimate maximise(const Settings& set, const std::vector<LocusData>& loci, const Grid& grid, bool conditioned) {
    auto value = [&](double beta) {
        const double fst = 1.0 / (1.0 + std::exp(-beta));
        const Totals t = log_likelihood(set, loci, grid, fst);
        const double v = conditioned ? t.conditioned : t.plain;
        if (!std::isfinite(v)) refuse("the log-likelihood is not finite at Fst " + std::to_string(fst));
        return v;
    };
    const double r = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = std::log(0.002 / 0.998), b = std::log(0.1 / 0.9);
    double c = b - r * (b - a), d = a + r * (b - a);
    double fc = value(c), fd = value(d);
    while (b - a > 1e-4) {
        if (fc > fd) {
            b = d;
            d = c;
            fd = fc;
            c = b - r * (b - a);
            fc = value(c);
        } else {
            a = c;
            c = d;
            fc = fd;
            d = a + r * (b - a);
            fd = value(d);
        }
    }
    const double beta = (a + b) / 2.0, h = 0.02;
    if (beta - std::log(0.002 / 0.998) < 1e-3 || std::log(0.1 / 0.9) - beta < 1e-3)
        std::fprintf(stderr, "tarnwick_exact_fst: the maximum lies at the edge of the search (Fst 0.002 to 0.1)\n");
    const double curvature = (value(beta + h) - 2.0 * value(beta) + value(beta - h)) / (h * h);
    const double fst = 1.0 / (1.0 + std::exp(-beta));
    const double se_beta = curvature < 0.0 ? 1.0 / std::sqrt(-curvature) : NAN;
    return {fst, se_beta * fst * (1.0 - fst)};
}

}  // namespace

int main(int argc, char** argv) {
    const Settings set = read_settings(argc, argv);
    const std::vector<LocusData> loci = read_loci(set);
    std::printf("%s: %zu loci\n", set.data.c_str(), loci.size());
    std::printf("| q prior | conditioned on polymorphism | Fst | se |\n|---|---|---|---|\n");
    const Grid flat = flat_grid();
    for (bool conditioned : {false, true}) {
        const Estimate e = maximise(set, loci, flat, conditioned);
        std::printf("| flat | %s | %.5f | %.5f |\n", conditioned ? "yes" : "no", e.fst, e.se);
    }
    if (!set.ranges.empty()) {
        const Grid drawn = drawn_grid(set.ranges);
        for (bool conditioned : {false, true}) {
            const Estimate e = maximise(set, loci, drawn, conditioned);
            std::printf("| drawn | %s | %.5f | %.5f |\n", conditioned ? "yes" : "no", e.fst, e.se);
        }
    }
    return 0;
}
