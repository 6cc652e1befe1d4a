// PLINK 1 binary filesets written by the tests from a table of calls, and
// the same calls as a VCF file, so that the two inputs can be converted and
// their outputs compared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcf_test_support.hpp"

namespace tarnwick::vcf_test {

struct PlinkVariant {
    std::string chrom, id;
    long pos = 0;
    std::string allele1, allele2;  // .bim columns 5 and 6: ALT and REF
    std::vector<int> calls;        // per sample: copies of allele 1 (0, 1, 2), or -1 for missing
};

struct PlinkSample {
    std::string family, id;
};

// The two-bit code of a call: 0 two copies of allele 1, 1 missing, 2 one of
// each, 3 two copies of allele 2.
inline unsigned char call_code(int allele1_copies) {
    switch (allele1_copies) {
        case 2: return 0;
        case 1: return 2;
        case 0: return 3;
        default: return 1;
    }
}

// The .bed bytes: magic, mode 0x01, then each variant's calls packed four a
// byte from the low bits up. `padding` fills the unused pairs of each
// variant's last byte (a reader must ignore them).
inline std::string bed_bytes(const std::vector<PlinkVariant>& variants, std::size_t samples,
                             unsigned char padding = 0) {
    std::string bytes = {'\x6c', '\x1b', '\x01'};
    const std::size_t per_variant = (samples + 3) / 4;
    for (const PlinkVariant& v : variants) {
        std::string block(per_variant, '\0');
        for (std::size_t k = 0; k < per_variant * 4; ++k) {
            const unsigned char code = k < samples ? call_code(v.calls[k]) : (padding & 3u);
            block[k / 4] = static_cast<char>(static_cast<unsigned char>(block[k / 4]) | (code << (2 * (k % 4))));
        }
        bytes += block;
    }
    return bytes;
}

inline void write_plink_fileset(const fs::path& prefix, const std::vector<PlinkSample>& samples,
                                const std::vector<PlinkVariant>& variants, unsigned char padding = 0) {
    std::string fam, bim;
    for (const PlinkSample& s : samples) fam += s.family + " " + s.id + " 0 0 0 -9\n";
    for (const PlinkVariant& v : variants)
        bim += v.chrom + "\t" + v.id + "\t0\t" + std::to_string(v.pos) + "\t" + v.allele1 + "\t" + v.allele2 + "\n";
    write_file(prefix.string() + ".fam", fam);
    write_file(prefix.string() + ".bim", bim);
    write_file(prefix.string() + ".bed", bed_bytes(variants, samples.size(), padding));
}

// The same calls as a VCF file, allele 2 as REF and allele 1 as ALT.
inline void write_equivalent_vcf(const fs::path& file, const std::vector<PlinkSample>& samples,
                                 const std::vector<PlinkVariant>& variants) {
    std::string text = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
    std::string chrom_seen;
    for (const PlinkVariant& v : variants)
        if (chrom_seen.find("|" + v.chrom + "|") == std::string::npos) {
            chrom_seen += "|" + v.chrom + "|";
            text += "##contig=<ID=" + v.chrom + ">\n";
        }
    text += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (const PlinkSample& s : samples) text += "\t" + s.id;
    text += "\n";
    for (const PlinkVariant& v : variants) {
        text += v.chrom + "\t" + std::to_string(v.pos) + "\t" + v.id + "\t" + v.allele2 + "\t" + v.allele1 +
                "\t.\t.\t.\tGT";
        for (int c : v.calls) text += c == 2 ? "\t1/1" : c == 1 ? "\t0/1" : c == 0 ? "\t0/0" : "\t./.";
        text += "\n";
    }
    write_file(file, text);
}

}  // namespace tarnwick::vcf_test
