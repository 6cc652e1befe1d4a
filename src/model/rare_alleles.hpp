// Loci whose minor allele is very rare, and the warning they call for.
//
// The dominant, SNP-matrix and band-intensity kinds sample every
// population's allele frequency explicitly, held inside [1e-6, 0.999999]
// under a Beta prior that is not renormalised to that range. Where theta q
// is small (a rare allele, or a high Fst) much of the prior's mass lies
// outside the range, the sampler then favours a larger theta, and the
// population Fst comes out too low, with false outliers. The allele-count
// likelihood integrates the frequencies out and is not affected. The
// warning tells users when their data hold enough such loci for it to
// matter; it changes nothing in the run.
//
// -logit_freq moves the population frequencies under their whole prior,
// both tails (the counted allele rare or near fixation), and mends these
// loci: a run with the option is not warned.
#pragma once

#include <ostream>
#include <string>

#include "model/chain_state.hpp"

namespace tarnwick {

// A locus counts as very rare below this pooled minor-allele frequency.
constexpr double rare_minor_allele_frequency = 0.01;
// The warning is given from this share of very rare loci on.
constexpr double rare_locus_share_to_warn = 0.05;

struct RareAlleleCount {
    long loci = 0;  // loci with at least one scored individual
    long rare = 0;  // of them, with a minor-allele frequency below rare_minor_allele_frequency
};

// The data the warning speaks of.
enum class RareAlleleSource { dominant, snp_matrix, intensity, vcf_snp_matrix };

// Frequency of the allele of a marker seen as present in `present` of
// `scored` individuals (a band, or an intensity above the threshold): p
// solves 1 - (1 - p)^2 = present / scored. The minor allele's is the
// smaller of p and 1 - p.
double allele_frequency_from_presence(long present, long scored);
double minor_allele_frequency_from_presence(long present, long scored);

// Counts the kept loci of a dominant or matrix-kind chain state, as read;
// codominant data give no loci.
RareAlleleCount count_rare_alleles(const ChainState& s);

bool rare_alleles_matter(const RareAlleleCount& c);

// The warning line, "warning: ..." and a newline, naming the share and
// what to do for the data at hand.
std::string rare_allele_warning(const RareAlleleCount& c, RareAlleleSource source);

// -logit_freq: the jumps of a locus whose counted allele has a pooled
// frequency below this in the data (or above 1 minus it) move its
// population frequencies in that tail with the effect (tail_logit_map,
// model/proposal.hpp). At other loci the frequencies are pinned by their
// data and the jumps keep them, as without the option.
constexpr double rare_counted_allele_for_jumps = 0.05;

// Sets s.jump_moves_freq from the data when s.logit_freq is on (every kept
// locus whose counted allele's pooled frequency lies below
// rare_counted_allele_for_jumps, or above 1 minus it), and empties it
// otherwise.
void mark_jumps_moving_frequencies(ChainState& s);

// Writes the warning to `err` when the data of `s` call for it (never
// under s.logit_freq).
void warn_of_rare_alleles(const ChainState& s, std::ostream& err);
// The same from the counts `all` of the whole data (a state that holds some
// of the loci only: a process of a chain spread over several).
void warn_of_rare_alleles(const ChainState& s, const RareAlleleCount& all, std::ostream& err);

}  // namespace tarnwick
