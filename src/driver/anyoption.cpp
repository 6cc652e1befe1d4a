#include "driver/anyoption.hpp"

#include <algorithm>
#include <iostream>

namespace tarnwick {

// Splits "-name", "--name" and "-name=value" into name and value. Returns
// false for arguments that are not written as options at all.
bool AnyOption::parse_name(const std::string& arg, std::string& name, std::string& value,
                           bool& has_value) const {
    std::size_t start = 0;
    // Two dashes are tested first, or "--thin" would be cut after one dash and named "-thin".
    if (arg.size() >= 2 && arg[0] == '-' && arg[1] == '-') {
        start = 2;
    } else if (arg.size() >= 2 && arg[0] == '-' && single_dash_) {
        start = 1;
    } else {
        return false;
    }
    const std::size_t eq = arg.find('=', start);
    has_value = eq != std::string::npos;
    // For "-thin=20", start is 1 and eq is 5, so the name is the 4 characters "thin" and the value
    // "20".
    name = arg.substr(start, has_value ? eq - start : std::string::npos);
    value = has_value ? arg.substr(eq + 1) : std::string();
    return true;
}

void AnyOption::processCommandArgs(int argc, char** argv) {
    argument_count_ = argc > 1 ? argc - 1 : 0;
    for (int k = 1; k < argc; ++k) {
        const std::string arg = argv[k];
        std::string name, value;
        bool has_value = false;
        if (!parse_name(arg, name, value, has_value)) {
            plain_.push_back(arg);
            continue;
        }
        const auto decl = declared_.find(name);
        if (decl == declared_.end()) {  // unknown: noted for the caller, which refuses it
            unknown_.push_back(has_value ? arg.substr(0, arg.find('=')) : arg);
            continue;
        }
        if (decl->second == Kind::flag) {
            flags_[name] = true;
        } else if (has_value) {
            values_[name] = value;
        } else if (k + 1 < argc) {
            values_[name] = argv[++k];
        } else {
            values_.erase(name);  // given last, with nothing after it
        }
    }
}

namespace {

// Levenshtein distance, one row at a time.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t k = 0; k <= b.size(); ++k) row[k] = k;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's cell k - 1, which the inner loop overwrites before cell k needs
        // it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t k = 1; k <= b.size(); ++k) {
            const std::size_t above = row[k];
            row[k] = std::min({row[k] + 1, row[k - 1] + 1, diagonal + (a[i - 1] == b[k - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool starts_with(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

}  // namespace

std::string AnyOption::nearestOption(const std::string& name, std::size_t max_distance) const {
    // A name that begins declared ones ("-h" for -help, "-resum") is taken
    // for a shortened one, whatever the distance; a declared name that only
    // begins the typed one ("-o" in "-outfreq") is no such sign.
    std::string best;
    std::size_t best_distance = static_cast<std::size_t>(-1);
    for (const auto& entry : declared_) {  // std::map: alphabetical order
        if (name.empty() || !starts_with(entry.first, name)) continue;
        const std::size_t d = edit_distance(name, entry.first);
        if (d < best_distance) {
            best = entry.first;
            best_distance = d;
        }
    }
    if (!best.empty()) return best;
    best_distance = max_distance + 1;
    for (const auto& entry : declared_) {
        const std::size_t d = edit_distance(name, entry.first);
        if (d < best_distance) {
            best = entry.first;
            best_distance = d;
        }
    }
    return best;
}

const char* AnyOption::getArgv(int k) const {
    if (k < 0 || k >= getArgc()) return nullptr;
    return plain_[static_cast<std::size_t>(k)].c_str();
}

const char* AnyOption::getValue(const std::string& name) const {
    const auto it = values_.find(name);
    return it == values_.end() ? nullptr : it->second.c_str();
}

void AnyOption::printUsage() {
    if (usage_printed_) return;
    usage_printed_ = true;
    std::cout << "\n";
    for (const std::string& line : usage_) std::cout << line << "\n";
    std::cout << "\n";
}

}  // namespace tarnwick
