/*
 * Gives the chain state's per-locus and per-population vectors their length, filled with zero or
 * default values, before a run uses them. A single table pairs each creation step with its extent,
 * the data kinds that need it and its shortage message; one loop walks it for either extent, and
 * the public functions supply s.I or s.J as the length. The kind and the size must therefore be
 * set in the state before a call. A false return leaves the arrays made so far in place and the
 * later ones untouched.
 */
#include "io/state_allocation.hpp"

namespace tarnwick {

namespace {

// Selects the length: loci stands for s.I entries, populations for s.J.
enum class extent { loci, populations };

// The data kinds an array belongs to, by the rows of the kinds.
enum kinds : unsigned {
    // One bit per group, so that a row can name several groups with | and be tested with a single
    // &.
    codominant_data = 1u,  // allele counts
    dominant_data = 2u,    // a population frequency, no individual values
    matrix_data = 4u,      // individual values: band intensities and SNP codes
    every_kind = codominant_data | dominant_data | matrix_data,
};

// One row is one guarded step: a row that sizes several vectors reports a shortage in any of them
// with the same message.
struct allocation {
    extent size;
    unsigned used_by;
    const char* message;  // written as it stands when the memory is short
    // A plain function pointer, so the table's lambdas capture nothing and reach the state only
    // through s.
    void (*create)(ChainState& s, std::size_t n);
};

// What is allocated, in order. The messages name the arrays as the program
// has always named them, spaces included.
const allocation allocations[] = {
    {extent::loci, matrix_data, "Not enough memory for locus_likelihood",
     [](ChainState& s, std::size_t n) { sized(s.locus_likelihood, n); }},
    {extent::loci, every_kind, "Not enough memory for alpha", [](ChainState& s, std::size_t n) { sized(s.alpha, n); }},
    {extent::loci, every_kind, "Not enough memory for alpha_included",
     [](ChainState& s, std::size_t n) { sized(s.alpha_included, n); }},
    {extent::loci, every_kind, "Not enough memory for discarded_loci",
     [](ChainState& s, std::size_t n) { sized(s.discarded_loci, n); }},
    {extent::loci, every_kind, "Not enough memory for mean_alpha",
     [](ChainState& s, std::size_t n) { sized(s.mean_alpha, n); }},
    {extent::loci, every_kind, "Not enough memory for var_alpha",
     [](ChainState& s, std::size_t n) { sized(s.var_alpha, n); }},
    {extent::loci, every_kind, "Not enough memory for post_alpha",
     [](ChainState& s, std::size_t n) { sized(s.post_alpha, n); }},
    {extent::loci, every_kind, "Not enough memory for nb_alpha",
     [](ChainState& s, std::size_t n) { sized(s.nb_alpha, n); }},
    {extent::loci, every_kind, "Not enough memory for cur_fst", [](ChainState& s, std::size_t n) { sized(s.cur_fst, n); }},
    {extent::loci, every_kind, "Not enough memory for post_fst",
     [](ChainState& s, std::size_t n) { sized(s.post_fst, n); }},
    {extent::loci, every_kind, "Not enough memory for freq_ancestral",
     [](ChainState& s, std::size_t n) { sized(s.freq_ancestral, n); }},
    {extent::loci, codominant_data, "Not enough memory for allele_freq ",
     [](ChainState& s, std::size_t n) { sized(s.freq_locus, n); }},
    {extent::loci, matrix_data, "Not enough memory for mu",
     [](ChainState& s, std::size_t n) { sized(s.mu, n); }},
    {extent::loci, matrix_data, "Not enough memory for delta",
     [](ChainState& s, std::size_t n) { sized(s.delta, n); }},
    {extent::loci, matrix_data, "Not enough memory for sigma1",
     [](ChainState& s, std::size_t n) { sized(s.sigma1, n); }},
    {extent::loci, matrix_data, "Not enough memory for sigma2",
     [](ChainState& s, std::size_t n) { sized(s.sigma2, n); }},
    {extent::loci, matrix_data, "Not enough memory for max_intenstiy",
     [](ChainState& s, std::size_t n) { sized(s.max_intenstiy, n); }},
    {extent::loci, every_kind, "Not enough memory for acc_rte alpha or freq_ancestral ",
     [](ChainState& s, std::size_t n) {
         sized(s.acc_alpha, n);
         // The scale starts at 0.0 like the counters beside it; only its length is settled here.
         sized(s.var_prop_alpha, n);
         sized(s.acc_freq_ancestral, n);
         sized(s.e_ancestral, n);
     }},
    {extent::loci, matrix_data, "Not enough memory for acc_rte mu, delta or sigma ",
     [](ChainState& s, std::size_t n) {
         sized(s.acc_mu, n);
         sized(s.acc_delta, n);
         sized(s.acc_sigma1, n);
         sized(s.acc_sigma2, n);
         sized(s.e_mu, n);
         sized(s.e_delta, n);
         sized(s.var_prop_sigma1, n);
         sized(s.var_prop_sigma2, n);
     }},
    {extent::populations, every_kind, "Not enough memory for pop_data ",
     [](ChainState& s, std::size_t n) { sized(s.pop, n); }},
    {extent::populations, every_kind, "Not enough memory for beta", [](ChainState& s, std::size_t n) { sized(s.beta, n); }},
    {extent::populations, dominant_data | matrix_data, "Not enough memory for f",
     [](ChainState& s, std::size_t n) { sized(s.f, n); }},
    {extent::populations, every_kind, "Not enough memory for acc_rte beta",
     [](ChainState& s, std::size_t n) {
         sized(s.acc_beta, n);
         sized(s.var_prop_beta, n);
     }},
    {extent::populations, dominant_data | matrix_data, "Not enough memory for acc_rte f",
     [](ChainState& s, std::size_t n) {
         sized(s.acc_f, n);
         sized(s.e_f, n);
     }},
};

// From the kind's row (model/data_kind.hpp).
unsigned kind_of(const ChainState& s) {
    const KindTraits& kind = kind_traits(s.kind);
    // Allele counts are tested first, so exactly one bit is returned whatever individual_values
    // says.
    if (kind.allele_counts) return codominant_data;
    return kind.individual_values ? matrix_data : dominant_data;
}

bool create(ChainState& s, extent size, std::size_t n) {
    const unsigned kind = kind_of(s);
    for (const allocation& a : allocations) {
        // For a row marked dominant_data | matrix_data (6), a codominant state (1) gives 6 & 1 = 0
        // and skips it, while a matrix state (4) gives 4 and creates it.
        if (a.size != size || (a.used_by & kind) == 0) continue;
        // Stops at the first shortage, so only one message is written.
        if (!guarded(a.message, [&] { a.create(s, n); })) return false;
    }
    return true;
}

}  // namespace

bool create_locus_arrays(ChainState& s) { return create(s, extent::loci, static_cast<std::size_t>(s.I)); }

bool create_population_arrays(ChainState& s) {
    return create(s, extent::populations, static_cast<std::size_t>(s.J));
}

// Unlike the table's arrays, these two are built for every data kind and share one message.
bool create_locus_population_tables(ChainState& s) {
    return guarded("Not enough memory for acc_freq", [&] {
        // Made inside the guarded call so that a shortage here is reported too. With I = 2 and J =
        // 3, each table becomes two separate copies of a row of three zeros.
        const std::vector<double> row(static_cast<std::size_t>(s.J));
        s.acc_freq.assign(static_cast<std::size_t>(s.I), row);
        s.e_freq.assign(static_cast<std::size_t>(s.I), row);
    });
}

}  // namespace tarnwick
