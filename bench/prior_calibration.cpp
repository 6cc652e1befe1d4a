// Simulation-based calibration of the whole chain, truths drawn from the
// whole prior: each replicate draws every parameter from the model's prior
// (population effects N(-1, 1); a locus effect N(0, 1) with probability
// 1 / (1 + prior odds), else 0; ancestral frequencies uniform; population
// frequencies Beta(theta q, theta (1 - q)), drawn in logarithms so that
// every draw is real; Fis uniform on [0, 1]; for band intensities mu, delta
// from their joint prior and the scales exponential of mean 0.05), its data
// from them, and runs the program's own chain on them (pilot runs, burn-in,
// sampling) in process. For every population it prints the truth's
// population Fst, how many of the kept draws of Fst lie below it, the
// posterior mean, and the same count for Fis (kinds with Fis). For every
// locus it prints a line "locus" with the truth's alpha (0 when neutral),
// the rank of the truth among the kept draws of alpha (0 where the locus
// has no effect; ties at 0 broken at random, so that the rank is uniform
// under the posterior whatever its mass at 0), and the share of all kept
// samples that carry the effect (the posterior probability of selection).
// When the chain samples the posterior the counts are uniform on 0..draws
// (bench/prior_calibration.py sums them up). --in-range draws every
// population frequency again until it lies inside [1e-6, 0.999999], the
// window moves' range (for the default sampler). --fast runs every chain on
// the vectorised kernels of -fast (refused in a build without them); the
// output's first line names the kernels the chains ran on.
//
// Pooled reads (--kind pool): a pool of `individuals` diploid individuals
// per population, its count y of the counted allele Binomial(2 n, p) (so
// beta-binomial given the ancestral frequency and theta), the depth of every
// cell negative binomial of mean --coverage and size --coverage-dispersion
// (variance m + m^2 / K, as tarnwick-simulate draws it; depth 0 is missing
// data), the reads Binomial(d, y / 2 n). --kind codominant draws the very
// same truths, pools and reads and writes the pools' counts y as allele
// counts: the control on the true counts.
//
// Usage: tarnwick_prior_calibration --kind dominant|snp|intensity|codominant|pool
//   [--logit] [--in-range] [--fast] [--replicates N] [--first R] [--loci 6] [--populations 3]
//   [--individuals 20] [--coverage 30] [--coverage-dispersion 10]
//   [--schedule NBP,PILOT,BURN,N,THIN] [--draws 19] [--work DIR]
// The schedule defaults to the program's own (20, 5000, 50000, 5000, 10);
// `draws` of the kept samples, evenly spaced, are ranked. Replicate r draws
// its truth from seed r and runs its chain from seed 1000003 + r.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/anyoption.hpp"
#include "driver/chain.hpp"
#include "driver/command_line.hpp"
#include "engine/sweep.hpp"
#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "kernels/batch_kernels.hpp"
#include "model/chain_state.hpp"
#include "random/mtrand.hpp"

namespace {

using namespace tarnwick;

struct Settings {
    std::string kind;
    bool logit = false, in_range = false, fast = false;
    int replicates = 100, first = 1, loci = 6, populations = 3, individuals = 20, draws = 19;
    int nbp = 20, pilot = 5000, burn = 50000, n = 5000, thin = 10;
    double coverage = 30.0, coverage_dispersion = 10.0;
    std::string work = "/tmp/tarnwick_prior_calibration";
};

[[noreturn]] void refuse(const std::string& what) {
    std::fprintf(stderr, "tarnwick_prior_calibration: %s\n", what.c_str());
    std::exit(1);
}

Settings read_settings(int argc, char** argv) {
    Settings s;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto value = [&]() -> std::string {
            if (a + 1 >= argc) refuse("option " + arg + " needs a value");
            return argv[++a];
        };
        if (arg == "--kind") s.kind = value();
        else if (arg == "--logit") s.logit = true;
        else if (arg == "--in-range") s.in_range = true;
        else if (arg == "--fast") s.fast = true;
        else if (arg == "--replicates") s.replicates = std::stoi(value());
        else if (arg == "--first") s.first = std::stoi(value());
        else if (arg == "--loci") s.loci = std::stoi(value());
        else if (arg == "--populations") s.populations = std::stoi(value());
        else if (arg == "--individuals") s.individuals = std::stoi(value());
        else if (arg == "--draws") s.draws = std::stoi(value());
        else if (arg == "--coverage") s.coverage = std::stod(value());
        else if (arg == "--coverage-dispersion") s.coverage_dispersion = std::stod(value());
        else if (arg == "--work") s.work = value();
        else if (arg == "--schedule") {
            if (std::sscanf(value().c_str(), "%d,%d,%d,%d,%d", &s.nbp, &s.pilot, &s.burn, &s.n, &s.thin) != 5)
                refuse("--schedule takes NBP,PILOT,BURN,N,THIN");
        } else refuse("unexpected argument '" + arg + "'");
    }
    if (s.kind != "dominant" && s.kind != "snp" && s.kind != "intensity" && s.kind != "codominant" &&
        s.kind != "pool")
        refuse("--kind dominant, snp, intensity, codominant or pool");
    if (!(s.coverage > 0.0) || !(s.coverage_dispersion > 0.0)) refuse("--coverage and its dispersion must be above 0");
    if (s.individuals < 1) refuse("--individuals must be at least 1");
    if (s.draws < 1 || s.draws > s.n) refuse("--draws must lie in 1..N");
    if (s.fast && fast_kernels() == nullptr) refuse("--fast: this build has no fast kernels");
    return s;
}

