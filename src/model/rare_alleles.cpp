#include "model/rare_alleles.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarnwick {

namespace {

// The unit of copies depends on the data kind, so the divisor does too: SNP copies go over 2 *
// scored, individuals showing the allele go over scored and then through the square root.
struct LocusTally {
    long copies = 0;   // SNP: copies of the counted allele; otherwise individuals showing the allele
    long scored = 0;   // individuals with a usable value
};

// A SNP code counts only when it is 0, 1 or 2, as in the likelihood.
LocusTally tally_snp_codes(const ChainState& s, int i) {
    LocusTally t;
    for (int j = 0; j < s.J; ++j) {
        for (float x : s.pop[j].locus[i].intensity) {
            // Codes 0, 1, 2, 2 and a missing -1 give copies 5 and scored 4, hence a frequency of 5
            // / 8 = 0.625.
            if (x == 0.0f || x == 1.0f || x == 2.0f) {
                t.copies += static_cast<long>(x);
                ++t.scored;
            }
        }
    }
    return t;
}

// A scaled intensity above the threshold shows the band; a negative one is missing.
LocusTally tally_intensities(const ChainState& s, int i) {
    LocusTally t;
    for (int j = 0; j < s.J; ++j) {
        for (float x : s.pop[j].locus[i].intensity) {
            // Written as a negation so that a value that is not a number is skipped along with the
            // negative ones.
            if (!(x >= 0.0f)) continue;
            ++t.scored;
            // Strictly above: a value equal to the threshold is scored but does not show the band.
            if (x > s.abscence_pc) ++t.copies;
        }
    }
    return t;
}

LocusTally tally_bands(const ChainState& s, int i) {
    LocusTally t;
    for (int j = 0; j < s.J; ++j) {
        t.copies += s.pop[j].locus[i].nb_band;
        t.scored += s.pop[j].locus[i].nb_ind;
    }
    return t;
}

// The pooled frequency of the counted allele of a scored locus.
// The tally of a locus of a kind with one population frequency per cell.
LocusTally tally_locus(const ChainState& s, int i) {
    switch (s.kind) {
        case DataKind::dominant: return tally_bands(s, i);
        case DataKind::snp: return tally_snp_codes(s, i);
        case DataKind::band_intensity: return tally_intensities(s, i);
        case DataKind::codominant:
        case DataKind::pool: break;
    }
    return LocusTally();  // not asked: codominant loci have no counted allele
}

// The pooled frequency of the counted allele of a scored locus.
double locus_counted_allele_frequency(const ChainState& s, int i) {
    const LocusTally t = tally_locus(s, i);
    // An SNP code counts the copies of the allele; a band only its presence.
    if (s.kind == DataKind::snp) return static_cast<double>(t.copies) / (2.0 * static_cast<double>(t.scored));
    return allele_frequency_from_presence(t.copies, t.scored);
}

bool locus_scored(const ChainState& s, int i) { return tally_locus(s, i).scored > 0; }

// What to do: -logit_freq first, which holds the frequencies under their
// whole prior, then what serves the loci without it.
const char* advice(RareAlleleSource source) {
    switch (source) {
    case RareAlleleSource::snp_matrix:
        return "run with -logit_freq, which mends these loci, or on the allele counts instead (tarnwick-vcf without "
               "--snp), or leave the rarest SNPs out (tarnwick-vcf --min-maf 0.01)";
    case RareAlleleSource::vcf_snp_matrix:
        return "run tarnwick with -logit_freq, which mends these sites, or on the allele counts instead (leave out "
               "--snp), or leave the rarest SNPs out (--min-maf 0.01)";
    case RareAlleleSource::dominant:
    case RareAlleleSource::intensity:
        return "run with -logit_freq, which mends these loci, or leave the loci whose minor allele is this rare out "
               "of the run (-d FILE)";
    }
    return "";
}

const char* data_name(RareAlleleSource source) {
    switch (source) {
    case RareAlleleSource::dominant: return "dominant";
    case RareAlleleSource::intensity: return "band-intensity";
    case RareAlleleSource::snp_matrix:
    case RareAlleleSource::vcf_snp_matrix: return "SNP-matrix";
    }
    return "";
}

}  // namespace

