// The whole program on real runs: a short run of the bundled codominant
// example (tests/data_files/report/codominant_run, made as its README
// says) with the example's locus table, and a golden run with a discarded
// locus.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

// One simulated locus as the truth file gives it. The sign of alpha is the direction a call must
// show: above zero for diversifying, otherwise balancing.
struct Truth {
    bool selected;
    double alpha;
};

// Keyed by the locus number in the first field, so a locus listed twice keeps its last line. Each
// line after the header needs at least three tab-separated fields. A missing file gives an empty
// map, which the caller's size check catches.
std::map<int, Truth> read_truth(const std::string& file) {
    std::map<int, Truth> truth;
    const std::vector<std::string> lines = lines_of(read_file(file));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split_tab(lines[i]);
        truth[std::stoi(f[0])] = {f[1] == "1", std::stod(f[2])};
    }
    return truth;
}

// The report table as rows of fields by column name.
struct Table {
    std::vector<std::string> header;
    std::vector<std::map<std::string, std::string>> rows;
};

Table read_table(const std::string& file) {
    Table t;
    const std::vector<std::string> lines = lines_of(read_file(file));
    // A missing file reads as empty text, so it ends here with no header and no rows, and the row
    // count checks in the tests report it.
    if (lines.empty()) return t;
    t.header = split_tab(lines[0]);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split_tab(lines[i]);
        EXPECT_EQ(f.size(), t.header.size()) << file << " line " << i + 1;
        std::map<std::string, std::string> row;
        for (std::size_t c = 0; c < f.size() && c < t.header.size(); ++c) row[t.header[c]] = f[c];
        t.rows.push_back(row);
    }
    return t;
}

// Counts the circles directly inside each group whose id starts with the prefix; rfind with
// position 0 matches only at the start. Groups with a longer id count too: "loci-fst" also takes
// in "loci-fst-balancing".
std::size_t count_points(const XmlElement& root, const std::string& prefix) {
    std::size_t n = 0;
    for (const XmlElement* g : root.all("g")) {
        if (g->attr("id").rfind(prefix, 0) != 0) continue;
        for (const XmlElement& c : g->children) n += c.name == "circle";
    }
    return n;
}

// Each q-value is the mean of (1 - prob) over the loci whose prob is at
// least its own; recomputed here from the table's own prob column.
void expect_qvalues_from_definition(const Table& t) {
    std::vector<double> prob;
    for (const auto& r : t.rows) prob.push_back(std::stod(r.at("prob")));
    for (std::size_t i = 0; i < prob.size(); ++i) {
        double sum = 0.0;
        int n = 0;
        for (double p : prob) {
            // The locus itself passes this test, so n is at least 1, and tied loci get the same
            // q-value. For probs 0.9, 0.9 and 0.5 the first two get 0.2/2 = 0.1 and the third
            // 0.7/3 = 0.2333.
            if (p >= prob[i]) {
                sum += 1.0 - p;
                ++n;
            }
        }
        // The tolerance is needed because prob is read back as rounded text, for example 0.461538
        // for 18/39.
        EXPECT_NEAR(std::stod(t.rows[i].at("qvalue")), sum / n, 1e-5) << "locus " << t.rows[i].at("locus");
    }
}

