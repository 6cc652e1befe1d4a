#include "io/discard_list.hpp"

#include <cctype>
#include <climits>
#include <string>

namespace tarnwick {

void read_discarded(ChainState& s, std::istream& input, int first) {
    // Locus numbers, each an optional sign and digits after white space;
    // the first text that is not such a number ends the list.
    for (;;) {
        int c = input.get();
        while (c != std::char_traits<char>::eof() && std::isspace(static_cast<unsigned char>(c))) c = input.get();
        const bool negative = c == '-';
        if (c == '+' || c == '-') c = input.get();
        if (c == std::char_traits<char>::eof() || !std::isdigit(static_cast<unsigned char>(c))) return;
        // Saturate: a number too large for any locus is simply out of range.
        long long k = 0;
        while (c != std::char_traits<char>::eof() && std::isdigit(static_cast<unsigned char>(c))) {
            if (k <= INT_MAX) k = k * 10 + (c - '0');
            c = input.get();
        }
        if (c != std::char_traits<char>::eof()) input.unget();
        const long long i = k - 1 - first;
        if (!negative && k >= 1 && i >= 0 && i < s.I && static_cast<std::size_t>(i) < s.discarded_loci.size())
            s.discarded_loci[static_cast<std::size_t>(i)] = 1;
    }
}

}  // namespace tarnwick
