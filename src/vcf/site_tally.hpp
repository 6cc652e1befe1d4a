// One VCF site as a locus: what kind of variant it is, the gene copies of
// each allele per population, the SNP code of each sample, and the filters
// that keep or skip it.
#pragma once

#include <htslib/vcf.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vcf/sample_assignment.hpp"

namespace tarnwick {

enum class SiteKind {
    biallelic_snp,     // REF and one ALT, both single bases
    multiallelic_snp,  // REF and two or more ALT, all single bases
    other,             // indels, MNPs, symbolic or spanning alleles, no ALT
};

// The record's alleles must be unpacked (BCF_UN_STR).
SiteKind classify_site(const bcf1_t* record);

// The calls of the kept samples at one site. A call with any missing allele
// ("./.", "./1", ".") is a missing call and contributes no gene copy.
struct SiteTally {
    int alleles = 0;            // K, REF first
    int populations = 0;        // J
    std::vector<int> counts;    // J x K: gene copies of allele k in population j, at [j * K + k]
    std::vector<int> copies;    // J: called gene copies
    std::vector<int8_t> codes;  // per slot, SNP matrix only: ALT copies 0, 1, 2, or -1 for a missing call
    int missing_calls = 0;
    int samples = 0;
    // Pooled reads (counts are reads, copies the depth of the two alleles
    // kept): the reads of the most read allele beyond those two, and whether
    // REF is one of them (a sync file can read other bases most).
    long third_allele_reads = 0;
    bool reference_kept = true;

    // Empties the tally for a site of K alleles in J populations and n
    // sample slots (with the SNP codes of every slot missing).
    void start(int K, int J, int n, bool snp_matrix);
    // Gene copies of allele k over all populations.
    long total_of_allele(int k) const;
    long total_copies() const;
};

// The buffer that htslib fills with the calls of a site, grown by htslib
// and kept from site to site.
struct GenotypeBuffer {
    GenotypeBuffer() = default;
    ~GenotypeBuffer();
    GenotypeBuffer(const GenotypeBuffer&) = delete;
    GenotypeBuffer& operator=(const GenotypeBuffer&) = delete;
    int32_t* data = nullptr;
    int capacity = 0;
};

// Tallies the calls of the kept samples. With `snp_matrix`, every called
// genotype must be diploid. Returns false with a message naming the sample
// (the caller adds the place).
[[nodiscard]] bool tally_site(const bcf_hdr_t* header, bcf1_t* record, const SampleAssignment& samples,
                              bool snp_matrix, GenotypeBuffer& gt_buffer, SiteTally& tally,
                              std::string& error);

enum class SkipReason {
    kept,
    other_variant,    // not a SNP
    multiallelic,     // a SNP with more than two alleles, not asked for
    missing_calls,    // share of missing calls above --max-missing
    no_information,   // fewer than two alleles seen among the kept samples
    low_maf,          // minor allele frequency below --min-maf
    third_allele,     // pooled: a third allele read at least --min-minor-reads times
    reference_not_read,  // pooled: REF is not one of the two most read alleles
    few_minor_reads,  // pooled: fewer minor-allele reads than --min-minor-reads
};
constexpr int skip_reason_count = 9;

// Minor allele frequency: the share of the second most frequent allele among
// the called copies (for two alleles, the rarer one); 0 without copies.
double minor_allele_frequency(const SiteTally& tally);

// The filters in the order they apply; each site counts under the first
// that skips it.
SkipReason filter_site(const SiteTally& tally, double max_missing, double min_maf);

}  // namespace tarnwick
