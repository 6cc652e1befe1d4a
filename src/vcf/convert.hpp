// The conversion: a VCF or BCF file and a population map to tarnwick's
// input files and the tables that name their loci.
#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "vcf/site_tally.hpp"
#include "vcf/vcf_options.hpp"

namespace tarnwick {

struct ConversionReport {
    long sites_read = 0;
    long loci_written = 0;
    long rare_loci = 0;        // of them, with a minor-allele frequency below rare_minor_allele_frequency
    std::array<long, skip_reason_count> skipped{};  // by SkipReason
    int samples_kept = 0;
    int populations = 0;
    int samples_left_out = 0;
    long chunks = 0;           // 0 without --chunk
    long last_chunk_loci = 0;
    bool read_to_end = false;  // every site was read (the report is complete)
    std::vector<std::string> contigs_not_in_header;  // used by the data, taken from it
    std::vector<std::string> tags_not_in_header;     // "INFO/DP", read as text
    std::vector<std::string> files;  // final names, in the order written
};

// Runs the conversion. Progress lines ("N sites read, M kept") go to
// `progress` every `progress_every` sites unless it is null. On failure no
// output file is left behind, only the message.
[[nodiscard]] bool convert_vcf(const ConvertOptions& options, ConversionReport& report, std::string& error,
                               std::ostream* progress, long progress_every = 100000);

// The summary printed at the end: sites read and kept, samples, every
// filter with its count, the files written.
std::string conversion_summary(const ConvertOptions& options, const ConversionReport& report);

}  // namespace tarnwick
