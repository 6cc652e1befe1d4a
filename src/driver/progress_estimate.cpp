/*
 * Shows on a terminal how long a phase has run and roughly how long it has left. The clock starts
 * at construction; at() rewrites one line in place, and finish() replaces it with the total time,
 * or prints nothing if at() never showed a line.
 */
#include "driver/progress_estimate.hpp"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <utility>

namespace tarnwick {

namespace {

// Back to the start of the line and clear it.
const char* const rewrite = "\r\033[K";

}  // namespace

PhaseEstimate::PhaseEstimate(std::string phase)
    : PhaseEstimate(std::move(phase), isatty(STDERR_FILENO) ? &std::cerr : nullptr, isatty(STDOUT_FILENO) != 0) {}

PhaseEstimate::PhaseEstimate(std::string phase, std::ostream* terminal, bool output_on_same_terminal)
    : phase_(std::move(phase)),
      terminal_(terminal),
      output_on_same_terminal_(output_on_same_terminal),
      start_(std::chrono::steady_clock::now()) {}

double PhaseEstimate::seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void PhaseEstimate::at(long long percent) {
    // Refusing 0 here also keeps progress_line from dividing by zero.
    if (terminal_ == nullptr || percent < 1 || percent > 100) return;
    *terminal_ << rewrite << progress_line(phase_, percent, seconds()) << std::flush;
    shown_ = true;
}

// With the percentages on the same terminal, their own line end follows;
// otherwise the line is ended here, so that the next phase keeps it.
void PhaseEstimate::finish() {
    if (terminal_ == nullptr || !shown_) return;
    *terminal_ << rewrite << finished_line(phase_, seconds()) << (output_on_same_terminal_ ? "" : "\n") << std::flush;
}

std::string PhaseEstimate::clock_text(double seconds) {
    // Negative, NaN and infinite times become 0, because converting a non-finite value to an
    // integer is undefined.
    const long long s = seconds > 0.0 && std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    char buf[48];
    // Hours are not wrapped at 24: 3725 s gives 1:02:05 and 90000 s gives 25:00:00.
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return buf;
}

std::string PhaseEstimate::progress_line(const std::string& phase, long long percent, double seconds) {
    // Assumes the rest goes at the average pace so far: 25% in 30 s leaves 30 * 75 / 25 = 90 s.
    const double left = seconds * static_cast<double>(100 - percent) / static_cast<double>(percent);
    return phase + ": " + std::to_string(percent) + "% in " + clock_text(seconds) + ", about " + clock_text(left) +
           " left";
}

std::string PhaseEstimate::finished_line(const std::string& phase, double seconds) {
    return phase + ": done in " + clock_text(seconds);
}

}  // namespace tarnwick
