/*
 * Sorts sites by their alleles, counts the genotype calls of the kept samples per population and
 * allele, and picks the reason a site is skipped. The counts lie in one flat array, a row per
 * population and a column per allele, which the totals, the frequency and the filter all read. A
 * tally is reset at the start of each site, so its results must be used before the next one is
 * read.
 */
#include "vcf/site_tally.hpp"

#include <cstdlib>

namespace tarnwick {

namespace {

// Accepts exactly one letter of A, C, G or T in either case; "N", "*", "<DEL>" and "AT" all fail.
bool is_base(const char* allele) {
    if (!allele || allele[0] == '\0' || allele[1] != '\0') return false;
    switch (allele[0]) {
        case 'A': case 'C': case 'G': case 'T':
        case 'a': case 'c': case 'g': case 't': return true;
        default: return false;
    }
}

// The call as VCF writes it, for messages: "0/1", "1", "0|1|1".
std::string call_text(const int32_t* call, int width) {
    std::string text;
    for (int c = 0; c < width && call[c] != bcf_int32_vector_end; ++c) {
        // In BCF the phase bit of an allele describes the separator before it, so the first
        // allele's bit is not shown.
        if (c > 0) text += bcf_gt_is_phased(call[c]) ? '|' : '/';
        text += bcf_gt_is_missing(call[c]) ? std::string(".") : std::to_string(bcf_gt_allele(call[c]));
    }
    return text.empty() ? "." : text;
}

const char* ploidy_word(int ploidy) {
    switch (ploidy) {
        case 1: return "haploid";
        case 3: return "triploid";
        case 4: return "tetraploid";
        default: return "non-diploid";
    }
}

}  // namespace

// The allele strings must already be unpacked. n_allele includes REF, and one allele that is not a
// base makes the whole site other: A with G,T is multiallelic, A with G,* is not a SNP.
SiteKind classify_site(const bcf1_t* record) {
    if (record->n_allele < 2) return SiteKind::other;
    for (int k = 0; k < record->n_allele; ++k)
        if (!is_base(record->d.allele[k])) return SiteKind::other;
    return record->n_allele == 2 ? SiteKind::biallelic_snp : SiteKind::multiallelic_snp;
}

long SiteTally::total_of_allele(int k) const {
    long total = 0;
    // With 3 populations and 2 alleles, allele 1 is the sum of cells 1, 3 and 5.
    for (int j = 0; j < populations; ++j) total += counts[static_cast<std::size_t>(j) * alleles + k];
    return total;
}

long SiteTally::total_copies() const {
    long total = 0;
    for (int c : copies) total += c;
    return total;
}

GenotypeBuffer::~GenotypeBuffer() { std::free(data); }

void SiteTally::start(int K, int J, int n, bool snp_matrix) {
    alleles = K;
    populations = J;
    samples = n;
    counts.assign(static_cast<std::size_t>(J) * K, 0);
    copies.assign(J, 0);
    // -1 marks a missing call and stays wherever no call is stored. Without the matrix the vector
    // is empty and must not be indexed.
    codes.assign(snp_matrix ? n : 0, -1);
    missing_calls = 0;
    third_allele_reads = 0;
    reference_kept = true;
}

bool tally_site(const bcf_hdr_t* header, bcf1_t* record, const SampleAssignment& samples, bool snp_matrix,
                GenotypeBuffer& gt_buffer, SiteTally& t, std::string& error) {
    const int K = record->n_allele;
    const int J = static_cast<int>(samples.samples_in_population.size());
    const int n = static_cast<int>(samples.name_of_slot.size());
    t.start(K, J, n, snp_matrix);

    // A site whose FORMAT names GT while no sample gives it (trailing
    // fields may be dropped) has a GT field without a type, and htslib,
    // asked for the genotypes, ends the process; every call is missing.
    bcf_unpack(record, BCF_UN_FMT);
    const bcf_fmt_t* gt_field = bcf_get_fmt(header, record, "GT");
    if (gt_field != nullptr && gt_field->type == BCF_BT_NULL) {
        t.missing_calls = n;
        return true;
    }
    const int total = bcf_get_genotypes(header, record, &gt_buffer.data, &gt_buffer.capacity);
    const int nvcf = bcf_hdr_nsamples(header);
    if (total <= 0 || nvcf == 0) {  // no GT at this site: every call is missing
        t.missing_calls = n;
        return true;
    }
    const int32_t* gt = gt_buffer.data;
    // The highest ploidy at the site. Where diploid and haploid calls mix it is 2, and a haploid
    // call ends early with the vector end mark.
    const int width = total / nvcf;
    bool ok = true;
    for (int v = 0; v < nvcf && ok; ++v) {
        const int slot = samples.slot_of_vcf_sample[v];
        if (slot < 0) continue;
        const int32_t* call = gt + static_cast<std::size_t>(v) * width;
        int ploidy = 0;
        bool missing = false;
        while (ploidy < width && call[ploidy] != bcf_int32_vector_end) {
            if (bcf_gt_is_missing(call[ploidy])) missing = true;
            ++ploidy;
        }
        // A partly missing call such as "0/." counts as one missing call and adds no allele
        // copies, not even the one that was read.
        if (missing || ploidy == 0) {
            ++t.missing_calls;
            continue;
        }
        // All alleles are checked before any is counted, since an index of K or more would land in
        // the next population's row or past the end.
        for (int c = 0; c < ploidy; ++c) {
            const int a = bcf_gt_allele(call[c]);
            if (a < 0 || a >= K) {
                error = "sample '" + samples.name_of_slot[slot] + "' has the call " + call_text(call, width) +
                        " with allele " + std::to_string(a) + ", but the site has " + std::to_string(K) +
                        " alleles (0 to " + std::to_string(K - 1) + ")";
                ok = false;
                break;
            }
        }
        if (!ok) break;
        // The matrix code is the number of ALT copies, 0 to 2, which has the same meaning across
        // samples only when each call has two alleles.
        if (snp_matrix && ploidy != 2) {
            error = "sample '" + samples.name_of_slot[slot] + "' has the " + ploidy_word(ploidy) + " call " +
                    call_text(call, width) + "; the SNP matrix (--snp) needs diploid calls";
            ok = false;
            break;
        }
        const int j = samples.population_of_slot[slot];
        int alt_copies = 0;
        for (int c = 0; c < ploidy; ++c) {
            const int a = bcf_gt_allele(call[c]);
            // With two alleles, a call 0/1 in population 1 raises cells 2 and 3 by one, its copies
            // by 2, and gets code 1.
            ++t.counts[static_cast<std::size_t>(j) * K + a];
            alt_copies += a;  // SNP matrix: two alleles, so the allele index is 0 or 1
        }
        t.copies[j] += ploidy;
        if (snp_matrix) t.codes[slot] = static_cast<int8_t>(alt_copies);
    }
    // After a failure the tally holds only the samples before the faulty one and is not usable.
    return ok;
}

// The share of the second most common allele, whichever its index. Counts 10, 60, 30 leave first
// at 60 and second at 30, giving 0.3; a tie of 50 and 50 gives 0.5.
double minor_allele_frequency(const SiteTally& t) {
    const long total = t.total_copies();
    if (total == 0) return 0.0;
    long first = 0, second = 0;
    for (int k = 0; k < t.alleles; ++k) {
        const long c = t.total_of_allele(k);
        if (c > first) {
            second = first;
            first = c;
        } else if (c > second) {
            second = c;
        }
    }
    return static_cast<double>(second) / static_cast<double>(total);
}

SkipReason filter_site(const SiteTally& t, double max_missing, double min_maf) {
    // The limit itself passes: at 0.25, 1 missing call of 4 is kept and 2 are not.
    if (t.samples > 0 && static_cast<double>(t.missing_calls) / t.samples > max_missing) return SkipReason::missing_calls;
    int seen = 0;
    for (int k = 0; k < t.alleles; ++k)
        if (t.total_of_allele(k) > 0) ++seen;
    // Comes before the frequency test, which with min_maf 0 would keep a site showing a single
    // allele.
    if (seen < 2) return SkipReason::no_information;
    if (minor_allele_frequency(t) < min_maf) return SkipReason::low_maf;
    return SkipReason::kept;
}

}  // namespace tarnwick
