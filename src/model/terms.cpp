#include "model/terms.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/likelihood.hpp"

namespace tarnwick {

ThetaSide theta_side(double theta, double pa) {
    return {theta, gammaln(theta), gammaln(pa * theta), gammaln((1.0 - pa) * theta)};
}

void theta_sides(const BatchKernels& k, const double* exponent, const double* pa, std::size_t pa_step, std::size_t n,
                 ThetaSide* out) {
    constexpr std::size_t w = theta_side_arguments;
    double theta[theta_side_batch];
    double args[w * theta_side_batch];
    double lg[w * theta_side_batch];
    for (std::size_t c0 = 0; c0 < n; c0 += theta_side_batch) {
        const std::size_t m = std::min(theta_side_batch, n - c0);
        k.exp(exponent + c0, theta, m);
        for (std::size_t c = 0; c < m; ++c) gather_theta_side(theta[c], pa[(c0 + c) * pa_step], args + w * c);
        k.lgamma(args, lg, w * m);
        for (std::size_t c = 0; c < m; ++c) out[c0 + c] = theta_side_of(theta[c], lg + w * c);
    }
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
// counts count(k) (as doubles: exact), one value at a time in the described
// arithmetic; when `out` is not null it receives the whole cell, its data
// included. gammaln(N + theta) is gammaln(theta) when N = 0, and
// gammaln(q theta + c) is gammaln(q theta) when c = 0 (adding 0 changes no
// bit), so those are not evaluated twice. The moves and the cells compute
// the same terms on batches (below); this is the one-cell form.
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
            double* a = out + CodominantCell::allele(k);
            a[CodominantCell::lg_qt_c] = lg_qt_c;
            a[CodominantCell::lg_qt] = lg_qt;
            a[CodominantCell::count] = c;
        }
        return std::make_pair(lg_qt_c, lg_qt);
    });
    if (out != nullptr) {
        out[Cell::theta] = theta;
        out[Cell::lg_theta] = lg_theta;
        out[CodominantCell::lg_genes_theta] = lg_genes_theta;
        out[CodominantCell::partial_loglik] = sum;
        out[CodominantCell::genes] = N;
    }
    return sum;
}

}  // namespace

double codominant_partial_loglik(const locus_data& r, const freq_data& q, double theta, double* cell) {
    return partial_loglik_terms(
        r.nb_genes, r.nb_alleles, q.allele.data(),
        [&](int k) { return static_cast<double>(r.data_allele_count[k]); }, theta, cell);
}

std::size_t gather_partial_loglik(const double* cell, double theta, int nb_alleles, const double* q, double* x) {
    const double N = cell[CodominantCell::genes];
    // Whether a count is 0 follows no pattern a branch could learn: the
    // argument is always written, and kept by counting it or not (the room
    // holds one more than the arguments).
    std::size_t n = 0;
    x[n++] = theta;
    x[n] = N + theta;
    n += N != 0.0 ? 1 : 0;
    for (int k = 0; k < nb_alleles; ++k) {
        const double qt = q[k] * theta;
        const double c = cell[CodominantCell::allele(k) + CodominantCell::count];
        x[n++] = qt;
        x[n] = qt + c;
        n += c != 0.0 ? 1 : 0;
    }
    return n;
}

std::size_t combine_partial_loglik(double* cell, int nb_alleles, const double* lg) {
    std::size_t n = 0;
    const double lg_theta = lg[n++];
    cell[Cell::lg_theta] = lg_theta;
    cell[CodominantCell::lg_genes_theta] = cell[CodominantCell::genes] == 0.0 ? lg_theta : lg[n++];
    for (int k = 0; k < nb_alleles; ++k) {
        double* a = cell + CodominantCell::allele(k);
        const double lg_qt = lg[n++];
        a[CodominantCell::lg_qt] = lg_qt;
        a[CodominantCell::lg_qt_c] = a[CodominantCell::count] == 0.0 ? lg_qt : lg[n++];
    }
    refresh_partial_loglik(cell, nb_alleles);
    return n;
}

