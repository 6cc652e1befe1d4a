/*
 * Writes the fixed texts of the check file to a stream the caller owns: open_check_file comes
 * first, the write functions add their lines in the order they are called, and close_check_file
 * ends the work and settles the status.
 */
#include "io/check_file.hpp"

#include <iostream>

namespace tarnwick {

int report_open_failure(const std::string& name) {
    std::cerr << "Could not open file " << name << '\n';
    return 1;
}

bool open_check_file(std::ofstream& check, const std::string& name) {
    check.open(name, std::ios::out | std::ios::trunc);
    if (check) return true;
    report_open_failure(name);
    return false;
}

void write_check_opening(std::ostream& check) {
    check << "Summary of parameters and input files.\n"
          << "Please check that all is correct while calculation is starting...\n\n";
}

void write_loci_count(std::ostream& check, int I) { check << "There are " << I << " loci.\n\n"; }

void write_population_count(std::ostream& check, int J) { check << "There are " << J << " populations.\n\n"; }

void write_run_settings(const ChainState& s, std::ostream& check) {
    check << "Burn in: " << s.discard << '\n'
          << "Thining interval: " << s.interval << '\n'
          << "Sample size: " << s.nr_out << '\n'
          << "Resulting total number of iterations: " << s.tot_nr_of_iter << '\n'
          << "Nb of pilot runs: " << s.nb_pilot << '\n'
          << "Length of each pilot run: " << s.pilot_length << '\n'
          << '\n';
}

int close_check_file(std::ofstream& check, const std::string& name, int status) {
    // Closing flushes what is still buffered, so a write that fails only now is caught below; an
    // earlier failure stays set in the stream, which is why the write functions test nothing
    // themselves.
    check.close();
    if (check.fail()) {
        std::cerr << "Could not write file " << name << '\n';
        return 1;
    }
    return status;
}

}  // namespace tarnwick
