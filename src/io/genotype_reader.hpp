// Reader of the genotype file: "[loci]=" and "[populations]=" headers, then
// one "[pop]=" block per population with one line per locus (codominant
// allele counts, or dominant band counts).
#pragma once

#include <istream>
#include <string>

#include "model/chain_state.hpp"

namespace tarnwick {

// Reads a genotype file from `input` (positioned at its first byte) into the
// state and writes the check file. s.codominant (0 or 1) and the run settings
// must be set. Returns 0 on success, 1 after a failure whose message has been
// written (to the standard output, or "Could not open file " to the standard
// error when the check file cannot be opened).
[[nodiscard]] int read_input(ChainState& s, std::istream& input, const std::string& check_file_name);

}  // namespace tarnwick
