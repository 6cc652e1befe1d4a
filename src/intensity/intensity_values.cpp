#include "intensity/intensity_values.hpp"

#include <algorithm>
#include <cstddef>

#include "intensity/intensity_likelihood.hpp"

namespace tarnwick {

namespace {

std::size_t cell_index(const ChainState& s, int i, int j) {
    return static_cast<std::size_t>(i) * static_cast<std::size_t>(s.J) + static_cast<std::size_t>(j);
}

std::size_t values_of(const ChainState& s, int i, int j) {
    return static_cast<std::size_t>(std::max(s.pop[j].locus[i].nb_ind, 0));
}

// SNP codes with the current terms ready: the cells hold ln P0, ln P1, ln P2
// and the cell's own sum.
bool keeps_snp_terms(const ChainState& s) { return s.terms.ready && is_matrix_kind(s) && s.SNP_genotypes; }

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
        add_each(r.intensity.data(), r.nb_ind, sum, own, out,
                 [&c](float x) { return band_intensity_loglikelihood(c, x); });
    }
    return own;
}

// Cell (i, j) at the state as it now stands: its contributions added to sum;
// a move keeps them, or (SNP) the cell's terms, pending at `at`.
void add_proposed(ChainState& s, int i, int j, double& sum, std::size_t at) {
    const IntensityCell c = intensity_cell(s, i, j);
    double* values = keeps_values(s) ? s.terms.pending_values.data() + at : nullptr;
    const double own = add_values(s, i, j, c, sum, values);
    if (keeps_snp_terms(s)) {
        double* kept = s.terms.pending.data() + at;
        for (int g = 0; g < 3; ++g) kept[term::snp_log_P + g] = c.log_P[g];
        kept[term::snp_cell_loglik] = own;
    }
}

// Cell (i, j) at the current state, added to sum: from the kept values, or
// (SNP) from the cell's kept logarithms; computed afresh otherwise.
void add_current(const ChainState& s, int i, int j, double& sum) {
    if (const double* v = current_values(s, i, j)) {
        const std::size_t n = values_of(s, i, j);
        for (std::size_t k = 0; k < n; ++k) sum += v[k];
        return;
    }
    IntensityCell c;
    if (keeps_snp_terms(s)) {
        const double* kept = s.terms.cell(i, j);
        c.snp = true;
        for (int g = 0; g < 3; ++g) c.log_P[g] = kept[term::snp_log_P + g];
    } else {
        c = intensity_cell(s, i, j);
    }
    add_values(s, i, j, c, sum, nullptr);
}

// The pending values or SNP terms of cell (i, j), kept at `at`, become current.
void make_current(ChainState& s, int i, int j, std::size_t at) {
    if (keeps_values(s)) {
        const double* from = s.terms.pending_values.data() + at;
        std::copy(from, from + values_of(s, i, j),
                  s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)]);
    } else if (keeps_snp_terms(s)) {
        const double* from = s.terms.pending.data() + at;
        std::copy(from + term::snp_log_P, from + term::snp_width, s.terms.cell(i, j) + term::snp_log_P);
    }
}

// Where a population move keeps the cell of locus i: values cell after cell
// (`values_at`, the running total), SNP terms in the pending cells' layout.
std::size_t population_slot(const ChainState& s, int i, std::size_t values_at) {
    return keeps_values(s) ? values_at : s.terms.column.empty() ? 0 : s.terms.column[i];
}

}  // namespace

bool keeps_values(const ChainState& s) { return s.terms.ready && keeps_locus_likelihood(s); }

void setup_intensity_values(ChainState& s) {
    CurrentTerms& t = s.terms;
    if (s.SNP_genotypes) {
        for (int i = 0; i < s.I; ++i) {
            for (int j = 0; j < s.J; ++j) {
                const IntensityCell c = intensity_cell(s, i, j);
                double unused = 0.0;
                double* kept = t.cell(i, j);
                for (int g = 0; g < 3; ++g) kept[term::snp_log_P + g] = c.log_P[g];
                kept[term::snp_cell_loglik] = add_values(s, i, j, c, unused, nullptr);
            }
        }
        return;
    }
    t.first_value.assign(static_cast<std::size_t>(s.I) * s.J + 1, 0);
    std::size_t widest = 0;
    std::vector<std::size_t> column_total(static_cast<std::size_t>(s.J), 0);
    for (int i = 0; i < s.I; ++i) {
        std::size_t row_total = 0;
        for (int j = 0; j < s.J; ++j) {
            const std::size_t n = values_of(s, i, j);
            t.first_value[cell_index(s, i, j) + 1] = t.first_value[cell_index(s, i, j)] + n;
            row_total += n;
            column_total[j] += n;
        }
        widest = std::max(widest, row_total);
    }
    for (const std::size_t n : column_total) widest = std::max(widest, n);
    t.values.assign(t.first_value.back(), 0.0);
    t.pending_values.assign(widest, 0.0);
    for (int i = 0; i < s.I; ++i) {
        for (int j = 0; j < s.J; ++j) {
            double unused = 0.0;
            add_values(s, i, j, intensity_cell(s, i, j), unused, t.values.data() + t.first_value[cell_index(s, i, j)]);
        }
    }
}

const double* current_values(const ChainState& s, int i, int j) {
    return keeps_values(s) ? s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)] : nullptr;
}

double current_population_loglik(const ChainState& s, int j) {
    double sum = 0.0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        add_current(s, i, j, sum);
    }
    return sum;
}

double proposed_population_loglik(ChainState& s, int j) {
    double sum = 0.0;
    std::size_t at = 0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        add_proposed(s, i, j, sum, population_slot(s, i, at));
        at += values_of(s, i, j);
    }
    return sum;
}

void accept_population_values(ChainState& s, int j) {
    if (!s.terms.ready) return;
    std::size_t at = 0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        make_current(s, i, j, population_slot(s, i, at));
        at += values_of(s, i, j);
    }
}

// The moves of mu, delta and the sigmas run for band intensities only; SNP
// cells do not depend on them.
double proposed_locus_loglik(ChainState& s, int i) {
    double sum = 0.0;
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        const IntensityCell c = intensity_cell(s, i, j);
        add_values(s, i, j, c, sum, keeps_values(s) ? s.terms.pending_values.data() + at : nullptr);
        at += values_of(s, i, j);
    }
    return sum;
}

void accept_locus_values(ChainState& s, int i) {
    if (!keeps_values(s)) return;
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        make_current(s, i, j, at);
        at += values_of(s, i, j);
    }
}

double current_cell_loglik(const ChainState& s, int i, int j) {
    if (keeps_snp_terms(s)) return s.terms.cell(i, j)[term::snp_cell_loglik];
    double sum = 0.0;
    add_current(s, i, j, sum);
    return sum;
}

double proposed_cell_loglik(ChainState& s, int i, int j) {
    double sum = 0.0;
    add_proposed(s, i, j, sum, 0);
    return sum;
}

void accept_cell_values(ChainState& s, int i, int j) {
    if (s.terms.ready) make_current(s, i, j, 0);
}

}  // namespace tarnwick