TEST(ReportRun, BundledExampleWithItsLocusTable) {
    const std::map<int, Truth> truth = read_truth(std::string(TARNWICK_SOURCE_DIR) + "/examples/codominant_truth.tsv");
    ASSERT_EQ(truth.size(), 100u);
    // The threshold stays text because it is passed to the program, looked for in its printed
    // summary and parsed for the comparison with the q-values.
    for (const char* fdr : {"0.05", "0.1"}) {
        SCOPED_TRACE(std::string("FDR ") + fdr);
        // A new folder for each threshold, so that files left by the first pass cannot satisfy the
        // checks of the second.
        ScratchDir dir;
        const RunResult r = run_report({"--names", fixture("codominant_loci.tsv"), "--fdr", fdr, "-o", dir / "cod",
                                        fixture("codominant_run/codominant")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");

        const Table t = read_table(dir / "cod_report.tsv");
        // The columns of the locus table, chrom, pos and marker, stand between the locus number
        // and the results.
        const std::vector<std::string> header = {"locus",     "chrom",  "pos", "marker", "prob",
                                                 "log10(PO)", "qvalue", "alpha", "fst",  "call"};
        EXPECT_EQ(t.header, header);
        ASSERT_EQ(t.rows.size(), 100u);
        expect_qvalues_from_definition(t);
        std::size_t outliers = 0, balancing = 0;
        for (std::size_t i = 0; i < t.rows.size(); ++i) {
            const auto& row = t.rows[i];
            const int locus = std::stoi(row.at("locus"));
            // Rows run in locus order with none left out: row 0 is locus 1 and row 99 is locus
            // 100.
            EXPECT_EQ(locus, static_cast<int>(i) + 1);
            // Marker names are padded to three digits, as in m007, m042 and m100, so a row joined
            // to the wrong line of the locus table shows up here.
            EXPECT_EQ(row.at("marker"), (locus < 10 ? "m00" : locus < 100 ? "m0" : "m") + std::to_string(locus));
            const std::string& call = row.at("call");
            const bool outlier = call.rfind("outlier", 0) == 0;
            // Checked in both directions: a q-value equal to the threshold is still an outlier,
            // and a locus above it must not be called.
            EXPECT_EQ(outlier, std::stod(row.at("qvalue")) <= std::stod(fdr)) << "locus " << locus;
            // A selected locus that was not called is no failure here; only the calls that were
            // made are held against the truth.
            if (!outlier) {
                EXPECT_EQ(call, "-");
                continue;
            }
            ++outliers;
            // Every outlier of this run is a locus the simulation put under
            // selection, with the direction it was given.
            EXPECT_TRUE(truth.at(locus).selected) << "locus " << locus << " is neutral";
            EXPECT_EQ(call, truth.at(locus).alpha > 0 ? "outlier diversifying" : "outlier balancing")
                << "locus " << locus;
            balancing += call == "outlier balancing";
        }
        EXPECT_GE(outliers, 3u);  // the three loci at alpha 2.5 stand out even in a short run
        if (std::string(fdr) == "0.1") {
            EXPECT_GE(balancing, 1u);  // locus 13, at alpha -2
        }

        const Table c = read_table(dir / "cod_convergence.tsv");
        EXPECT_EQ(c.header, (std::vector<std::string>{"column", "mean", "sd", "q2.5", "q97.5", "ess", "geweke_z",
                                                      "status"}));
        // One row for logL and one Fst row for each of five populations. Codominant data have no
        // Fis rows, unlike the dominant run in the next test.
        ASSERT_EQ(c.rows.size(), 6u);
        const char* columns[] = {"logL", "Fst1", "Fst2", "Fst3", "Fst4", "Fst5"};
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(c.rows[k].at("column"), columns[k]);
            const double lo = std::stod(c.rows[k].at("q2.5")), mean = std::stod(c.rows[k].at("mean"));
            // Both comparisons are strict, so a column that never changed during the run would
            // fail them.
            EXPECT_LT(lo, mean);
            EXPECT_LT(mean, std::stod(c.rows[k].at("q97.5")));
            EXPECT_GT(std::stod(c.rows[k].at("ess")), 0.0);
        }

        XmlElement root;
        std::string error;
        XmlReader reader(read_file(dir / "cod_report.svg"));
        ASSERT_TRUE(reader.parse(root, error)) << error;
        // The prefix also matches the groups of called loci, so 100 is the total of outliers and
        // the rest together.
        EXPECT_EQ(count_points(root, "loci-fst"), 100u);
        EXPECT_EQ(count_points(root, "loci-genome"), 100u);
        // The figure must split off as many outliers as the table calls, whatever their direction.
        EXPECT_EQ(count_points(root, "loci-fst-diversifying") + count_points(root, "loci-fst-balancing"), outliers);

        EXPECT_NE(r.out.find("Run " + fixture("codominant_run/codominant") + ": 100 loci, 199 kept samples"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("Outliers at FDR " + std::string(fdr) + ": " + std::to_string(outliers) + " of 100 loci"),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("(chr3, 5093925, m075)"), std::string::npos) << r.out;
        // The line breaks at both ends make this a whole line of its own, with the three files in
        // this order.
        EXPECT_NE(r.out.find("\nWrote " + (dir / "cod_report.tsv") + ", " + (dir / "cod_convergence.tsv") + " and " +
                             (dir / "cod_report.svg") + "\n"),
                  std::string::npos);
    }
}

// Dominant data in three populations, locus 2 discarded: three rows, with
// q-values worked by hand from the shares of the 39 kept samples: prob
// 3/39, 18/39 and 5/39 for loci 1, 3 and 4 give 21/39 for locus 3,
// (21 + 34)/(2 x 39) for locus 4 and (21 + 34 + 36)/(3 x 39) for locus 1.
TEST(ReportRun, GoldenRunWithADiscardedLocus) {
    ScratchDir dir;
    // The discarded locus 2 has a name as well: A2 must neither produce a row nor shift the names
    // of loci 3 and 4.
    write_file(dir / "names.tsv", "locus\tmarker\n1\tA1\n2\tA2\n3\tA3\n4\tA4\n");
    const std::string run = std::string(TARNWICK_TEST_DATA) + "/golden/dominant_discard/run.sel";
    // The run is given by its .sel file instead of the bare prefix, with options after it in both
    // the spaced and the "=" form.
    const RunResult r = run_report({run, "--names", dir / "names.tsv", "--output=" + (dir / "out")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Table t = read_table(dir / "out_report.tsv");
    ASSERT_EQ(t.rows.size(), 3u);
    const int loci[] = {1, 3, 4};
    // In the order of loci: about 0.778, 0.538 and 0.705. Even the smallest is far above 0.05, so
    // no locus is called.
    const double q[] = {91.0 / 117, 21.0 / 39, 55.0 / 78};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.rows[i].at("locus"), std::to_string(loci[i]));
        EXPECT_EQ(t.rows[i].at("marker"), "A" + std::to_string(loci[i]));
        EXPECT_NEAR(std::stod(t.rows[i].at("qvalue")), q[i], 1e-6);
        EXPECT_EQ(t.rows[i].at("call"), "-");
    }
    EXPECT_EQ(t.rows[1].at("prob"), "0.461538");  // 18/39, not the file's 0.46154
    // The log of the odds of the exact share: (18/39)/(21/39) = 6/7, whose log10 is -0.066947.
    EXPECT_EQ(t.rows[1].at("log10(PO)"), "-0.066947");
    const Table c = read_table(dir / "out_convergence.tsv");
    // logL, then Fis and Fst for each of the three populations: 1 + 3 + 3.
    ASSERT_EQ(c.rows.size(), 7u);
    EXPECT_EQ(c.rows[1].at("column"), "Fis1");
    // No --fdr was given, so this also fixes the default threshold at 0.05.
    EXPECT_NE(r.out.find("Outliers at FDR 0.05: 0 of 3 loci\n"), std::string::npos) << r.out;
    // 39 samples cannot give an effective sample size of 100.
    EXPECT_NE(r.out.find("warning: logL: effective sample size "), std::string::npos) << r.out;
}

// The program as users start it.
TEST(ReportRun, TheInstalledProgram) {
    const std::string program = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-report";
    // A build without the program skips this test instead of failing it.
    if (access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "tarnwick-report is not built at " << program;
    ScratchDir dir;
    auto run = [&](const std::string& args) {
        // The quotes keep paths with blanks whole, and the empty input keeps the program from
        // waiting on a terminal. Each call overwrites out.txt and err.txt, so they must be read
        // before the next one.
        const std::string command = "'" + program + "' " + args + " > '" + (dir / "out.txt") + "' 2> '" +
                                    (dir / "err.txt") + "' < /dev/null";
        const int raw = std::system(command.c_str());
        // system() returns a wait status, not the exit code. An end by signal becomes -1, which
        // matches none of the expected codes.
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(run("--help"), 0);
    EXPECT_EQ(read_file(dir / "out.txt").rfind("Usage: tarnwick-report [options] PREFIX\n", 0), 0u);
    EXPECT_EQ(run("'" + (dir / "nothing") + "'"), 1);
    // The whole of the error output is compared, so a second message would fail too. The name
    // shows that .sel was added to the prefix.
    EXPECT_EQ(read_file(dir / "err.txt"),
              "tarnwick-report: " + (dir / "nothing.sel") + ": cannot open (No such file or directory)\n");
    // The per-locus file names the run just as well as the prefix does.
    EXPECT_EQ(run("-o '" + (dir / "x") + "' '" + fixture("codominant_run/codominant_fst.txt") + "'"), 0);
    EXPECT_TRUE(fs::exists(dir / "x_report.svg"));
}

}  // namespace
}  // namespace tarnwick
