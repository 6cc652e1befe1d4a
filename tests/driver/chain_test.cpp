// The chain driver run in-process on tiny data sets: the schedule (kept
// samples, acceptance-rate rows, pilot runs), the console progress, which
// files are written, and reproducibility for a fixed seed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/chain.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

// Two codominant loci (2 and 3 alleles) in two populations.
const char* const codominant_file =
    "[loci]=2\n[populations]=2\n"
    "[pop]=1\n1 10 2 6 4\n2 10 3 2 3 5\n"
    "[pop]=2\n1 12 2 3 9\n2 8 3 4 4 0\n";

// Three dominant loci in two populations.
const char* const dominant_file =
    "[loci]=3\n[populations]=2\n"
    "[pop]=1\n1 20 5\n2 20 15\n3 18 9\n"
    "[pop]=2\n1 20 12\n2 19 3\n3 20 10\n";

// Two loci of band intensities, two populations of three individuals.
const char* const intensity_file =
    "1 1 120 0\n2 1 300 15\n3 1 5 280\n"
    "1 2 250 200\n2 2 0 -1\n3 2 90 310\n";

// Paths of one case. file("_fst.txt") gives dir/in_fst.txt: the default prefix is the stem of
// in.txt, which the program uses for its output names when the arguments set no other.
struct Fixture {
    fs::path dir;
    std::string input;
    std::string file(const std::string& suffix, const std::string& prefix = "in") const {
        return (dir / (prefix + suffix)).string();
    }
};

Fixture make_fixture(const std::string& name, const char* contents) {
    Fixture f{fresh_dir(name), ""};
    f.input = (f.dir / "in.txt").string();
    write_file(f.input, contents);
    return f;
}

// Appends to its own copy of the words, so a caller can use one list for several runs. The input
// file goes last, after the options.
std::vector<std::string> with_output(const Fixture& f, std::vector<std::string> words) {
    words.push_back("-od");
    words.push_back(f.dir.string());
    words.push_back(f.input);
    return words;
}

// The console of a run: "Pilot runs...", the pilot percentages, a newline,
// "Calculation...", the sampling percentages and a newline.
std::string percentages(int last) {
    // percentages(3) gives "1% 2% 3% "; the trailing space matters where the whole console is
    // compared.
    std::string s;
    for (int p = 1; p <= last; ++p) s += std::to_string(p) + "% ";
    return s;
}

