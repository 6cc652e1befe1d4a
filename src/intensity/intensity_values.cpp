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

// Adds the contributions of cell (i, j) at the state as it stands to sum,
// writing each to out when out is not null.
void add_values(const ChainState& s, int i, int j, double& sum, double* out) {
    const locus_data& r = s.pop[j].locus[i];
    const IntensityCell c = intensity_cell(s, i, j);
    for (int k = 0; k < r.nb_ind; ++k) {
        const double l = intensity_loglikelihood(c, r.intensity[k]);
        if (out != nullptr) out[k] = l;
        sum += l;
    }
}

// The same from the kept values when there are some.
void add_current(const ChainState& s, int i, int j, double& sum) {
    const double* v = current_values(s, i, j);
    if (v == nullptr) {
        add_values(s, i, j, sum, nullptr);
        return;
    }
    const std::size_t n = values_of(s, i, j);
    for (std::size_t k = 0; k < n; ++k) sum += v[k];
}

double* pending(ChainState& s, std::size_t at) {
    return keeps_values(s) ? s.terms.pending_values.data() + at : nullptr;
}

void make_current(ChainState& s, int i, int j, std::size_t at) {
    const double* from = s.terms.pending_values.data() + at;
    std::copy(from, from + values_of(s, i, j), s.terms.values.data() + s.terms.first_value[cell_index(s, i, j)]);
}

}  // namespace

bool keeps_values(const ChainState& s) { return s.terms.ready && keeps_locus_likelihood(s); }

void setup_intensity_values(ChainState& s) {
    CurrentTerms& t = s.terms;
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
            add_values(s, i, j, unused, t.values.data() + t.first_value[cell_index(s, i, j)]);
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
        add_values(s, i, j, sum, pending(s, at));
        at += values_of(s, i, j);
    }
    return sum;
}

void accept_population_values(ChainState& s, int j) {
    if (!keeps_values(s)) return;
    std::size_t at = 0;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        make_current(s, i, j, at);
        at += values_of(s, i, j);
    }
}

double proposed_locus_loglik(ChainState& s, int i) {
    double sum = 0.0;
    std::size_t at = 0;
    for (int j = 0; j < s.J; ++j) {
        add_values(s, i, j, sum, pending(s, at));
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
    double sum = 0.0;
    add_current(s, i, j, sum);
    return sum;
}

double proposed_cell_loglik(ChainState& s, int i, int j) {
    double sum = 0.0;
    add_values(s, i, j, sum, pending(s, 0));
    return sum;
}

void accept_cell_values(ChainState& s, int i, int j) {
    if (keeps_values(s)) make_current(s, i, j, 0);
}

}  // namespace tarnwick
