// MT19937 Mersenne Twister and the draws built directly on it.
//
// `randgen` is the one generator of a run; every draw of every update comes
// from it, and the order of draws is part of each update's behaviour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnwick {

class MTRand {
public:
    static constexpr int N = 624;  // state words
    static constexpr int M = 397;  // recurrence offset

    // Seeds from /dev/urandom (624 native-long words), falling back silently
    // to a hash of time() and clock().
    MTRand();

    void seed(unsigned long s);                               // single-word initialisation
    void seed(const unsigned long* key, int length);          // initialisation by array

    // A 64-bit number N as the seed: initialisation by array with the key
    // (N mod 2^32, N div 2^32), or (N) alone when N < 2^32 (the same outputs
    // as Python's random.seed(N)).
    void seed_number(uint64_t n);

    // How the generator was last seeded, as one line that seed_from_record
    // takes back:
    //   "key K1 ... Kn"  by array with these words (the 624 words read from
    //                    /dev/urandom when the generator seeded itself)
    //   "word S"         by the single word S (the time-and-clock fallback)
    //   "seed N"         by seed_number(N)
    // all numbers in decimal.
    std::string seed_record() const;
    // Seeds as a record says; false, with the generator unchanged, for a
    // line that is no record.
    [[nodiscard]] bool seed_from_record(const std::string& line);

    uint32_t randInt();                  // [0, 2^32 - 1]
    void fill(uint32_t* out, std::size_t n);  // the next n outputs of randInt, in order
    void skip(std::size_t n);                 // passes over the next n outputs of randInt
    uint32_t randInt(uint32_t n);        // [0, n], masked rejection
    double rand();                       // [0, 1]
    double rand(double n);               // [0, n]
    double randExc();                    // [0, 1)
    double randDblExc();                 // (0, 1)
    double randDblExc(double n);         // (0, n)
    double randNorm(double mean, double sd);  // Box-Muller, two outputs per call

    // Time-and-clock seed of the fallback; `differ` makes successive calls differ.
    static unsigned long hash(unsigned long t, unsigned long c);

    // The whole state: the N words and the position of the next output, so
    // that a generator put back with restore() gives the outputs this one
    // would have given, and the last seeding, so that it gives the same
    // seed_record.
    struct Snapshot {
        uint32_t words[N];
        int next_word;
        int words_left;
        int seeded_by;
        uint64_t seed_value;
        uint32_t seed_key[N];
        int seed_key_length;
    };
    Snapshot snapshot() const;
    // False, with the generator unchanged, for a position that no generator
    // reaches (next_word + words_left is N, or both are 0 before the first
    // reload) or a seeding that none had.
    [[nodiscard]] bool restore(const Snapshot& saved);

private:
    static uint32_t temper(uint32_t y);
    void initialize(unsigned long s);
    void reload();

    uint32_t state_words[N];
    int next_word = 0;
    int words_left = 0;

    // The last seeding, for seed_record.
    enum class SeededBy { word, key, number };
    SeededBy seeded_by = SeededBy::word;
    uint64_t seed_value = 0;          // the word or the number
    uint32_t seed_key[N] = {};        // the key's words (their low 32 bits, all that counts)
    int seed_key_length = 0;
};

extern MTRand randgen;

// The MT19937 tempering of a state word into an output.
inline uint32_t MTRand::temper(uint32_t word) {
    uint32_t y = word;
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680U;
    y ^= (y << 15) & 0xEFC60000U;
    y ^= y >> 18;
    return y;
}

// Defined here so that the plans of the sweeps, which take little else,
// draw without a call.
inline uint32_t MTRand::randInt() {
    if (words_left == 0) reload();
    --words_left;
    return temper(state_words[next_word++]);
}

// Inline too: the sweeps of other processes' loci replay these draws by the
// hundred thousand.
inline uint32_t MTRand::randInt(uint32_t n) {
    uint32_t mask = n;
    mask |= mask >> 1;
    mask |= mask >> 2;
    mask |= mask >> 4;
    mask |= mask >> 8;
    mask |= mask >> 16;
    uint32_t i;
    do {
        i = randInt() & mask;
    } while (i > n);
    return i;
}

// The conversions of one generator output: [0, 1] for rand, (0, 1) for
// randDblExc, [0, 1) for randExc.
inline double closed_unit(uint32_t word) { return static_cast<double>(word) * (1.0 / 4294967295.0); }
inline double open_unit(uint32_t word) { return (static_cast<double>(word) + 0.5) * (1.0 / 4294967296.0); }
inline double half_open_unit(uint32_t word) { return static_cast<double>(word) * (1.0 / 4294967296.0); }

// The normal draw randNorm makes from its two outputs, the radius's first.
// A sweep takes the outputs in its plan and leaves the conversion (a log, a
// square root and a cosine) to the move, which may run on another thread.
double normal_of_outputs(uint32_t radius_word, uint32_t angle_word, double mean, double sd);

}  // namespace tarnwick