// The truth's generator: std::mt19937_64 with the conversions written out.
class Truths {
public:
    explicit Truths(std::uint64_t seed) : gen_(seed) {}
    double unit() { return (static_cast<double>(gen_() >> 11) + 0.5) * 0x1p-53; }
    double normal() {
        for (;;) {
            const double u = 2.0 * unit() - 1.0, v = 2.0 * unit() - 1.0, r = u * u + v * v;
            if (r > 0.0 && r < 1.0) return u * std::sqrt(-2.0 * std::log(r) / r);
        }
    }
    // ln of a Gamma(shape) variate (Marsaglia and Tsang; below shape 1 in logs).
    double log_gamma(double shape) {
        if (shape < 1.0) return log_gamma(shape + 1.0) + std::log(unit()) / shape;
        const double d = shape - 1.0 / 3.0, c = 1.0 / std::sqrt(9.0 * d);
        for (;;) {
            double x, v;
            do {
                x = normal();
                v = 1.0 + c * x;
            } while (v <= 0.0);
            v = v * v * v;
            if (std::log(unit()) < 0.5 * x * x + d - d * v + d * std::log(v)) return std::log(d * v);
        }
    }
    // Successes among n trials of probability p.
    int binomial(int n, double p) {
        int k = 0;
        for (int t = 0; t < n; ++t) k += unit() < p ? 1 : 0;
        return k;
    }
    // Negative binomial of mean m and size K: Poisson of a Gamma(K, m / K)
    // rate, the Poisson counted as the unit-rate arrivals before the rate.
    int negative_binomial(double m, double K) {
        const double rate = std::exp(log_gamma(K)) * m / K;
        int k = 0;
        for (double t = -std::log(unit()); t <= rate; t -= std::log(unit())) ++k;
        return k;
    }
    double cauchy_above(double m, double scale, double threshold) {
        for (;;) {
            const double x = m + scale * std::tan(3.141592653589793 * (unit() - 0.5));
            if (x > threshold) return x;
        }
    }

private:
    std::mt19937_64 gen_;
};

struct Truth {
    std::vector<double> beta, alpha, q, F, mu, delta, sigma1, sigma2;
    std::vector<std::vector<double>> p;  // [i][j]
};

Truth draw_truth(const Settings& o, Truths& g, double threshold) {
    const int I = o.loci, J = o.populations;
    Truth t;
    for (int j = 0; j < J; ++j) t.beta.push_back(-1.0 + g.normal());
    for (int j = 0; j < J; ++j) t.F.push_back(g.unit());
    for (int i = 0; i < I; ++i) {
        t.alpha.push_back(g.unit() < 1.0 / 11.0 ? g.normal() : 0.0);
        t.q.push_back(1e-6 + (0.999999 - 1e-6) * g.unit());
        std::vector<double> row;
        for (int j = 0; j < J; ++j) {
            const double theta = std::exp(-(t.alpha[i] + t.beta[j]));
            double p;
            do {
                const double x = g.log_gamma(theta * t.q[i]) - g.log_gamma(theta * (1.0 - t.q[i]));
                p = 1.0 / (1.0 + std::exp(-x));
            } while (o.in_range && !(p >= 1e-6 && p <= 0.999999));
            row.push_back(p);
        }
        t.p.push_back(row);
        // mu on (threshold, 1), delta on (0, 1), jointly by
        // exp(-100 (delta - mu)^2 / (2 mu^2)): by rejection.
        double mu, delta;
        do {
            mu = threshold + (1.0 - threshold) * g.unit();
            delta = g.unit();
        } while (g.unit() >= std::exp(-100.0 * (delta - mu) * (delta - mu) / (2.0 * mu * mu)));
        t.mu.push_back(mu);
        t.delta.push_back(delta);
        t.sigma1.push_back(1e-6 - 0.05 * std::log(g.unit()));
        t.sigma2.push_back(1e-6 - 0.05 * std::log(g.unit()));
    }
    return t;
}

