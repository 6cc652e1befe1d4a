// Where the band-intensity posterior puts Fis: runs the band-intensity
// sampler on a simulated data set from a chosen start, with Fis free or
// held, and prints the trace of the quantities that tell its modes apart.
//
// Usage: tarnwick_intensity_fis_modes DATA [options]
//   --start-f F        every population's Fis at the start (default 0.5)
//   --hold-f           never move Fis
//   --truth FREQS      start at the simulated truth: population and ancestral
//                      frequencies from FREQS (tarnwick-simulate --frequencies;
//                      DATA must hold every simulated locus), population Fst
//                      --fst, and the intensity parameters below, divided by
//                      each locus's largest intensity as the reader divides
//                      the data
//   --start-intensity  start the intensity parameters alone at the values
//                      below (divided by each locus's largest intensity);
//                      the rest as the sampler starts it
//   --start-median     start every locus's mu at the median of its present
//                      bands (intensities above the threshold) and delta
//                      at mu, where its prior expects it; a start made from
//                      the data alone
//   --logit            the population frequencies moved on the logit scale
//                      (tarnwick's -logit_freq)
//   --fst F --mu M --delta D --sigma1 S --sigma2 S --scale X
//                      the simulation's values (defaults: 0.015, and the
//                      simulator's 0.5, 0.3, 0.05, 0.05, 1000)
//   --pilot-runs N --pilot L   proposal tuning before the trace (default 5, 500)
//   --iterations N --every K   length of the traced run and its row step
//                              (default 3000, 100)
//   --seed S
//
// The run estimates F-statistics only (no locus effects: the data sets have
// no selected locus). Each row: iteration; mean, lowest and highest Fis
// over the populations; mean population Fst; the log-likelihood of the
// state; the log prior density of the state up to a constant (population
// effects, population frequencies around the ancestral ones, the
// intensity locations and scales as the moves see them); their sum; and
// the means over loci of mu, delta, sigma1, sigma2.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/chain.hpp"
#include "engine/sweep.hpp"
#include "genotype/MHupdates.hpp"
#include "intensity/intensity_updates.hpp"
#include "io/matrix_reader.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "random/mtrand.hpp"

namespace {

using tarnwick::ChainState;
using tarnwick::Engine;

struct Settings {
    std::string data;
    std::string truth;
    double start_f = 0.5;
    bool hold_f = false;
    bool start_intensity = false;
    bool start_median = false;
    bool logit = false;
    double fst = 0.015, mu = 0.5, delta = 0.3, sigma1 = 0.05, sigma2 = 0.05, scale = 1000.0;
    int pilot_runs = 5, pilot = 500, iterations = 3000, every = 100;
    unsigned long seed = 1;
};

[[noreturn]] void refuse(const std::string& what) {
    std::fprintf(stderr, "tarnwick_intensity_fis_modes: %s\n", what.c_str());
    std::exit(1);
}

Settings read_settings(int argc, char** argv) {
    Settings s;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        auto value = [&]() -> const char* {
            if (a + 1 >= argc) refuse("option " + arg + " needs a value");
            return argv[++a];
        };
        if (arg == "--start-f") s.start_f = std::atof(value());
        else if (arg == "--hold-f") s.hold_f = true;
        else if (arg == "--truth") s.truth = value();
        else if (arg == "--start-intensity") s.start_intensity = true;
        else if (arg == "--start-median") s.start_median = true;
        else if (arg == "--logit") s.logit = true;
        else if (arg == "--fst") s.fst = std::atof(value());
        else if (arg == "--mu") s.mu = std::atof(value());
        else if (arg == "--delta") s.delta = std::atof(value());
        else if (arg == "--sigma1") s.sigma1 = std::atof(value());
        else if (arg == "--sigma2") s.sigma2 = std::atof(value());
        else if (arg == "--scale") s.scale = std::atof(value());
        else if (arg == "--pilot-runs") s.pilot_runs = std::atoi(value());
        else if (arg == "--pilot") s.pilot = std::atoi(value());
        else if (arg == "--iterations") s.iterations = std::atoi(value());
        else if (arg == "--every") s.every = std::atoi(value());
        else if (arg == "--seed") s.seed = std::strtoul(value(), nullptr, 10);
        else if (!arg.empty() && arg[0] != '-' && s.data.empty()) s.data = arg;
        else refuse("unexpected argument '" + arg + "'");
    }
    if (s.data.empty()) refuse("no data file given");
    if (s.every < 1 || s.pilot < 1) refuse("--every and --pilot must be at least 1");
    return s;
}

