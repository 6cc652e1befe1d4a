// The table that `tarnwick-vcf merge` writes from the runs of a chunked
// conversion: one row per locus of the whole genome with its global number,
// its names and its results (locus, CHROM, POS, ID, REF, ALT, prob,
// log10(PO), alpha, fst), tab-separated under that header line.
//
// The report over it has no trace: each chunk ran its own chain, and its
// convergence is checked on that chunk's own run.
#pragma once

#include <string>
#include <vector>

#include "report/locus_table.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

// The header line that marks a merged table.
extern const char merged_table_header[];

// True when `file` can be opened and its first line is the merged header.
bool is_merged_table(const std::string& file);

// The results and, as a locus table, the names (CHROM, POS, ID, REF, ALT).
[[nodiscard]] bool read_merged_table(const std::string& file, std::vector<LocusResult>& rows, LocusTable& names,
                                     std::string& error);

}  // namespace tarnwick
