// The report over the merged table of a chunked conversion: detected by
// its header, q-values and calls over all its loci, the genome panel by
// CHROM and POS, no trace and no convergence table, and the refusals of a
// damaged table.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

// The program's own columns sit around the variant's: locus first, then five taken from the
// variant, then prob, log10(PO), alpha and fst. Ten columns in all, which is the field count that
// the short_row refusal below quotes, so a column added here changes that message too.
const std::string merged_header = "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n";

// Six loci of two chunks on two chromosomes, chr2 first. Sorted by prob:
// 1, 0.99, 0.97, 0.5, 0.2, 0 give the q-values 0, 0.005, 0.04/3, 0.135,
// 0.268, 0.39: at FDR 0.05 loci 1, 5 and 4 are outliers.
const std::string merged_rows =
    "1\tchr2\t500\trs1\tA\tG\t1\t1000\t2.1\t0.4\n"
    "2\tchr2\t900\trs2\tC\tT\t0.5\t0\t0.1\t0.1\n"
    "3\tchr2\t1500\t.\tG\tA\t0.2\t-0.60206\t0.05\t0.09\n"
    "4\tchr1\t100\trs4\tT\tC\t0.97\t1.5097\t-1.3\t0.02\n"
    "5\tchr1\t300\trs5\tA\tC\t0.99\t1.9956\t1.8\t0.35\n"
    "6\tchr1\t800\trs6\tG\tT\t0\t-1000\t0\t0.1\n";