// With the defaults the kept iterations are the multiples of 10 above 50000 and below 100000, that
// is 50010 to 99990: (99990 - 50010) / 10 + 1 = 4999. Iteration 50000 is not above the burn-in,
// and 100000 is not reached because counting starts at 0.
TEST(Schedule, DefaultsKeep4999SamplesAndWrite49RateRows) {
    const Fixture f = make_fixture("defaults", codominant_file);
    const RunResult r = run_tarnwick(with_output(f, {}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "Pilot runs...\n" + percentages(99) + "\nCalculation...\n" + percentages(99) + "\n");

    const auto sel = lines_of(read_file(f.file(".sel")));
    ASSERT_EQ(sel.size(), 1u + 4999u);
    EXPECT_EQ(sel[0], "logL Fst1 Fst2 alpha1 alpha2 ");
    EXPECT_EQ(sel[1].rfind("50010   ", 0), 0u) << sel[1];
    EXPECT_EQ(sel.back().rfind("99990   ", 0), 0u) << sel.back();

    const auto acc = lines_of(read_file(f.file("_AccRte.txt")));
    // The count fits a row every 1000 iterations, a fiftieth of the 50000 sampling iterations:
    // 51000, 52000 and so on to 99000.
    ASSERT_EQ(acc.size(), 1u + 49u);
    EXPECT_EQ(acc[0], "alpha beta  ances ");
    const auto fst = lines_of(read_file(f.file("_fst.txt")));
    ASSERT_EQ(fst.size(), 3u);
    EXPECT_EQ(fst[0], "    prob  log10(PO)  alpha  fst");
    EXPECT_EQ(fst[1].rfind("1  ", 0), 0u);
    EXPECT_EQ(fst[2].rfind("2  ", 0), 0u);
}

TEST(Schedule, KeepRuleAndRateRowsOnShortSettings) {
    struct Case {
        const char* n;
        const char* thin;
        const char* burn;
        std::size_t kept;
        const char* first_kept;
        std::size_t rate_rows;
    };
    // A run stops before iteration burn + n * thin. Row 1 keeps the multiples of 10 from 510 to
    // 990, which are 49. In row 2 the end moves to 1005, so 1000 is kept too. Row 4 keeps 20 and
    // 40, both below 60. The rate rows fit a step of n * thin / 50 in whole numbers: in row 3 that
    // is 2, giving 2, 4 and so on to 98.
    const Case cases[] = {
        {"50", "10", "500", 49, "510   ", 49},   // the defaults scaled down by 100
        {"50", "10", "505", 50, "510   ", 50},   // -burn 50005 scaled down
        {"1", "100", "0", 0, nullptr, 49},        // only iteration 0 is a multiple, and it is not > 0
        {"3", "20", "0", 2, "20   ", 59},         // row step 1: a row at every iteration above 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("-n ") + c.n + " -thin " + c.thin + " -burn " + c.burn);
        const Fixture f = make_fixture("keep", dominant_file);
        const RunResult r =
            run_tarnwick(with_output(f, {"-n", c.n, "-thin", c.thin, "-burn", c.burn, "-nbp", "2", "-pilot", "50"}));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        const auto sel = lines_of(read_file(f.file(".sel")));
        ASSERT_EQ(sel.size(), 1 + c.kept);
        // Without kept samples the trace is its header alone and sel[1] does not exist. The spaces
        // that end first_kept stop 510 from matching 5100.
        if (c.first_kept != nullptr) {
            EXPECT_EQ(sel[1].rfind(c.first_kept, 0), 0u) << sel[1];
        }
        EXPECT_EQ(lines_of(read_file(f.file("_AccRte.txt"))).size(), 1 + c.rate_rows);
        // The header and three loci, or the header alone when no sample was kept to summarise.
        EXPECT_EQ(lines_of(read_file(f.file("_fst.txt"))).size(), c.kept > 0 ? 4u : 1u);
    }
}

TEST(Schedule, LaterHalfOfThePilotRunsFeedsTheJumpProposal) {
    const auto contributing = [](int nb_pilot) {
        std::vector<int> runs;
        for (int r = 0; r < nb_pilot; ++r)
            if (contributes_to_jump_statistics(r, nb_pilot)) runs.push_back(r);
        return runs;
    };
    // The first contributing run fits (nb_pilot - 1) / 2 in whole numbers: 19 / 2 = 9, so 11 of
    // the 20 runs count. For one run it is 0, so a single pilot run still contributes.
    EXPECT_EQ(contributing(20), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(contributing(1), (std::vector<int>{0}));
    EXPECT_EQ(contributing(3), (std::vector<int>{1, 2}));
}

TEST(Schedule, NoPilotRunsKeepTheInitialScalesAndJumpProposal) {
    const Fixture f = make_fixture("nbp0", dominant_file);
    const RunResult r = run_tarnwick(with_output(f, {"-nbp", "0", "-n", "10", "-thin", "5", "-burn", "0", "-out_pilot"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // No pilot run means no percentages between the heading and its closing newline, hence two
    // newlines in a row. The sampling percentages follow, so just the start is compared.
    EXPECT_EQ(r.out.rfind("Pilot runs...\n\nCalculation...\n", 0), 0u) << r.out;
    // These are the starting values, printed to three significant digits. Later tests rely on two
    // of them: the 0.200 of the a proposal and the 0.00 , 5.00 of the jump proposals.
    EXPECT_EQ(read_file(f.file("_prop.txt")),
              "\n"
              "Variance of alpha proposal: 1.00\n"
              "Variance of beta proposal: 0.700\n"
              "Variance of a proposal: 0.200\n"
              "Variance of allele freq proposal: 0.200\n"
              "Variance of ancestral allele freq proposal: 0.200\n"
              "Mean and variance alpha_1 RJ proposal: 0.00 , 5.00\n"
              "Mean and variance alpha_2 RJ proposal: 0.00 , 5.00\n"
              "Mean and variance alpha_3 RJ proposal: 0.00 , 5.00\n");
}

// -nbp is left out, so the default number of pilot runs applies. The result fits the starting
// 0.200 divided by 1.2 once per run: 1.2 to the power 20 is about 38.34, and 0.200 / 38.34 =
// 0.00522.
TEST(Schedule, TwentyPilotRunsShrinkTheUnusedScaleTo0_00522) {
    const Fixture f = make_fixture("pilot20", dominant_file);
    const RunResult r =
        run_tarnwick(with_output(f, {"-pilot", "20", "-n", "10", "-thin", "5", "-burn", "0", "-out_pilot"}));
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const auto pilot = lines_of(read_file(f.file("_prop.txt")));
    ASSERT_GE(pilot.size(), 4u);
    // Index 3, because the file opens with an empty line and the alpha and beta lines come next.
    EXPECT_EQ(pilot[3], "Variance of a proposal: 0.00522");
}

TEST(Files, WhichFilesEachOptionWrites) {
    struct Case {
        const char* name;
        const char* data;
        std::vector<std::string> options;
        bool fst, freq, pilot;
        const char* trace_header;
    };
    const std::vector<std::string> quick = {"-n", "10", "-thin", "5", "-burn", "0", "-nbp", "2", "-pilot", "20"};
    // The files depend on the data as well as on the options: -out_freq gives no _freq.txt for
    // codominant data, whose trace also lacks the Fis columns, but does for dominant and intensity
    // data. With -fstat the alpha columns and _fst.txt are both gone.
    const Case cases[] = {
        {"codominant_out_freq", codominant_file, {"-out_freq"}, true, false, false, "logL Fst1 Fst2 alpha1 alpha2 "},
        {"dominant_out_freq", dominant_file, {"-out_freq", "-out_pilot"}, true, true, true,
         "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha2 alpha3 "},
        {"dominant_fstat", dominant_file, {"-fstat"}, false, false, false, "logL Fis1 Fis2 Fst1 Fst2 "},
        {"intensity", intensity_file, {"-out_freq"}, true, true, false, "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha2 "},
        {"snp_fstat", "1 1 0 2\n2 1 1 1\n1 2 2 0\n", {"-snp", "-fstat"}, false, false, false,
         "logL Fis1 Fis2 Fst1 Fst2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Fixture f = make_fixture(c.name, c.data);
        std::vector<std::string> words = quick;
        words.insert(words.end(), c.options.begin(), c.options.end());
        const RunResult r = run_tarnwick(with_output(f, words));
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        // These two files have no column in the table because all five cases must write them.
        EXPECT_TRUE(fs::exists(f.file("_Verif.txt")));
        EXPECT_TRUE(fs::exists(f.file("_AccRte.txt")));
        EXPECT_EQ(fs::exists(f.file("_fst.txt")), c.fst);
        EXPECT_EQ(fs::exists(f.file("_freq.txt")), c.freq);
        EXPECT_EQ(fs::exists(f.file("_prop.txt")), c.pilot);
        EXPECT_EQ(lines_of(read_file(f.file(".sel")))[0], c.trace_header);
    }
}

TEST(Files, FstatLeavesEveryLocusEffectAtZero) {
    const Fixture f = make_fixture("fstat_alpha", codominant_file);
    const RunResult r = run_tarnwick(with_output(f, {"-fstat", "-n", "20", "-thin", "5", "-burn", "0", "-nbp", "2",
                                                     "-pilot", "20", "-out_pilot"}));
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string pilot = read_file(f.file("_prop.txt"));
    // Two pilot runs took place, yet mean and variance are still the starting 0.00 and 5.00, so
    // under -fstat the pilot runs leave the jump proposal alone.
    EXPECT_NE(pilot.find("Mean and variance alpha_1 RJ proposal: 0.00 , 5.00"), std::string::npos) << pilot;
    EXPECT_NE(pilot.find("Mean and variance alpha_2 RJ proposal: 0.00 , 5.00"), std::string::npos) << pilot;
}

TEST(Files, DiscardedLocusIsLeftOutOfEveryResult) {
    const Fixture f = make_fixture("discard", dominant_file);
    write_file(f.dir / "discard.txt", "2\n");
    const RunResult r = run_tarnwick(with_output(
        f, {"-d", (f.dir / "discard.txt").string(), "-n", "20", "-thin", "5", "-burn", "0", "-nbp", "2", "-pilot",
            "20", "-out_pilot", "-out_freq"}));
    ASSERT_EQ(r.status, 0) << r.err;
    // The remaining loci keep their input numbers: alpha3 follows alpha1 and is not renumbered to
    // alpha2. The rows of _fst.txt and the columns of _freq.txt below follow the same rule.
    EXPECT_EQ(lines_of(read_file(f.file(".sel")))[0], "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha3 ");
    const auto fst = lines_of(read_file(f.file("_fst.txt")));
    ASSERT_EQ(fst.size(), 3u);
    EXPECT_EQ(fst[1].rfind("1  ", 0), 0u);
    EXPECT_EQ(fst[2].rfind("3  ", 0), 0u);
    EXPECT_EQ(lines_of(read_file(f.file("_freq.txt")))[0], "    locus1 locus3 ");
    const std::string pilot = read_file(f.file("_prop.txt"));
    EXPECT_EQ(pilot.find("alpha_2"), std::string::npos);
    // The check file still lists the discarded locus.
    EXPECT_NE(read_file(f.file("_Verif.txt")).find("Pop. 1 locus 2 :  20 15"), std::string::npos);
}

TEST(Reproducibility, SameSeedSameBytesOtherSeedOtherTrace) {
    const std::vector<std::string> words = {"-n", "30", "-thin", "5", "-burn", "20", "-nbp", "3", "-pilot",
                                            "30", "-out_pilot", "-out_freq"};
    std::string first[5], second[5];
    // The order fixes the indexes used below: first[0] is the .sel trace.
    const char* suffixes[] = {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt"};
    for (int run = 0; run < 2; ++run) {
        // Both rounds use the same folder name and the same seed, so the files are read into
        // memory before the next round replaces them.
        const Fixture f = make_fixture("repro", dominant_file);
        ASSERT_EQ(run_tarnwick(with_output(f, words), 99).status, 0);
        for (int k = 0; k < 5; ++k) (run == 0 ? first : second)[k] = read_file(f.file(suffixes[k]));
    }
    for (int k = 0; k < 5; ++k) EXPECT_EQ(first[k], second[k]) << suffixes[k];
    const Fixture f = make_fixture("repro_other", dominant_file);
    ASSERT_EQ(run_tarnwick(with_output(f, words), 100).status, 0);
    // Another seed has to change the trace; the other four files are not compared here.
    EXPECT_NE(read_file(f.file(".sel")), first[0]);
}

}  // namespace
}  // namespace tarnwick
