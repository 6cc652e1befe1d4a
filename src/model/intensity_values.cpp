#include "model/intensity_values.hpp"

#include <algorithm>
#include <cstddef>

#include "model/intensity_likelihood.hpp"
#include "model/terms.hpp"

namespace tarnwick {

namespace {

std::size_t cell_index(const ChainState& s, int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(s.J) + static_cast<std::size_t>(j);
}

std::size_t values_of(const ChainState& s, int i, int j) {
    return static_cast<std::size_t>(std::max(s.pop[j].locus[i].nb_ind, 0));
}

bool keeps_snp_terms(const ChainState& s) { return s.kind == DataKind::snp; }
bool keeps_values(const ChainState& s) { return kind_traits(s.kind).intensity_model; }

// Adds value(x) of each of the n values x in turn both to sum and to own (the
// cell's sum from 0), writing each to out when out is not null.
template <class Value>
void add_each(const float* x, int n, double& sum, double& own, double* out, Value value) {
    if (out == nullptr) {
        for (int k = 0; k < n; ++k) {
            const double l = value(x[k]);
            sum += l;
            own += l;
        }
    } else {
        for (int k = 0; k < n; ++k) {
            const double l = value(x[k]);
            out[k] = l;
            sum += l;
            own += l;
        }
    }
}

// Band intensities: the logs of a batch of values above the threshold in one
// kernel call, then value(x) of each value as add_each adds it, ln P0 at or
// below the threshold and 0 for a missing one.
// The sums are local (a reference could alias `out`, and each addition would
// wait on memory), and the batches short, so that the in-order additions of
// one batch overlap the next batch's work.
void add_band_values(const BatchKernels& kernels, const IntensityCell& c, const float* x, int n, double& sum,
                     double& own, double* out) {
    constexpr int batch = 32;
    double total[batch];
    double logs[batch];
    double running = sum;
    double cell = own;
    for (int k0 = 0; k0 < n; k0 += batch) {
        const int m = std::min(batch, n - k0);
        const float* v = x + k0;
        std::size_t above = 0;
        for (int k = 0; k < m; ++k)
            if (above_threshold(c, v[k])) total[above++] = band_intensity_total(c, v[k]);
        if (above > 0) kernels.log(total, logs, above);
        const double* next = logs;
        add_each(v, m, running, cell, out == nullptr ? nullptr : out + k0, [&c, &next](float y) {
            if (!(y >= 0.0f)) return 0.0;
            if (y <= c.threshold) return c.log_P[0];
            return *next++;
        });
    }
    sum = running;
    own = cell;
}

// Adds the contributions of cell (i, j), with its shared terms c, to sum,
// writing each to out when out is not null; returns the cell's own sum.
// (One loop per data kind and per destination: these loops run over every
// individual several times an iteration.)
double add_values(const ChainState& s, int i, int j, const IntensityCell& c, double& sum, double* out) {
    const locus_data& r = s.pop[j].locus[i];
    double own = 0.0;
    if (c.snp) {
        add_each(r.intensity.data(), r.nb_ind, sum, own, out,
                 [&c](float x) { return snp_code_loglikelihood(c, x); });
    } else {
        add_band_values(*s.kernels, c, r.intensity.data(), r.nb_ind, sum, own, out);
    }
    return own;
}

// Cell (i, j) at the state as it now stands, its shared terms c: its
// contributions added to sum;
// a move keeps them at `values` (band intensities), or the cell's terms at
// `snp` (SNP codes).
void add_proposed(const ChainState& s, int i, int j, const IntensityCell& c, double& sum, double* values,
                  double* snp) {
    const double own = add_values(s, i, j, c, sum, keeps_values(s) ? values : nullptr);
    if (keeps_snp_terms(s)) {
        for (int g = 0; g < 3; ++g) snp[SnpCell::log_P + g] = c.log_P[g];
        snp[SnpCell::cell_loglik] = own;
    }
}

void add_proposed(const ChainState& s, int i, int j, double& sum, double* values, double* snp) {
    add_proposed(s, i, j, intensity_cell(s, i, j), sum, values, snp);
}

// Cell (i, j) at the current state, added to sum: from the kept values, or
// (SNP) from the cell's kept logarithms.
void add_current(const ChainState& s, int i, int j, double& sum) {
    if (keeps_values(s)) {
        const double* v = current_values(s, i, j);
        const std::size_t n = values_of(s, i, j);
        for (std::size_t k = 0; k < n; ++k) sum += v[k];
        return;
    }
    const double* kept = s.terms.cell(i, j);
    IntensityCell c;
    c.snp = true;
    for (int g = 0; g < 3; ++g) c.log_P[g] = kept[SnpCell::log_P + g];
    add_values(s, i, j, c, sum, nullptr);
}

// The pending values, or SNP terms, of cell (i, j) become current.
void make_current(ChainState& s, int i, int j, const double* values, const double* snp) {
    if (keeps_values(s)) {
        std::copy(values, values + values_of(s, i, j),
                  s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)]);
    } else if (keeps_snp_terms(s)) {
        std::copy(snp + SnpCell::log_P, snp + SnpCell::width, s.terms.cell(i, j) + SnpCell::log_P);
    }
}

}  // namespace

