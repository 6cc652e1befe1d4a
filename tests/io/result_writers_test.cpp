// The result-file writers, compared as exact text. Expected numbers were
// worked out by hand from the iostream rules of general notation (precision
// P, with or without a forced point); the log10 odds were checked with
// 200-bit arithmetic. x86-64, no contraction: the values are bit-exact.
#include "io/result_writers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace tarnwick {
namespace {

// A chain state of the given kind and sizes with every array a writer may
// read allocated and zero-filled, and no locus discarded.
ChainState make_state(DataKind kind, int I, int J) {
    ChainState s;
    s.kind = kind;
    s.I = I;
    s.J = J;
    const auto per_locus = [I] { return std::vector<double>(I, 0.0); };
    const auto per_pop = [J] { return std::vector<double>(J, 0.0); };
    s.pop.assign(J, pop_data{std::vector<locus_data>(I)});
    s.discarded_loci.assign(I, 0);
    s.alpha = per_locus();
    s.alpha_included.assign(I, 0);
    s.beta = per_pop();
    s.f = per_pop();
    s.var_prop_alpha = per_locus();
    s.var_prop_beta = per_pop();
    s.e_ancestral = per_locus();
    s.e_freq.assign(I, per_pop());
    s.e_f = per_pop();
    s.e_mu = per_locus();
    s.e_delta = per_locus();
    s.var_prop_sigma1 = per_locus();
    s.var_prop_sigma2 = per_locus();
    s.acc_alpha = per_locus();
    s.acc_beta = per_pop();
    s.acc_freq_ancestral = per_locus();
    s.acc_freq.assign(I, per_pop());
    s.acc_f = per_pop();
    s.acc_mu = per_locus();
    s.acc_delta = per_locus();
    s.acc_sigma1 = per_locus();
    s.acc_sigma2 = per_locus();
    s.mean_alpha = per_locus();
    s.var_alpha = per_locus();
    s.post_alpha = per_locus();
    s.nb_alpha.assign(I, 0);
    s.cur_fst = per_locus();
    s.post_fst = per_locus();
    return s;
}

// Per-locus results: six loci over 10000 kept samples, the second discarded
// (its sums would show if it were written). The first row keeps the stream's
// default precision 6 for prob and log10(PO); everything after the first
// alpha is at precision 5 with the point forced.
ChainState fst_state() {
    ChainState s = make_state(DataKind::dominant, 6, 2);
    s.discarded_loci[1] = 1;
    s.nb_alpha = {296, 5000, 0, 10000, 5000, 296};
    s.post_alpha = {12.3894, 1.0, 0.0, 15000.0, -2500.0, 12.3894};
    s.post_fst = {1000.0, 1.0, 2500.0, 9000.0, 5000.0, 1000.0};
    return s;
}

// One locus with the given count of samples carrying its effect out of 10.
ChainState single_locus_fst(int nb_alpha) {
    ChainState s = make_state(DataKind::codominant, 1, 1);
    s.nb_alpha = {nb_alpha};
    s.post_alpha = {20.0};
    s.post_fst = {5.0};
    return s;
}

void write_fst_file(const ChainState& s, std::ostream& out, int n) {
    write_fst_header(out);
    write_fst_rows(s, out, n);
}

// Trace of codominant data: no Fis columns; beta = ln(1/9) is an Fst of 0.1.
ChainState trace_codominant() {
    ChainState s = make_state(DataKind::codominant, 2, 2);
    s.iter = 50010;
    s.log_likelihood = -1234.56789012;
    s.beta = {std::log(0.1 / 0.9), 0.0};
    s.alpha = {0.0, 1.23456789e-5};
    return s;
}

// Trace of dominant data with the second of three loci discarded.
ChainState trace_dominant_discarded() {
    ChainState s = make_state(DataKind::dominant, 3, 2);
    s.discarded_loci[1] = 1;
    s.iter = 10;
    s.log_likelihood = -10.0;
    s.f = {0.5, 0.123456789};
    s.beta = {2.0, -1.0};
    s.alpha = {0.25, 99.0, -3.14159265358979};
    return s;
}

// Trace of matrix data with -fstat: Fis and Fst columns, no alpha columns.
ChainState trace_fstat_matrix() {
    ChainState s = make_state(DataKind::band_intensity, 2, 1);
    s.fstat = true;
    s.iter = 20;
    s.log_likelihood = -5.5;
    s.f = {0.25};
    s.alpha = {7.0, 8.0};
    return s;
}

void write_trace(const ChainState& s, std::ostream& out) {
    write_trace_header(s, out);
    write_output(s, out);
    write_output(s, out);  // a second row: the settings of the first change nothing
}

ChainState acc_codominant() {
    ChainState s = make_state(DataKind::codominant, 1, 1);
    s.iter = 2000;
    s.acc_alpha[0] = 1000.0;  // over r = 4
    s.acc_beta[0] = 700.0;
    s.acc_freq_ancestral[0] = 1.0;
    return s;
}

ChainState acc_dominant() {
    ChainState s = make_state(DataKind::dominant, 2, 2);
    s.iter = 4000;
    s.acc_beta = {4000.0, 9.0};
    s.acc_freq_ancestral = {2.0, 9.0};
    s.acc_freq = {{1000.0, 9.0}, {9.0, 9.0}};
    s.acc_f = {9.0, 9.0};  // dominant rows carry no Fis rate
    return s;
}

ChainState acc_matrix() {
    ChainState s = make_state(DataKind::band_intensity, 1, 1);
    s.iter = 1000;
    s.acc_alpha[0] = 300.0;  // over r = 2
    s.acc_beta[0] = 500.0;
    s.acc_freq_ancestral[0] = 100.0;
    s.acc_freq[0][0] = 1.0;
    s.acc_f[0] = 20.0;
    s.acc_mu[0] = 0.0;
    s.acc_delta[0] = 1000.0;
    s.acc_sigma1[0] = 123.0;
    s.acc_sigma2[0] = 999.0;
    return s;
}

void write_acc(const ChainState& s, std::ostream& out, double r) {
    write_acc_rate_header(s, out);
    write_acc_rate_row(s, out, r);
}

// Scales as twenty pilot runs leave them: var_prop_a_p, never accepted, is
// divided by 1.2 after every run.
ChainState pilot_dominant() {
    ChainState s = make_state(DataKind::dominant, 2, 1);
    s.discarded_loci[0] = 1;
    s.var_prop_a_p = 0.2;
    for (int r = 0; r < 20; ++r) s.var_prop_a_p /= 1.2;
    s.var_prop_alpha = {1.2, 1.0};
    s.var_prop_beta = {0.7};
    s.e_freq = {{0.2 * 1.2}, {0.2}};
    s.e_ancestral = {0.2 / 1.1, 0.2};
    s.mean_alpha = {7.0, 0.5};
    s.var_alpha = {7.0, 5.0};
    return s;
}

ChainState pilot_codominant() {
    ChainState s = make_state(DataKind::codominant, 1, 1);
    s.var_prop_alpha = {1.0};
    s.var_prop_beta = {0.7};
    s.e_ancestral = {0.2};
    s.mean_alpha = {-0.01};
    s.var_alpha = {0.03};
    return s;
}

ChainState pilot_matrix() {
    ChainState s = make_state(DataKind::band_intensity, 1, 1);
    s.var_prop_alpha = {1.0};
    s.var_prop_beta = {0.7 / 1.2};
    s.var_prop_a_p = 0.2;
    s.e_freq = {{0.2}};
    s.e_mu = {0.01};
    s.e_delta = {0.011};
    s.var_prop_sigma1 = {0.3};
    s.var_prop_sigma2 = {0.36};
    s.e_ancestral = {0.2};
    s.mean_alpha = {0.0};
    s.var_alpha = {5.0};
    return s;
}

// Band frequencies summed over 4 kept samples; locus 2 is discarded.
ChainState freq_sums() {
    ChainState s = make_state(DataKind::dominant, 3, 2);
    s.discarded_loci[1] = 1;
    const double sums[2][3] = {{1.0, 9.0, 4.938268}, {0.4, 9.0, 0.0001}};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 3; ++i) s.pop[j].locus[i].sum_freq = sums[j][i];
    }
    return s;
}

