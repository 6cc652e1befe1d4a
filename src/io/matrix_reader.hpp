// Reader of the matrix file: one line per individual, its individual and
// population numbers, then one value per locus (band intensities, or SNP
// codes with -snp).
#pragma once

#include <string>

#include "io/loci_window.hpp"
#include "model/chain_state.hpp"

namespace tarnwick {

// Reads a matrix file in two passes and writes the check file. Returns 0 on
// success, 1 after a failure whose message has been written (to the standard
// output, or "Could not open file " to the standard error).
// With a window of some loci only, the state holds those loci (every line is
// still read and checked whole).
[[nodiscard]] int read_input_intensity(ChainState& s, const std::string& input_file_name,
                                       const std::string& check_file_name, const LociWindow& window = {});

}  // namespace tarnwick
