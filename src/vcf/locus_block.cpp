/*
 * Packs kept loci into flat arrays, codes or allele counts as snp_matrix says; clear empties them
 * but keeps the dimensions.
 */
#include "vcf/locus_block.hpp"

namespace tarnwick {

void LocusBlock::add(const SiteTally& t, LocusName name) {
    names.push_back(std::move(name));
    if (snp_matrix) {
        codes.insert(codes.end(), t.codes.begin(), t.codes.end());
    } else {
        alleles.push_back(t.alleles);
        // Taken before the insert, so it marks where this locus's counts begin.
        offset.push_back(counts.size());
        counts.insert(counts.end(), t.counts.begin(), t.counts.end());
    }
}

void LocusBlock::clear() {
    names.clear();
    alleles.clear();
    offset.clear();
    counts.clear();
    codes.clear();
}

}  // namespace tarnwick
