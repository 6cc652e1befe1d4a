// The report over several chains: chains made to agree give no warning,
// chains made to disagree are named column by column and locus by locus,
// the pooled table is the share of all samples, and runs of other inputs
// or settings are refused. The chains are written here as a run writes its
// trace and per-locus results.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver/run_helpers.hpp"
#include "report/chains.hpp"
#include "report/result_files.hpp"
#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

struct ChainShape {
    std::uint32_t seed = 1;
    double logl_shift = 0.0;         // added to every logL draw
    std::vector<int> carried;        // per locus: samples in which it carries its effect
    std::size_t samples = 1000;
    long long first_iteration = 1010;
};

// PREFIX.sel with logL, Fst1, Fst2 and a column per locus, and PREFIX_fst.txt with
// prob = carried / samples; the summary columns are independent normal
// draws, so that chains made alike agree.
void write_chain(const std::string& prefix, const ChainShape& c) {
    std::mt19937 gen(c.seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::string sel = "logL Fst1 Fst2";
    for (std::size_t i = 0; i < c.carried.size(); ++i) sel += " alpha" + std::to_string(i + 1);
    sel += "\n";
    char buf[256];
    for (std::size_t s = 0; s < c.samples; ++s) {
        std::snprintf(buf, sizeof buf, "%lld   %.6f %.6f %.6f", c.first_iteration + 10 * static_cast<long long>(s),
                      -4800.0 + c.logl_shift + 10.0 * normal(gen), 0.1 + 0.01 * normal(gen), 0.2 + 0.01 * normal(gen));
        sel += buf;
        for (int carried : c.carried) sel += static_cast<int>(s) < carried ? " 1.5" : " 0";
        sel += "\n";
    }
    write_file(prefix + ".sel", sel);
    std::string fst = "    prob  log10(PO)  alpha  fst\n";
    for (std::size_t i = 0; i < c.carried.size(); ++i) {
        const double p = static_cast<double>(c.carried[i]) / static_cast<double>(c.samples);
        const double po = p >= 1 ? 1000 : p <= 0 ? -1000 : std::log10(p / (1 - p));
        std::snprintf(buf, sizeof buf, "%zu  %.6g %.6g %.6g %.5f\n", i + 1, p, po, 1.5 * p, 0.1);
        fst += buf;
    }
    write_file(prefix + "_fst.txt", fst);
}

TEST(ChainReport, ChainsThatAgreePassAndArePooled) {
    ScratchDir dir;
    const std::vector<int> carried = {1000, 20, 500};
    write_chain(dir / "a", {1, 0.0, carried});
    write_chain(dir / "b", {2, 0.0, carried});
    write_chain(dir / "c", {3, 0.0, {1000, 40, 500}});
    const RunResult r = run_report({dir / "a", dir / "b", dir / "c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("3 chains of 3 loci, 1000 kept samples each (iterations 1010 to 11000)"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("No warning: every R-hat is at most 1.01"), std::string::npos) << r.out;
    const std::vector<std::string> diag = lines_of(read_file(dir / "a_chains_rhat.tsv"));
    ASSERT_EQ(diag.size(), 4u);
    EXPECT_EQ(diag[0], "column\trhat\tess_bulk\tess_tail\tstatus");
    // The effective sample sizes, rounded to whole samples: those of the
    // chains as read back, at least one of them with a fraction of .5 or more.
    Trace traces[3];
    std::string error;
    for (int m = 0; m < 3; ++m)
        ASSERT_TRUE(read_trace(dir / (std::string(1, static_cast<char>('a' + m)) + ".sel"), traces[m], error)) << error;
    bool rounded_up = false;
    for (std::size_t k = 1; k < diag.size(); ++k) {
        const std::vector<std::string> f = split_tab(diag[k]);
        ASSERT_EQ(f.size(), 5u);
        EXPECT_LT(std::stod(f[1]), 1.01) << diag[k];
        EXPECT_GT(std::stod(f[2]), 2000.0) << diag[k];  // independent draws: near the 3000 drawn
        EXPECT_EQ(f[4], "ok");
        const ChainDiagnostics d =
            diagnose_chains({traces[0].columns[k - 1], traces[1].columns[k - 1], traces[2].columns[k - 1]});
        EXPECT_EQ(f[2], std::to_string(std::lround(d.ess_bulk))) << d.ess_bulk;
        EXPECT_EQ(f[3], std::to_string(std::lround(d.ess_tail))) << d.ess_tail;
        for (double ess : {d.ess_bulk, d.ess_tail}) rounded_up = rounded_up || ess - std::floor(ess) >= 0.5;
    }
    EXPECT_TRUE(rounded_up);
    // The pooled table: prob of locus 2 is (20 + 20 + 40) / 3000.
    const std::vector<std::string> rows = lines_of(read_file(dir / "a_chains_report.tsv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], "locus\tprob\tlog10(PO)\tqvalue\talpha\tfst\tcall\tprob_min\tprob_max\tchains_agree");
    const std::vector<std::string> locus2 = split_tab(rows[2]);
    EXPECT_NEAR(std::stod(locus2[1]), 80.0 / 3000.0, 1e-6);
    EXPECT_EQ(locus2[7], "0.02");
    EXPECT_EQ(locus2[8], "0.04");
    EXPECT_EQ(locus2[9], "yes");
    EXPECT_TRUE(fs::exists(dir / "a_chains_report.svg"));
}

// Loci carried in as many of all kept samples are tied, however the chains
// share them out: one prob to the bit, one q-value. Here 398 of 3 x 399
// samples, as (398, 0, 0) and as (0, 1, 397); a mean of the chains' shares
// tells the two apart in the last bit, and gave them q-values 0.0033 apart.
TEST(ChainReport, LociWithTheSamePooledCountShareAQValue) {
    ScratchDir dir;
    write_chain(dir / "a", {1, 0.0, {398, 0, 399}, 399});
    write_chain(dir / "b", {2, 0.0, {0, 1, 399}, 399});
    write_chain(dir / "c", {3, 0.0, {0, 397, 399}, 399});
    const RunResult r = run_report({dir / "a", dir / "b", dir / "c"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = lines_of(read_file(dir / "a_chains_report.tsv"));
    ASSERT_EQ(rows.size(), 4u);
    const std::vector<std::string> locus1 = split_tab(rows[1]), locus2 = split_tab(rows[2]);
    EXPECT_EQ(locus1[1], "0.332498");
    EXPECT_EQ(locus2[1], locus1[1]);  // prob
    EXPECT_EQ(locus2[2], locus1[2]);  // log10(PO)
    EXPECT_EQ(locus2[3], locus1[3]);  // q-value: (0 + 2 x 799/1197) / 3
    EXPECT_EQ(locus1[3], "0.445001");
}

TEST(ChainReport, ChainsThatDisagreeAreNamed) {
    ScratchDir dir;
    write_chain(dir / "a", {1, 0.0, {1000, 995, 10}});
    write_chain(dir / "b", {2, 30.0, {1000, 200, 10}});  // logL in another mode; locus 2 not called
    const RunResult r = run_report({"-o", dir / "both", dir / "a", dir / "b"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("warning: R-hat of logL is "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("warning: R-hat of Fst1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("warning: the chains disagree on the call of locus 2 (run 1 outlier diversifying, run 2 -); "
                         "prob from 0.2 to 0.995"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("call of locus 1"), std::string::npos);
    const std::vector<std::string> diag = lines_of(read_file(dir / "both_rhat.tsv"));
    ASSERT_GE(diag.size(), 2u);
    EXPECT_EQ(split_tab(diag[1]).back(), "rhat");
    EXPECT_EQ(split_tab(lines_of(read_file(dir / "both_report.tsv"))[2]).back(), "no");

    // Panel C: logL and one more column, each chain in its own colour.
    XmlElement root;
    std::string error;
    ASSERT_TRUE(XmlReader(read_file(dir / "both_report.svg")).parse(root, error)) << error;
    EXPECT_EQ(root.all("polyline").size(), 4u);
    std::string texts;
    for (const XmlElement* t : root.all("text")) texts += t->text + "|";
    for (const char* label : {"|run 1|", "|run 2|", "traces of the 2 chains (1000 kept samples each): logL and Fst"})
        EXPECT_NE(texts.find(label), std::string::npos) << label << " in " << texts;

    // Two runs of the same seed are the same chain, which says nothing, and
    // the report says so.
    for (const char* suffix : {".sel", "_fst.txt"}) fs::copy_file(dir / ("a" + std::string(suffix)), dir / ("a2" + std::string(suffix)));
    const RunResult twice = run_report({"-o", dir / "twice", dir / "a", dir / "a2"});
    ASSERT_EQ(twice.status, 0) << twice.err;
    EXPECT_NE(twice.out.find("is the same chain as run 1"), std::string::npos) << twice.out;
}

TEST(ChainReport, RunsOfOtherInputsOrSettingsAreRefused) {
    ScratchDir dir;
    const std::vector<int> carried = {1000, 20, 500};
    write_chain(dir / "a", {1, 0.0, carried});
    write_chain(dir / "fewer_loci", {2, 0.0, {1000, 20}});
    write_chain(dir / "longer", {3, 0.0, carried, 1200});
    write_chain(dir / "later", {4, 0.0, carried, 1000, 2010});
    write_chain(dir / "verif1", {5, 0.0, carried});
    write_chain(dir / "verif2", {6, 0.0, carried});
    write_file(dir / "verif1_Verif.txt", "There are 3 loci.\n\nBurn in: 1000\n");
    write_file(dir / "verif2_Verif.txt", "There are 3 loci.\n\nBurn in: 2000\n");
    write_file(dir / "merged.tsv", "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n");
    const std::string d = dir.path();
    const std::string why = ": the runs are not of the same input and settings";
    const std::string own = ": several prefixes are compared as chains, so each must be a run of its own";
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{d + "/a", d + "/fewer_loci"},
         d + "/fewer_loci.sel has other columns than " + d + "/a.sel (3 summary and 2 locus columns against 3 and 3)" +
             why},
        {{d + "/a", d + "/longer"},
         d + "/longer.sel keeps other iterations than " + d + "/a.sel (1200 samples from 1010 against 1000 from 1010)" +
             why},
        {{d + "/a", d + "/later"},
         d + "/later.sel keeps other iterations than " + d + "/a.sel (1000 samples from 2010 against 1000 from 1010)" +
             why},
        {{d + "/verif1", d + "/verif2"}, d + "/verif2_Verif.txt differs from " + d + "/verif1_Verif.txt at line 3" + why},
        {{d + "/a", d + "/missing"}, d + "/missing.sel: cannot open (No such file or directory)"},
        {{d + "/a", d + "/merged.tsv"}, "the merged table " + d + "/merged.tsv is reported alone, not with other runs"},
        // One run given twice is not two chains.
        {{d + "/a", d + "/a"}, "the run " + d + "/a is given twice" + own},
        {{d + "/a", d + "/a.sel"}, "the run " + d + "/a is given twice" + own},
        {{d + "/a", d + "/./a"}, d + "/./a and " + d + "/a are the same run (one trace file, " + d + "/./a.sel)" + own},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> args = {"-o", d + "/out"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = run_report(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "tarnwick-report: " + c.message + "\n");
        EXPECT_FALSE(fs::exists(d + "/out_report.tsv"));
    }
}

// Two short runs of a bundled example under two seeds: their records of
// settings and input agree, so the report takes them as chains of one
// model and compares them column by column; each run alone gets its own
// report. The pooled reads (with -out_freq, which writes a file the report
// does not read) trace no Fis, as the allele counts do.
TEST(ChainReport, TwoRunsOfABundledExample) {
    struct Example {
        const char* name;
        std::vector<std::string> options;
        int populations;
        std::size_t loci;
    };
    for (const Example& e : {Example{"codominant", {}, 5, 100}, Example{"pool", {"-out_freq"}, 6, 50}}) {
        SCOPED_TRACE(e.name);
        ScratchDir dir;
        for (const unsigned long seed : {11UL, 12UL}) {
            const std::string folder = dir / ("seed" + std::to_string(seed));
            fs::create_directories(folder);
            std::vector<std::string> words = {"-od", folder, "-n", "40", "-thin", "2", "-burn", "40", "-nbp", "1",
                                              "-pilot", "40"};
            words.insert(words.end(), e.options.begin(), e.options.end());
            words.push_back(std::string(TARNWICK_SOURCE_DIR) + "/examples/" + e.name + ".txt");
            const RunResult run = testing_support::run_tarnwick(words, seed);
            ASSERT_EQ(run.status, 0) << run.out << run.err;
        }
        const std::string first = dir / ("seed11/" + std::string(e.name));
        const std::string second = dir / ("seed12/" + std::string(e.name));
        const std::string last_fst = "Fst" + std::to_string(e.populations);

        const RunResult alone = run_report({first});
        ASSERT_EQ(alone.status, 0) << alone.err;
        const std::vector<std::string> convergence = lines_of(read_file(first + "_convergence.tsv"));
        ASSERT_EQ(convergence.size(), static_cast<std::size_t>(2 + e.populations));  // header, logL, Fst<j>
        EXPECT_EQ(split_tab(convergence[2])[0], "Fst1");
        EXPECT_EQ(split_tab(convergence.back())[0], last_fst);
        EXPECT_EQ(lines_of(read_file(first + "_report.tsv")).size(), 1 + e.loci);

        const RunResult r = run_report({first, second});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> diag = lines_of(read_file(first + "_chains_rhat.tsv"));
        ASSERT_EQ(diag.size(), static_cast<std::size_t>(2 + e.populations));
        EXPECT_EQ(split_tab(diag[1])[0], "logL");
        EXPECT_EQ(split_tab(diag.back())[0], last_fst);
        EXPECT_EQ(lines_of(read_file(first + "_chains_report.tsv")).size(), 1 + e.loci);
        EXPECT_EQ(r.out.find("same chain"), std::string::npos);
    }
}

}  // namespace
}  // namespace tarnwick
