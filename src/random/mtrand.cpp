// MT19937 Mersenne Twister (Matsumoto and Nishimura, 1998) and the draws
// built directly on it.
//
// The state words are 32 bits wide, as in the reference generator; the
// seedings compute in the native unsigned long and keep the low 32 bits, so
// the outputs are those of the 32-bit reference generator on every
// platform. The regeneration of the state and the tempering of a block of
// outputs run four words at a time where the processor has SSE2 (every
// x86-64 one): the same integer operations on each word, so the same
// outputs, at a fraction of the time a cell sweep used to wait for them.
#include "random/mtrand.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnwick {

MTRand randgen;

namespace {

constexpr unsigned long low32 = 0xFFFFFFFFUL;

// One step of the MT19937 recurrence: the upper bit of s0 joined to the
// lower 31 bits of s1, shifted, and the twist matrix added when s1 is odd.
// The matrix is selected by a mask, not a branch: s1 is odd half the time at
// random, and a branch on it would be mispredicted as often.
inline uint32_t twist(uint32_t m, uint32_t s0, uint32_t s1) {
    const uint32_t mixed = (s0 & 0x80000000U) | (s1 & 0x7FFFFFFFU);
    const uint32_t matrix = (0U - (s1 & 1U)) & 0x9908B0DFU;
    return m ^ (mixed >> 1) ^ matrix;
}

#if defined(__SSE2__)
__m128i load4(const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store4(uint32_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// twist() on four words at once.
__m128i twist4(__m128i m, __m128i s0, __m128i s1) {
    const __m128i upper = _mm_set1_epi32(static_cast<int>(0x80000000U));
    const __m128i lower = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i mixed = _mm_or_si128(_mm_and_si128(s0, upper), _mm_and_si128(s1, lower));
    const __m128i odd = _mm_sub_epi32(_mm_setzero_si128(), _mm_and_si128(s1, _mm_set1_epi32(1)));
    const __m128i matrix = _mm_and_si128(odd, _mm_set1_epi32(static_cast<int>(0x9908B0DFU)));
    return _mm_xor_si128(_mm_xor_si128(m, _mm_srli_epi32(mixed, 1)), matrix);
}

// temper() on four words at once.
__m128i temper4(__m128i y) {
    y = _mm_xor_si128(y, _mm_srli_epi32(y, 11));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 7), _mm_set1_epi32(static_cast<int>(0x9D2C5680U))));
    y = _mm_xor_si128(y, _mm_and_si128(_mm_slli_epi32(y, 15), _mm_set1_epi32(static_cast<int>(0xEFC60000U))));
    return _mm_xor_si128(y, _mm_srli_epi32(y, 18));
}
#endif

// Regenerates words [from, to) of the state from the word `ahead` places
// away: four at a time where it can, the rest one by one. Each word reads
// the old value of the next one, which a block of four loads before it
// stores, and the word `ahead` places away, which for the second stretch
// (ahead < 0) is at least 227 words back and already new.
void regenerate(uint32_t* state, int from, int to, int ahead) {
    int i = from;
#if defined(__SSE2__)
    for (; i + 4 <= to; i += 4)
        store4(state + i, twist4(load4(state + i + ahead), load4(state + i), load4(state + i + 1)));
#endif
    for (; i < to; ++i) state[i] = twist(state[i + ahead], state[i], state[i + 1]);
}

}  // namespace

// Seeded once, from the random device when it gives a full key, otherwise
// from the time and the processor clock. Nothing is reported either way.
MTRand::MTRand() {
    unsigned long key[N];
    bool full_key = false;
    if (std::FILE* device = std::fopen("/dev/urandom", "rb")) {
        int read = 0;
        while (read < N && std::fread(&key[read], sizeof key[read], 1, device) == 1) ++read;
        std::fclose(device);
        full_key = (read == N);
    }
    if (full_key) {
        seed(key, N);
    } else {
        seed(hash(static_cast<unsigned long>(std::time(nullptr)),
                  static_cast<unsigned long>(std::clock())));
    }
}

void MTRand::initialize(unsigned long s) {
    state_words[0] = s & low32;
    for (int k = 1; k < N; ++k) {
        const unsigned long prev = state_words[k - 1];
        state_words[k] = (1812433253UL * (prev ^ (prev >> 30)) + static_cast<unsigned long>(k)) & low32;
    }
}

