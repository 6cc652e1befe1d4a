// The merge command: the per-locus results of chunked runs joined into one
// table with the global locus numbers and the names of the loci.
//
// The chunk list PREFIX_chunks.tsv, written last by a chunked conversion,
// names every chunk's data file and locus table and gives the global number
// of its first locus. The run of chunk K, `tarnwick -od DIR PREFIX.partK.txt`,
// writes its results to DIR/PREFIX.partK_fst.txt: a header, then per locus
// its number within the chunk, prob, log10(PO), alpha and fst.
#pragma once

#include <string>

#include "vcf/vcf_options.hpp"

namespace tarnwick {

// Writes the merged table: locus, CHROM, POS, ID, REF, ALT, prob, log10(PO),
// alpha, fst, tab-separated, numbers in their shortest exact form. Every
// locus of every chunk must have its result; a missing chunk, a short or
// malformed result file is an error that names the file and line.
[[nodiscard]] bool merge_chunks(const MergeOptions& options, long& loci_merged, std::string& error);

}  // namespace tarnwick
