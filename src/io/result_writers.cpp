// Writers of the result files. Each file's number formatting is part of its
// format, and several files rely on the iostream rule that a precision or a
// forced point stays set on the stream while a width applies to the next item
// only; the comments below say where that matters.
#include "io/result_writers.hpp"

#include <cmath>
#include <iomanip>

namespace tarnwick {

namespace {

// The kinds with a population frequency and an Fis per population.
bool has_population_frequencies(const ChainState& s) { return !kind_traits(s.kind).allele_counts; }

bool is_kept_locus(const ChainState& s, int i) { return !s.discarded_loci[i]; }

// Fst of a population from its effect alone, 1/(1 + exp(-beta)).
double population_fst(double beta) { return 1.0 / (1.0 + std::exp(-beta)); }

// The acceptance-rate row and the pilot file report the first locus and the
// first population; with no locus or no population there is nothing to report.
bool has_first_locus_and_population(const ChainState& s) {
    return s.I >= 1 && s.J >= 1 && !s.acc_alpha.empty() && !s.acc_beta.empty();
}

// Precision 3 with the point forced, set before every label and line of the
// pilot file and at the start of every acceptance-rate row. The width of 3 is
// taken by the next item, which is always longer.
std::ostream& three_digits(std::ostream& out) {
    return out << std::setw(3) << std::setprecision(3) << std::showpoint;
}

}  // namespace

void write_trace_header(const ChainState& s, std::ostream& out) {
    out << "logL ";
    if (has_population_frequencies(s)) {
        for (int j = 0; j < s.J; ++j) out << "Fis" << j + 1 << " ";
    }
    for (int j = 0; j < s.J; ++j) out << "Fst" << j + 1 << " ";
    if (!s.fstat) {
        for (int i = 0; i < s.I; ++i) {
            if (is_kept_locus(s, i)) out << "alpha" << i + 1 << " ";
        }
    }
    out << std::endl;
}

void write_output_start(const ChainState& s, std::ostream& out) {
    // The iteration number is an integer and ignores the precision.
    out << std::setprecision(8) << std::noshowpoint;
    out << s.iter << "  ";
    out << ' ' << s.log_likelihood;
    if (has_population_frequencies(s)) {
        for (int j = 0; j < s.J; ++j) out << ' ' << s.f[j];
    }
    for (int j = 0; j < s.J; ++j) out << ' ' << population_fst(s.beta[j]);
}

void write_output_effects(const ChainState& s, std::ostream& out, int begin, int end) {
    if (s.fstat) return;
    for (int i = begin; i < end; ++i) {
        if (is_kept_locus(s, i)) out << ' ' << s.alpha[i];
    }
}

void write_output(const ChainState& s, std::ostream& out) {
    write_output_start(s, out);
    write_output_effects(s, out, 0, s.I);
    out << std::endl;
}

void write_fst_header(std::ostream& out) {
    // Text only: the header leaves the stream's precision and point alone,
    // which the first row below depends on.
    out << "    " << "prob" << "  log10(PO)" << "  alpha" << "  fst" << std::endl;
}

double log10_posterior_odds(double p) {
    if (p == 0.0) return -1000.0;
    if (p == 1.0) return 1000.0;
    const long double q = p;
    // std::log10 of a long double is log10l.
    return static_cast<double>(std::log10(q / (1.0L - q)));
}

void write_fst_rows(const ChainState& s, std::ostream& out, int n) {
    const double kept = static_cast<double>(n);
    for (int i = 0; i < s.I; ++i) {
        if (!is_kept_locus(s, i)) continue;
        const double p = static_cast<double>(s.nb_alpha[i]) / kept;
        const double alpha = s.post_alpha[i] / kept;
        const double fst = s.post_fst[i] / kept;
        // prob and log10(PO) take whatever the stream holds: on the first row
        // its default precision 6 without a forced point, on later rows the
        // precision 5 and forced point set below, which stay in force.
        out << i + 1 << "  " << p << " " << log10_posterior_odds(p) << " ";
        out << std::setw(5) << std::setprecision(5) << std::showpoint << alpha << " " << fst << std::endl;
    }
}

void write_acc_rate_header(const ChainState& s, std::ostream& out) {
    out << "alpha " << "beta  " << "ances ";
    if (has_population_frequencies(s)) out << "freq   " << "a_p   ";
    if (kind_traits(s.kind).individual_values) {
        out << "f     " << "mu    " << "delta " << "sigma1 " << "sigma2 ";
    }
    out << std::endl;
}

void write_acc_rate_row(const ChainState& s, std::ostream& out, double r) {
    if (!has_first_locus_and_population(s)) return;
    // Rates of the first locus and population over the sampling run so far;
    // the header's "a_p" label has no value, since nothing moves a_p.
    const double it = static_cast<double>(s.iter);
    three_digits(out) << s.acc_alpha[0] / r << " " << s.acc_beta[0] / it << " "
                      << s.acc_freq_ancestral[0] / it;
    // Dominant data show no rate of Fis, whose column the header leaves out too.
    if (kind_traits(s.kind).individual_values) {
        out << " " << s.acc_freq[0][0] / it << " " << s.acc_f[0] / it << " " << s.acc_mu[0] / it << " "
            << s.acc_delta[0] / it << " " << s.acc_sigma1[0] / it << " " << s.acc_sigma2[0] / it;
    } else if (has_population_frequencies(s)) {
        out << " " << s.acc_freq[0][0] / it << " ";
    }
    out << std::endl;
}

void write_pilot_file(const ChainState& s, std::ostream& out) { write_pilot_file(s, s, out); }

void write_pilot_file(const ChainState& s, const ChainState& loci, std::ostream& out) {
    out << std::endl;
    if (!has_first_locus_and_population(s)) return;
    three_digits(out) << "Variance of alpha proposal: " << s.var_prop_alpha[0] << '\n';
    three_digits(out) << "Variance of beta proposal: " << s.var_prop_beta[0] << '\n';
    if (has_population_frequencies(s)) {
        three_digits(out) << "Variance of a proposal: " << s.var_prop_a_p << '\n';
        three_digits(out) << "Variance of allele freq proposal: " << s.e_freq[0][0] << '\n';
    }
    if (kind_traits(s.kind).individual_values) {
        three_digits(out) << "Variance of mu proposal: " << s.e_mu[0] << '\n';
        three_digits(out) << "Variance of delta proposal: " << s.e_delta[0] << '\n';
        three_digits(out) << "Variance of sigma1 proposal: " << s.var_prop_sigma1[0] << '\n';
        three_digits(out) << "Variance of sigma2 proposal: " << s.var_prop_sigma2[0] << '\n';
    }
    three_digits(out) << "Variance of ancestral allele freq proposal: " << s.e_ancestral[0] << '\n';
    for (int i = 0; i < loci.I; ++i) {
        if (!is_kept_locus(loci, i)) continue;
        three_digits(out) << "Mean and variance alpha_" << i + 1 << " RJ proposal: " << loci.mean_alpha[i] << " , "
                          << loci.var_alpha[i] << '\n';
    }
}

namespace {

template <class SumFreq>
void write_freq_rows(const ChainState& s, SumFreq sum_freq, std::ostream& out, int n) {
    const double kept = static_cast<double>(n);
    out << std::setprecision(6) << std::noshowpoint;
    out << "    ";
    for (int i = 0; i < s.I; ++i) {
        if (is_kept_locus(s, i)) out << "locus" << i + 1 << " ";
    }
    out << std::endl;
    for (int j = 0; j < s.J; ++j) {
        out << "pop" << j + 1 << " ";
        for (int i = 0; i < s.I; ++i) {
            if (is_kept_locus(s, i)) out << sum_freq(i, j) / kept << " ";
        }
        out << std::endl;
    }
}

}  // namespace

void write_freq_matrix(const ChainState& s, std::ostream& out, int n) {
    write_freq_rows(s, [&](int i, int j) { return s.pop[j].locus[i].sum_freq; }, out, n);
}

void write_freq_matrix(const ChainState& loci, const double* sum_freq, std::ostream& out, int n) {
    const std::size_t J = static_cast<std::size_t>(loci.J);
    write_freq_rows(loci, [&](int i, int j) { return sum_freq[static_cast<std::size_t>(i) * J + j]; }, out, n);
}

}  // namespace tarnwick
