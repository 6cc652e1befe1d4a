// The kept loci of one output file, held until the file is written: the
// genotype file lists every locus once per population and the SNP matrix
// every locus once per individual, so neither can be written site by site.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcf/site_tally.hpp"

namespace tarnwick {

// The names of a locus as the locus table shows them.
struct LocusName {
    std::string chrom;
    long long pos = 0;  // 1-based
    std::string id;     // "." when the VCF gives none
    std::string ref;
    std::string alt;    // ALT alleles joined by commas
};

struct LocusBlock {
    int populations = 0;
    int slots = 0;  // kept samples
    bool snp_matrix = false;

    std::vector<LocusName> names;
    // Allele counts: per locus its K, and J x K counts from offset[i].
    std::vector<int> alleles;
    std::vector<std::size_t> offset;
    std::vector<int> counts;
    // SNP matrix: per locus `slots` codes, locus after locus.
    std::vector<int8_t> codes;

    std::size_t size() const { return names.size(); }
    void add(const SiteTally& tally, LocusName name);
    void clear();

    int count(std::size_t locus, int population, int allele) const {
        return counts[offset[locus] + static_cast<std::size_t>(population) * alleles[locus] + allele];
    }
    int8_t code(std::size_t locus, int slot) const { return codes[locus * slots + slot]; }
};

}  // namespace tarnwick
