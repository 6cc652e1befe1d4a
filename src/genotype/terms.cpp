#include "genotype/terms.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/sweep.hpp"
#include "genotype/current_terms.hpp"
#include "genotype/likelihood.hpp"

namespace tarnwick {

ThetaSide theta_side(double theta, double pa) {
    return {theta, gammaln(theta), gammaln(pa * theta), gammaln((1.0 - pa) * theta)};
}

double beta_density_change(const ThetaSide& t1, const ThetaSide& t0, double pa, double log_p, double log_1mp) {
    const double dtheta = t1.theta - t0.theta;
    return t1.lg_theta - t0.lg_theta - t1.lg_pa_theta + t0.lg_pa_theta - t1.lg_qa_theta + t0.lg_qa_theta
         + pa * dtheta * log_p + (1.0 - pa) * dtheta * log_1mp;
}

double beta_density_change(double theta1, double theta0, double pa, float p) {
    const double pd = p;
    return beta_density_change(theta_side(theta1, pa), theta_side(theta0, pa), pa, std::log(pd),
                               std::log(1.0 - pd));
}

namespace {

// S from its terms, added in this order: lnG(theta) - lnG(N + theta), then
// lnG(q_k theta + c_k) - lnG(q_k theta) for each allele k in turn.
// `allele(k)` gives the pair of allele k.
template <class AlleleTerms>
double sum_partial_loglik(double lg_theta, double lg_genes_theta, int nb_alleles, AlleleTerms allele) {
    double sum = lg_theta - lg_genes_theta;
    for (int k = 0; k < nb_alleles; ++k) {
        const std::pair<double, double> lg = allele(k);
        sum += lg.first - lg.second;
    }
    return sum;
}

// S(theta) of a cell with N gene copies and K alleles of frequencies q and
// counts count(k) (as doubles: exact); when `out` is not null it receives
// the whole cell, its data included. gammaln(N + theta) is gammaln(theta)
// when N = 0, and gammaln(q theta + c) is gammaln(q theta) when c = 0
// (adding 0 changes no bit), so those are not evaluated twice.
template <class Count>
double partial_loglik_terms(double N, int K, const double* q, Count count, double theta, double* out) {
    const double lg_theta = gammaln(theta);
    const double lg_genes_theta = N == 0.0 ? lg_theta : gammaln(N + theta);
    const double sum = sum_partial_loglik(lg_theta, lg_genes_theta, K, [&](int k) {
        const double qt = q[k] * theta;
        const double c = count(k);
        const double lg_qt = gammaln(qt);
        const double lg_qt_c = c == 0.0 ? lg_qt : gammaln(qt + c);
        if (out != nullptr) {
            double* a = out + term::allele(k);
            a[term::lg_qt_c] = lg_qt_c;
            a[term::lg_qt] = lg_qt;
            a[term::count] = c;
        }
        return std::make_pair(lg_qt_c, lg_qt);
    });
    if (out != nullptr) {
        out[term::theta] = theta;
        out[term::lg_theta] = lg_theta;
        out[term::lg_genes_theta] = lg_genes_theta;
        out[term::partial_loglik] = sum;
        out[term::genes] = N;
    }
    return sum;
}

}  // namespace

double codominant_partial_loglik(const locus_data& r, const freq_data& q, double theta, double* cell) {
    return partial_loglik_terms(
        r.nb_genes, r.nb_alleles, q.allele.data(),
        [&](int k) { return static_cast<double>(r.data_allele_count[k]); }, theta, cell);
}

void refresh_partial_loglik(double* cell, int nb_alleles) {
    cell[term::partial_loglik] =
        sum_partial_loglik(cell[term::lg_theta], cell[term::lg_genes_theta], nb_alleles, [&](int k) {
            const double* a = cell + term::allele(k);
            return std::make_pair(a[term::lg_qt_c], a[term::lg_qt]);
        });
}

namespace {

// Where a move keeps the proposed terms of a cell: its slot among the
// pending terms (of the worker, for a locus move), or nowhere when
// CurrentTerms are not ready.
double* pending_of_locus_move(ChainState& s, int i, int j, int worker) {
    if (!s.terms.ready) return nullptr;
    return s.terms.pending_of_locus(worker) + static_cast<std::size_t>(j) * s.terms.width[i];
}
double* pending_of_population_move(ChainState& s, int i) {
    if (!s.terms.ready) return nullptr;
    return s.terms.pending.data() + s.terms.column[i];
}

void keep_theta_side(double* cell, const ThetaSide& t) {
    if (cell == nullptr) return;
    cell[term::theta] = t.theta;
    cell[term::lg_theta] = t.lg_theta;
    cell[term::lg_pa_theta] = t.lg_pa_theta;
    cell[term::lg_qa_theta] = t.lg_qa_theta;
}

// D of cell (i, j) from its proposed side t1 to its current side, whose
// effects are a0 and b0.
double density_change_to(const ChainState& s, int i, int j, const ThetaSide& t1, double a0, double b0) {
    const double pa = s.freq_ancestral[i];
    if (s.terms.ready) {
        const double* c = s.terms.cell(i, j);
        const ThetaSide t0{c[term::theta], c[term::lg_theta], c[term::lg_pa_theta], c[term::lg_qa_theta]};
        return beta_density_change(t1, t0, pa, c[term::log_p], c[term::log_1mp]);
    }
    const double pd = s.pop[j].locus[i].freq;
    return beta_density_change(t1, theta_side(theta_of(a0, b0), pa), pa, std::log(pd), std::log(1.0 - pd));
}

// S of cell (i, j) at the proposed theta. With the terms ready it reads the
// counts from the cell and writes the proposed cell to `pending`; otherwise
// it reads them from the locus record.
double proposed_partial_loglik(const ChainState& s, int i, int j, double theta, double* pending) {
    const freq_data& q = s.freq_locus[i];
    if (pending == nullptr) return codominant_partial_loglik(s.pop[j].locus[i], q, theta);
    const double* now = s.terms.cell(i, j);
    return partial_loglik_terms(
        now[term::genes], q.nb_alleles, q.allele.data(),
        [&](int k) { return now[term::allele(k) + term::count]; }, theta, pending);
}

// S of cell (i, j) at the current state, whose effects are a and b.
double partial_loglik_now(const ChainState& s, int i, int j, double a, double b) {
    if (s.terms.ready) return s.terms.cell(i, j)[term::partial_loglik];
    return codominant_partial_loglik(s.pop[j].locus[i], s.freq_locus[i], theta_of(a, b));
}

}  // namespace

double add_locus_beta_density_changes(ChainState& s, int i, double a1, double a0, double start, int worker) {
    double R = start;
    const double pa = s.freq_ancestral[i];
    for (int j = 0; j < s.J; ++j) {
        const ThetaSide t1 = theta_side(theta_of(a1, s.beta[j]), pa);
        R = R + density_change_to(s, i, j, t1, a0, s.beta[j]);
        keep_theta_side(pending_of_locus_move(s, i, j, worker), t1);
    }
    return R;
}

PartialLoglikSums locus_partial_logliks(ChainState& s, int i, double a1, double a0, int worker) {
    PartialLoglikSums L{0.0, 0.0};
    for (int j = 0; j < s.J; ++j) {
        L.L0 += partial_loglik_now(s, i, j, a0, s.beta[j]);
        L.L1 += proposed_partial_loglik(s, i, j, theta_of(a1, s.beta[j]), pending_of_locus_move(s, i, j, worker));
    }
    return L;
}

// The population moves: each locus's term computed side by side into
// sweep.locus_term (and locus_term2), then added in locus order.
double add_population_beta_density_changes(ChainState& s, int j, double b1, double b0, double start) {
    SweepSpace& w = sweep_space(s);
    for_each_kept_locus(s, locus_grain(s), [&](int i, int) {
        if (const double* next = next_locus_cell(s, i, j)) {
            __builtin_prefetch(next);
            __builtin_prefetch(next + s.terms.width[i + 1] - 1);
        }
        const ThetaSide t1 = theta_side(theta_of(s.alpha[i], b1), s.freq_ancestral[i]);
        w.locus_term[i] = density_change_to(s, i, j, t1, s.alpha[i], b0);
        keep_theta_side(pending_of_population_move(s, i), t1);
    });
    double R = start;
    for (int i = 0; i < s.I; ++i)
        if (!s.discarded_loci[i]) R = R + w.locus_term[i];
    return R;
}

PartialLoglikSums population_partial_logliks(ChainState& s, int j, double b1, double b0) {
    SweepSpace& w = sweep_space(s);
    for_each_kept_locus(s, locus_grain(s), [&](int i, int) {
        if (const double* next = next_locus_cell(s, i, j)) {
            __builtin_prefetch(next);
            __builtin_prefetch(next + s.terms.width[i + 1] - 1);
        }
        w.locus_term[i] = partial_loglik_now(s, i, j, s.alpha[i], b0);
        w.locus_term2[i] = proposed_partial_loglik(s, i, j, theta_of(s.alpha[i], b1), pending_of_population_move(s, i));
    });
    PartialLoglikSums L{0.0, 0.0};
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        L.L0 += w.locus_term[i];
        L.L1 += w.locus_term2[i];
    }
    return L;
}

void fold_partial_logliks(ChainState& s, const MoveResult& r) {
    if (r.accepted) s.log_likelihood = s.log_likelihood - r.removed + r.added;
}

// A codominant move replaces whole cells; the others only their theta side.
void accept_locus_terms(ChainState& s, int i, int worker) {
    CurrentTerms& t = s.terms;
    if (!t.ready) return;
    const std::size_t w = static_cast<std::size_t>(t.width[i]);
    const std::size_t kept = is_codominant(s) ? w : static_cast<std::size_t>(term::lg_qa_theta + 1);
    for (int j = 0; j < s.J; ++j) {
        const double* from = t.pending_of_locus(worker) + j * w;
        std::copy(from, from + kept, t.cell(i, j));
    }
}

void accept_population_terms(ChainState& s, int j) {
    CurrentTerms& t = s.terms;
    if (!t.ready) return;
    const bool whole = is_codominant(s);
    for_each_kept_locus(s, copy_grain(s), [&](int i, int) {
        const double* from = t.pending.data() + t.column[i];
        const std::size_t kept = whole ? static_cast<std::size_t>(t.width[i]) : term::lg_qa_theta + 1;
        std::copy(from, from + kept, t.cell(i, j));
    });
}

}  // namespace tarnwick