void set_cell_counts(const locus_data& r, double* cell) {
    cell[CodominantCell::genes] = r.nb_genes;
    for (int k = 0; k < r.nb_alleles; ++k)
        cell[CodominantCell::allele(k) + CodominantCell::count] = static_cast<double>(r.data_allele_count[k]);
}

void refresh_cell_counts(const ChainState& s, const locus_data& r, const freq_data& q, double* cell,
                         const KernelBatch& b) {
    const double theta = cell[Cell::theta];
    set_cell_counts(r, cell);
    std::size_t n = 0;
    for (int k = 0; k < r.nb_alleles; ++k) {
        const double c = cell[CodominantCell::allele(k) + CodominantCell::count];
        if (c != 0.0) b.x[n++] = q.allele[k] * theta + c;
    }
    s.kernels->lgamma(b.x, b.out, n);
    n = 0;
    for (int k = 0; k < r.nb_alleles; ++k) {
        double* a = cell + CodominantCell::allele(k);
        a[CodominantCell::lg_qt_c] = a[CodominantCell::count] == 0.0 ? a[CodominantCell::lg_qt] : b.out[n++];
    }
    refresh_partial_loglik(cell, r.nb_alleles);
}

void refresh_partial_loglik(double* cell, int nb_alleles) {
    cell[CodominantCell::partial_loglik] =
        sum_partial_loglik(cell[Cell::lg_theta], cell[CodominantCell::lg_genes_theta], nb_alleles, [&](int k) {
            const double* a = cell + CodominantCell::allele(k);
            return std::make_pair(a[CodominantCell::lg_qt_c], a[CodominantCell::lg_qt]);
        });
}

