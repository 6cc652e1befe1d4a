// The loci a reader keeps of the file's I. A process of a chain spread over
// several keeps its own block of loci only, so that no process holds the
// whole data: the reader still reads and checks every line, but keeps the
// data of loci [first, end) alone, and the state it makes holds those loci
// (its locus 0 is the file's locus first + 1). The block is chosen once the
// file has shown I, before any locus's data is kept.
#pragma once

#include <functional>

namespace tarnwick {

struct LociSpan {
    int first = 0, end = 0;
};

struct LociWindow {
    // The block of a file of I loci; empty: every locus.
    std::function<LociSpan(int I)> choose;

    bool every_locus() const { return !choose; }
};

}  // namespace tarnwick
