// A small command-line option class: options are declared as flags (no
// value) or options (with a value), then the arguments are parsed.
//
// Syntax accepted after noPOSIX(): "-name" or "--name"; an option's value is
// the next argument or the text after "=" in the same argument ("-thin=20"),
// and may itself begin with "-" ("-lb_fis -0.1"). An argument that names no
// declared option never takes the next argument as its value; it is kept,
// as typed, for the caller to refuse. An option given twice keeps its last
// value; an option given as the last argument, with nothing after it, keeps
// no value. A lone "-" is a plain argument. Plain arguments (neither
// options nor values) are collected in order; the first is the input file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tarnwick {

class AnyOption {
public:
    void noPOSIX() { single_dash_ = true; }
    void addUsage(const std::string& line) { usage_.push_back(line); }
    void setFlag(const std::string& name) { declared_[name] = Kind::flag; }
    void setOption(const std::string& name) { declared_[name] = Kind::option; }

    void processCommandArgs(int argc, char** argv);

    bool hasOptions() const { return argument_count_ > 0; }
    int getArgc() const { return static_cast<int>(plain_.size()); }
    const char* getArgv(int k) const;
    bool getFlag(const std::string& name) const { return flags_.count(name) > 0; }
    // The option's value, or nullptr when it was not given (or kept no value).
    const char* getValue(const std::string& name) const;

    // The arguments written as options that name no declared option, as
    // typed (up to an "="), in order.
    const std::vector<std::string>& unknownOptions() const { return unknown_; }

    // The declared name that `name` begins (an abbreviation), the nearest by
    // edit distance (insertions, deletions and substitutions of one
    // character) if several do; without one, the nearest declared name
    // within `max_distance`. Ties go to the first in alphabetical order; ""
    // when no name qualifies.
    std::string nearestOption(const std::string& name, std::size_t max_distance) const;

    // Writes an empty line, every usage line and an empty line to the
    // standard output; only the first call of a run prints.
    void printUsage();

private:
    enum class Kind { flag, option };
    bool parse_name(const std::string& arg, std::string& name, std::string& value, bool& has_value) const;

    bool single_dash_ = false;
    bool usage_printed_ = false;
    int argument_count_ = 0;
    std::vector<std::string> usage_;
    std::map<std::string, Kind> declared_;
    std::map<std::string, bool> flags_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> plain_;
    std::vector<std::string> unknown_;
};

}  // namespace tarnwick