struct WriterCase {
    const char* name;
    std::function<void(std::ostream&)> write;
    std::string expected;
};

TEST(ResultFiles, WritersProduceExactText) {
    const std::vector<WriterCase> cases = {
        {"fst header alone (no kept sample)", [](std::ostream& o) { write_fst_header(o); },
         "    prob  log10(PO)  alpha  fst\n"},
        {"fst rows: first-row and later-row formats, prob 0, 1, 0.5, discarded locus",
         [](std::ostream& o) { write_fst_file(fst_state(), o, 10000); },
         "    prob  log10(PO)  alpha  fst\n"
         "1  0.0296 -1.51566 0.0012389 0.10000\n"
         "3  0.0000 -1000.0 0.0000 0.25000\n"
         "4  1.0000 1000.0 1.5000 0.90000\n"
         "5  0.50000 0.0000 -0.25000 0.50000\n"
         "6  0.029600 -1.5157 0.0012389 0.10000\n"},
        {"fst first row prob 0", [](std::ostream& o) { write_fst_file(single_locus_fst(0), o, 10); },
         "    prob  log10(PO)  alpha  fst\n1  0 -1000 2.0000 0.50000\n"},
        {"fst first row prob 1", [](std::ostream& o) { write_fst_file(single_locus_fst(10), o, 10); },
         "    prob  log10(PO)  alpha  fst\n1  1 1000 2.0000 0.50000\n"},
        {"fst first row prob 0.5", [](std::ostream& o) { write_fst_file(single_locus_fst(5), o, 10); },
         "    prob  log10(PO)  alpha  fst\n1  0.5 0 2.0000 0.50000\n"},

        {"trace codominant: no Fis", [](std::ostream& o) { write_trace(trace_codominant(), o); },
         "logL Fst1 Fst2 alpha1 alpha2 \n"
         "50010   -1234.5679 0.1 0.5 0 1.2345679e-05\n"
         "50010   -1234.5679 0.1 0.5 0 1.2345679e-05\n"},
        {"trace dominant with a discarded locus", [](std::ostream& o) { write_trace(trace_dominant_discarded(), o); },
         "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha3 \n"
         "10   -10 0.5 0.12345679 0.88079708 0.26894142 0.25 -3.1415927\n"
         "10   -10 0.5 0.12345679 0.88079708 0.26894142 0.25 -3.1415927\n"},
        {"trace matrix kind with fstat", [](std::ostream& o) { write_trace(trace_fstat_matrix(), o); },
         "logL Fis1 Fst1 \n"
         "20   -5.5 0.25 0.5\n"
         "20   -5.5 0.25 0.5\n"},

        {"acceptance rates codominant", [](std::ostream& o) { write_acc(acc_codominant(), o, 4.0); },
         "alpha beta  ances \n250. 0.350 0.000500\n"},
        {"acceptance rates dominant: trailing blank, no a_p value",
         [](std::ostream& o) { write_acc(acc_dominant(), o, 1.0); },
         "alpha beta  ances freq   a_p   \n0.00 1.00 0.000500 0.250 \n"},
        {"acceptance rates matrix kind", [](std::ostream& o) { write_acc(acc_matrix(), o, 2.0); },
         "alpha beta  ances freq   a_p   f     mu    delta sigma1 sigma2 \n"
         "150. 0.500 0.100 0.00100 0.0200 0.00 1.00 0.123 0.999\n"},

        {"pilot file dominant, discarded first locus", [](std::ostream& o) { write_pilot_file(pilot_dominant(), o); },
         "\n"
         "Variance of alpha proposal: 1.20\n"
         "Variance of beta proposal: 0.700\n"
         "Variance of a proposal: 0.00522\n"
         "Variance of allele freq proposal: 0.240\n"
         "Variance of ancestral allele freq proposal: 0.182\n"
         "Mean and variance alpha_2 RJ proposal: 0.500 , 5.00\n"},
        {"pilot file codominant", [](std::ostream& o) { write_pilot_file(pilot_codominant(), o); },
         "\n"
         "Variance of alpha proposal: 1.00\n"
         "Variance of beta proposal: 0.700\n"
         "Variance of ancestral allele freq proposal: 0.200\n"
         "Mean and variance alpha_1 RJ proposal: -0.0100 , 0.0300\n"},
        {"pilot file matrix kind", [](std::ostream& o) { write_pilot_file(pilot_matrix(), o); },
         "\n"
         "Variance of alpha proposal: 1.00\n"
         "Variance of beta proposal: 0.583\n"
         "Variance of a proposal: 0.200\n"
         "Variance of allele freq proposal: 0.200\n"
         "Variance of mu proposal: 0.0100\n"
         "Variance of delta proposal: 0.0110\n"
         "Variance of sigma1 proposal: 0.300\n"
         "Variance of sigma2 proposal: 0.360\n"
         "Variance of ancestral allele freq proposal: 0.200\n"
         "Mean and variance alpha_1 RJ proposal: 0.00 , 5.00\n"},

        {"freq matrix with a discarded locus", [](std::ostream& o) { write_freq_matrix(freq_sums(), o, 4); },
         "    locus1 locus3 \n"
         "pop1 0.25 1.23457 \n"
         "pop2 0.1 2.5e-05 \n"},
    };
    for (const WriterCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        c.write(out);
        EXPECT_EQ(out.str(), c.expected);
    }
}

// The odds are formed and logged in extended precision: for these p the
// double computation log10(p / (1 - p)) misses the correctly rounded value
// (from 200-bit arithmetic) by an ulp or more.
TEST(ResultFiles, Log10PosteriorOddsInExtendedPrecision) {
    struct Case {
        double p;
        double expected;
    };
    const Case cases[] = {
        {0.0, -1000.0},
        {1.0, 1000.0},
        {0.5, 0.0},
        {0.25, -0.47712125471966244},  // log10(1/3)
        {0.4, -0.1760912590556812},    // log10(2/3)
        {0.125, -0.8450980400142568},  // log10(1/7)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(log10_posterior_odds(c.p), c.expected);
    }
}

// No locus or no population: the rows that report the first of each write
// nothing rather than read past an array.
TEST(ResultFiles, EmptyStateWritesNoRates) {
    const ChainState s = make_state(DataKind::dominant, 0, 0);
    std::ostringstream rates, pilot;
    write_acc_rate_row(s, rates, 1.0);
    write_pilot_file(s, pilot);
    EXPECT_EQ(rates.str(), "");
    EXPECT_EQ(pilot.str(), "\n");
}

}  // namespace
}  // namespace tarnwick
