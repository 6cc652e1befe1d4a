// Checkpoints and resumed runs: seeded runs killed with SIGKILL (at chosen
// iterations of the pilot runs, the burn-in and the sampling, in the middle
// of a checkpoint write, and at random moments) or stopped by SIGTERM, then
// resumed, once or several times and on another number of threads, leave
// the recorded files of the uninterrupted run byte for byte. Then every
// refusal of -resume, with its message, leaving the files on disk alone.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "driver/checkpoint.hpp"
#include "driver/run_checkpoints.hpp"
#include "random/generator_state.hpp"
#include "driver/output_lock.hpp"
#include "kernels/batch_kernels.hpp"
#include "golden_cases.hpp"
#include "rare_snp_codes.hpp"
#include "run_helpers.hpp"

namespace tarnwick {
namespace {

using namespace testing_support;

constexpr unsigned long golden_seed = 20261221UL;

// The golden runs (golden_cases.hpp).
using Case = GoldenCase;
std::vector<Case> cases() { return golden_cases(); }

struct Exit {
    bool killed = false;  // by a signal, whose number is `code`; else `code` is the exit status
    int code = -1;
    std::string out, err;
};

// Starts the seeded runner with `words` after the seed, its standard output
// and error going to files in `dir`. A resumed run gets another seed: its
// draws must come from the checkpoint.
pid_t start(const fs::path& dir, const std::vector<std::string>& words) {
    const bool resume = std::find(words.begin(), words.end(), "-resume") != words.end();
    std::vector<std::string> with_seed = {std::to_string(golden_seed + (resume ? 1 : 0))};
    with_seed.insert(with_seed.end(), words.begin(), words.end());
    return start_program(SEEDED_TARNWICK, with_seed, (dir / "console.out").string(), (dir / "console.err").string());
}

Exit wait_for(pid_t pid, const fs::path& dir) {
    Exit e;
    const ProcessEnd end = wait_for_end(pid);
    if (end.code < 0) return e;
    e.killed = end.killed;
    e.code = end.code;
    e.out = read_file(dir / "console.out");
    e.err = read_file(dir / "console.err");
    fs::remove(dir / "console.out");
    fs::remove(dir / "console.err");
    return e;
}

Exit run(const fs::path& dir, const std::vector<std::string>& words) { return wait_for(start(dir, words), dir); }

// The run's arguments: a stop (runner option and value, or none), the
// threads, the case's options, the output into `dir` as "run", the input.
std::vector<std::string> words_of(const Case& c, const fs::path& dir, std::vector<std::string> extra) {
    std::vector<std::string> words = {"--one-cell-parts"};
    words.insert(words.end(), extra.begin(), extra.end());
    words.insert(words.end(), c.options.begin(), c.options.end());
    for (const std::string& w : {std::string("-od"), dir.string(), std::string("-o"), std::string("run")})
        words.push_back(w);
    words.push_back((golden_dir / c.input).string());
    return words;
}

// The recorded files of the uninterrupted run, and what a resumed run that
// finished leaves besides.
void expect_resumed_to_golden_files(const Case& c, const fs::path& dir) {
    expect_golden_files(c, dir);
    EXPECT_FALSE(fs::exists(dir / "run_checkpoint.bin")) << "a finished run leaves no checkpoint";
    EXPECT_EQ(read_file(dir / "run_seed.txt"), "word " + std::to_string(golden_seed) + "\n")
        << "the seed record is the interrupted run's";
}

class KilledAndResumed : public ::testing::TestWithParam<Case> {};

// Killed in a pilot run (1 thread), in the burn-in (3 threads, resumed
// without -checkpoint, so at the recorded interval), while writing a
// checkpoint (1 thread) and in the sampling (3 threads), then resumed to
// the end on 1 thread. The iterations are drawn afresh for each kind; the
// interval, 37, puts checkpoints inside pilot runs and between kept samples.
TEST_P(KilledAndResumed, GivesTheBytesOfTheUninterruptedRun) {
    const Case& c = GetParam();
    const fs::path dir = fresh_dir(std::string("killed_") + c.name);
    std::mt19937 draw(std::hash<std::string>()(c.name));
    auto between = [&](int lo, int hi) { return std::to_string(std::uniform_int_distribution<int>(lo, hi)(draw)); };
    const std::vector<std::vector<std::string>> steps = {
        {"--kill-after", between(38, 299), "-threads", "1", "-checkpoint", "37"},
        {"--kill-after", between(301, 399), "-threads", "3", "-resume"},
        {"--kill-in-write", "2", "-threads", "1", "-resume", "-checkpoint", "37"},
        {"--kill-after", between(500, 599), "-threads", "3", "-resume", "-checkpoint", "37"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step[0] + " " + step[1]);
        const Exit e = run(dir, words_of(c, dir, step));
        ASSERT_TRUE(e.killed) << "exit " << e.code << "\n" << e.out << e.err;
        ASSERT_EQ(e.code, SIGKILL);
    }
    const Exit last = run(dir, words_of(c, dir, {"-threads", "1", "-resume"}));
    ASSERT_FALSE(last.killed);
    ASSERT_EQ(last.code, 0) << last.err;
    EXPECT_NE(last.out.find("Resuming after iteration "), std::string::npos) << last.out;
    expect_resumed_to_golden_files(c, dir);
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, KilledAndResumed, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// -fast: killed in the burn-in on 3 threads and resumed on 1, a run with
// the vectorised kernels writes the bytes of the same run uninterrupted.
class KilledAndResumedFast : public ::testing::TestWithParam<Case> {};

TEST_P(KilledAndResumedFast, GivesTheBytesOfTheUninterruptedFastRun) {
    if (fast_kernels() == nullptr) GTEST_SKIP() << "built without the vectorised kernels";
    const Case& c = GetParam();
    const fs::path whole = fresh_dir(std::string("fast_whole_") + c.name);
    const Exit uninterrupted = run(whole, words_of(c, whole, {"-fast"}));
    ASSERT_EQ(uninterrupted.code, 0) << uninterrupted.err;
    const fs::path dir = fresh_dir(std::string("fast_killed_") + c.name);
    const Exit killed = run(dir, words_of(c, dir, {"--kill-after", "350", "-fast", "-threads", "3", "-checkpoint", "37"}));
    ASSERT_TRUE(killed.killed) << "exit " << killed.code << "\n" << killed.out << killed.err;
    const Exit last = run(dir, words_of(c, dir, {"-fast", "-resume"}));
    ASSERT_EQ(last.code, 0) << last.err;
    for (const char* suffix : golden_suffixes) {
        const fs::path expected = whole / (std::string("run") + suffix);
        ASSERT_EQ(fs::exists(dir / (std::string("run") + suffix)), fs::exists(expected)) << suffix;
        if (fs::exists(expected)) {
            EXPECT_EQ(read_file(dir / (std::string("run") + suffix)), read_file(expected)) << suffix;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryDataKind, KilledAndResumedFast, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// -logit_freq on SNP codes whose counted allele is rare at half the loci,
// where the jumps move the frequencies with the effect: killed in a pilot
// run, in the burn-in and in the sampling, then resumed to the end, the run
// writes the bytes of the same run uninterrupted (rare_snp_codes.hpp).
TEST(KilledAndResumedWithRareAlleles, JumpsMovingTheFrequenciesResumeToTheSameBytes) {
    const fs::path data_dir = fresh_dir("rare_logit_data");
    const std::string input = (data_dir / "rare.txt").string();
    write_rare_snp_codes(input);
    Case c = cases()[5];  // the SNP case's schedule
    c.input = input.c_str();  // an absolute path replaces the golden folder
    c.options.push_back("-logit_freq");
    const fs::path whole = fresh_dir("rare_logit_whole");
    const Exit uninterrupted = run(whole, words_of(c, whole, {"-threads", "1"}));
    ASSERT_EQ(uninterrupted.code, 0) << uninterrupted.err;
    const fs::path dir = fresh_dir("rare_logit_killed");
    for (const std::vector<std::string>& step : {std::vector<std::string>{"--kill-after", "150", "-threads", "1", "-checkpoint", "37"},
                                                 std::vector<std::string>{"--kill-after", "350", "-threads", "3", "-resume"},
                                                 std::vector<std::string>{"--kill-after", "520", "-threads", "1", "-resume"}}) {
        SCOPED_TRACE(step[1]);
        const Exit e = run(dir, words_of(c, dir, step));
        ASSERT_TRUE(e.killed) << "exit " << e.code << "\n" << e.out << e.err;
    }
    const Exit last = run(dir, words_of(c, dir, {"-threads", "3", "-resume"}));
    ASSERT_EQ(last.code, 0) << last.err;
    for (const char* suffix : {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt", "_freq.txt"}) {
        SCOPED_TRACE(suffix);
        EXPECT_EQ(read_file(dir / (std::string("run") + suffix)), read_file(whole / (std::string("run") + suffix)));
    }
}

// SIGTERM: the run ends at the end of the iteration with a checkpoint, says
// how to go on and exits with 143; the resumed run finishes the files.
TEST(CheckpointOnTerm, StopsWithACheckpointThatResumes) {
    for (const Case& c : {cases()[2], cases()[4]}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = fresh_dir(std::string("term_") + c.name);
        const Exit stopped = run(dir, words_of(c, dir, {"--term-after", "345", "-threads", "3", "-checkpoint", "1000"}));
        ASSERT_FALSE(stopped.killed);
        EXPECT_EQ(stopped.code, 143);
        const std::string checkpoint = (dir / "run_checkpoint.bin").string();
        EXPECT_EQ(stopped.err, "Stopped by SIGTERM after iteration 346 of 600; the checkpoint is " + checkpoint +
                                   ". Run the same command with -resume to go on.\n");
        const Exit resumed = run(dir, words_of(c, dir, {"-resume"}));
        ASSERT_EQ(resumed.code, 0) << resumed.err;
        EXPECT_NE(resumed.out.find("Resuming after iteration 346 of 600"), std::string::npos) << resumed.out;
        expect_resumed_to_golden_files(c, dir);
    }
}

// A run started afresh truncates its result files, so the checkpoint an
// earlier run left on the prefix goes too: killed before its own first
// checkpoint, it leaves none to resume from.
TEST(CheckpointFiles, AFreshRunRemovesTheCheckpointOfAnEarlierRun) {
    const Case c = cases()[0];
    const fs::path dir = fresh_dir("fresh_removes");
    write_file(dir / "run_checkpoint.bin", "left by an earlier run");
    const Exit e = run(dir, words_of(c, dir, {"--kill-after", "10", "-checkpoint", "37"}));
    ASSERT_TRUE(e.killed);
    EXPECT_FALSE(fs::exists(dir / "run_checkpoint.bin"));
}

// SIGINT is no request for a checkpoint: the run ends as an interrupted one
// (its files closed, status 130), and the last checkpoint it wrote still
// resumes to the uninterrupted bytes.
TEST(CheckpointOnTerm, SigintEndsTheRunAsInterruptedAndTheLastCheckpointResumes) {
    const Case c = cases()[0];
    const fs::path dir = fresh_dir("sigint");
    const Exit stopped = run(dir, words_of(c, dir, {"--int-after", "456", "-checkpoint", "100"}));
    ASSERT_FALSE(stopped.killed);
    EXPECT_EQ(stopped.code, 130);
    EXPECT_NE(stopped.err.find("interrupted at iteration "), std::string::npos) << stopped.err;
    const Exit resumed = run(dir, words_of(c, dir, {"-resume", "-threads", "3"}));
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_NE(resumed.out.find("Resuming after iteration 400 of 600"), std::string::npos) << resumed.out;
    expect_resumed_to_golden_files(c, dir);
}

// Kills at moments the run does not choose, with a checkpoint every 10
// iterations (most of a run's time is then spent writing and syncing them,
// so many kills land there); each round resumes (or starts afresh while
// there is no checkpoint yet) and the last goes to the end. The moments are
// drawn within the time an uninterrupted run of the case takes on this
// machine, measured first: on a fast, quiet machine a fixed range let the
// first run end before its kill, and no kill was tested. A round that ends
// before its kill while none has landed yet only starts the case again.
TEST(KilledAtRandomMoments, ResumesToTheSameBytes) {
    const Case c = cases()[4];
    const fs::path dir = fresh_dir("random_kills");
    auto extra_for = [&](int round, const char* interval) {
        std::vector<std::string> extra = {"-threads", round % 2 ? "3" : "1", "-checkpoint", interval};
        if (fs::exists(dir / "run_checkpoint.bin")) extra.push_back("-resume");
        return extra;
    };
    const auto began = std::chrono::steady_clock::now();
    ASSERT_EQ(run(dir, words_of(c, dir, extra_for(0, "10"))).code, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - began);
    std::mt19937 draw(20261221);
    std::uniform_int_distribution<long> delay_us(0, std::max<long>(whole.count(), 1000));
    int kills = 0;
    bool finished = false;
    for (int round = 0; round < 12 && !finished; ++round) {
        const pid_t pid = start(dir, words_of(c, dir, extra_for(round, "10")));
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(draw)));
        kill(pid, SIGKILL);
        const Exit e = wait_for(pid, dir);
        if (e.killed) {
            ++kills;
        } else {
            ASSERT_EQ(e.code, 0) << e.err;  // it finished before the kill
            finished = kills > 0;
        }
    }
    if (!finished) {
        const Exit e = run(dir, words_of(c, dir, extra_for(0, "100000")));
        ASSERT_EQ(e.code, 0) << e.err;
    }
    EXPECT_GT(kills, 0);
    expect_resumed_to_golden_files(c, dir);
}

// --- Refusals -------------------------------------------------------------

// Every file of a folder with its contents.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(dir)) files[entry.path().filename().string()] = read_file(entry.path());
    return files;
}

// A run of the dominant kind with its discard list, stopped after iteration
// 420 (in the sampling) with its last checkpoint at 400; a copy of the
// input and the list in the folder, so that a case can change them.
class Refusals : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_dir(std::string("refusals_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::copy_file(golden_dir / "dominant.txt", dir_ / "dominant.txt");
        fs::copy_file(golden_dir / "dominant_discard.txt", dir_ / "discard.txt");
        const Exit e = run(dir_, words({"--kill-after", "420", "-checkpoint", "100"}));
        ASSERT_TRUE(e.killed);
        checkpoint_ = (dir_ / "run_checkpoint.bin").string();
    }

    std::vector<std::string> words(std::vector<std::string> extra, std::vector<std::string> settings = {}) {
        std::vector<std::string> w = {"--one-cell-parts"};
        w.insert(w.end(), extra.begin(), extra.end());
        for (const char* o : {"-n", "40", "-thin", "5", "-burn", "100", "-nbp", "3", "-pilot", "100", "-out_pilot"})
            w.push_back(o);
        w.insert(w.end(), settings.begin(), settings.end());
        for (const std::string& o : {std::string("-d"), (dir_ / "discard.txt").string(), std::string("-od"),
                                     dir_.string(), std::string("-o"), std::string("run")})
            w.push_back(o);
        w.push_back((dir_ / "dominant.txt").string());
        return w;
    }

    // Resumes, expects the refusal `message` and every file as before.
    void expect_refusal(const std::string& message, std::vector<std::string> settings = {}) {
        const auto before = snapshot(dir_);
        const Exit e = run(dir_, words({"-resume"}, std::move(settings)));
        EXPECT_FALSE(e.killed);
        EXPECT_EQ(e.code, 1);
        EXPECT_EQ(e.err, "Cannot resume: " + message + "\n");
        EXPECT_EQ(e.out, "");
        EXPECT_TRUE(snapshot(dir_) == before) << "a refused resume changed a file";
    }

    void rewrite(const fs::path& p, const std::string& bytes) { write_file(p, bytes); }

    fs::path dir_;
    std::string checkpoint_;
};

TEST_F(Refusals, TheSameRunResumesAfterAllToTheRecordedBytes) {
    // The fixture's run is sound: the refusals below are each one change.
    const Exit e = run(dir_, words({"-resume"}));
    ASSERT_EQ(e.code, 0) << e.err;
    const fs::path recorded = golden_dir / "dominant_discard";
    for (const char* suffix : {".sel", "_fst.txt", "_AccRte.txt", "_prop.txt"}) {
        EXPECT_EQ(read_file(dir_ / (std::string("run") + suffix)), read_file(recorded / (std::string("run") + suffix)))
            << suffix;
    }
}

TEST_F(Refusals, DamagedCheckpoints) {
    const std::string bytes = read_file(checkpoint_);
    fs::remove(checkpoint_);
    expect_refusal("there is no checkpoint " + checkpoint_ + " to resume from (run without -resume to start afresh)");

    rewrite(checkpoint_, "logL Fis1 Fis2\n");
    expect_refusal(checkpoint_ + " is not a Tarnwick checkpoint");

    rewrite(checkpoint_, bytes.substr(0, bytes.size() / 2));
    expect_refusal("the checkpoint " + checkpoint_ + " is cut short (" + std::to_string(bytes.size() / 2) + " bytes, " +
                   std::to_string(bytes.size()) + " expected)");

    std::string flipped = bytes;
    flipped[flipped.size() / 2] ^= 0x10;
    rewrite(checkpoint_, flipped);
    expect_refusal("the checkpoint " + checkpoint_ + " fails its checksum (the file is damaged)");

    // Another version: the version text rewritten, with a checksum that fits.
    std::string other = bytes;
    const std::size_t version_at = other.find("2.0");
    ASSERT_NE(version_at, std::string::npos);
    other.replace(version_at, 3, "1.9");
    const std::size_t head = 20 + 4 + 8;
    const std::uint64_t sum = checksum64(other.data() + head, other.size() - head - 8);
    other.replace(other.size() - 8, 8, reinterpret_cast<const char*>(&sum), 8);
    rewrite(checkpoint_, other);
    expect_refusal("the checkpoint " + checkpoint_ + " was written by Tarnwick 1.9, this is Tarnwick 2.0");

    // The format of an earlier build, which checked only the last 4096 bytes
    // of each result file.
    std::string format_1 = bytes;
    const std::uint32_t one = 1;
    format_1.replace(20, 4, reinterpret_cast<const char*>(&one), 4);
    rewrite(checkpoint_, format_1);
    expect_refusal("the checkpoint " + checkpoint_ +
                   " has format 1, this Tarnwick 2.0 reads format 2 (an earlier build wrote it, which checked only "
                   "the last bytes of each result file; start the run afresh without -resume)");
}

TEST_F(Refusals, AnotherInputOrDiscardList) {
    const std::string input = read_file(dir_ / "dominant.txt");
    rewrite(dir_ / "dominant.txt", input + "\n");
    expect_refusal("the checkpoint " + checkpoint_ + " belongs to another input file (its contents differ)");
    rewrite(dir_ / "dominant.txt", input);

    const std::string list = read_file(dir_ / "discard.txt");
    rewrite(dir_ / "discard.txt", list + " 1");
    expect_refusal("the checkpoint " + checkpoint_ + " belongs to another discard list (-d; its contents differ)");
}

TEST_F(Refusals, AnotherSetting) {
    const std::string was = "the checkpoint " + checkpoint_ + " was written with ";
    struct Changed {
        std::vector<std::string> settings;
        std::string message;
    };
    // A later value of an option wins, so each case adds one change.
    for (const Changed& c : std::vector<Changed>{
             {{"-thin", "6"}, "-thin 5, not 6"},
             {{"-burn", "99"}, "-burn 100, not 99"},
             {{"-fstat"}, "-fstat off, not on"},
             {{"-pr_odds", "5"}, "-pr_odds 10, not 5"},
             {{"-lb_fis", "0.1", "-hb_fis", "0.9"}, "-lb_fis 0, not 0.10000000000000001"},
             {{"-out_freq"}, "-out_freq off, not on"},
             {{"-logit_freq"}, "-logit_freq (not set), not on"},
             {{"-median_start"}, "-median_start (not set), not on"},
         }) {
        SCOPED_TRACE(c.message);
        expect_refusal(was + c.message, c.settings);
    }
    // The kernels change the chain's last bits: a run of the described
    // arithmetic does not go on with them.
    if (fast_kernels() != nullptr) {
        expect_refusal(was + "-fast (not set), not " + fast_kernels()->name, {"-fast"});
    }
}

// A checkpoint of a run with an option resumes only a run with it.
TEST_F(Refusals, ASettingTheRunLeavesOut) {
    const Exit e = run(dir_, words({"--kill-after", "420", "-checkpoint", "100"}, {"-logit_freq"}));
    ASSERT_TRUE(e.killed);
    expect_refusal("the checkpoint " + checkpoint_ + " was written with -logit_freq on, which this run does not set");
}

// Nor does a -fast run go on without the kernels. (The checkpoint records
// the kernels' vector target, so one moved to a processor of another family
// is refused the same way.)
TEST_F(Refusals, AFastRunResumesOnlyWithTheSameKernels) {
    if (fast_kernels() == nullptr) GTEST_SKIP() << "built without the vectorised kernels";
    const Exit e = run(dir_, words({"--kill-after", "420", "-checkpoint", "100"}, {"-fast"}));
    ASSERT_TRUE(e.killed);
    expect_refusal("the checkpoint " + checkpoint_ + " was written with -fast " + fast_kernels()->name +
                   ", which this run does not set");
}

// A resumed run takes the output prefix as a fresh run does: not while
// another run holds it.
TEST_F(Refusals, APrefixInUse) {
    OutputLock other;
    ASSERT_EQ(other.take((dir_ / "run.sel").string()), OutputLock::Outcome::locked);
    const auto before = snapshot(dir_);
    const Exit e = run(dir_, words({"-resume"}));
    EXPECT_EQ(e.code, 1);
    EXPECT_NE(e.err.find("is in use by another run"), std::string::npos) << e.err;
    EXPECT_TRUE(snapshot(dir_) == before);
}

TEST_F(Refusals, ResultFilesThatDoNotMatchTheCheckpoint) {
    const fs::path sel = dir_ / "run.sel";
    const std::string trace = read_file(sel);
    // The checkpoint came before the first kept sample (sampling iteration
    // 105), the kill after three more: it records the header alone.
    const std::vector<std::string> rows = lines_of(trace);
    ASSERT_EQ(rows.size(), 4u);
    const std::size_t recorded = rows[0].size() + 1;

    rewrite(sel, trace.substr(0, recorded - 1));
    expect_refusal(sel.string() + " holds " + std::to_string(recorded - 1) + " bytes, fewer than the " +
                   std::to_string(recorded) + " bytes the checkpoint records (it was cut or edited)");

    std::string edited = trace;
    edited[recorded - 10] = edited[recorded - 10] == '1' ? '2' : '1';
    rewrite(sel, edited);
    expect_refusal(sel.string() + " is not the file the checkpoint saw (its first " + std::to_string(recorded) +
                   " bytes differ: edited, or written by another run)");

    fs::remove(sel);
    expect_refusal(sel.string() + " is missing; the checkpoint records " + std::to_string(recorded) + " bytes of it");
    rewrite(sel, trace);

    // The seed file, which repeats the whole run, is checked as well.
    const fs::path seed = dir_ / "run_seed.txt";
    const std::string record = read_file(seed);
    ASSERT_EQ(record, "word " + std::to_string(golden_seed) + "\n");
    const std::string size = std::to_string(record.size());
    rewrite(seed, "word 1" + record.substr(6));
    expect_refusal(seed.string() + " is not the file the checkpoint saw (its first " + size +
                   " bytes differ: edited, or written by another run)");
    rewrite(seed, record.substr(0, record.size() - 1));
    expect_refusal(seed.string() + " holds " + std::to_string(record.size() - 1) + " bytes, fewer than the " + size +
                   " bytes the checkpoint records (it was cut or edited)");
    fs::remove(seed);
    expect_refusal(seed.string() + " is missing; the checkpoint records " + size + " bytes of it");
}

// An edit anywhere in a result file is found, not only in its last bytes:
// here more than 4096 bytes before the length the checkpoint records, in a
// trace of 300 rows (killed right after the checkpoint, so the file has
// that length).
TEST_F(Refusals, AnEditFarBeforeTheRecordedLength) {
    const std::vector<std::string> longer = {"-n", "400", "-thin", "1"};
    ASSERT_TRUE(run(dir_, words({"--kill-after", "700", "-checkpoint", "100"}, longer)).killed);
    const fs::path sel = dir_ / "run.sel";
    const std::string trace = read_file(sel);
    ASSERT_GT(trace.size(), 8192u);
    std::size_t at = trace.size() - 4097 - 64;
    while (trace[at] < '1' || trace[at] > '8') --at;  // a digit, kept a digit
    std::string edited = trace;
    ++edited[at];
    rewrite(sel, edited);
    expect_refusal(sel.string() + " is not the file the checkpoint saw (its first " + std::to_string(trace.size()) +
                       " bytes differ: edited, or written by another run)",
                   longer);
    rewrite(sel, trace);
    EXPECT_EQ(run(dir_, words({"-resume"}, longer)).code, 0);
}

// The running checksum of the result files, fed in pieces of any length
// (the streams write a number or a separator at a time), is the checksum of
// the whole.
TEST(RunningChecksum, PiecesOfAnyLengthGiveTheChecksumOfTheWhole) {
    std::string text;
    for (int k = 0; k < 300; ++k) text += std::to_string(k * 7919 % 1000) + (k % 9 ? " " : "\n");
    for (const std::size_t piece : {1, 3, 7, 8, 9, 64, 1000}) {
        RunningChecksum sum;
        for (std::size_t at = 0; at < text.size(); at += piece) sum.add(text.data() + at, std::min(piece, text.size() - at));
        EXPECT_EQ(sum.value(), checksum64(text.data(), text.size())) << piece;
        EXPECT_EQ(sum.bytes(), text.size());
    }
    EXPECT_EQ(RunningChecksum().value(), checksum64(nullptr, 0));
}

TEST(CheckpointOption, AnIntervalThatIsNoWholeNumberFromOneIsRefused) {
    for (const auto& [value, shown] : {std::pair{"0", "0"}, std::pair{"-5", "-5"}, std::pair{"1e3", "\"1e3\""}}) {
        const fs::path dir = fresh_dir("checkpoint_option");
        const RunResult r = run_tarnwick({"-checkpoint", value, "-od", dir.string(), (golden_dir / "snp.txt").string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, std::string("Option -checkpoint must be an integer from 1 to 2147483647; found ") + shown + "\n");
        EXPECT_TRUE(fs::is_empty(dir));
    }
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// One process's view of the checkpoints of a chain spread over several
// (the others stood in for by the sharing's functions).
struct SharedCheckpointFiles {
    RunOptions o;
    RunIdentity id;
    std::string path;

    explicit SharedCheckpointFiles(const std::string& name) {
        const fs::path dir = fresh_dir(name);
        o.out_dir = dir.string() + "/";
        o.prefix = "run";
        id.version = "test";
        path = checkpoint_name(o);
    }

    // A checkpoint of an empty chain after `iterations`.
    std::string bytes(long long iterations) const {
        ResultLength lengths[result_file_count] = {};
        ChainProgress p;
        p.iterations_run = iterations;
        return checkpoint_bytes(id, 10, lengths, p, save_generators(), ChainState());
    }
};

// A kill between the renames of a commit leaves a process's new checkpoint
// in its temporary file: the resume takes it when it is of the iteration the
// first process's names, and it takes the file's name at once (the next
// checkpoint's temporary file would overwrite it). Neither of that iteration:
// refused, naming both.
TEST(SharedCheckpoint, ACommittedTemporaryFileIsTakenAndTakesItsName) {
    const SharedCheckpointFiles f("shared_checkpoint_temporary");
    std::ofstream(f.path, std::ios::binary) << f.bytes(100);
    std::ofstream(f.path + ".tmp", std::ios::binary) << f.bytes(200);
    CheckpointSharing sharing;
    sharing.all_ok = [](bool ok, std::string&) { return ok; };
    sharing.first_value = [](long long) { return 200LL; };
    sharing.first_process = false;
    LoadedCheckpoint c;
    std::string error;
    ASSERT_TRUE(load_run_checkpoint(f.o, f.id, sharing, c, error)) << error;
    EXPECT_EQ(checkpoint_iterations(c), 200);
    EXPECT_FALSE(std::filesystem::exists(f.path + ".tmp"));
    EXPECT_EQ(read_file(f.path), f.bytes(200));

    sharing.first_value = [](long long) { return 300LL; };
    EXPECT_FALSE(load_run_checkpoint(f.o, f.id, sharing, c, error));
    EXPECT_NE(error.find("is of iteration 200, the first process's of iteration 300"), std::string::npos) << error;
}

// A checkpoint of another kind is refused, naming both; -snp alone on a
// genotype file leaves the kind as it was, and is refused as a setting.
TEST(CheckpointIdentity, AnotherDataKind) {
    const SharedCheckpointFiles f("checkpoint_kind");
    const auto identity = [&](DataKind kind, bool snp) {
        RunIdentity id = f.id;
        id.data_kind = kind_traits(kind).file_value;
        id.snp = snp;
        id.settings = {{"-snp", snp ? "on" : "off"}};
        return id;
    };
    struct Case {
        DataKind saved, run;
        bool saved_snp, run_snp;
        std::string message;
    };
    const Case cases[] = {
        {DataKind::band_intensity, DataKind::snp, false, true, "was written for band-intensity data, not SNP genotype data"},
        {DataKind::snp, DataKind::band_intensity, true, false, "was written for SNP genotype data, not band-intensity data"},
        {DataKind::codominant, DataKind::dominant, false, false, "was written for codominant data, not dominant data"},
        {DataKind::dominant, DataKind::band_intensity, true, false, "was written for dominant data, not band-intensity data"},
        {DataKind::dominant, DataKind::dominant, false, true, "was written with -snp off, not on"},
        {DataKind::codominant, DataKind::codominant, true, false, "was written with -snp on, not off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        ResultLength lengths[result_file_count] = {};
        std::ofstream(f.path, std::ios::binary)
            << checkpoint_bytes(identity(c.saved, c.saved_snp), 10, lengths, ChainProgress(), save_generators(), ChainState());
        LoadedCheckpoint loaded;
        std::string error;
        EXPECT_FALSE(load_checkpoint(f.path, identity(c.run, c.run_snp), loaded, error));
        EXPECT_EQ(error, "the checkpoint " + f.path + " " + c.message);
    }
    // The same kind and -snp: taken.
    std::ofstream(f.path, std::ios::binary) << checkpoint_bytes(identity(DataKind::snp, true), 10, {}, ChainProgress(),
                                                                save_generators(), ChainState());
    LoadedCheckpoint loaded;
    std::string error;
    EXPECT_TRUE(load_checkpoint(f.path, identity(DataKind::snp, true), loaded, error)) << error;
}

// A process of a shared chain removes its checkpoint only when every one
// finished: a run that failed at its end on another process resumes.
TEST(SharedCheckpoint, KeptUnlessEveryProcessFinished) {
    const SharedCheckpointFiles f("shared_checkpoint_removal");
    ResultFiles files;
    for (const bool others_finished : {false, true}) {
        std::ofstream(f.path, std::ios::binary) << f.bytes(100);
        CheckpointSharing sharing;
        sharing.all_ok = [&](bool ok, std::string&) { return ok && others_finished; };
        sharing.first_value = [](long long v) { return v; };
        const RunCheckpoints checkpoints(f.o, f.id, 10, files, sharing);
        checkpoints.remove_after(0);
        EXPECT_EQ(std::filesystem::exists(f.path), !others_finished);
    }
}

}  // namespace
}  // namespace tarnwick
