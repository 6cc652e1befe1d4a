#include "model/current_terms.hpp"

#include <algorithm>
#include <cmath>

#include "model/intensity_values.hpp"
#include "model/likelihood.hpp"
#include "model/logit_frequency.hpp"
#include "model/terms.hpp"

namespace tarnwick {

namespace {

// Entries of a cell of locus i for the data kind.
int cell_width(const ChainState& s, int i) {
    const CellLayout& layout = cell_layout(s.kind);
    const int alleles = layout.per_allele > 0 ? s.freq_locus[i].nb_alleles : 0;
    return layout.fixed + layout.per_allele * alleles + (s.logit_freq && layout.logit_entry ? 1 : 0);
}

// The cells of a codominant locus take its number of alleles from
// freq_locus; the reader gives every population record of the locus that
// number. A state that breaks this (or any other shape the cells cannot
// hold) gets no cells.
bool cells_fit(const ChainState& s) {
    if (s.I < 0 || s.J < 0 || static_cast<int>(s.pop.size()) < s.J) return false;
    const KindTraits& kind = kind_traits(s.kind);
    if (kind.individual_values) {
        for (int j = 0; j < s.J; ++j)
            for (int i = 0; i < s.I; ++i) {
                const locus_data& r = s.pop[j].locus[i];
                if (static_cast<int>(r.intensity.size()) < r.nb_ind) return false;
            }
    }
    if (!kind.allele_counts) return true;
    if (static_cast<int>(s.freq_locus.size()) < s.I) return false;
    for (int i = 0; i < s.I; ++i) {
        const freq_data& q = s.freq_locus[i];
        if (q.nb_alleles < 0 || static_cast<int>(q.allele.size()) < q.nb_alleles) return false;
        for (int j = 0; j < s.J; ++j) {
            const locus_data& r = s.pop[j].locus[i];
            if (r.nb_alleles != q.nb_alleles || static_cast<int>(r.data_allele_count.size()) < r.nb_alleles)
                return false;
        }
    }
    return true;
}

void fill_band_frequency(const ChainState& s, double* c, int i, const locus_data& r) {
    if (s.logit_freq) {
        const FrequencySides f = frequency_sides(r.logit);
        c[BandCell::log_p] = f.log_p;
        c[BandCell::log_1mp] = f.log_1mp;
        c[logit_entry(s, i)] = r.logit;
        return;
    }
    const double p = r.freq;
    const double x[2] = {p, 1.0 - p};
    s.kernels->log(x, c + BandCell::log_p, 2);
}

// Under -logit_freq the cell's ln p and ln(1 - p) are current (they are
// filled first), so only p and 1 - p are formed again.
void fill_band_probability(const ChainState& s, double* c, const locus_data& r, double F) {
    BandTerms P;
    if (s.logit_freq) {
        const LogBand b = log_band_probability(*s.kernels, frequency_pair(r.logit, {c[BandCell::log_p], c[BandCell::log_1mp]}), F);
        P = {b.log_P, b.log_1mP};
    } else {
        P = band_terms_of(s, r, F);
    }
    c[DominantCell::log_P] = P.log_P;
    c[DominantCell::log_1mP] = P.log_1mP;
    c[DominantCell::binomial] = binomial_term(r, c[DominantCell::log_coefficient], c[DominantCell::log_P], c[DominantCell::log_1mP]);
}

// A band cell from its theta side: the frequency terms, and the band terms
// of the dominant kind.
void fill_band_cell(ChainState& s, int i, int j, const ThetaSide& t) {
    double* c = s.terms.cell(i, j);
    const locus_data& r = s.pop[j].locus[i];
    c[Cell::theta] = t.theta;
    c[Cell::lg_theta] = t.lg_theta;
    c[BandCell::lg_pa_theta] = t.lg_pa_theta;
    c[BandCell::lg_qa_theta] = t.lg_qa_theta;
    fill_band_frequency(s, c, i, r);
    if (s.kind == DataKind::dominant) {
        c[DominantCell::log_coefficient] = log_binomial_coefficient(r);
        fill_band_probability(s, c, r, s.f[j]);
    }
}

// The J cells of locus i, their thetas through the exp kernel and their
// lnG terms through the lgamma kernel, each in one call (the same batches
// as a move of the locus's effect).
void fill_cells(ChainState& s, int i, const KernelBatch& b) {
    const std::size_t J = static_cast<std::size_t>(s.J);
    for (std::size_t j = 0; j < J; ++j) b.x[j] = -(s.alpha[i] + s.beta[j]);
    s.kernels->exp(b.x, b.out, J);
    const bool counts = kind_traits(s.kind).allele_counts;
    std::size_t n = 0;
    for (int j = 0; j < s.J; ++j) {
        const double theta = b.out[j];
        if (counts) {
            double* c = s.terms.cell(i, j);
            c[Cell::theta] = theta;
            set_cell_counts(s.pop[j].locus[i], c);
            n += gather_partial_loglik(c, theta, s.freq_locus[i].nb_alleles, s.freq_locus[i].allele.data(), b.x + n);
        } else {
            s.terms.cell(i, j)[Cell::theta] = theta;
            gather_theta_side(theta, s.freq_ancestral[i], b.x + n);
            n += theta_side_arguments;
        }
    }
    s.kernels->lgamma(b.x, b.out, n);
    n = 0;
    for (int j = 0; j < s.J; ++j) {
        double* c = s.terms.cell(i, j);
        if (counts) {
            n += combine_partial_loglik(c, s.freq_locus[i].nb_alleles, b.out + n);
        } else {
            fill_band_cell(s, i, j, theta_side_of(c[Cell::theta], b.out + n));
            n += theta_side_arguments;
        }
    }
}

}  // namespace

bool lay_out_current_terms(ChainState& s) {
    CurrentTerms& t = s.terms;
    t = CurrentTerms();
    if (!cells_fit(s)) return false;
    const std::size_t I = static_cast<std::size_t>(std::max(s.I, 0));
    const std::size_t J = static_cast<std::size_t>(std::max(s.J, 0));
    t.row.assign(I + 1, 0);
    t.column.assign(I + 1, 0);
    t.width.assign(I, 0);
    std::size_t widest = 0;
    for (std::size_t i = 0; i < I; ++i) {
        t.width[i] = cell_width(s, static_cast<int>(i));
        const std::size_t w = static_cast<std::size_t>(t.width[i]);
        widest = std::max(widest, w);
        t.column[i + 1] = t.column[i] + w;
        t.row[i + 1] = t.row[i] + J * w;
    }
    t.cells.assign(t.row[I], 0.0);
    t.locus_span = J * widest;
    if (kind_traits(s.kind).individual_values) lay_out_intensity_values(s);
    return true;
}

void fill_locus_terms(ChainState& s, int i, const KernelBatch& b) {
    fill_cells(s, i, b);
    if (kind_traits(s.kind).individual_values) fill_intensity_values(s, i);
}

bool setup_current_terms(ChainState& s) {
    if (!lay_out_current_terms(s)) return false;
    std::vector<double> room(2 * s.terms.locus_span);
    const KernelBatch b{room.data(), room.data() + s.terms.locus_span, s.terms.locus_span};
    for (int i = 0; i < s.I; ++i) fill_locus_terms(s, i, b);
    return true;
}

BandTerms band_terms_now(const ChainState& s, int i, int j) {
    const double* c = s.terms.cell(i, j);
    return {c[DominantCell::log_P], c[DominantCell::log_1mP]};
}

BandTerms band_terms_of(const ChainState& s, const locus_data& r, double F) {
    if (s.logit_freq) {
        const LogBand P = log_band_probability(*s.kernels, frequency_forms(r.logit), F);
        return {P.log_P, P.log_1mP};
    }
    const double P = band_probability(r.freq, F);
    const double x[2] = {P, 1.0 - P};
    double l[2];
    s.kernels->log(x, l, 2);
    return {l[0], l[1]};
}

BandChange band_change(const ChainState& s, int i, int j) {
    return band_change(s, i, j, band_terms_of(s, s.pop[j].locus[i], s.f[j]));
}

BandChange band_change(const ChainState& s, int i, int j, const BandTerms& P) {
    const locus_data& r = s.pop[j].locus[i];
    const BandTerms P0 = band_terms_now(s, i, j);
    const int n = r.nb_ind;
    const int k = r.nb_band;
    return {P, k * (P.log_P - P0.log_P) + (n - k) * (P.log_1mP - P0.log_1mP)};
}

void accept_band_frequency(ChainState& s, int i, int j, const FrequencyTerms& p, const BandTerms& P) {
    double* c = s.terms.cell(i, j);
    c[BandCell::log_p] = p.log_p;
    c[BandCell::log_1mp] = p.log_1mp;
    c[DominantCell::log_P] = P.log_P;
    c[DominantCell::log_1mP] = P.log_1mP;
    c[DominantCell::binomial] = binomial_term(s.pop[j].locus[i], c[DominantCell::log_coefficient], P.log_P, P.log_1mP);
    if (s.logit_freq) c[logit_entry(s, i)] = s.pop[j].locus[i].logit;
}

void refresh_band_cell(ChainState& s, int i, int j) {
    fill_band_probability(s, s.terms.cell(i, j), s.pop[j].locus[i], s.f[j]);
}

// A batch of cells at a time: their P and 1 - P gathered, the logs in one
// kernel call, then each cell's terms as fill_band_probability sets them.
void refresh_band_cells(ChainState& s, int i, const char* moved) {
    if (s.logit_freq) {
        for (int j = 0; j < s.J; ++j)
            if (moved[j]) refresh_band_cell(s, i, j);
        return;
    }
    constexpr int batch = 64;
    int cell[batch];
    double x[2 * batch];
    double l[2 * batch];
    for (int j0 = 0; j0 < s.J;) {
        int n = 0;
        for (; j0 < s.J && n < batch; ++j0) {
            if (!moved[j0]) continue;
            const double P = band_probability(s.pop[j0].locus[i].freq, s.f[j0]);
            x[2 * n] = P;
            x[2 * n + 1] = 1.0 - P;
            cell[n++] = j0;
        }
        s.kernels->log(x, l, 2 * static_cast<std::size_t>(n));
        for (int c = 0; c < n; ++c) {
            double* terms = s.terms.cell(i, cell[c]);
            terms[DominantCell::log_P] = l[2 * c];
            terms[DominantCell::log_1mP] = l[2 * c + 1];
            terms[DominantCell::binomial] = binomial_term(s.pop[cell[c]].locus[i], terms[DominantCell::log_coefficient],
                                                          terms[DominantCell::log_P], terms[DominantCell::log_1mP]);
        }
    }
}

// Term by term as R + lnG(theta q0) + lnG((1 - q0) theta) - lnG(q1 theta)
// - lnG((1 - q1) theta) + (q1 - q0) theta (ln p - ln(1 - p)). The current
// lnG(theta q0) is the cell's lnG(pa theta): the same product.
// The proposed lnG of a batch of cells in one kernel call, then R added
// cell by cell in population order.
double add_ancestral_density_changes(const ChainState& s, int i, double q1, double q0, double R,
                                     const PendingTerms& p) {
    constexpr std::size_t batch = 64;
    double args[2 * batch];
    double lg[2 * batch];
    const std::size_t J = static_cast<std::size_t>(std::max(s.J, 0));
    for (std::size_t j0 = 0; j0 < J; j0 += batch) {
        const std::size_t m = std::min(batch, J - j0);
        for (std::size_t c = 0; c < m; ++c) {
            const double theta = s.terms.cell(i, static_cast<int>(j0 + c))[Cell::theta];
            args[2 * c] = q1 * theta;
            args[2 * c + 1] = (1.0 - q1) * theta;
        }
        s.kernels->lgamma(args, lg, 2 * m);
        for (std::size_t c = 0; c < m; ++c) {
            const int j = static_cast<int>(j0 + c);
            const FrequencyTerms now = frequency_terms_now(s, i, j);
            const double theta = now.theta;
            const double* cell = s.terms.cell(i, j);
            const double lg_q0 = cell[BandCell::lg_pa_theta];
            const double lg_1mq0 = cell[BandCell::lg_qa_theta];
            const double lg_q1 = lg[2 * c];
            const double lg_1mq1 = lg[2 * c + 1];
            R = R + lg_q0 + lg_1mq0 - lg_q1 - lg_1mq1 + (q1 - q0) * theta * (now.log_p - now.log_1mp);
            double* pending = pending_cell(s, p, i, j);
            pending[BandCell::lg_pa_theta] = lg_q1;
            pending[BandCell::lg_qa_theta] = lg_1mq1;
        }
    }
    return R;
}

void accept_ancestral_terms(ChainState& s, int i, const PendingTerms& p) {
    for (int j = 0; j < s.J; ++j) {
        const double* pending = pending_cell(s, p, i, j);
        double* c = s.terms.cell(i, j);
        c[BandCell::lg_pa_theta] = pending[BandCell::lg_pa_theta];
        c[BandCell::lg_qa_theta] = pending[BandCell::lg_qa_theta];
    }
}

namespace {

// T(k) = lnG(q theta + c) - ln c! - lnG(q theta) from its three terms.
double allele_term(double lg_qt_c, double lg_c, double lg_qt) { return lg_qt_c - lg_c - lg_qt; }

// The arguments of the two lnG of allele k (frequency q, count c) at
// precision theta into x: q theta, then q theta + c unless c = 0 (as in S,
// lnG(q theta + 0) is lnG(q theta)); returns how many.
std::size_t gather_allele_term(double q, double c, double theta, double* x) {
    const double qt = q * theta;
    x[0] = qt;
    if (c == 0.0) return 1;
    x[1] = qt + c;
    return 2;
}

// T(k) of that allele from the values of those lnG (ln c! = lg_c); the two
// go to `lg` (the allele's entries of a move's pending cell). `used` counts
// the values read.
double allele_term_of(double c, double lg_c, const double* values, std::size_t& used, double* lg) {
    const double lg_qt = values[used++];
    const double lg_qt_c = c == 0.0 ? lg_qt : values[used++];
    lg[CodominantCell::lg_qt_c] = lg_qt_c;
    lg[CodominantCell::lg_qt] = lg_qt;
    return allele_term(lg_qt_c, lg_c, lg_qt);
}

}  // namespace

// The proposed lnG of every population's two alleles go through the lgamma
// kernel in one batch; ln c! of each count is looked up once for both
// sides; the counts and the current terms come from the cells.
PartialLoglikSums allele_pair_terms(const ChainState& s, int i, int k1, int k2, const PendingTerms& p) {
    const std::vector<double>& q = s.freq_locus[i].allele;
    const KernelBatch& b = p.batch;
    const int count1 = CodominantCell::allele(k1) + CodominantCell::count;
    const int count2 = CodominantCell::allele(k2) + CodominantCell::count;
    std::size_t n = 0;
    for (int j = 0; j < s.J; ++j) {
        const double* cell = s.terms.cell(i, j);
        const double theta = cell[Cell::theta];
        n += gather_allele_term(q[k1], cell[count1], theta, b.x + n);
        n += gather_allele_term(q[k2], cell[count2], theta, b.x + n);
    }
    s.kernels->lgamma(b.x, b.out, n);
    PartialLoglikSums L{0.0, 0.0};
    std::size_t used = 0;
    for (int j = 0; j < s.J; ++j) {
        const double* cell = s.terms.cell(i, j);
        const double* a1 = cell + CodominantCell::allele(k1);
        const double* a2 = cell + CodominantCell::allele(k2);
        const double c1 = a1[CodominantCell::count];
        const double c2 = a2[CodominantCell::count];
        const double lg_c1 = factln(static_cast<int>(c1));
        const double lg_c2 = factln(static_cast<int>(c2));
        const double now1 = allele_term(a1[CodominantCell::lg_qt_c], lg_c1, a1[CodominantCell::lg_qt]);
        const double now2 = allele_term(a2[CodominantCell::lg_qt_c], lg_c2, a2[CodominantCell::lg_qt]);
        double* pending = pending_cell(s, p, i, j);
        const double new1 = allele_term_of(c1, lg_c1, b.out, used, pending + CodominantCell::allele(k1));
        const double new2 = allele_term_of(c2, lg_c2, b.out, used, pending + CodominantCell::allele(k2));
        L.L0 += now1 + now2;
        L.L1 += new1 + new2;
    }
    return L;
}

void accept_allele_pair_terms(ChainState& s, int i, int k1, int k2, const PendingTerms& p) {
    const int K = s.freq_locus[i].nb_alleles;
    for (int j = 0; j < s.J; ++j) {
        const double* pending = pending_cell(s, p, i, j);
        double* cell = s.terms.cell(i, j);
        for (const int k : {k1, k2}) {
            cell[CodominantCell::allele(k) + CodominantCell::lg_qt_c] = pending[CodominantCell::allele(k) + CodominantCell::lg_qt_c];
            cell[CodominantCell::allele(k) + CodominantCell::lg_qt] = pending[CodominantCell::allele(k) + CodominantCell::lg_qt];
        }
        refresh_partial_loglik(cell, K);
    }
}

}  // namespace tarnwick