// Inverts the chance of showing a dominant band without inbreeding, 1 - (1 - p)^2, so p = 1 -
// sqrt(1 - shown). With 19 of 100 showing it, shown is 0.19 and p = 1 - sqrt(0.81) = 0.1. Nothing
// scored gives 0.
double allele_frequency_from_presence(long present, long scored) {
    if (scored <= 0) return 0.0;
    const double shown = static_cast<double>(present) / static_cast<double>(scored);
    // The max keeps the square root defined should present exceed scored.
    return 1.0 - std::sqrt(std::max(0.0, 1.0 - shown));
}

double minor_allele_frequency_from_presence(long present, long scored) {
    const double p = allele_frequency_from_presence(present, scored);
    return std::min(p, 1.0 - p);
}

RareAlleleCount count_rare_alleles(const ChainState& s) {
    RareAlleleCount c;
    if (kind_traits(s.kind).allele_counts) return c;
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i] || !locus_scored(s, i)) continue;
        ++c.loci;
        const double p = locus_counted_allele_frequency(s, i);
        if (std::min(p, 1.0 - p) >= rare_minor_allele_frequency) continue;
        ++c.rare;
    }
    return c;
}

void mark_jumps_moving_frequencies(ChainState& s) {
    s.jump_moves_freq.clear();
    if (!s.logit_freq || kind_traits(s.kind).allele_counts) return;
    s.jump_moves_freq.assign(static_cast<std::size_t>(s.I), 0);
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i] || !locus_scored(s, i)) continue;
        const double p = locus_counted_allele_frequency(s, i);
        if (p < rare_counted_allele_for_jumps) s.jump_moves_freq[i] = jump_tail_lower;
        if (p > 1.0 - rare_counted_allele_for_jumps) s.jump_moves_freq[i] = jump_tail_upper;
    }
}

// Without the test on loci, zero loci would satisfy 0 >= 0, and the warning would then divide by
// zero.
bool rare_alleles_matter(const RareAlleleCount& c) {
    return c.loci > 0 && static_cast<double>(c.rare) >= rare_locus_share_to_warn * static_cast<double>(c.loci);
}

std::string rare_allele_warning(const RareAlleleCount& c, RareAlleleSource source) {
    char share[32], cut[32];
    std::snprintf(share, sizeof share, "%.1f", 100.0 * static_cast<double>(c.rare) / static_cast<double>(c.loci));
    std::snprintf(cut, sizeof cut, "%g", rare_minor_allele_frequency);
    return std::string("warning: ") + std::to_string(c.rare) + " of " + std::to_string(c.loci) + " loci (" + share +
           " %) have a minor-allele frequency below " + cut + "; with many such loci the " +
           data_name(source) + " model underestimates the population Fst and calls false outliers; " +
           advice(source) + "\n";
}

void warn_of_rare_alleles(const ChainState& s, std::ostream& err) { warn_of_rare_alleles(s, count_rare_alleles(s), err); }

void warn_of_rare_alleles(const ChainState& s, const RareAlleleCount& c, std::ostream& err) {
    if (kind_traits(s.kind).allele_counts || s.logit_freq) return;
    if (!rare_alleles_matter(c)) return;
    RareAlleleSource source = RareAlleleSource::intensity;
    switch (s.kind) {
        case DataKind::dominant: source = RareAlleleSource::dominant; break;
        case DataKind::snp: source = RareAlleleSource::snp_matrix; break;
        case DataKind::band_intensity:
        case DataKind::codominant:
        case DataKind::pool: break;
    }
    err << rare_allele_warning(c, source) << std::flush;
}

}  // namespace tarnwick