int genotype(double p, double F, Truths& g) {
    const double q = 1.0 - p;
    const double P0 = q * q + F * p * q, P1 = 2.0 * p * q * (1.0 - F);
    const double u = g.unit();
    return u < P0 ? 0 : u < P0 + P1 ? 1 : 2;
}

// The data file of the replicate, written for the reader (which lays the
// state out), and for band intensities the values the reader will have
// scaled replaced by the simulated ones afterwards.
std::string write_data(const Settings& o, const Truth& t, Truths& g, std::vector<float>& values) {
    const int I = o.loci, J = o.populations, n = o.individuals;
    const std::string path = o.work + "/data.txt";
    std::ofstream out(path);
    if (o.kind == "dominant") {
        out << "[loci]=" << I << "\n[populations]=" << J << "\n";
        for (int j = 0; j < J; ++j) {
            out << "[pop]=" << j + 1 << "\n";
            for (int i = 0; i < I; ++i) {
                int bands = 0;
                for (int k = 0; k < n; ++k) bands += genotype(t.p[i][j], t.F[j], g) > 0 ? 1 : 0;
                out << i + 1 << " " << n << " " << bands << "\n";
            }
        }
        return path;
    }
    if (o.kind == "pool" || o.kind == "codominant") {
        // Population by population, locus by locus: the pool's count, then
        // its depth and reads, drawn alike for both kinds.
        out << "[loci]=" << I << "\n[populations]=" << J << "\n";
        if (o.kind == "pool") {
            out << "[pools]=";
            for (int j = 0; j < J; ++j) out << (j ? " " : "") << n;
            out << "\n";
        }
        for (int j = 0; j < J; ++j) {
            out << "[pop]=" << j + 1 << "\n";
            for (int i = 0; i < I; ++i) {
                const int y = g.binomial(2 * n, t.p[i][j]);
                const int depth = g.negative_binomial(o.coverage, o.coverage_dispersion);
                const int reads = g.binomial(depth, static_cast<double>(y) / (2 * n));
                if (o.kind == "pool") out << i + 1 << " " << depth << " " << reads << "\n";
                else out << i + 1 << " " << 2 * n << " 2 " << y << " " << 2 * n - y << "\n";
            }
        }
        return path;
    }
    const double threshold = 0.1;
    for (int j = 0; j < J; ++j)
        for (int k = 0; k < n; ++k) {
            out << k + 1 << " " << j + 1;
            for (int i = 0; i < I; ++i) {
                const int code = genotype(t.p[i][j], t.F[j], g);
                if (o.kind == "snp") {
                    out << " " << code;
                    continue;
                }
                double x = threshold * g.unit();
                if (code == 1) x = g.cauchy_above(t.mu[i], t.sigma1[i], threshold);
                if (code == 2) x = g.cauchy_above(t.mu[i] + t.delta[i], t.sigma2[i], threshold);
                values.push_back(static_cast<float>(x));
                out << " 500";
            }
            out << "\n";
        }
    return path;
}

std::vector<std::string> command(const Settings& o, const std::string& data) {
    std::vector<std::string> w = {"tarnwick", "-nbp", std::to_string(o.nbp), "-pilot", std::to_string(o.pilot),
                                  "-burn", std::to_string(o.burn), "-n", std::to_string(o.n), "-thin",
                                  std::to_string(o.thin), "-od", o.work, "-o", "rep"};
    if (o.kind == "snp") w.push_back("-snp");
    if (o.logit) w.push_back("-logit_freq");
    w.push_back(data);
    return w;
}

