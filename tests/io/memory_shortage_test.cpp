// Memory and the readers: what a file claims costs nothing before the data
// show it, and a shortage while a reader creates the state gives the message
// of the creation that failed, and status 1. The limit is made real by
// lowering the process's address-space limit a little above what it uses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <string>

#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "reader_test_support.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARNWICK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define TARNWICK_SANITIZED 1
#endif
#endif

namespace tarnwick {
namespace {

#ifdef TARNWICK_SANITIZED
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

using test::captured_console;
using test::check_opening;
using test::read_file;
using test::temp_path;

// Lowers the soft address-space limit for its lifetime.
class address_space_limit {
public:
    explicit address_space_limit(rlim_t limit) {
        active_ = getrlimit(RLIMIT_AS, &old_) == 0;
        if (!active_) return;
        rlimit lowered = old_;
        lowered.rlim_cur = limit;
        active_ = setrlimit(RLIMIT_AS, &lowered) == 0;
    }
    ~address_space_limit() {
        if (active_) setrlimit(RLIMIT_AS, &old_);
    }
    address_space_limit(const address_space_limit&) = delete;
    address_space_limit& operator=(const address_space_limit&) = delete;
    bool active() const { return active_; }

private:
    rlimit old_{};
    bool active_ = false;
};

// The address space in use now, from /proc; 0 where it cannot be read.
rlim_t address_space_in_use() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    if (!(statm >> pages)) return 0;
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

struct shortage_case {
    const char* label;
    DataKind kind;
    std::string input;
    rlim_t headroom;          // address space allowed above what is in use
    std::string out_pattern;  // a regular expression for the whole standard output
};

// Runs the reader of the case's kind on its input under the case's limit,
// counted from the address space in use once the input is written.
void expect_output(const shortage_case& c) {
    SCOPED_TRACE(c.label);
    // ctest runs the tests of this file side by side: each its own files.
    const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::string input = temp_path("shortage_" + test + ".txt");
    const std::string check = temp_path("shortage_" + test + "_Verif.txt");
    test::write_file(input, c.input);
    const rlim_t in_use = address_space_in_use();
    int status = 0;
    std::string out;
    {
        ChainState s;
        s.kind = c.kind;
        captured_console console;
        address_space_limit limit(in_use + c.headroom);
        ASSERT_TRUE(limit.active());
        if (c.kind == DataKind::band_intensity) {
            status = read_input_intensity(s, input, check);
        } else {
            std::ifstream in(input);
            status = read_input(s, in, check);
        }
        out = console.out();
    }
    EXPECT_EQ(status, 1);
    EXPECT_TRUE(std::regex_match(out, std::regex(c.out_pattern))) << "standard output: \"" << out << "\"";
}

constexpr rlim_t MiB = rlim_t{1} << 20;

// What a header or a population number claims costs nothing until the file
// has shown the data: a typo is refused with its data message in well under
// 100 MB.
TEST(MemoryShortage, ClaimsOfHeadersAndNumbersCostNothing) {
    if (sanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
    if (address_space_in_use() == 0) GTEST_SKIP() << "no /proc/self/statm";
    const std::string three_loci = "[pop]=1\n1 10 2 5 5\n2 10 2 4 6\n3 10 2 3 7\n";
    const shortage_case cases[] = {
        {"20 million loci claimed over 3", DataKind::codominant, "[loci]=20000000\n[populations]=1\n" + three_loci,
         100 * MiB, "Could not find allele count for population 1 at locus 4\n"},
        {"2 billion loci claimed over 3", DataKind::codominant, "[loci]=2000000000\n[populations]=1\n" + three_loci,
         100 * MiB, "Could not find allele count for population 1 at locus 4\n"},
        {"2 billion populations claimed over 1", DataKind::dominant, "[loci]=1\n[populations]=2000000000\n[pop]=1\n1 20 5\n",
         100 * MiB, "Population 2: a \"\\[pop\\]\" block expected, none found\n"},
        {"the last population claimed first", DataKind::dominant,
         "[loci]=1\n[populations]=2000000000\n[pop]=2000000000\n1 20 5\n", 100 * MiB,
         "Population 1: a \"\\[pop\\]\" block expected, none found\n"},
        {"a matrix population number of 100 million", DataKind::band_intensity, "1 100000000 0.5 0.2\n2 1 0.1 0.3\n", 100 * MiB,
         ".*, line 1: a population number from 1 to 2 \\(the number of lines in the file\\) expected, 100000000 "
         "found\n"},
    };
    for (const shortage_case& c : cases) expect_output(c);
}

// A damaged file is refused in a few megabytes whatever its size: no line is
// held whole, a field is refused once it is longer than any number, and the
// state is made only once every line has been found sound.
TEST(MemoryShortage, RefusingAnEnormousLineCostsLittle) {
    if (sanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
    if (address_space_in_use() == 0) GTEST_SKIP() << "no /proc/self/statm";
    const std::string field_64_mib(64 * MiB, '7');
    std::string wide = "1 1";
    for (int i = 0; i < 250000; ++i) wide += " 0.5";
    const shortage_case cases[] = {
        {"a matrix value of 64 MB", DataKind::band_intensity, "1 1 " + field_64_mib + "\n", 16 * MiB,
         ".*, line 1: a field of at most 4096 characters expected, \"7{40}.*\" found\n"},
        {"a [loci] number of 64 MB", DataKind::codominant, "[loci]=" + field_64_mib + "\n", 16 * MiB,
         "Line 1: a field of at most 4096 characters expected, \"7{40}.*\" found\n"},
        {"a line of 64 MB of blanks before a word", DataKind::band_intensity, std::string(64 * MiB, ' ') + "x\n", 16 * MiB,
         ".*, line 1: an individual number from 1 to 2147483647 expected, \"x\" found\n"},
        // Its state would take some 110 MB: the short line is refused first.
        {"a line of 250000 values, then a short line", DataKind::band_intensity, wide + "\n2 1 0.5\n", 16 * MiB,
         ".*, line 2: 250000 locus values expected, 1 found\n"},
    };
    for (const shortage_case& c : cases) expect_output(c);
}

// A file that genuinely needs more memory than there is gets the message of
// the creation that failed.
TEST(MemoryShortage, ARealShortageNamesWhatCouldNotBeMade) {
    if (sanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
    if (address_space_in_use() == 0) GTEST_SKIP() << "no /proc/self/statm";

    // One population of a million dominant loci: 88 MB of locus records.
    std::string dominant = "[loci]=1000000\n[populations]=1\n[pop]=1\n";
    for (int i = 1; i <= 1000000; ++i) dominant += std::to_string(i) + " 2 1\n";
    // 100 populations of 50000 band intensities: 440 MB of locus records.
    std::string matrix;
    for (int j = 1; j <= 100; ++j) {
        matrix += "1 " + std::to_string(j);
        for (int i = 0; i < 50000; ++i) matrix += " 0";
        matrix += "\n";
    }
    // One line of a million band intensities: some 240 MB of per-locus arrays.
    std::string wide = "1 1";
    for (int i = 0; i < 1000000; ++i) wide += " 0";
    wide += "\n";
    const shortage_case cases[] = {
        {"per-locus arrays of the state", DataKind::band_intensity, wide, 64 * MiB, "Not enough memory for [a-z_]+[a-z_ ,]*\n"},
        {"locus records of a genotype block", DataKind::dominant, dominant, 64 * MiB,
         "Not enough memory for pop\\[1\\]\\.locus \n"},
        {"locus records of the matrix populations", DataKind::band_intensity, matrix, 256 * MiB,
         "Not enough memory for pop\\[[0-9]+\\]\\.locus "},
    };
    for (const shortage_case& c : cases) expect_output(c);
}

}  // namespace
}  // namespace tarnwick
