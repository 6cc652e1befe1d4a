// Reader of the genotype file: "[loci]=" and "[populations]=" headers, then
// one "[pop]=" block per population with one line per locus (codominant
// allele counts, dominant band counts, or pooled reads after a "[pools]"
// header: io/pool_reader.hpp).
#pragma once

#include <istream>
#include <string>

#include "io/loci_window.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

// Reads a genotype file from `input` (positioned at its first byte) into the
// state and writes the check file. s.kind (codominant, dominant or pooled reads) and the run settings
// must be set. Returns 0 on success, 1 after a failure whose message has been
// written (to the standard output, or "Could not open file " to the standard
// error when the check file cannot be opened).
// With a window of some loci only, the state holds those loci and the check
// file leaves out its allele counts, which the caller adds (for a chain
// spread over processes, gathered from all of them).
[[nodiscard]] int read_input(ChainState& s, std::istream& input, const std::string& check_file_name,
                             const LociWindow& window = {});

// The check file's lines of population j (from 0) for the loci of the
// state, the first of them the file's locus first + 1; "Allele counts:"
// opens the section, and an empty line ends each population's lines.
void write_allele_count_lines(const ChainState& s, int j, int first, std::ostream& check);
constexpr const char* allele_counts_heading = "Allele counts:\n";

}  // namespace tarnwick