// Regenerates all words in place: the first N - M from the word M places
// ahead, the next M - 1 from the word N - M places behind, and the last
// word from the first.
void MTRand::reload() {
    regenerate(state_words, 0, N - M, M);
    regenerate(state_words, N - M, N - 1, M - N);
    state_words[N - 1] = twist(state_words[M - 1], state_words[N - 1], state_words[0]);
    next_word = 0;
    words_left = N;
}

void MTRand::seed(unsigned long s) {
    initialize(s);
    reload();
    seeded_by = SeededBy::word;
    seed_value = s & low32;
}

// The reference initialisation by array (mt19937ar, init_by_array).
void MTRand::seed(const unsigned long* key, int length) {
    initialize(19650218UL);
    int i = 1;
    int j = 0;
    for (int k = (N > length ? N : length); k; --k) {
        const unsigned long prev = state_words[i - 1];
        state_words[i] = ((state_words[i] ^ ((prev ^ (prev >> 30)) * 1664525UL)) + (key[j] & low32) +
                          static_cast<unsigned long>(j)) & low32;
        ++i;
        ++j;
        if (i >= N) {
            state_words[0] = state_words[N - 1];
            i = 1;
        }
        if (j >= length) j = 0;
    }
    for (int k = N - 1; k; --k) {
        const unsigned long prev = state_words[i - 1];
        state_words[i] = ((state_words[i] ^ ((prev ^ (prev >> 30)) * 1566083941UL)) -
                          static_cast<unsigned long>(i)) & low32;
        ++i;
        if (i >= N) {
            state_words[0] = state_words[N - 1];
            i = 1;
        }
    }
    state_words[0] = 0x80000000UL;  // the top bit set, so the state is never all zero
    reload();
    seeded_by = SeededBy::key;
    seed_key_length = length < N ? length : N;
    for (int k = 0; k < seed_key_length; ++k) seed_key[k] = static_cast<uint32_t>(key[k] & low32);
}

// The key is the number's 32-bit words from the low one up, without a
// leading zero word: the seeding of Python's random.seed(N), which gives
// an independent check of the outputs.
void MTRand::seed_number(uint64_t n) {
    const unsigned long key[2] = {static_cast<unsigned long>(n & 0xFFFFFFFFULL), static_cast<unsigned long>(n >> 32)};
    seed(key, n >> 32 != 0 ? 2 : 1);
    seeded_by = SeededBy::number;
    seed_value = n;
}

std::string MTRand::seed_record() const {
    std::string line;
    switch (seeded_by) {
        case SeededBy::word: return "word " + std::to_string(seed_value);
        case SeededBy::number: return "seed " + std::to_string(seed_value);
        case SeededBy::key:
            line = "key";
            for (int k = 0; k < seed_key_length; ++k) line += " " + std::to_string(seed_key[k]);
            return line;
    }
    return line;
}

namespace {

// A whole decimal field within [0, high].
bool decimal_field(const std::string& field, uint64_t high, uint64_t& value) {
    if (field.empty() || field.size() > 20 || field.find_first_not_of("0123456789") != std::string::npos) return false;
    errno = 0;
    const unsigned long long v = std::strtoull(field.c_str(), nullptr, 10);
    if (errno == ERANGE || v > high) return false;
    value = v;
    return true;
}

}  // namespace

bool MTRand::seed_from_record(const std::string& line) {
    std::istringstream in(line);
    std::string kind, field;
    std::vector<uint64_t> numbers;
    in >> kind;
    while (in >> field) {
        uint64_t v = 0;
        if (!decimal_field(field, kind == "seed" ? UINT64_MAX : low32, v)) return false;
        numbers.push_back(v);
    }
    if ((kind == "word" || kind == "seed") && numbers.size() == 1) {
        if (kind == "word") seed(static_cast<unsigned long>(numbers[0]));
        else seed_number(numbers[0]);
        return true;
    }
    if (kind == "key" && !numbers.empty() && numbers.size() <= static_cast<std::size_t>(N)) {
        std::vector<unsigned long> key(numbers.begin(), numbers.end());
        seed(key.data(), static_cast<int>(key.size()));
        return true;
    }
    return false;
}

