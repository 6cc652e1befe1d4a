/*
 * Reports failed opens and writes on standard error by file name and returns false, leaving the
 * caller to decide what follows.
 */
#include <iostream>

#include "driver/start.hpp"

namespace tarnwick {

namespace {
bool report_open_failure(bool failed, const std::string& name) {
    if (failed) std::cerr << "Could not open file " << name << "\n";
    return !failed;
}
}  // namespace

bool assure(const std::ifstream& in, const std::string& name) { return report_open_failure(!in, name); }
bool assure(const std::ofstream& out, const std::string& name) { return report_open_failure(!out, name); }

bool close_checked(std::ofstream& out, const std::string& name) {
    if (!out.is_open()) return true;
    out.flush();
    out.close();
    // The stream's error bits persist, so a write that failed earlier is caught here too.
    if (out.fail()) {
        std::cerr << "Could not write file " << name << "\n";
        return false;
    }
    return true;
}

}  // namespace tarnwick