// Runs the program once on a sound table and then checks what it leaves: the summary on standard
// output, the report table and the figure. The output names come from the input name without its
// .tsv, so all_loci.tsv gives all_loci_report.tsv and all_loci_report.svg.
TEST(MergedTableReport, QValuesCallsAndGenomeFigureOverAllChunks) {
    ScratchDir dir;
    write_file(dir / "all_loci.tsv", merged_header + merged_rows);
    const RunResult r = run_report({dir / "all_loci.tsv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Merged table " + (dir / "all_loci.tsv") + ": 6 loci on 2 chromosomes"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("Outliers at FDR 0.05: 3 of 6 loci"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "all_loci_convergence.tsv"));

    const std::vector<std::string> lines = lines_of(read_file(dir / "all_loci_report.tsv"));
    ASSERT_EQ(lines.size(), 7u);
    // The report keeps the ten input columns in their order and adds two: qvalue right after
    // log10(PO) and call at the end. That puts qvalue at index 8 and call at index 11 in the
    // checks below.
    EXPECT_EQ(lines[0], "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\tqvalue\talpha\tfst\tcall");
    // In the order of the table, not of prob. Locus 4 is third by prob, so its value is (0 + 0.01
    // + 0.03) / 3; locus 2 follows with (0.04 + 0.5) / 4 = 0.135.
    const double q[] = {0.0, 0.135, 0.268, 0.04 / 3, 0.005, 0.39};
    // The direction follows the sign of alpha: loci 1 and 5 have 2.1 and 1.8, locus 4 has -1.3.
    const char* call[] = {"outlier diversifying", "-", "-", "outlier balancing", "outlier diversifying", "-"};
    for (std::size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE("locus " + std::to_string(i + 1));
        const std::vector<std::string> f = split_tab(lines[i + 1]);
        ASSERT_EQ(f.size(), 12u);
        EXPECT_EQ(f[0], std::to_string(i + 1));
        // merged_rows has no header line, so its row i matches line i + 1 of the report. Locus 3
        // has the ID ".", which must come through unchanged as well.
        EXPECT_EQ(f[3], split_tab(lines_of(merged_rows)[i])[3]);  // the ID kept
        EXPECT_NEAR(std::stod(f[8]), q[i], 1e-6);  // printed to 6 digits
        EXPECT_EQ(f[11], call[i]);
    }

    // The figure: panels A and B only, chromosomes in the order of the
    // table, every locus once in the genome panel.
    const std::string svg = read_file(dir / "all_loci_report.svg");
    ASSERT_FALSE(svg.empty());
    XmlElement root;
    std::string error;
    ASSERT_TRUE(XmlReader(svg).parse(root, error)) << error;
    std::string texts;
    // The bar after each text lets a search for "|chr2|" match a whole label only, not a part of a
    // longer one.
    for (const XmlElement* t : root.all("text")) texts += t->text + "|";
    EXPECT_EQ(texts.find("traces of the"), std::string::npos) << texts;
    const std::size_t chr2 = texts.find("|chr2|"), chr1 = texts.find("|chr1|");
    ASSERT_NE(chr2, std::string::npos) << texts;
    ASSERT_NE(chr1, std::string::npos) << texts;
    // The table lists chr2 before chr1, so sorting the chromosomes by name would fail here.
    EXPECT_LT(chr2, chr1);
    std::size_t genome_points = 0;
    // The genome panel spreads its points over several groups, one for each kind of locus, whose
    // ids share this beginning. Here that makes two diversifying, one balancing and three other
    // points, six in all.
    for (const XmlElement* g : root.all("g"))
        if (g->attr("id").rfind("loci-genome", 0) == 0)
            for (const XmlElement& c : g->children) genome_points += c.name == "circle";
    EXPECT_EQ(genome_points, 6u);
}

// First checks that -o replaces the name taken from the table, then that each faulty input ends
// with status 1, one exact message and no report table.
TEST(MergedTableReport, OutputPrefixAndRefusals) {
    ScratchDir dir;
    write_file(dir / "m.tsv", merged_header + merged_rows);
    const RunResult named = run_report({"-o", dir / "genome", dir / "m.tsv"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(dir / "genome_report.tsv"));
    EXPECT_TRUE(fs::exists(dir / "genome_report.svg"));

    struct Case {
        const char* name;
        std::string table;
        std::vector<std::string> options;
        std::string message;  // after "tarnwick-report: DIR/bad.tsv"
    };
    // Each table departs from a good one in a single point, so only one message can apply. In the
    // last case the table is sound and x.tsv is never created: the message must be about the
    // option, not about a file that cannot be opened.
    const std::vector<Case> cases = {
        {"short_row", merged_header + "1\tchr1\t5\t.\tA\tG\t0.5\t0\t0.1\n", {},
         ", line 2: 10 tab-separated fields, as in the header expected, 9 found"},
        {"bad_prob", merged_header + "1\tchr1\t5\t.\tA\tG\t1.5\t0\t0.1\t0.1\n", {},
         ", line 2: a prob in [0, 1] expected, 1.5 found"},
        {"bad_pos", merged_header + "1\tchr1\t-5\t.\tA\tG\t0.5\t0\t0.1\t0.1\n", {},
         ", line 2: a position (a number, 0 or more) in column POS expected, -5 found"},
        {"twice", merged_header + "1\tchr1\t5\t.\tA\tG\t0.5\t0\t0.1\t0.1\n1\tchr1\t6\t.\tA\tG\t0.5\t0\t0.1\t0.1\n",
         {}, ", line 3: locus 1 appears twice"},
        {"empty", merged_header, {}, ": the merged table holds no locus"},
        {"names", merged_header + merged_rows, {"--names", "x.tsv"},
         "@--names is not needed with the merged table @: it names its loci itself"},
    };
    // The cases share one folder and one file name, and each writes bad.tsv anew. A report left
    // behind by one case would therefore also fail the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir / "bad.tsv";
        write_file(file, c.table);
        std::vector<std::string> args = c.options;
        args.push_back(file);
        const RunResult r = run_report(args);
        EXPECT_EQ(r.status, 1);
        std::string expected = c.message;
        // A leading @ marks a message that does not begin with the file name. It has to be cut off
        // first, since the search for the @ that stands for the path would otherwise find it. The
        // names case becomes "--names is not needed with the merged table DIR/bad.tsv: ...".
        if (expected[0] == '@') {
            expected = expected.substr(1);
            expected.replace(expected.find('@'), 1, file);
        } else {
            expected = file + expected;
        }
        // Compares the whole of standard error, so a second message or a usage text after the
        // first line would fail too.
        EXPECT_EQ(r.err, "tarnwick-report: " + expected + "\n");
        EXPECT_FALSE(fs::exists(dir / "bad_report.tsv"));
    }
}

}  // namespace
}  // namespace tarnwick
