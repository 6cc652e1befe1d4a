// A PLINK 1 binary fileset: PREFIX.bed holds the calls, PREFIX.bim one line
// per variant (chromosome, ID, genetic distance, base-pair position, allele
// 1, allele 2) and PREFIX.fam one line per sample (family ID, sample ID,
// father, mother, sex, phenotype), all white-space separated.
//
// The .bed file starts with the bytes 0x6c 0x1b and a mode byte, 0x01 for
// variant-major order (all samples of one variant, then the next variant),
// the only order read here. Each variant then takes ceil(N / 4) bytes for N
// samples, four calls a byte from the low-order bits up, the last byte
// padded. The two bits of a call, read as a number:
//   0  two copies of allele 1     2  one copy of each allele
//   1  missing                    3  two copies of allele 2
//
// Allele 2 (column 6) is taken as REF and allele 1 (column 5) as ALT, so
// the allele counted in the SNP matrix is allele 1, the one PLINK counts.
// Every call is read as diploid: PLINK keeps haploid calls as homozygous.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "vcf/site_source.hpp"

namespace tarnwick {

class PlinkFileset : public SiteSource {
public:
    // Reads the .fam file, counts the variants of the .bim file and checks
    // the .bed file's first bytes and its size against both.
    [[nodiscard]] bool open(const std::string& prefix, std::string& error);

    // The three file names of a prefix.
    static std::string bed_name(const std::string& prefix) { return prefix + ".bed"; }
    static std::string bim_name(const std::string& prefix) { return prefix + ".bim"; }
    static std::string fam_name(const std::string& prefix) { return prefix + ".fam"; }

    const std::vector<std::string>& samples() const override { return samples_; }
    // The family ID of each sample.
    const std::vector<std::string>& families() const { return families_; }
    // The .fam line of each sample.
    const std::vector<long>& fam_lines() const { return fam_lines_; }

    [[nodiscard]] Next next(std::string& error) override;
    SiteKind kind() const override { return kind_; }
    LocusName name() const override { return name_; }
    [[nodiscard]] bool tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& tally,
                             std::string& error) override;
    std::string place() const override { return bim_ + ", line " + std::to_string(variant_); }
    std::string site() const override { return name_.chrom + ":" + std::to_string(name_.pos); }

private:
    [[nodiscard]] bool read_fam(std::string& error);
    [[nodiscard]] bool count_variants(std::string& error);
    [[nodiscard]] bool check_bed(std::string& error);
    [[nodiscard]] bool read_bim_line(std::string& error);

    std::string bed_, bim_, fam_;  // file names
    std::ifstream bed_in_, bim_in_;
    std::vector<std::string> samples_, families_;
    std::vector<long> fam_lines_;
    long variants_ = 0;  // lines of the .bim file
    long variant_ = 0;   // the variant last read, from 1
    std::vector<unsigned char> calls_;  // its bytes of the .bed file
    SiteKind kind_ = SiteKind::other;
    LocusName name_;
};

}  // namespace tarnwick
