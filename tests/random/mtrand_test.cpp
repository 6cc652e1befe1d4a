// The generator against the MT19937 reference outputs, and the draws built on
// its outputs. Where a draw is compared with a copy of the generator stepped
// by hand, the comparison is bit for bit (x86-64, no contraction).
#include "random/mtrand.hpp"

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

class MTRandTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// Outputs of the reference init_by_array({0x123, 0x234, 0x345, 0x456}, 4),
// counted from 1. Outputs 1 to 5 are the published ones; the rest were
// derived independently with Python's random module, whose seeding of an
// integer is the same initialisation by array with the integer's 32-bit
// words as key (random.seed(0x456 << 96 | 0x345 << 64 | 0x234 << 32 | 0x123),
// then getrandbits(32)). 624 and 625 straddle the second reload.
TEST_F(MTRandTest, SeedByArrayGivesReferenceOutputs) {
    struct Output {
        int index;
        uint32_t value;
    };
    const Output expected[] = {
        {1, 1067595299u},  {2, 955945823u},   {3, 477289528u},   {4, 4107218783u},
        {5, 4228976476u},  {6, 3344332714u},  {7, 3355579695u},  {8, 227628506u},
        {9, 810200273u},   {10, 2591290167u}, {623, 853571438u}, {624, 144400272u},
        {625, 3768408841u}, {626, 782634401u}, {1000, 3460025646u}, {10000, 3908684712u},
    };
    const unsigned long key[] = {0x123UL, 0x234UL, 0x345UL, 0x456UL};
    randgen.seed(key, 4);
    int index = 0;
    for (const Output& e : expected) {
        uint32_t value = 0;
        while (index < e.index) {
            value = randgen.randInt();
            ++index;
        }
        EXPECT_EQ(value, e.value) << "output " << e.index;
    }
}

// std::mt19937 is an independent implementation of the single-word
// initialisation; the standard fixes its 10000th output from seed 5489.
TEST_F(MTRandTest, SingleWordSeedMatchesStdMt19937) {
    for (unsigned long s : {0UL, 1UL, 5489UL, 12345UL, 0xFFFFFFFFUL}) {
        SCOPED_TRACE(s);
        randgen.seed(s);
        std::mt19937 reference(static_cast<std::mt19937::result_type>(s));
        for (int k = 0; k < 2000; ++k) ASSERT_EQ(randgen.randInt(), reference()) << "output " << k + 1;
    }
    randgen.seed(5489UL);
    uint32_t value = 0;
    for (int k = 0; k < 10000; ++k) value = randgen.randInt();
    EXPECT_EQ(value, 4123659995u);
}

// A block of outputs is the same stream as one output at a time: blocks of
// every length from 0 to 9 and across one and several reloads, starting at
// every position a block of four can meet (a stream of std::mt19937 from the
// same seed is the reference).
TEST_F(MTRandTest, FillGivesTheOutputsOfRandIntInOrder) {
    randgen.seed(5489UL);
    std::mt19937 reference(5489U);
    std::vector<uint32_t> block;
    const std::size_t lengths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 623, 624, 625, 1249, 3001};
    for (int round = 0; round < 3; ++round) {
        for (std::size_t n : lengths) {
            SCOPED_TRACE(n);
            block.assign(n + 1, 0xA5A5A5A5U);
            randgen.fill(block.data(), n);
            for (std::size_t k = 0; k < n; ++k) ASSERT_EQ(block[k], reference()) << "output " << k;
            EXPECT_EQ(block[n], 0xA5A5A5A5U) << "written past the block";
            ASSERT_EQ(randgen.randInt(), reference());
        }
    }
}

