// The chain state: every datum of one run of the sampler, in one object.
//
// A run creates exactly one ChainState and passes it by reference to every
// reader, update and writer. Members carry the names of the model; arrays are
// std::vector, created once by the reader of the data kind and never resized.
// Indices are 0-based; files and messages count loci, populations and
// individuals from 1.
//
// Population data are indexed population first (pop[j].locus[i]); the two
// tables acc_freq and e_freq are indexed locus first ([i][j]).
//
// Flags that loci set independently (discarded_loci, alpha_included) are one
// byte each rather than std::vector<bool>, so that two loci never share a
// word.
#pragma once

#include <cstddef>
#include <vector>

#include "model/data_kind.hpp"
#include "model/term_kernels.hpp"

namespace tarnwick {

// Data and state of one locus in one population.
struct locus_data {
    int nb_ind = 0;         // dominant: individuals scored; matrix kinds: individuals of the population
    int nb_band = 0;        // dominant: individuals showing the band
    float freq = 0.0f;      // frequency of the band allele (SNP: of the counted allele)
    double logit = 0.0;     // -logit_freq: the frequency itself, as its logit (freq its printed rounding)
    double sum_freq = 0.0;  // sum of freq over the kept samples (pooled reads: of the pool's y / 2n)
    std::vector<float> intensity;  // matrix kinds: one value per individual, negative = missing
    int nb_alleles = 0;     // codominant: number of alleles, length of data_allele_count
    int nb_genes = 0;       // codominant: gene copies sampled (total of the counts)
    std::vector<int> data_allele_count;  // codominant: count of each allele; pooled reads: the pool's current
                                         // counts of the counted allele and the other (nb_genes = 2 n_j, 0 without reads)
    int depth = 0;          // pooled reads: reads of the locus (0: missing)
    int reads = 0;          // pooled reads: of them, those of the counted allele
};

// Data and state of one population.
struct pop_data {
    std::vector<locus_data> locus;  // one record per locus, in locus order
};

// Ancestral allele frequencies of one codominant locus.
struct freq_data {
    int nb_alleles = 0;
    std::vector<double> allele;  // positive, summing to 1
};

// Terms of the current state that the moves would otherwise compute again on
// every proposal: the current side of S(theta) and of D(theta1, theta0),
// theta itself and the logarithms of the frequencies and band probabilities,
// one cell per locus and population. A move computes only its proposed side
// and keeps it pending (in space lent by whoever runs it: PendingTerms, in
// model/move.hpp); when it is accepted its proposed terms become the cell's
// current ones, and a rejected move leaves the cells alone. So each entry is
// always the very double its formula gives for the current state.
//
// setup_current_terms (model/current_terms.hpp) builds the cells once the
// initial state is drawn, and every move reads them: from then on nothing
// but the updates may change a parameter or a datum, or the cells go stale.
// (A state changed by hand is set up again.)
//
// Cells are laid out locus by locus, the populations of a locus side by side
// (the order of the locus moves and jumps): the cell of locus i in population
// j starts at cells[row[i] + j * width[i]]. The pending terms of a locus move
// are its J cells in the same layout (at most locus_span entries); those of
// a population move its I cells, locus i's at column[i] of a block of
// column[I] entries. A cell's entries, by data kind:
// - codominant: theta, lnG(theta), lnG(N + theta), S(theta), the count of
//   gene copies N, then for every allele k lnG(q_k theta + c_k),
//   lnG(q_k theta) and its count c_k (N and c_k are data, copied here as
//   doubles so that a move reads one block per cell);
// - dominant and matrix kinds: theta, lnG(theta), lnG(pa theta),
//   lnG((1 - pa) theta), ln p, ln(1 - p) (p the population frequency widened
//   to double, pa the ancestral one; under -logit_freq both formed from
//   the cell's logit, model/logit_frequency.hpp);
// - dominant also: ln P, ln(1 - P) of the band probability P(p, F), the
//   binomial term of the cell in the full log-likelihood, and ln of its
//   binomial coefficient (data);
// - SNP codes also: ln P0, ln P1, ln P2 of the three genotypes and the
//   cell's log-likelihood, the sum of its individuals' contributions.
// - under -logit_freq, last in the cell of those kinds, the logit of the
//   frequency (logit_entry), so that a locus move can put its
//   population frequencies back.
// The cells of a discarded locus are built but never read nor kept current.
//
// Band intensities (not SNP codes) keep the log-likelihood contribution
// of every individual, cell by cell in the cells' order and individuals in
// their order within a cell: those of cell (i, j) start at
// values[first_value[i * J + j]]. The moves of f and of the frequencies take
// their current side from them (locus_likelihood keeps its own rules: see
// the intensity moves). A locus move's proposed values lie in the layout of
// its row (at most values_span of them), a frequency move's from the start
// of its block; a population move j's cell (i, j) from
// population_value[j * (I + 1) + i] of a block of population_values_span.
struct CurrentTerms {
    std::vector<std::size_t> row;  // I + 1: start of each locus's cells
    std::vector<int> width;        // I: entries in each cell of the locus
    std::vector<std::size_t> column;  // I + 1: start of each locus's cell in a population move
    std::vector<double> cells;
    std::size_t locus_span = 0;    // J times the widest cell
    std::vector<std::size_t> first_value;  // I * J + 1, band intensities only
    std::vector<std::size_t> population_value;  // J * (I + 1), band intensities only
    std::vector<double> values;
    std::size_t values_span = 0;   // the most values of one locus
    std::size_t population_values_span = 0;  // the most values of one population

