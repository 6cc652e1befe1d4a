// Saving and putting back the random module: a restored state continues
// with the very draws the saved one would have made, from any position in
// the MT19937 buffer, and an impossible position is refused.
#include "random/generator_state.hpp"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random/beta.hpp"
#include "random/dirichlet.hpp"

namespace tarnwick {
namespace {

// Raw outputs, beta variates twice on one pair (the remembered set-up) and
// on another, and a Dirichlet vector with a shape below 1 (its uniform
// passes through the single-precision memory), as bit patterns.
std::vector<std::uint64_t> draws() {
    std::vector<std::uint64_t> bits;
    auto add = [&](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        bits.push_back(b);
    };
    for (int k = 0; k < 700; ++k) bits.push_back(randgen.randInt());
    add(genbet(2.5, 3.5));
    add(genbet(2.5, 3.5));
    add(genbet(0.5, 3.0));
    double x[3];
    const double shapes[3] = {0.4, 1.0, 7.0};
    dirichlet_dev(x, shapes, 3);
    for (double v : x) add(v);
    add(static_cast<double>(DumRan));
    return bits;
}

TEST(GeneratorState, RestoredStateContinuesWithTheSameDraws) {
    for (int consumed : {0, 1, 623, 624, 1000}) {
        SCOPED_TRACE(consumed);
        randgen.seed(777UL);
        for (int k = 0; k < consumed; ++k) randgen.randInt();
        genbet(2.5, 3.5);  // the pair the next draws repeat
        const GeneratorState saved = save_generators();
        const std::string record = randgen.seed_record();
        const std::vector<std::uint64_t> expected = draws();

        randgen.seed(1UL);
        genbet(9.0, 0.3);
        DumRan = 0.0f;
        ASSERT_TRUE(restore_generators(saved));
        EXPECT_EQ(randgen.seed_record(), record);
        const BetaMemory memory = beta_memory();
        EXPECT_EQ(memory.olda, 2.5);
        EXPECT_EQ(memory.oldb, 3.5);
        EXPECT_EQ(std::memcmp(memory.setup, saved.beta.setup, sizeof memory.setup), 0);
        EXPECT_EQ(DumRan, saved.dirichlet_uniform);
        EXPECT_EQ(draws(), expected);
    }
}

TEST(GeneratorState, ImpossiblePositionIsRefusedAndChangesNothing) {
    randgen.seed(5UL);
    GeneratorState bad = save_generators();
    const std::uint32_t next = randgen.randInt();
    randgen.seed(5UL);
    for (auto [next_word, words_left] : {std::pair{10, 10}, std::pair{-1, 625}, std::pair{625, -1}}) {
        bad.mt.next_word = next_word;
        bad.mt.words_left = words_left;
        EXPECT_FALSE(restore_generators(bad));
    }
    EXPECT_EQ(randgen.randInt(), next);
}

}  // namespace
}  // namespace tarnwick
