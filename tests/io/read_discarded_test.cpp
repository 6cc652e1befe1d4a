// The list of discarded loci: which loci a list marks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "io/discard_list.hpp"

namespace tarnwick {
namespace {

struct discard_case {
    const char* list;
    int I;
    std::vector<int> discarded;  // locus numbers, from 1
};

TEST(ReadDiscarded, MarksTheListedLociInRange) {
    const discard_case cases[] = {
        {"3 3 7", 10, {3, 7}},
        {"3\n3\n7\n", 10, {3, 7}},
        {"0 5 999", 100, {5}},
        {"2, 5", 10, {2}},            // the comma ends the list
        {"locus 4", 10, {}},          // a word first: nothing
        {"", 10, {}},
        {"\t1\r\n\n 10  ", 10, {1, 10}},
        {"-3 4", 10, {4}},            // a negative number is out of range, not the end
        {"5abc 6", 10, {5}},          // "5" counts, the letters end the list
        {"4.5 6", 10, {4}},           // so does a decimal point
        {"99999999999 2", 10, {2}},   // too large for any locus: ignored
    };
    for (const discard_case& c : cases) {
        SCOPED_TRACE(std::string("list \"") + c.list + "\"");
        ChainState s;
        s.I = c.I;
        s.discarded_loci.assign(static_cast<std::size_t>(c.I), 0);
        std::istringstream list(c.list);
        read_discarded(s, list);
        std::vector<int> found;
        for (int i = 0; i < c.I; ++i)
            if (s.discarded_loci[i]) found.push_back(i + 1);
        EXPECT_EQ(found, c.discarded);
    }
}

}  // namespace
}  // namespace tarnwick