// Where the native long is 64 bits wide, bits above the 32nd are ignored by
// both seedings (where it is 32 bits, `high` is 0 and the test is trivial).
TEST_F(MTRandTest, SeedsUseOnlyTheLow32Bits) {
    const unsigned long high = ~0UL ^ 0xFFFFFFFFUL;
    MTRand plain = randgen;
    MTRand noisy = randgen;
    plain.seed(0x9E3779B9UL);
    noisy.seed(high | 0x9E3779B9UL);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(plain.randInt(), noisy.randInt());

    unsigned long key[5] = {0xFFFFFFFFUL, 0UL, 0x80000000UL, 7UL, 0x12345678UL};
    unsigned long noisy_key[5];
    for (int k = 0; k < 5; ++k) noisy_key[k] = key[k] | high;
    plain.seed(key, 5);
    noisy.seed(noisy_key, 5);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(plain.randInt(), noisy.randInt());
}

// Each real draw is one output times its multiplier, written here from the
// constants themselves: 1 / (2^32 - 1) for rand, 2^-32 for the others.
TEST_F(MTRandTest, RealDrawsScaleOneOutput) {
    const double closed = 1.0 / 4294967295.0;
    const double two_m32 = std::ldexp(1.0, -32);
    MTRand copy = randgen;
    for (int k = 0; k < 1000; ++k) {
        ASSERT_EQ(randgen.rand(), copy.randInt() * closed);
        ASSERT_EQ(randgen.rand(2.5), copy.randInt() * closed * 2.5);
        ASSERT_EQ(randgen.randExc(), copy.randInt() * two_m32);
        ASSERT_EQ(randgen.randDblExc(), (copy.randInt() + 0.5) * two_m32);
        ASSERT_EQ(randgen.randDblExc(3.0), (copy.randInt() + 0.5) * two_m32 * 3.0);
    }
    // The extremes of the constructions, at outputs 0 and 2^32 - 1: rand
    // reaches both ends, randExc only 0, randDblExc neither.
    EXPECT_EQ(0.0 * closed, 0.0);
    EXPECT_EQ(4294967295.0 * closed, 1.0);
    EXPECT_LT(4294967295.0 * two_m32, 1.0);
    EXPECT_EQ((0.0 + 0.5) * two_m32, std::ldexp(1.0, -33));
    EXPECT_EQ((4294967295.0 + 0.5) * two_m32, 1.0 - std::ldexp(1.0, -33));
}

