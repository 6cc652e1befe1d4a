// Where the conversion reads its sites from: a VCF or BCF file through
// htslib, or a PLINK 1 binary fileset. Each source gives, site by site, the
// kind of variant, its names for the locus table and the tally of the kept
// samples' calls; the filters, chunks and files are the same for both.
#pragma once

#include <string>
#include <vector>

#include "vcf/locus_block.hpp"
#include "vcf/sample_assignment.hpp"
#include "vcf/site_tally.hpp"

namespace tarnwick {

class SiteSource {
public:
    virtual ~SiteSource() = default;

    // The sample names in the order of the input.
    virtual const std::vector<std::string>& samples() const = 0;

    enum class Next { site, end, fault };
    // Moves to the next site; a malformed one is a fault with a message
    // naming its place.
    [[nodiscard]] virtual Next next(std::string& error) = 0;

    // Of the site last read.
    virtual SiteKind kind() const = 0;
    virtual LocusName name() const = 0;
    // Tallies the calls of the kept samples; the message (without the
    // place) names the sample at fault.
    [[nodiscard]] virtual bool tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& tally,
                                     std::string& error) = 0;
    // Pooled reads: tallies the reads of the two alleles kept in each kept
    // pool (see vcf/pool_reads.hpp); the message (without the place) names
    // the pool at fault. A source without read counts refuses.
    [[nodiscard]] virtual bool tally_reads(const SampleAssignment& samples, SiteTally& tally, std::string& error) {
        (void)samples;
        (void)tally;
        error = "this input holds no read counts";
        return false;
    }

    // "in.vcf, line 12", "in.bim, line 3": the site last read.
    virtual std::string place() const = 0;
    // "chr1:1234" of the site last read.
    virtual std::string site() const = 0;

    // Contigs and tags ("INFO/DP") that the data used and its header did
    // not define, in the order they were met; a PLINK fileset has none.
    virtual std::vector<std::string> contigs_not_in_header() const { return {}; }
    virtual std::vector<std::string> tags_not_in_header() const { return {}; }
};

}  // namespace tarnwick
