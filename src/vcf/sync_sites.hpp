// The sites of a sync file, the pooled read counts of pool-seq pipelines:
// one tab-separated line per site, CHROM, POS, REF and then one field
// A:T:C:G:N:del per pool, the reads of each base, of N and of a deletion.
// The pools carry no names in the file; they are pool1, pool2, ... in the
// order of the columns, and the first site fixes how many there are.
//
// The two alleles of a site are the two bases of A, T, C, G read most over
// the kept pools (ties go to REF, then in the order A, T, C, G); REF is the
// first and the other the counted allele, as ALT is in a VCF. N and
// deletion reads are not counted in the depth.
#pragma once

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "vcf/site_source.hpp"

namespace tarnwick {

class SyncSites : public SiteSource {
public:
    // Opens the file and reads its first site, which fixes the pools.
    [[nodiscard]] bool open(const std::string& file_name, std::string& error);

    const std::vector<std::string>& samples() const override { return pools_; }
    [[nodiscard]] Next next(std::string& error) override;
    SiteKind kind() const override { return SiteKind::biallelic_snp; }
    // REF and the counted allele of the last tally_reads.
    LocusName name() const override;
    [[nodiscard]] bool tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& tally,
                             std::string& error) override;
    [[nodiscard]] bool tally_reads(const SampleAssignment& samples, SiteTally& tally, std::string& error) override;
    std::string place() const override { return file_name_ + ", line " + std::to_string(line_number_); }
    std::string site() const override { return chrom_ + ":" + std::to_string(pos_); }

private:
    [[nodiscard]] Next read_line(std::string& error);
    [[nodiscard]] bool parse_line(const std::string& line, std::string& error);

    std::string file_name_;
    std::ifstream in_;
    long line_number_ = 0;
    bool first_pending_ = false;  // the first site, read by open, not yet given out
    std::vector<std::string> pools_;
    // The site last read.
    std::string chrom_;
    long long pos_ = 0;
    char ref_ = 'N';
    std::vector<std::array<long, 4>> reads_;  // per pool: A, T, C, G
    char first_ = 'N';    // the alleles kept by tally_reads
    char counted_ = 'N';
};

}  // namespace tarnwick