// The simulation's intensity parameters on the scale of each locus's largest intensity.
void start_intensity_at_truth(ChainState& s, const Settings& o) {
    for (int i = 0; i < s.I; ++i) {
        const double top = s.max_intenstiy[i] / o.scale;
        s.mu[i] = o.mu / top;
        s.delta[i] = o.delta / top;
        s.sigma1[i] = o.sigma1 / top;
        s.sigma2[i] = o.sigma2 / top;
    }
}

void start_at_median_band(ChainState& s) {
    std::vector<float> present;
    for (int i = 0; i < s.I; ++i) {
        present.clear();
        for (int j = 0; j < s.J; ++j) {
            const tarnwick::locus_data& r = s.pop[j].locus[i];
            for (int k = 0; k < r.nb_ind; ++k) {
                if (r.intensity[k] > s.abscence_pc) present.push_back(r.intensity[k]);
            }
        }
        if (present.empty()) continue;
        std::nth_element(present.begin(), present.begin() + present.size() / 2, present.end());
        s.mu[i] = present[present.size() / 2];
        s.delta[i] = s.mu[i];
    }
}

// The simulated frequencies, one row per locus: ancestral, then every population's.
void start_at_truth(ChainState& s, const Settings& o) {
    std::ifstream in(o.truth);
    std::string line;
    if (!std::getline(in, line)) refuse("cannot read " + o.truth);
    for (int i = 0; i < s.I; ++i) {
        if (!std::getline(in, line)) refuse(o.truth + ": fewer loci than the data file");
        std::istringstream row(line);
        int locus = 0;
        double q = 0.0;
        row >> locus >> q;
        s.freq_ancestral[i] = q;
        for (int j = 0; j < s.J; ++j) {
            double g = 0.0;
            if (!(row >> g)) refuse(o.truth + ": a row without every population");
            // Held inside the bounds of the window moves.
            s.pop[j].locus[i].freq = static_cast<float>(std::min(std::max(g, 1.0e-6), 0.999999));
        }
    }
    start_intensity_at_truth(s, o);
    if (std::getline(in, line) && !line.empty()) refuse(o.truth + ": more loci than the data file");
    for (int j = 0; j < s.J; ++j) s.beta[j] = std::log(o.fst / (1.0 - o.fst));
}

double log_prior(const ChainState& s) {
    double total = 0.0;
    for (int j = 0; j < s.J; ++j) total -= (s.beta[j] + 1.0) * (s.beta[j] + 1.0) / 2.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        const double q = s.freq_ancestral[i];
        for (int j = 0; j < s.J; ++j) {
            const double theta = std::exp(-(s.alpha[i] + s.beta[j]));
            const double g = static_cast<double>(s.pop[j].locus[i].freq);
            total += std::lgamma(theta) - std::lgamma(theta * q) - std::lgamma(theta * (1.0 - q)) +
                     (theta * q - 1.0) * std::log(g) + (theta * (1.0 - q) - 1.0) * std::log(1.0 - g);
        }
        // As the moves of mu and delta see it: exp(-100 (delta - mu)^2 / (2 mu^2)),
        // with no normalising factor in mu.
        const double shift = (s.delta[i] - s.mu[i]) / s.mu[i];
        total -= 50.0 * shift * shift;
        total -= (s.sigma1[i] + s.sigma2[i]) / 0.05;
    }
    return total;
}