// The outputs left in the state, then a reload, and so on: the same words
// as n calls of randInt, tempered in a loop the compiler can vectorise.
void MTRand::fill(uint32_t* out, std::size_t n) {
    while (n > 0) {
        if (words_left == 0) reload();
        const std::size_t take = n < static_cast<std::size_t>(words_left) ? n : static_cast<std::size_t>(words_left);
        const uint32_t* from = state_words + next_word;
        std::size_t k = 0;
#if defined(__SSE2__)
        for (; k + 4 <= take; k += 4) store4(out + k, temper4(load4(from + k)));
#endif
        for (; k < take; ++k) out[k] = temper(from[k]);
        next_word += static_cast<int>(take);
        words_left -= static_cast<int>(take);
        out += take;
        n -= take;
    }
}

void MTRand::skip(std::size_t n) {
    while (n > 0) {
        if (words_left == 0) reload();
        const std::size_t take = n < static_cast<std::size_t>(words_left) ? n : static_cast<std::size_t>(words_left);
        next_word += static_cast<int>(take);
        words_left -= static_cast<int>(take);
        n -= take;
    }
}

MTRand::Snapshot MTRand::snapshot() const {
    Snapshot saved{};
    for (int k = 0; k < N; ++k) saved.words[k] = static_cast<uint32_t>(state_words[k]);
    saved.next_word = next_word;
    saved.words_left = words_left;
    saved.seeded_by = static_cast<int>(seeded_by);
    saved.seed_value = seed_value;
    for (int k = 0; k < N; ++k) saved.seed_key[k] = seed_key[k];
    saved.seed_key_length = seed_key_length;
    return saved;
}

bool MTRand::restore(const Snapshot& saved) {
    const bool reachable = saved.next_word >= 0 && saved.words_left >= 0 &&
                           (saved.next_word + saved.words_left == N || (saved.next_word == 0 && saved.words_left == 0));
    const bool seeding = saved.seeded_by >= static_cast<int>(SeededBy::word) &&
                         saved.seeded_by <= static_cast<int>(SeededBy::number) && saved.seed_key_length >= 0 &&
                         saved.seed_key_length <= N;
    if (!reachable || !seeding) return false;
    for (int k = 0; k < N; ++k) state_words[k] = saved.words[k];
    next_word = saved.next_word;
    words_left = saved.words_left;
    seeded_by = static_cast<SeededBy>(saved.seeded_by);
    seed_value = saved.seed_value;
    for (int k = 0; k < N; ++k) seed_key[k] = saved.seed_key[k];
    seed_key_length = saved.seed_key_length;
    return true;
}

// Draws under the smallest all-ones mask that covers n and redraws until
// the value falls in [0, n]: at most half the draws are lost.
double MTRand::rand() { return closed_unit(randInt()); }

double MTRand::rand(double n) { return rand() * n; }

double MTRand::randExc() { return half_open_unit(randInt()); }

double MTRand::randDblExc() { return open_unit(randInt()); }

double MTRand::randDblExc(double n) { return randDblExc() * n; }

double MTRand::randNorm(double mean, double sd) {
    const uint32_t radius_word = randInt();
    const uint32_t angle_word = randInt();
    return normal_of_outputs(radius_word, angle_word, mean, sd);
}

// Box-Muller: the radius from the open-interval draw, then the angle; the
// sine partner is not kept.
double normal_of_outputs(uint32_t radius_word, uint32_t angle_word, double mean, double sd) {
    const double r = std::sqrt(-2.0 * std::log(1.0 - open_unit(radius_word))) * sd;
    const double phi = 6.283185307179586 * half_open_unit(angle_word);
    return mean + r * std::cos(phi);
}

// Folds the bytes of t and c, in memory order, into one word each; the
// counter makes two calls with the same time and clock give different seeds.
unsigned long MTRand::hash(unsigned long t, unsigned long c) {
    static unsigned long differ = 0;
    unsigned char bytes[sizeof(unsigned long)];

    unsigned long h1 = 0;
    std::memcpy(bytes, &t, sizeof bytes);
    for (unsigned char b : bytes) h1 = h1 * 257UL + b;

    unsigned long h2 = 0;
    std::memcpy(bytes, &c, sizeof bytes);
    for (unsigned char b : bytes) h2 = h2 * 257UL + b;

    return (h1 + differ++) ^ h2;
}

}  // namespace tarnwick
