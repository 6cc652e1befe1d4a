// The check file "_Verif.txt": the summary of the settings and of the data
// read, which the user inspects while the chain starts. Both readers open it
// the same way, begin and end it with the same lines and close it with the
// same check.
#pragma once

#include <fstream>
#include <ostream>
#include <string>

#include "model/chain_state.hpp"

namespace tarnwick {

// Opens `name` for writing, truncating it. Returns false, after writing
// "Could not open file <name>" on the standard error, when it cannot.
[[nodiscard]] bool open_check_file(std::ofstream& check, const std::string& name);

// The first three lines.
void write_check_opening(std::ostream& check);

// "There are <I> loci." or "There are <J> populations.", each with an empty line.
void write_loci_count(std::ostream& check, int I);
void write_population_count(std::ostream& check, int J);

// The six run-setting lines and the empty line after them.
void write_run_settings(const ChainState& s, std::ostream& check);

// Closes the check file. A stream that failed on the way (a full disk) is
// reported as "Could not write file <name>" on the standard error and gives
// status 1; otherwise `status` is passed through.
[[nodiscard]] int close_check_file(std::ofstream& check, const std::string& name, int status);

// "Could not open file <name>" on the standard error; returns 1.
int report_open_failure(const std::string& name);

}  // namespace tarnwick
