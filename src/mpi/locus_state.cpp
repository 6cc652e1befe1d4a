#include "mpi/locus_state.hpp"

#include <cstring>

namespace tarnwick {

namespace {

// Calls part(pointer, count) for every run of values of locus i, in one fixed
// order; const and non-const states alike, so packing and unpacking cannot
// disagree on it.
template <class State, class Part>
void each_part(State& s, int i, Part part) {
    const std::size_t at = static_cast<std::size_t>(i);
    // Per-locus values: those a data kind does not use are empty vectors.
    for (auto* v : {&s.alpha, &s.acc_alpha, &s.freq_ancestral, &s.acc_freq_ancestral, &s.mu, &s.delta, &s.sigma1,
                    &s.sigma2, &s.acc_mu, &s.acc_delta, &s.acc_sigma1, &s.acc_sigma2, &s.locus_likelihood})
        if (at < v->size()) part(v->data() + at, 1);
    if (at < s.alpha_included.size()) part(s.alpha_included.data() + at, 1);
    if (is_codominant(s)) {
        auto& q = s.freq_locus[at].allele;
        part(q.data(), q.size());
    } else {
        for (int j = 0; j < s.J; ++j) part(&s.pop[j].locus[at].freq, 1);
        if (s.logit_freq)
            for (int j = 0; j < s.J; ++j) part(&s.pop[j].locus[at].logit, 1);
        if (at < s.acc_freq.size()) part(s.acc_freq[at].data(), s.acc_freq[at].size());
    }
    auto& t = s.terms;
    part(t.cells.data() + t.row[at], t.row[at + 1] - t.row[at]);
    if (!t.first_value.empty()) {
        const std::size_t first = t.first_value[at * s.J];
        part(t.values.data() + first, t.first_value[(at + 1) * s.J] - first);
    }
}

}  // namespace

void pack_locus_state(const ChainState& s, int i, std::vector<char>& out) {
    each_part(s, i, [&](const auto* p, std::size_t n) {
        const char* bytes = reinterpret_cast<const char*>(p);
        out.insert(out.end(), bytes, bytes + n * sizeof *p);
    });
}

const char* unpack_locus_state(ChainState& s, int i, const char* in) {
    each_part(s, i, [&](auto* p, std::size_t n) {
        std::memcpy(p, in, n * sizeof *p);
        in += n * sizeof *p;
    });
    return in;
}

}  // namespace tarnwick
