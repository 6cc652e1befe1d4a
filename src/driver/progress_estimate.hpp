// The time a phase of the run has taken and an estimate of what is left,
// on the standard error when it is a terminal: one line, rewritten in place
// at every new percent after the first, then the phase's total time. The
// standard output keeps its percentages as they are, and nothing is written
// when the standard error is not a terminal, so logs and the console of a
// run piped to a file do not change.
//
// The estimate is the time taken so far times (100 - p) / p at p percent:
// the phases do the same work in every iteration, so the rate so far is
// the rate to come.
#pragma once

#include <chrono>
#include <ostream>
#include <string>

namespace tarnwick {

class PhaseEstimate {
public:
    // `terminal` receives the lines; null writes nothing. By default the
    // standard error, when it is a terminal.
    explicit PhaseEstimate(std::string phase);
    PhaseEstimate(std::string phase, std::ostream* terminal, bool output_on_same_terminal);

    // At each new percent of the phase.
    void at(long long percent);
    // At the end of the phase: its total time, left on the line.
    void finish();

    // "Calculation: 12% in 0:01:05, about 0:07:57 left"
    static std::string progress_line(const std::string& phase, long long percent, double seconds);
    // "Calculation: done in 0:09:02"
    static std::string finished_line(const std::string& phase, double seconds);
    // H:MM:SS, whole seconds rounded down.
    static std::string clock_text(double seconds);

private:
    double seconds() const;

    std::string phase_;
    std::ostream* terminal_;
    bool output_on_same_terminal_;
    std::chrono::steady_clock::time_point start_;
    bool shown_ = false;
};

}  // namespace tarnwick