void run_replicate(const Settings& o, int r) {
    Truths g(static_cast<std::uint64_t>(r));
    const Truth t = draw_truth(o, g, 0.1);
    std::vector<float> values;
    const std::string data = write_data(o, t, g, values);

    std::vector<std::string> words = command(o, data);
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    AnyOption opt;
    ChainState s;
    RunOptions run;
    if (!read_command_line(static_cast<int>(argv.size()), argv.data(), opt, s, run).proceed)
        refuse("the command line was refused");
    const std::string check = o.work + "/rep_Verif.txt";
    if (o.kind == "dominant" || o.kind == "codominant" || o.kind == "pool") {
        s.kind = o.kind == "dominant" ? DataKind::dominant
                 : o.kind == "pool"   ? DataKind::pool
                                      : DataKind::codominant;
        std::ifstream in(data);
        if (read_input(s, in, check) != 0) refuse("cannot read " + data);
    } else {
        s.kind = data_kind_of(file_kind_matrix, run.snp);  // -snp given for --kind snp
        if (read_input_intensity(s, data, check) != 0) refuse("cannot read " + data);
    }
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    if (o.kind == "intensity") {
        // The file's rows: population by population, individual by
        // individual, every locus; the state's: population, locus, individual.
        std::size_t at = 0;
        for (int j = 0; j < s.J; ++j)
            for (int k = 0; k < o.individuals; ++k)
                for (int i = 0; i < s.I; ++i) s.pop[j].locus[i].intensity[k] = values[at++];
    }
    ResultFiles files;
    files.sel_name = run.output_name(".sel");
    files.fst_name = run.output_name("_fst.txt");
    files.acc_name = run.output_name("_AccRte.txt");
    files.sel.open(files.sel_name);
    files.fst.open(files.fst_name);
    files.acc.open(files.acc_name);

    // Every `step`-th kept sample is ranked; Fst_j = 1 / (1 + exp(-beta_j)).
    const int step = o.n / o.draws;
    std::vector<int> below(static_cast<std::size_t>(o.populations), 0);
    std::vector<int> below_fis(static_cast<std::size_t>(o.populations), 0);
    std::vector<double> sum(static_cast<std::size_t>(o.populations), 0.0);
    const bool has_fis = o.kind == "dominant" || o.kind == "snp" || o.kind == "intensity";
    // Per locus: draws of alpha below the truth, draws equal to it (both 0),
    // and kept samples that carry the effect.
    std::vector<int> below_alpha(static_cast<std::size_t>(o.loci), 0), tied_alpha(below_alpha), carried(below_alpha);
    int seen = 0, ranked = 0;
    const IterationHook hook = [&](const ChainState& c, const ChainProgress& p, int) {
        if (p.stage != ChainProgress::sampling_stage || p.kept <= seen) return keep_running;
        seen = p.kept;
        for (int j = 0; j < c.J; ++j) sum[j] += 1.0 / (1.0 + std::exp(-c.beta[j]));
        for (int i = 0; i < c.I; ++i) carried[i] += c.alpha_included[i] ? 1 : 0;
        if (seen % step != 0 || ranked >= o.draws) return keep_running;
        ++ranked;
        for (int j = 0; j < c.J; ++j) {
            if (c.beta[j] < t.beta[j]) ++below[j];
            if (has_fis && c.f[j] < t.F[j]) ++below_fis[j];
        }
        for (int i = 0; i < c.I; ++i) {
            const double alpha = c.alpha_included[i] ? c.alpha[i] : 0.0;
            if (alpha < t.alpha[i]) ++below_alpha[i];
            else if (alpha == t.alpha[i]) ++tied_alpha[i];
        }
        return keep_running;
    };
    if (o.fast) s.kernels = fast_kernels();
    randgen.seed(1000003UL + static_cast<unsigned long>(r));
    Engine e;
    ChainProgress progress;
    std::streambuf* console = std::cout.rdbuf(nullptr);
    const bool started = start_chain(s, e, run, progress);
    const int status = started ? continue_chain(s, e, run, files, progress, hook) : 1;
    std::cout.rdbuf(console);
    if (status != 0) refuse("replicate " + std::to_string(r) + " ended with status " + std::to_string(status));
    // Nothing of the run may have put the described kernels back.
    if (s.kernels != (o.fast ? fast_kernels() : &described_kernels()))
        refuse("replicate " + std::to_string(r) + " did not run on the kernels asked for");
    for (int j = 0; j < s.J; ++j) {
        std::printf("%d %d %.17g %d %d %.6g", r, j + 1, 1.0 / (1.0 + std::exp(-t.beta[j])), below[j], ranked,
                    sum[j] / seen);
        if (has_fis) std::printf(" %.17g %d", t.F[j], below_fis[j]);
        std::printf("\n");
    }
    // A tie's share of the rank: uniform on 0..ties, from the truth's stream
    // (after the data, so the data do not depend on the chain).
    for (int i = 0; i < s.I; ++i) {
        const int share = static_cast<int>(g.unit() * (tied_alpha[i] + 1));
        std::printf("locus %d %d %.17g %d %d %.6g\n", r, i + 1, t.alpha[i], below_alpha[i] + share, ranked,
                    static_cast<double>(carried[i]) / seen);
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings o = read_settings(argc, argv);
    if (std::system(("mkdir -p '" + o.work + "'").c_str()) != 0) refuse("cannot make " + o.work);
    std::printf("# kernels %s\n", o.fast ? fast_kernels()->name : described_kernels().name);
    std::printf("replicate population truth_fst below draws posterior_mean_fst [truth_fis below_fis]\n");
    std::printf("locus replicate locus truth_alpha rank_alpha draws posterior_probability\n");
    for (int r = o.first; r < o.first + o.replicates; ++r) run_replicate(o, r);
    return 0;
}
