// Pooled reads of one site: the read counts of each pool (one sample, one
// population) for the two alleles kept, REF first and the counted allele
// (ALT) second, held in a SiteTally whose counts are reads and whose copies
// are the depths; and the filters of pooled sites.
#pragma once

#include <htslib/vcf.h>

#include <cstdint>
#include <string>

#include "vcf/sample_assignment.hpp"
#include "vcf/site_tally.hpp"

namespace tarnwick {

// Reads of one allele in one pool, at most this many: the depth of a pool
// (two alleles) and the sums over pools stay well inside their integers.
constexpr long most_reads = 100000000L;

// The buffers htslib fills with a site's AD values, kept from site to site.
struct AlleleDepthBuffer {
    AlleleDepthBuffer() = default;
    ~AlleleDepthBuffer();
    AlleleDepthBuffer(const AlleleDepthBuffer&) = delete;
    AlleleDepthBuffer& operator=(const AlleleDepthBuffer&) = delete;
    int32_t* values = nullptr;
    int capacity = 0;
    char** text = nullptr;  // AD that the header does not declare Integer
    int text_capacity = 0;
};

// Tallies the AD field of a biallelic site: REF and ALT reads per kept
// pool. A pool whose AD is missing ('.') is read 0 times; no AD at the site
// leaves every pool unread. Refuses, with a message naming the sample (the
// caller adds the place), an AD that does not hold two whole numbers.
[[nodiscard]] bool tally_allele_depths(const bcf_hdr_t* header, bcf1_t* record, const SampleAssignment& samples,
                                       AlleleDepthBuffer& buffer, SiteTally& tally, std::string& error);

// Pools read fewer than `min_depth` times (0 included) become missing data:
// their reads are set to 0 and they count as missing calls.
void drop_shallow_pools(SiteTally& tally, long min_depth);

// The filters of a pooled site in the order they apply (after
// drop_shallow_pools); each site counts under the first that skips it.
SkipReason filter_pooled_site(const SiteTally& tally, double max_missing, long min_minor_reads);

}  // namespace tarnwick