    double* cell(int i, int j) { return cells.data() + row[i] + static_cast<std::size_t>(j) * width[i]; }
    const double* cell(int i, int j) const {
        return cells.data() + row[i] + static_cast<std::size_t>(j) * width[i];
    }
};

// Entries of a cell, by their index in it: a struct per kind, the kinds
// with a population frequency sharing BandCell's first entries.
struct Cell {  // the first entries of every kind's cell
    static constexpr int theta = 0;
    static constexpr int lg_theta = 1;
};
struct CodominantCell : Cell {
    static constexpr int lg_genes_theta = 2;
    static constexpr int partial_loglik = 3;
    static constexpr int genes = 4;
    static constexpr int first_allele = 5;
    static constexpr int allele_width = 3;  // for each allele k, from allele(k):
    static constexpr int lg_qt_c = 0;       //   lnG(q_k theta + c_k)
    static constexpr int lg_qt = 1;         //   lnG(q_k theta)
    static constexpr int count = 2;         //   c_k
    static constexpr int allele(int k) { return first_allele + allele_width * k; }
};
struct BandCell : Cell {  // dominant, band intensities (the whole cell) and SNP codes
    static constexpr int lg_pa_theta = 2;
    static constexpr int lg_qa_theta = 3;
    static constexpr int log_p = 4;
    static constexpr int log_1mp = 5;
    static constexpr int width = 6;
};
struct DominantCell : BandCell {
    static constexpr int log_P = 6;
    static constexpr int log_1mP = 7;
    static constexpr int binomial = 8;
    static constexpr int log_coefficient = 9;
    static constexpr int width = 10;
};
struct SnpCell : BandCell {
    static constexpr int log_P = 6;  // then ln P1, ln P2
    static constexpr int cell_loglik = 9;
    static constexpr int width = 10;
};

// The width of a cell, one row per kind: its fixed entries, those of each
// allele after them, and whether -logit_freq adds the frequency's logit last.
struct CellLayout {
    DataKind kind;
    int fixed;
    int per_allele;
    bool logit_entry;
};

constexpr CellLayout cell_layout_table[data_kind_count] = {
    {DataKind::codominant, CodominantCell::first_allele, CodominantCell::allele_width, false},
    {DataKind::dominant, DominantCell::width, 0, true},
    {DataKind::band_intensity, BandCell::width, 0, true},
    {DataKind::snp, SnpCell::width, 0, true},
    {DataKind::pool, CodominantCell::first_allele, CodominantCell::allele_width, false},
};

constexpr bool cell_rows_in_order() {
    for (int k = 0; k < data_kind_count; ++k)
        if (static_cast<int>(cell_layout_table[k].kind) != k || cell_layout_table[k].fixed == 0) return false;
    return true;
}
static_assert(cell_rows_in_order(), "row k of cell_layout_table is kind k, and every kind has a row");

constexpr const CellLayout& cell_layout(DataKind k) { return cell_layout_table[static_cast<int>(k)]; }

// The tails a jump moves (ChainState::jump_moves_freq).
constexpr char jump_tail_lower = 1;
constexpr char jump_tail_upper = 2;

// Pooled reads: the factors by which the reads' likelihood y^e of e reads of
// an allele of y copies grows and shrinks from one count to the next,
//   gain[m] = ((m + 1) / m)^e  and  loss[m] = (m / (m + 1))^e,  m = 0 .. longest,
// one row of each for every exponent e (up to a bound) that some cell's
// reads take. They depend on the data alone, so they are made once.
struct ReadRatioTables {
    bool built = false;
    int longest = 0;                 // the largest m of a row
    std::vector<int> row_of;         // by exponent: its row, -1 for none
    std::vector<double> gain, loss;  // row after row, longest + 1 entries each
};

struct ChainState {
    // Sizes, data kind and flags.
    int I = 0;                 // number of loci
    int J = 0;                 // number of populations
    DataKind kind = DataKind::dominant;
    bool fstat = false;
    bool logit_freq = false;   // population frequencies moved on the logit scale (dominant and matrix kinds)
    bool median_start = false; // band intensities: mu and delta start at the median of the present bands
    // The ln Gamma and ln kernels of the likelihood terms: the described
    // ones unless the run asked for -fast.
    const BatchKernels* kernels = &described_kernels();