namespace {

void keep_theta_side(double* cell, const ThetaSide& t) {
    cell[Cell::theta] = t.theta;
    cell[Cell::lg_theta] = t.lg_theta;
    cell[BandCell::lg_pa_theta] = t.lg_pa_theta;
    cell[BandCell::lg_qa_theta] = t.lg_qa_theta;
}

// D of cell (i, j) from its proposed side t1 to its current side.
double density_change_to(const ChainState& s, int i, int j, const ThetaSide& t1) {
    const double pa = s.freq_ancestral[i];
    const double* c = s.terms.cell(i, j);
    const ThetaSide t0{c[Cell::theta], c[Cell::lg_theta], c[BandCell::lg_pa_theta], c[BandCell::lg_qa_theta]};
    return beta_density_change(t1, t0, pa, c[BandCell::log_p], c[BandCell::log_1mp]);
}

// The data of proposed cell `pending` from the current cell (i, j), and
// theta.
void start_proposed_cell(const ChainState& s, int i, int j, double theta, double* pending) {
    const double* now = s.terms.cell(i, j);
    pending[Cell::theta] = theta;
    pending[CodominantCell::genes] = now[CodominantCell::genes];
    for (int k = 0; k < s.freq_locus[i].nb_alleles; ++k)
        pending[CodominantCell::allele(k) + CodominantCell::count] = now[CodominantCell::allele(k) + CodominantCell::count];
}

// Calls batch(first, last) for the consecutive loci [first, last) of the
// span whose cells together are no wider than its batch room, so that
// their terms' arguments fit it (the engine makes the room at least as
// wide as any locus's cell, so every range holds a locus).
template <class Batch>
void in_batches(const ChainState& s, const PopulationSpan& span, Batch batch) {
    int first = span.begin;
    while (first < span.end) {
        int last = first;
        std::size_t used = 0;
        do {
            used += static_cast<std::size_t>(s.terms.width[last]);
            ++last;
        } while (last < span.end && used + static_cast<std::size_t>(s.terms.width[last]) <= span.batch.room);
        batch(first, last);
        first = last;
    }
}

// theta = exp(-(alpha + b1)) of every kept locus of [first, last) in
// population move b1, through the kernel, in locus order at the end of the
// batch's results: the loci's lnG values, fewer than their cells' entries
// less one a cell, never reach them.
const double* population_thetas(const ChainState& s, const PopulationSpan& span, int first, int last, double b1) {
    const KernelBatch& b = span.batch;
    std::size_t n = 0;
    for (int i = first; i < last; ++i)
        if (!s.discarded_loci[i]) b.x[n++] = -(s.alpha[i] + b1);
    double* const thetas = b.out + (b.room - n);
    s.kernels->exp(b.x, thetas, n);
    return thetas;
}

// A population's cells lie a row apart, too far for the processor to
// foresee, and a pass over a batch's cells does little with each: the
// current cell of the locus this far ahead is asked for from memory while
// this one's is read. (Measured on 25 000 loci: without it the population
// moves were 10 % slower than cell by cell.)
constexpr int cells_ahead = 16;

void fetch_cell_ahead(const ChainState& s, int i, int j) {
    if (i + cells_ahead >= s.I) return;
    const double* c = s.terms.cell(i + cells_ahead, j);
    __builtin_prefetch(c);
    __builtin_prefetch(c + s.terms.width[i + cells_ahead] - 1);
}

// Before the kernel runs on a batch, the current and pending cells of as
// many loci after it are asked for, to arrive while it runs.
void fetch_next_batch(const ChainState& s, const PopulationSpan& span, int j, int first, int last) {
    const int end = std::min(span.end, last + (last - first));
    for (int i = last; i < end; ++i) {
        const double* now = s.terms.cell(i, j);
        const double* pending = span.cells + s.terms.column[i];
        const int w = s.terms.width[i];
        __builtin_prefetch(now);
        __builtin_prefetch(now + w - 1);
        __builtin_prefetch(pending, 1);
        __builtin_prefetch(pending + w - 1, 1);
    }
}

double partial_loglik_now(const ChainState& s, int i, int j) { return s.terms.cell(i, j)[CodominantCell::partial_loglik]; }

// Entries of a cell an accepted effect move replaces.
std::size_t moved_entries(const ChainState& s, int i) {
    return kind_traits(s.kind).allele_counts ? static_cast<std::size_t>(s.terms.width[i])
                            : static_cast<std::size_t>(BandCell::lg_qa_theta + 1);
}

}  // namespace

// The proposed sides of the J cells a batch at a time, then D added cell by
// cell in population order.
double add_locus_beta_density_changes(const ChainState& s, int i, double a1, double start, const PendingTerms& p) {
    double R = start;
    const double* pa = &s.freq_ancestral[i];
    double exponent[theta_side_batch];
    ThetaSide t1[theta_side_batch];
    const std::size_t J = static_cast<std::size_t>(std::max(s.J, 0));
    for (std::size_t j0 = 0; j0 < J; j0 += theta_side_batch) {
        const std::size_t m = std::min(theta_side_batch, J - j0);
        for (std::size_t c = 0; c < m; ++c) exponent[c] = -(a1 + s.beta[j0 + c]);
        theta_sides(*s.kernels, exponent, pa, 0, m, t1);
        for (std::size_t c = 0; c < m; ++c) {
            const int j = static_cast<int>(j0 + c);
            R = R + density_change_to(s, i, j, t1[c]);
            keep_theta_side(pending_cell(s, p, i, j), t1[c]);
        }
    }
    return R;
}