void iterate(ChainState& s, Engine& e, bool hold_f) {
    tarnwick::update_beta(s, e);
    tarnwick::update_ancestral_freq(s, e);
    s.a_p = 1.0;
    if (!hold_f) tarnwick::update_f_intensity(s, e);
    tarnwick::update_mu_intensity(s, e);
    tarnwick::update_delta_intensity(s, e);
    tarnwick::update_sigma1_intensity(s, e);
    tarnwick::update_sigma2_intensity(s, e);
    tarnwick::update_freq_intensity(s, e);
}

void print_row(const char* stage, long iteration, const ChainState& s) {
    double f_mean = 0.0, f_low = 1.0, f_high = 0.0, fst = 0.0;
    for (int j = 0; j < s.J; ++j) {
        f_mean += s.f[j] / s.J;
        f_low = std::min(f_low, s.f[j]);
        f_high = std::max(f_high, s.f[j]);
        fst += 1.0 / (1.0 + std::exp(-s.beta[j])) / s.J;
    }
    double mu = 0.0, delta = 0.0, sigma1 = 0.0, sigma2 = 0.0;
    int kept = 0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        ++kept;
        mu += s.mu[i];
        delta += s.delta[i];
        sigma1 += s.sigma1[i];
        sigma2 += s.sigma2[i];
    }
    const double logl = tarnwick::add_band_intensity_terms(s, 0.0);
    const double prior = log_prior(s);
    std::printf("%s\t%ld\t%.4f\t%.4f\t%.4f\t%.5f\t%.2f\t%.2f\t%.2f\t%.4f\t%.4f\t%.4f\t%.4f\n", stage, iteration,
                f_mean, f_low, f_high, fst, logl, prior, logl + prior, mu / kept, delta / kept, sigma1 / kept,
                sigma2 / kept);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const Settings o = read_settings(argc, argv);
    ChainState s;
    s.kind = tarnwick::DataKind::band_intensity;
    s.fstat = true;
    s.logit_freq = o.logit;
    s.nb_pilot = o.pilot_runs;
    s.pilot_length = o.pilot;
    if (tarnwick::read_input_intensity(s, o.data, "/dev/null") != 0) refuse("cannot read " + o.data);
    s.discarded_loci.assign(static_cast<std::size_t>(s.I), 0);
    tarnwick::randgen.seed(o.seed);
    Engine e;
    tarnwick::RunOptions run;
    if (!tarnwick::set_initial_state(s, e, run)) refuse("cannot lay out the state");
    for (double& f : s.f) f = o.start_f;
    if (!o.truth.empty()) start_at_truth(s, o);
    if (o.start_intensity) start_intensity_at_truth(s, o);
    if (o.start_median) start_at_median_band(s);
    // The frequencies set from the truth are floats: under --logit their logits.
    if (s.logit_freq && !o.truth.empty()) tarnwick::hold_frequencies_as_logits(s);
    if (!tarnwick::setup_current_terms(s, e)) refuse("cannot lay out the state");
    s.log_likelihood = tarnwick::allelecount_loglikelihood(s);

    std::printf("stage\titeration\tfis_mean\tfis_low\tfis_high\tfst\tloglik\tlogprior\tlogpost\tmu\tdelta\tsigma1\tsigma2\n");
    print_row("start", 0, s);
    for (int r = 0; r < o.pilot_runs; ++r) {
        for (int k = 0; k < o.pilot; ++k) iterate(s, e, o.hold_f);
        tarnwick::tune_proposals(s);
        tarnwick::reset_acceptance_counters(s);
        print_row("pilot", static_cast<long>(r + 1) * o.pilot, s);
    }
    for (long k = 1; k <= o.iterations; ++k) {
        iterate(s, e, o.hold_f);
        if (k % 1000 == 0) s.log_likelihood = tarnwick::allelecount_loglikelihood(s);
        if (k % o.every == 0) print_row("run", k, s);
    }
    return 0;
}