void lay_out_intensity_values(ChainState& s) {
    CurrentTerms& t = s.terms;
    if (!keeps_values(s)) return;
    t.first_value.assign(static_cast<std::size_t>(s.I) * s.J + 1, 0);
    std::size_t widest = 0;
    for (int i = 0; i < s.I; ++i) {
        std::size_t row_total = 0;
        for (int j = 0; j < s.J; ++j) {
            const std::size_t n = values_of(s, i, j);
            t.first_value[cell_index(s, i, j) + 1] = t.first_value[cell_index(s, i, j)] + n;
            row_total += n;
        }
        widest = std::max(widest, row_total);
    }
    t.population_value.assign(static_cast<std::size_t>(s.J) * (s.I + 1), 0);
    std::size_t widest_column = 0;
    for (int j = 0; j < s.J; ++j) {
        std::size_t* at = t.population_value.data() + static_cast<std::size_t>(j) * (s.I + 1);
        for (int i = 0; i < s.I; ++i) at[i + 1] = at[i] + values_of(s, i, j);
        widest_column = std::max(widest_column, at[s.I]);
    }
    t.values.assign(t.first_value.back(), 0.0);
    t.values_span = widest;
    t.population_values_span = widest_column;
}

void fill_intensity_values(ChainState& s, int i) {
    CurrentTerms& t = s.terms;
    for (int j = 0; j < s.J; ++j) {
        const IntensityCell c = intensity_cell(s, i, j);
        double unused = 0.0;
        if (keeps_snp_terms(s)) {
            double* kept = t.cell(i, j);
            for (int g = 0; g < 3; ++g) kept[SnpCell::log_P + g] = c.log_P[g];
            kept[SnpCell::cell_loglik] = add_values(s, i, j, c, unused, nullptr);
        } else {
            add_values(s, i, j, c, unused, t.values.data() + t.first_value[cell_index(s, i, j)]);
        }
    }
}

const double* current_values(const ChainState& s, int i, int j) {
    return s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)];
}

double add_current_cell_loglik(const ChainState& s, int i, int j, double sum) {
    add_current(s, i, j, sum);
    return sum;
}

double add_proposed_cell_loglik_snp(const ChainState& s, int i, int j, double* snp, double sum) {
    add_proposed(s, i, j, sum, nullptr, snp);
    return sum;
}

void accept_cell_snp_terms(ChainState& s, int i, int j, const double* snp) { make_current(s, i, j, nullptr, snp); }

double* population_cell_values(const ChainState& s, int i, int j, double* values) {
    return values + s.terms.population_value[static_cast<std::size_t>(j) * (s.I + 1) + i];
}

void propose_population_cell_values(const ChainState& s, int i, int j, double* values) {
    double unused = 0.0;
    add_proposed(s, i, j, unused, population_cell_values(s, i, j, values), nullptr);
}

double add_population_cell_values(const ChainState& s, int i, int j, const double* values, double sum) {
    const double* v = values + s.terms.population_value[static_cast<std::size_t>(j) * (s.I + 1) + i];
    const int n = s.pop[j].locus[i].nb_ind;
    for (int k = 0; k < n; ++k) sum += v[k];
    return sum;
}

void accept_population_cell_values(ChainState& s, int i, int j, const double* values) {
    make_current(s, i, j, values + s.terms.population_value[static_cast<std::size_t>(j) * (s.I + 1) + i], nullptr);
}

// The moves of mu, delta and the sigmas run for band intensities only; SNP
// cells do not depend on them.
double proposed_locus_loglik(const ChainState& s, int i, const PendingTerms& p) {
    double sum = 0.0;
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        const IntensityCell c = intensity_cell(s, i, j);
        add_values(s, i, j, c, sum, p.values + at);
        at += values_of(s, i, j);
    }
    return sum;
}

void accept_locus_values(ChainState& s, int i, const PendingTerms& p) {
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        make_current(s, i, j, keeps_values(s) ? p.values + at : nullptr, pending_cell(s, p, i, j));
        if (keeps_values(s)) at += values_of(s, i, j);
    }
}

double current_cell_loglik(const ChainState& s, int i, int j) {
    if (keeps_snp_terms(s)) return s.terms.cell(i, j)[SnpCell::cell_loglik];
    double sum = 0.0;
    add_current(s, i, j, sum);
    return sum;
}

double proposed_cell_loglik(const ChainState& s, int i, int j, const PendingTerms& p) {
    return proposed_cell_loglik(s, i, j, intensity_cell(s, i, j), p);
}

double proposed_cell_loglik(const ChainState& s, int i, int j, const IntensityCell& c, const PendingTerms& p) {
    double sum = 0.0;
    add_proposed(s, i, j, c, sum, p.values, p.cells);
    return sum;
}

void accept_cell_values(ChainState& s, int i, int j, const PendingTerms& p) { make_current(s, i, j, p.values, p.cells); }

double current_locus_cells_loglik(const ChainState& s, int i) {
    double sum = 0.0;
    for (int j = 0; j < s.J; ++j) sum += current_cell_loglik(s, i, j);
    return sum;
}

double proposed_locus_cells_loglik(const ChainState& s, int i, const PendingTerms& p) {
    double sum = 0.0;
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        double cell = 0.0;
        add_proposed(s, i, j, cell, keeps_values(s) ? p.values + at : nullptr, pending_cell(s, p, i, j));
        sum += cell;
        if (keeps_values(s)) at += values_of(s, i, j);
    }
    return sum;
}

}  // namespace tarnwick