// randInt(n) masks each output with the smallest all-ones mask covering n
// and redraws until the value is at most n.
TEST_F(MTRandTest, BoundedIntegersUseTheMaskAndRedraw) {
    struct Case {
        uint32_t n;
        uint32_t mask;
    };
    const Case cases[] = {{0u, 0u},          {1u, 1u},          {5u, 7u},
                          {6u, 7u},          {7u, 7u},          {8u, 15u},
                          {1000u, 1023u},    {0x80000000u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        MTRand copy = randgen;
        int redraws = 0;
        for (int k = 0; k < 2000; ++k) {
            uint32_t expected = copy.randInt() & c.mask;
            while (expected > c.n) {
                ++redraws;
                expected = copy.randInt() & c.mask;
            }
            const uint32_t got = randgen.randInt(c.n);
            ASSERT_EQ(got, expected);
            ASSERT_LE(got, c.n);
        }
        EXPECT_EQ(randgen.randInt(), copy.randInt());  // same number of outputs used
        if (c.n == 5u) {
            EXPECT_GT(redraws, 0);  // 6 and 7 did come up
        }
    }
}

// The radius comes from the first output (an open-interval draw), the angle
// from the second; with sd 0 the mean comes back unchanged.
TEST_F(MTRandTest, NormalDrawUsesTwoOutputsInOrder) {
    const double two_m32 = std::ldexp(1.0, -32);
    MTRand copy = randgen;
    for (int k = 0; k < 1000; ++k) {
        const double u = (copy.randInt() + 0.5) * two_m32;
        const double v = copy.randInt() * two_m32;
        const double expected = 1.5 + std::sqrt(-2.0 * std::log(1.0 - u)) * 0.75 * std::cos(6.283185307179586 * v);
        ASSERT_EQ(randgen.randNorm(1.5, 0.75), expected);
    }
    for (double mean : {0.0, -3.25, 1.0e300}) {
        EXPECT_EQ(randgen.randNorm(mean, 0.0), mean);
        copy.randInt();
        copy.randInt();
    }
    EXPECT_EQ(randgen.randInt(), copy.randInt());
}

// hash folds the bytes of each argument, least significant first, as
// h = h * 257 + byte; the calls' counter is added to the first.
TEST_F(MTRandTest, FallbackHashFoldsBytesAndCountsCalls) {
    const unsigned long base = MTRand::hash(0UL, 0UL);  // the counter itself
    EXPECT_EQ(MTRand::hash(0UL, 0UL), base + 1);

    // t = 0x0102 has the bytes 02 01 00 ... in memory: (2 * 257 + 1) * 257^(n - 2).
    unsigned long folded = 2UL * 257UL + 1UL;
    for (std::size_t k = 2; k < sizeof(unsigned long); ++k) folded *= 257UL;
    EXPECT_EQ(MTRand::hash(0x0102UL, 0UL), folded + base + 2);
    EXPECT_EQ(MTRand::hash(0UL, 0x0102UL), (base + 3) ^ folded);
}

// -seed N: the first outputs after seed_number(N) are those of Python's
// random.seed(N); random.getrandbits(32), which seeds by array with the
// 32-bit words of N (one word below 2^32).
TEST_F(MTRandTest, NumberSeedMatchesPythonsSeedOfAnInteger) {
    struct Case {
        uint64_t n;
        uint32_t first[3];
    };
    const Case cases[] = {
        {0, {3626764237u, 1654615998u, 3255389356u}},
        {42, {2746317213u, 478163327u, 107420369u}},
        {(1ULL << 40) + 7, {2635837658u, 3209733218u, 3500038837u}},
        {UINT64_MAX, {93740670u, 1068495656u, 1452108352u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        randgen.seed_number(c.n);
        for (uint32_t expected : c.first) EXPECT_EQ(randgen.randInt(), expected);
    }
}

// Every way of seeding gives a record that seeds another generator to the
// same outputs; a generator that seeded itself records the 624 words it
// read from /dev/urandom.
TEST_F(MTRandTest, SeedRecordReplaysEveryKindOfSeeding) {
    MTRand fresh;
    const std::string device = fresh.seed_record();
    EXPECT_EQ(device.rfind("key ", 0), 0u) << device.substr(0, 40);
    std::size_t words = 0;
    for (char ch : device) words += ch == ' ';
    EXPECT_EQ(words, 624u);

    MTRand by_word, by_number;
    by_word.seed(4357UL);
    by_number.seed_number(12345678901234ULL);
    EXPECT_EQ(by_word.seed_record(), "word 4357");
    EXPECT_EQ(by_number.seed_record(), "seed 12345678901234");
    for (MTRand* g : {&fresh, &by_word, &by_number}) {
        SCOPED_TRACE(g->seed_record().substr(0, 20));
        MTRand replay;
        ASSERT_TRUE(replay.seed_from_record(g->seed_record()));
        EXPECT_EQ(replay.seed_record(), g->seed_record());
        for (int k = 0; k < 700; ++k) ASSERT_EQ(replay.randInt(), g->randInt()) << "output " << k + 1;
    }

    // Lines that are no record leave the generator as it was.
    for (const char* bad : {"", "word", "word 4294967296", "word -1", "seed 18446744073709551616", "key",
                            "key 1 x", "salt 5", "word 1 2"}) {
        SCOPED_TRACE(bad);
        MTRand g, copy;
        g.seed(99UL);
        copy.seed(99UL);
        EXPECT_FALSE(g.seed_from_record(bad));
        EXPECT_EQ(g.seed_record(), "word 99");
        EXPECT_EQ(g.randInt(), copy.randInt());
    }
}

}  // namespace
}  // namespace tarnwick
