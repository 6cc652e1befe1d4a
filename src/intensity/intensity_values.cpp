#include "intensity/intensity_values.hpp"

#include <algorithm>
#include <cstddef>

#include "data/sweep.hpp"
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
// a move keeps them at `values`, or (SNP) the cell's terms at `snp`, when
// the terms are kept.
void add_proposed(ChainState& s, int i, int j, double& sum, double* values, double* snp) {
    const IntensityCell c = intensity_cell(s, i, j);
    const double own = add_values(s, i, j, c, sum, keeps_values(s) ? values : nullptr);
    if (keeps_snp_terms(s)) {
        for (int g = 0; g < 3; ++g) snp[term::snp_log_P + g] = c.log_P[g];
        snp[term::snp_cell_loglik] = own;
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

// The pending values, or SNP terms, of cell (i, j) become current.
void make_current(ChainState& s, int i, int j, const double* values, const double* snp) {
    if (keeps_values(s)) {
        std::copy(values, values + values_of(s, i, j),
                  s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)]);
    } else if (keeps_snp_terms(s)) {
        std::copy(snp + term::snp_log_P, snp + term::snp_width, s.terms.cell(i, j) + term::snp_log_P);
    }
}

// Where population move j keeps the values of cell (i, j), and its SNP
// terms: each locus has its own place, so the cells can be computed side by
// side.
double* population_values(ChainState& s, int i, int j) {
    if (!keeps_values(s)) return nullptr;
    return s.terms.pending_values.data() + s.terms.population_value[static_cast<std::size_t>(j) * (s.I + 1) + i];
}
double* population_snp_terms(ChainState& s, int i, int j) {
    if (!keeps_snp_terms(s)) return nullptr;
    return s.terms.population_pending.data() + static_cast<std::size_t>(j) * s.terms.column[s.I] + s.terms.column[i];
}

// A locus or frequency move's pending values and SNP terms: the worker's own.
double* worker_values(ChainState& s, int worker) {
    return keeps_values(s) ? s.terms.values_of_locus(worker) : nullptr;
}
double* worker_snp_terms(ChainState& s, int worker) {
    return keeps_snp_terms(s) ? s.terms.pending_of_locus(worker) : nullptr;
}

}  // namespace

bool keeps_values(const ChainState& s) { return s.terms.ready && keeps_locus_likelihood(s); }

void setup_intensity_values(ChainState& s) {
    CurrentTerms& t = s.terms;
    if (s.SNP_genotypes) {
        t.population_pending.assign(static_cast<std::size_t>(s.J) * t.column[s.I], 0.0);
        for_each_part(s.sweep.pool, static_cast<std::size_t>(s.I), locus_grain(s),
                      [&](std::size_t begin, std::size_t end, int) {
                          for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
                              for (int j = 0; j < s.J; ++j) {
                                  const IntensityCell c = intensity_cell(s, i, j);
                                  double unused = 0.0;
                                  double* kept = t.cell(i, j);
                                  for (int g = 0; g < 3; ++g) kept[term::snp_log_P + g] = c.log_P[g];
                                  kept[term::snp_cell_loglik] = add_values(s, i, j, c, unused, nullptr);
                              }
                          }
                      });
        return;
    }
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
    t.pending_values.assign(widest_column, 0.0);
    t.values_span = widest;
    t.locus_values.assign(static_cast<std::size_t>(sweep_workers(s)) * widest, 0.0);
    for_each_part(s.sweep.pool, static_cast<std::size_t>(s.I), locus_grain(s),
                  [&](std::size_t begin, std::size_t end, int) {
                      for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
                          for (int j = 0; j < s.J; ++j) {
                              double unused = 0.0;
                              add_values(s, i, j, intensity_cell(s, i, j), unused,
                                         t.values.data() + t.first_value[cell_index(s, i, j)]);
                          }
                      }
                  });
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

// Each cell computed side by side, its values (or SNP terms) kept in the
// locus's own place; then the contributions added in the order of the
// full log-likelihood, from what the cells kept.
double proposed_population_loglik(ChainState& s, int j) {
    double sum = 0.0;
    if (!keeps_values(s)) {
        // SNP terms (or none kept): in order, each cell's terms kept in
        // population j's own place.
        for (int i = 0; i < s.I; ++i)
            if (!s.discarded_loci[i]) add_proposed(s, i, j, sum, nullptr, population_snp_terms(s, i, j));
        return sum;
    }
    for_each_kept_locus(s, locus_grain(s), [&](int i, int) {
        double unused = 0.0;
        add_proposed(s, i, j, unused, population_values(s, i, j), nullptr);
    });
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        const double* v = population_values(s, i, j);
        const int n = s.pop[j].locus[i].nb_ind;
        for (int k = 0; k < n; ++k) sum += v[k];
    }
    return sum;
}

bool population_moves_side_by_side(const ChainState& s) { return keeps_snp_terms(s); }

void accept_population_values(ChainState& s, int j) {
    if (keeps_snp_terms(s)) {
        for (int i = 0; i < s.I; ++i)
            if (!s.discarded_loci[i]) make_current(s, i, j, nullptr, population_snp_terms(s, i, j));
        return;
    }
    if (!keeps_values(s)) return;
    for_each_kept_locus(s, copy_grain(s), [&](int i, int) { make_current(s, i, j, population_values(s, i, j), nullptr); });
}

// The moves of mu, delta and the sigmas run for band intensities only; SNP
// cells do not depend on them.
double proposed_locus_loglik(ChainState& s, int i, int worker) {
    double sum = 0.0;
    double* values = worker_values(s, worker);
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        const IntensityCell c = intensity_cell(s, i, j);
        add_values(s, i, j, c, sum, values != nullptr ? values + at : nullptr);
        at += values_of(s, i, j);
    }
    return sum;
}

void accept_locus_values(ChainState& s, int i, int worker) {
    if (!keeps_values(s)) return;
    const double* values = worker_values(s, worker);
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        make_current(s, i, j, values + at, nullptr);
        at += values_of(s, i, j);
    }
}

double current_cell_loglik(const ChainState& s, int i, int j) {
    if (keeps_snp_terms(s)) return s.terms.cell(i, j)[term::snp_cell_loglik];
    double sum = 0.0;
    add_current(s, i, j, sum);
    return sum;
}

double proposed_cell_loglik(ChainState& s, int i, int j, int worker) {
    double sum = 0.0;
    add_proposed(s, i, j, sum, worker_values(s, worker), worker_snp_terms(s, worker));
    return sum;
}

void accept_cell_values(ChainState& s, int i, int j, int worker) {
    if (s.terms.ready) make_current(s, i, j, worker_values(s, worker), worker_snp_terms(s, worker));
}

}  // namespace tarnwick
