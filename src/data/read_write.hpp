// Readers of the input files: the genotype file (codominant and dominant
// counts), the matrix file (band intensities and SNP codes) and the list of
// discarded loci.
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

// Reads a matrix file (one line per individual) in two passes and writes the
// check file. Same return convention as read_input.
[[nodiscard]] int read_input_intensity(ChainState& s, const std::string& input_file_name,
                                       const std::string& check_file_name);

// Marks the loci listed in `input` (numbers from 1, white space separated)
// as discarded. Stops silently at the first text that is not an integer;
// numbers outside 1..I are ignored.
void read_discarded(ChainState& s, std::istream& input);

}  // namespace tarnwick
