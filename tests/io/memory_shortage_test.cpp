// A shortage of memory while a reader creates the state: the message of the
// creation that failed, and status 1. The shortage is made real by lowering
// the process's address-space limit to 256 MiB above what it uses, so that the
// arrays these files call for cannot be had.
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
using test::read_text;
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
    float kind;
    std::string input;
    std::string out_pattern;  // a regular expression for the whole standard output
    std::string check;        // the check file after its first three lines
};

TEST(MemoryShortage, EachCreationReportsItsOwnMessage) {
    if (sanitized) GTEST_SKIP() << "sanitizers reserve more address space than the limit leaves";
    const rlim_t in_use = address_space_in_use();
    if (in_use == 0) GTEST_SKIP() << "no /proc/self/statm";

    // 200000 loci of zeros, in population 2000: the per-locus
    // arrays fit, but not 2000 populations of 200000 locus records each.
    std::string wide_line = "1 2000";
    for (int i = 0; i < 200000; ++i) wide_line += " 0";
    wide_line += "\n";

    const shortage_case cases[] = {
        {"16 GB of locus effects", kind_codominant, "[loci]=2000000000\n", "Not enough memory for alpha\n",
         "There are 2000000000 loci.\n\n"},
        {"48 GB of population records", kind_dominant, "[loci]=1\n[populations]=2000000000\n",
         "Not enough memory for pop_data \n", "There are 1 loci.\n\nThere are 2000000000 populations.\n\n"},
        {"3.2 GB of frequency scales", kind_dominant, "[loci]=20000\n[populations]=20000\n[pop]=1\n",
         "Not enough memory for acc_freq\n", "There are 20000 loci.\n\nThere are 20000 populations.\n\n"},
        {"locus records of the matrix populations", kind_matrix, wide_line,
         "Not enough memory for pop\\[[0-9]+\\]\\.locus ", ""},
    };
    for (const shortage_case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string input = temp_path("shortage.txt");
        const std::string check = temp_path("shortage_Verif.txt");
        test::write_text(input, c.input);
        int status = 0;
        std::string out;
        {
            ChainState s;
            s.codominant = c.kind;
            captured_console console;
            address_space_limit limit(in_use + (rlim_t{1} << 28));
            ASSERT_TRUE(limit.active());
            if (c.kind == kind_matrix) {
                status = read_input_intensity(s, input, check);
            } else {
                std::ifstream in(input);
                status = read_input(s, in, check);
            }
            out = console.out();
        }
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(std::regex_match(out, std::regex(c.out_pattern))) << "standard output: \"" << out << "\"";
        EXPECT_EQ(read_text(check), check_opening + c.check);
    }
}

}  // namespace
}  // namespace tarnwick
