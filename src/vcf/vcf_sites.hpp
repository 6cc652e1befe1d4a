// The sites of a VCF, bgzipped VCF or BCF file, as the conversion takes them.
#pragma once

#include <string>
#include <vector>

#include "vcf/pool_reads.hpp"
#include "vcf/site_source.hpp"
#include "vcf/vcf_source.hpp"

namespace tarnwick {

// Offers a VCF or BCF file through the SiteSource interface, leaving the reading to VcfSource and
// the counting to the tally functions. open() must succeed before next(), and kind(), name() and
// the tallies need a next() that returned Next::site, since they read the one record that the
// following next() overwrites.
class VcfSites : public SiteSource {
public:
    [[nodiscard]] bool open(const std::string& file_name, int threads, std::string& error) {
        return source_.open(file_name, threads, error);
    }

    const std::vector<std::string>& samples() const override { return source_.samples(); }
    [[nodiscard]] Next next(std::string& error) override;
    SiteKind kind() const override { return classify_site(source_.record()); }
    LocusName name() const override;
    [[nodiscard]] bool tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& tally,
                             std::string& error) override;
    [[nodiscard]] bool tally_reads(const SampleAssignment& samples, SiteTally& tally, std::string& error) override;
    std::string place() const override { return source_.place(); }
    std::string site() const override { return source_.site(); }
    std::vector<std::string> contigs_not_in_header() const override { return source_.contigs_not_in_header(); }
    std::vector<std::string> tags_not_in_header() const override { return source_.tags_not_in_header(); }

private:
    // Cannot be copied, so neither can this class: the htslib handles keep one owner.
    VcfSource source_;
    // Members rather than locals, so the buffers handed to the tallies outlast a single site.
    GenotypeBuffer gt_;
    AlleleDepthBuffer ad_;
};

}  // namespace tarnwick