    // Observed data and per-locus flags.
    std::vector<pop_data> pop;             // J
    std::vector<freq_data> freq_locus;     // I, codominant only
    std::vector<char> discarded_loci;      // I
    std::vector<double> max_intenstiy;     // I, matrix kinds
    std::vector<int> pool_size;            // J, pooled reads: diploid individuals in each pool
    ReadRatioTables read_ratios;           // pooled reads: built from the reads by the first draw of the counts
    float abscence_pc = 0.1f;              // absence threshold on the scaled intensity

    // Model parameters.
    std::vector<double> alpha;             // I, locus effects
    std::vector<char> alpha_included;      // I
    std::vector<double> beta;              // J, population effects
    std::vector<double> freq_ancestral;    // I
    std::vector<double> f;                 // J, Fis
    std::vector<double> mu, delta, sigma1, sigma2;  // I, intensity distributions
    double a_p = 1.0;
    // -logit_freq: the loci whose jumps move the frequencies with the
    // effect, and which tail they move (model/rare_alleles.hpp): 0 none,
    // jump_tail_lower where the counted allele is rare in the data,
    // jump_tail_upper where it is near fixation. Empty without the option.
    std::vector<char> jump_moves_freq;      // I

    // Likelihood.
    double log_likelihood = 0.0;
    std::vector<double> locus_likelihood;  // I, band intensities only

    // Priors.
    double prior_odds = 10.0;
    double m1_prior_alpha = 0.0, m2_prior_alpha = 0.0, sd_prior_alpha = 1.0;
    bool prior_fis_unif = true;
    double prior_fis_lb = 0.0, prior_fis_hb = 1.0;
    double prior_fis_a = 0.0, prior_fis_b = 0.0;

    // Proposal scales: var_prop_ is a standard deviation, e_ a window half-width.
    std::vector<double> var_prop_alpha;            // I
    std::vector<double> var_prop_beta;             // J
    std::vector<double> e_ancestral;               // I
    std::vector<std::vector<double>> e_freq;       // [i][j]
    std::vector<double> e_f;                       // J
    std::vector<double> e_mu, e_delta;             // I
    std::vector<double> var_prop_sigma1, var_prop_sigma2;  // I
    double var_prop_a_p = 0.2;

    // Acceptance counters, 1.0 per accepted move.
    std::vector<double> acc_alpha;                 // I
    std::vector<double> acc_beta;                  // J
    std::vector<double> acc_freq_ancestral;        // I
    std::vector<std::vector<double>> acc_freq;     // [i][j]
    std::vector<double> acc_f;                     // J
    std::vector<double> acc_mu, acc_delta, acc_sigma1, acc_sigma2;  // I
    double acc_a_p = 0.0;

    // Reversible-jump proposal and posterior accumulators.
    std::vector<double> mean_alpha, var_alpha;     // I
    std::vector<double> post_alpha;                // I
    std::vector<int> nb_alpha;                     // I
    std::vector<double> cur_fst;                   // I
    std::vector<double> post_fst;                  // I

    // Run settings and counters.
    int nr_out = 5000;
    int interval = 10;
    int discard = 50000;
    int tot_nr_of_iter = 100000;
    int nb_pilot = 20;
    int pilot_length = 5000;
    int iter = 0;

    // Current-state terms kept for the moves (see CurrentTerms).
    CurrentTerms terms;
};

}  // namespace tarnwick
