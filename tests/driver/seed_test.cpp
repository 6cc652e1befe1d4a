// Repeatable runs: -seed N gives the same files for any thread count, every
// run records its seed in PREFIX_seed.txt, -seed_file replays a run that
// seeded itself from /dev/urandom byte for byte, and seeds that are no
// seeds are refused before any file is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// The same genotype file serves the runs of all three tests, so two runs can differ only through
// their options and the state of the generator.
const std::string input = std::string(TARNWICK_TEST_DATA) + "/golden/codominant.txt";
const std::vector<std::string> schedule = {"-n", "40", "-thin", "5", "-burn", "100", "-nbp", "3", "-pilot", "100"};

// Sorted because a directory iterator gives its entries in no set order, and the lists of two
// folders are compared as vectors.
std::vector<std::string> files_of(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Compares the names first, then every file byte for byte, so a file that only one folder holds is
// reported as well.
void expect_same_files(const fs::path& a, const fs::path& b) {
    const std::vector<std::string> names = files_of(a);
    EXPECT_EQ(files_of(b), names);
    // Two empty folders would otherwise pass as equal; a plain codominant run leaves five files.
    EXPECT_GE(names.size(), 5u);
    for (const std::string& n : names) {
        SCOPED_TRACE(n);
        EXPECT_EQ(read_file(b / n), read_file(a / n));
    }
}

// The extra options go between the schedule and the output options, and the input file stays the
// last word.
RunResult run_seeded(const fs::path& dir, std::vector<std::string> extra) {
    std::vector<std::string> words = schedule;
    words.insert(words.end(), extra.begin(), extra.end());
    for (const std::string& w : {std::string("-od"), dir.string(), std::string("-o"), std::string("run"), input})
        words.push_back(w);
    return run_tarnwick(words, 1UL);  // -seed replaces this seed
}

TEST(Seed, SameSeedSameFilesForAnyThreadCount) {
    const fs::path one = fresh_dir("seed_one_thread"), three = fresh_dir("seed_three_threads"),
                   other = fresh_dir("seed_other");
    const RunResult a = run_seeded(one, {"-seed", "2026"});
    // Three threads against the default of the first run: the draws must not depend on how the
    // work is shared out.
    const RunResult b = run_seeded(three, {"-seed", "2026", "-threads", "3"});
    const RunResult c = run_seeded(other, {"-seed", "2027"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    ASSERT_EQ(c.status, 0) << c.err;
    EXPECT_EQ(read_file(one / "run_seed.txt"), "seed 2026\n");
    expect_same_files(one, three);
    // The console text is compared too, so it may not mention the thread count or the output
    // folder.
    EXPECT_EQ(b.out, a.out);
    // Guards against a -seed that is ignored: all three runs would then start from the helper's
    // seed 1 and agree.
    EXPECT_NE(read_file(other / "run.sel"), read_file(one / "run.sel"));
}

// The program as users start it: the generator seeds itself from
// /dev/urandom, the run records the 624 words it read, and the record
// replays the run.
TEST(Seed, SeedFileReplaysARunSeededFromTheDevice) {
    // The built program is started because run_tarnwick seeds the generator itself, which would
    // hide the seeding from the device.
    const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick";
    if (!fs::exists(program)) GTEST_SKIP() << "tarnwick is not built at " << program;
    const fs::path first = fresh_dir("seed_device"), replay = fresh_dir("seed_replay");
    std::string common;
    for (const std::string& w : schedule) common += " " + w;
    // The shell opens console.txt before the program starts, so the folder must exist by then; the
    // single quotes keep paths with spaces whole.
    const auto run = [&](const fs::path& dir, const std::string& extra) {
        const std::string command = "'" + program + "'" + common + extra + " -od '" + dir.string() + "' -o run '" +
                                    input + "' > '" + dir.string() + "/console.txt' 2>&1";
        return std::system(command.c_str());
    };
    ASSERT_EQ(run(first, ""), 0) << read_file(first / "console.txt");
    const std::string record = read_file(first / "run_seed.txt");
    // A search from position 0 backwards can match only at the start, so this is a prefix test. It
    // stops the test on an empty record, on which back() below would be undefined.
    ASSERT_EQ(record.rfind("key ", 0), 0u) << record.substr(0, 40);
    EXPECT_EQ(record.back(), '\n');
    EXPECT_EQ(record.find('\n'), record.size() - 1);  // one line
    ASSERT_EQ(run(replay, " -threads 2 -seed_file '" + (first / "run_seed.txt").string() + "'"), 0)
        << read_file(replay / "console.txt");
    // The folders also hold console.txt and run_seed.txt, so the replay must print the same text
    // and record the same key, though it runs on two threads.
    expect_same_files(first, replay);
}

TEST(Seed, RefusedBeforeAnyFileIsWritten) {
    const fs::path dir = fresh_dir("seed_refusals");
    write_file(dir / "bad_seed.txt", "seed twelve\n");
    write_file(dir / "empty_seed.txt", "");
    // Cut seed files: a key of 3 words of the 624, with and without its
    // newline, and a number record without its newline.
    std::string key = "key";
    // The largest product, 623 * 1000003 = 623001869, fits an int and lies below the modulus, so
    // the words are simply 0, 1000003, 2000006 and so on.
    for (int k = 0; k < 624; ++k) key += " " + std::to_string(1000003 * k % 4294967291u);
    write_file(dir / "short_key.txt", "key 1 2 3\n");
    // The first 20 characters are "key 0 1000003 200000": three words, the last one cut short.
    write_file(dir / "cut_key.txt", key.substr(0, 20));
    // Only the last digit goes: 623001869 becomes 62300186, still a number, and the count stays
    // 624, so the absent newline is the only sign of the cut.
    write_file(dir / "cut_last_word.txt", key.substr(0, key.size() - 1));
    write_file(dir / "cut_seed.txt", "seed 123");
    struct Case {
        std::vector<std::string> options;
        std::string message;
    };
    const std::string d = dir.string();
    // The upper limit is 2^64 - 1, and the second case lies one above it. Two cases also fix the
    // order of the checks: the clash of options is reported before the bad seed file, and the word
    // count of cut_key.txt before its absent newline.
    const std::vector<Case> cases = {
        {{"-seed", "-5"}, "Option -seed must be an integer from 0 to 18446744073709551615; found -5\n"},
        {{"-seed", "18446744073709551616"},
         "Option -seed must be an integer from 0 to 18446744073709551615; found 18446744073709551616\n"},
        {{"-seed", "12x"}, "Option -seed must be an integer from 0 to 18446744073709551615; found 12x\n"},
        {{"-seed", "1", "-seed_file", d + "/bad_seed.txt"}, "Options -seed and -seed_file exclude each other\n"},
        {{"-seed_file", d + "/none.txt"}, "Could not read the seed file " + d + "/none.txt\n"},
        {{"-seed_file", d + "/empty_seed.txt"}, "Could not read the seed file " + d + "/empty_seed.txt\n"},
        {{"-seed_file", d + "/bad_seed.txt"},
         "File " + d + "/bad_seed.txt, line 1: a seed record (\"key K1 ... K624\", \"word S\" or \"seed N\") expected\n"},
        {{"-seed_file", d + "/short_key.txt"},
         "File " + d + "/short_key.txt, line 1: the key holds 3 words, 624 expected (the file is cut or edited)\n"},
        {{"-seed_file", d + "/cut_key.txt"},
         "File " + d + "/cut_key.txt, line 1: the key holds " + std::to_string(std::count(key.begin(), key.begin() + 20, ' ')) +
             " words, 624 expected (the file is cut or edited)\n"},
        {{"-seed_file", d + "/cut_last_word.txt"},
         "File " + d + "/cut_last_word.txt, line 1: the line does not end with a newline (the file is cut)\n"},
        {{"-seed_file", d + "/cut_seed.txt"},
         "File " + d + "/cut_seed.txt, line 1: the line does not end with a newline (the file is cut)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const RunResult r = run_seeded(dir, c.options);
        EXPECT_EQ(r.status, 1);
        // The whole error text is compared, so a further message or a warning would fail the case.
        EXPECT_EQ(r.err, c.message);
        // All cases share one folder, so a file written by one of them would fail those after it
        // too.
        EXPECT_FALSE(fs::exists(dir / "run.sel"));
        EXPECT_FALSE(fs::exists(dir / "run_seed.txt"));
    }
}

}  // namespace
}  // namespace tarnwick