// The thetas of the J cells in one call of the exp kernel, the lnG terms
// of all of them in one call of the lgamma kernel, then S cell by cell.
PartialLoglikSums locus_partial_logliks(const ChainState& s, int i, double a1, const PendingTerms& p) {
    const KernelBatch& b = p.batch;
    const std::size_t J = static_cast<std::size_t>(s.J);
    const freq_data& q = s.freq_locus[i];
    for (std::size_t j = 0; j < J; ++j) b.x[j] = -(a1 + s.beta[j]);
    s.kernels->exp(b.x, b.out, J);
    std::size_t n = 0;
    for (int j = 0; j < s.J; ++j) {
        double* pending = pending_cell(s, p, i, j);
        start_proposed_cell(s, i, j, b.out[j], pending);
        n += gather_partial_loglik(pending, b.out[j], q.nb_alleles, q.allele.data(), b.x + n);
    }
    s.kernels->lgamma(b.x, b.out, n);
    PartialLoglikSums L{0.0, 0.0};
    n = 0;
    for (int j = 0; j < s.J; ++j) {
        double* pending = pending_cell(s, p, i, j);
        n += combine_partial_loglik(pending, q.nb_alleles, b.out + n);
        L.L0 += partial_loglik_now(s, i, j);
        L.L1 += pending[CodominantCell::partial_loglik];
    }
    return L;
}

void population_beta_density_changes(const ChainState& s, int j, double b1, const PopulationSpan& span) {
    const KernelBatch& b = span.batch;
    in_batches(s, span, [&](int first, int last) {
        const double* theta = population_thetas(s, span, first, last, b1);
        std::size_t n = 0, m = 0;
        for (int i = first; i < last; ++i) {
            if (s.discarded_loci[i]) continue;
            gather_theta_side(theta[m++], s.freq_ancestral[i], b.x + n);
            n += theta_side_arguments;
        }
        fetch_next_batch(s, span, j, first, last);
        s.kernels->lgamma(b.x, b.out, n);
        n = m = 0;
        for (int i = first; i < last; ++i) {
            if (s.discarded_loci[i]) continue;
            fetch_cell_ahead(s, i, j);
            double* pending = span.cells + s.terms.column[i];
            const ThetaSide t1 = theta_side_of(theta[m++], b.out + n);
            n += theta_side_arguments;
            keep_theta_side(pending, t1);
            span.term(i, 0) = density_change_to(s, i, j, t1);
        }
    });
}

void population_partial_logliks(const ChainState& s, int j, double b1, const PopulationSpan& span) {
    const KernelBatch& b = span.batch;
    in_batches(s, span, [&](int first, int last) {
        const double* theta = population_thetas(s, span, first, last, b1);
        std::size_t n = 0, m = 0;
        for (int i = first; i < last; ++i) {
            if (s.discarded_loci[i]) continue;
            fetch_cell_ahead(s, i, j);
            const freq_data& q = s.freq_locus[i];
            n += gather_partial_loglik(s.terms.cell(i, j), theta[m++], q.nb_alleles, q.allele.data(), b.x + n);
        }
        fetch_next_batch(s, span, j, first, last);
        s.kernels->lgamma(b.x, b.out, n);
        n = m = 0;
        for (int i = first; i < last; ++i) {
            if (s.discarded_loci[i]) continue;
            double* pending = span.cells + s.terms.column[i];
            start_proposed_cell(s, i, j, theta[m++], pending);
            n += combine_partial_loglik(pending, s.freq_locus[i].nb_alleles, b.out + n);
            span.term(i, 0) = partial_loglik_now(s, i, j);
            span.term(i, 1) = pending[CodominantCell::partial_loglik];
        }
    });
}

void fold_partial_logliks(ChainState& s, const MoveResult& r) {
    if (r.accepted) s.log_likelihood = s.log_likelihood - r.removed + r.added;
}

void accept_locus_terms(ChainState& s, int i, const PendingTerms& p) {
    const std::size_t kept = moved_entries(s, i);
    for (int j = 0; j < s.J; ++j) {
        const double* from = pending_cell(s, p, i, j);
        std::copy(from, from + kept, s.terms.cell(i, j));
    }
}

void accept_population_cell(ChainState& s, int i, int j, const double* pending) {
    std::copy(pending, pending + moved_entries(s, i), s.terms.cell(i, j));
}

}  // namespace tarnwick
