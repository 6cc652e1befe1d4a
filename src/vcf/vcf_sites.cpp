/*
 * Turns the records that VcfSource reads into sites: next() advances and unpacks one record, and
 * name() and the two tallies then work on that same record.
 */
#include "vcf/vcf_sites.hpp"

namespace tarnwick {

SiteSource::Next VcfSites::next(std::string& error) {
    switch (source_.next(error)) {
        case VcfSource::Next::end: return Next::end;
        case VcfSource::Next::fault: return Next::fault;
        case VcfSource::Next::record: break;
    }
    // Fills record->d with the ID and alleles that name() reads; htslib leaves them packed until
    // asked.
    if (bcf_unpack(source_.record(), BCF_UN_STR) != 0) {
        error = source_.place() + ": htslib could not unpack this record";
        return Next::fault;
    }
    return Next::site;
}

LocusName VcfSites::name() const {
    const bcf1_t* record = source_.record();
    LocusName n;
    const char* chrom = bcf_seqname(source_.header(), record);
    n.chrom = chrom ? chrom : ".";
    // htslib counts positions from 0, so a stored 999 is named 1000.
    n.pos = static_cast<long long>(record->pos) + 1;
    n.id = record->d.id ? record->d.id : ".";
    n.ref = record->d.allele[0];
    // Allele 0 is REF, so ALT starts at 1: alleles A, G, T give ref "A" and alt "G,T".
    for (int k = 1; k < record->n_allele; ++k) {
        if (k > 1) n.alt += ',';
        n.alt += record->d.allele[k];
    }
    return n;
}

bool VcfSites::tally(const SampleAssignment& samples, bool snp_matrix, SiteTally& tally, std::string& error) {
    return tally_site(source_.header(), source_.record(), samples, snp_matrix, gt_, tally, error);
}

bool VcfSites::tally_reads(const SampleAssignment& samples, SiteTally& tally, std::string& error) {
    return tally_allele_depths(source_.header(), source_.record(), samples, ad_, tally, error);
}

}  // namespace tarnwick
