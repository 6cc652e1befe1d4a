// Every refusal of tarnwick-report in one table: the files given, the exact
// message, exit status 1, and no report file left behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report_test_support.hpp"

namespace tarnwick {
namespace {

using namespace testing_report;

// A run of two populations of dominant data with locus 2 discarded, four
// kept samples; locus 1 carried its effect in 1 of them, locus 3 in 3.
const char* const good_sel =
    "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha3 \n"
    "10   -11.3 0.6 0.1 0.2 0.3 0 1.3\n"
    "20   -10.4 0.5 0.2 0.3 0.2 0 0.8\n"
    "30   -10.9 0.55 0.15 0.25 0.25 0.5 0\n"
    "40   -11 0.58 0.18 0.28 0.22 0 0.9\n";
// The rows agree with good_sel, because the program cross-checks the two files. The alpha columns
// are alpha1 and alpha3, so the loci are 1 and 3. Each prob is a share of the four kept samples:
// alpha3 is nonzero in 3 of 4, hence 0.75, and alpha1 in 1 of 4, hence 0.25. The alphas are means
// over all four samples: (1.3 + 0.8 + 0 + 0.9) / 4 = 0.75 and 0.5 / 4 = 0.125. A change to one
// file needs the same change in the other.
const char* const good_fst =
    "    prob  log10(PO)  alpha  fst\n"
    "1  0.25 -0.477121 0.12500 0.25000\n"
    "3  0.75000 0.47712 0.75000 0.30000\n";

// One row describes one run of the program: the files to create, the arguments to pass and the
// error expected. The rows are written as positional lists, so the order of the fields matters;
// truth comes last and has a default, which lets rows without a truth table stop at the message.
struct Case {
    const char* what;
    // An empty string is not the same as nullptr here: it creates a file of no bytes, which has a
    // refusal of its own, while nullptr leads to "cannot open". The same holds for fst and names.
    const char* sel;    // contents of run.sel; nullptr: no file
    const char* fst;    // contents of run_fst.txt; nullptr: no file
    const char* names;  // contents of names.tsv, given with --names; nullptr: not given
    // DIR is replaced in these as well. If the last one is "--names", no prefix is added after it.
    std::vector<std::string> extra;  // further arguments, before the prefix
    // Written without the leading "tarnwick-report: ", which the comparison adds. In rows with a
    // truth table, TRUTH stands for the path of truth.tsv.
    std::string message;             // the first line of the standard error; DIR stands for the folder
    // A row that sets this must have TRUTH in its message: the loop replaces that word without
    // testing whether it was found, and std::string::replace throws at npos.
    const char* truth = nullptr;     // contents of truth.tsv, given with --truth; nullptr: not given
};

// Puts the folder in place of each DIR, as messages may name two files: "DIR/run_fst.txt and
// DIR/run.sel ..." needs both replaced. The text is taken by value, so the table's own strings
// stay as they are.
std::string with_dir(std::string text, const std::string& dir) {
    // The search goes on behind the inserted path, not at its start. A folder whose own name
    // contained DIR would otherwise be expanded again and again without end.
    for (std::size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at + dir.size())) {
        text.replace(at, 3, dir);
    }
    return text;
}

// Each row is run in a folder of its own and must give status 1, the exact first error line, an
// empty standard output and none of the output files. To cover a new refusal, add a row; the loop
// below needs a change only for a new kind of input or output file.
TEST(Refusals, EachNamesTheFileAndLineAndLeavesNoReport) {
    // Cuts the second sample down to 5 of its 8 fields. The 32 is the length of the whole row
    // without its line end, so the row must be spelled as in good_sel and the number kept in step
    // with it. The string is a named variable because the table keeps only its c_str() pointer,
    // which has to stay valid until the loop is done.
    const std::string sel_line3_short = std::string(good_sel).replace(std::string(good_sel).find("20   -10.4 0.5 0.2 0.3 0.2 0 0.8"),
                                                                        32, "20   -10.4 0.5 0.2 0.3");
    // A row that passes both good_sel and good_fst has its fault in the names, the arguments or
    // the truth. Some values are chosen for their arithmetic: prob 0.3 would be 1.2 of 4 samples,
    // so it cannot come from this trace. In the last row, --fdr 0.3 makes locus 3 an outlier, its
    // q-value being 1 - 0.75 = 0.25, so that its position 250.5 matters for the BED; locus 1 stays
    // out at (0.25 + 0.75) / 2 = 0.5.
    const Case cases[] = {
        {"no trace", nullptr, good_fst, nullptr, {}, "DIR/run.sel: cannot open (No such file or directory)"},
        {"empty trace", "", good_fst, nullptr, {}, "DIR/run.sel: the file is empty; the trace header \"logL ...\" expected"},
        {"per-locus file of a run that never finished", good_sel, "", nullptr, {},
         "DIR/run_fst.txt: the file is empty: its run did not finish (interrupted, or still going), so there are "
         "no per-locus results to report"},
        {"not a trace", "lnL Fst1\n1 2 3\n", good_fst, nullptr, {},
         "DIR/run.sel, line 1: the trace header \"logL ...\" expected, \"lnL\" found"},
        {"unknown column", "logL Fst1 beta1\n", good_fst, nullptr, {},
         "DIR/run.sel, line 1: a column Fst<j> or alpha<i> expected, \"beta1\" found"},
        {"populations out of order", "logL Fst1 Fst3\n", good_fst, nullptr, {},
         "DIR/run.sel, line 1: column Fst2 expected, \"Fst3\" found"},
        {"Fis without its Fst", "logL Fis1 Fst1 Fst2 alpha1 alpha3\n", good_fst, nullptr, {},
         "DIR/run.sel, line 1: 2 Fis columns expected, 1 found"},
        {"no population column", "logL alpha1\n", good_fst, nullptr, {},
         "DIR/run.sel, line 1: a column Fis<j> or Fst<j> expected, \"alpha1\" found"},
        {"short row", sel_line3_short.c_str(), good_fst, nullptr, {},
         "DIR/run.sel, line 3: 8 fields (the iteration number and 7 values) expected, 5 found"},
        {"word for a number", "logL Fst1 alpha1\n5   -3.5 0.1 0\n10   -3.4 abc 0\n", good_fst, nullptr, {},
         "DIR/run.sel, line 3: a number for Fst1 expected, \"abc\" found"},
        {"nan in the trace", "logL Fst1 alpha1\n5   nan 0.1 0\n", good_fst, nullptr, {},
         "DIR/run.sel, line 2: a number for logL expected, \"nan\" found"},
        {"iterations out of order", "logL Fst1 alpha1\n10   -3.5 0.1 0\n10   -3.4 0.1 0\n", good_fst, nullptr, {},
         "DIR/run.sel, line 3: an iteration after 10 expected, 10 found"},
        {"no kept sample", "logL Fis1 Fis2 Fst1 Fst2 alpha1 alpha3 \n", "    prob  log10(PO)  alpha  fst\n", nullptr, {},
         "DIR/run.sel: the run kept no sample (the trace holds its header only); there is nothing to report"},
        {"no per-locus results", good_sel, nullptr, nullptr, {},
         "DIR/run_fst.txt: cannot open (No such file or directory)"},
        {"a run with -fstat", "logL Fst1 Fst2 \n10   -3 0.1 0.2\n", nullptr, nullptr, {},
         "DIR/run_fst.txt: cannot open (No such file or directory); DIR/run.sel has no locus columns: a run with "
         "-fstat writes no per-locus results"},
        {"not a per-locus file", good_sel, "locus prob\n1 0.25\n", nullptr, {},
         "DIR/run_fst.txt, line 1: the header \"prob  log10(PO)  alpha  fst\" expected, \"locus prob\" found"},
        {"short per-locus row", good_sel, "    prob  log10(PO)  alpha  fst\n1  0.25 -0.477121 0.12500\n", nullptr, {},
         "DIR/run_fst.txt, line 2: 5 fields (locus, prob, log10(PO), alpha, fst) expected, 4 found"},
        {"prob above 1", good_sel, "    prob  log10(PO)  alpha  fst\n1  1.5 0 0.1 0.2\n", nullptr, {},
         "DIR/run_fst.txt, line 2: a prob in [0, 1] expected, 1.5 found"},
        {"locus 0", good_sel, "    prob  log10(PO)  alpha  fst\n0  0.25 0 0.1 0.2\n", nullptr, {},
         "DIR/run_fst.txt, line 2: a locus number from 1 expected, 0 found"},
        {"locus twice", good_sel, "    prob  log10(PO)  alpha  fst\n1  0.25 0 0.1 0.2\n1  0.25 0 0.1 0.2\n", nullptr, {},
         "DIR/run_fst.txt, line 3: locus 1 appears twice"},
        {"more loci than the trace", good_sel,
         "    prob  log10(PO)  alpha  fst\n1  0.25 0 0.1 0.2\n3  0.75 0 0.1 0.2\n4  0.75 0 0.1 0.2\n", nullptr, {},
         "DIR/run_fst.txt and DIR/run.sel do not come from the same run: 3 locus rows against 2 locus columns"},
        {"other loci than the trace", good_sel, "    prob  log10(PO)  alpha  fst\n1  0.25 0 0.1 0.2\n2  0.75 0 0.1 0.2\n",
         nullptr, {}, "DIR/run_fst.txt, line 3: locus 2 where DIR/run.sel has alpha3: the files do not come from the same run"},
        {"prob of another run length", good_sel, "    prob  log10(PO)  alpha  fst\n1  0.25 0 0.1 0.2\n3  0.3 0 0.1 0.2\n",
         nullptr, {},
         "DIR/run_fst.txt, line 3: prob 0.3 of locus 3 is not a share of the 4 samples kept in DIR/run.sel: the files "
         "do not come from the same run"},
        {"no locus table", good_sel, good_fst, nullptr, {"--names", "DIR/none.tsv"},
         "DIR/none.tsv: cannot open (No such file or directory)"},
        {"empty locus table", good_sel, good_fst, "", {},
         "DIR/names.tsv: the file is empty; a header line and one row per locus expected"},
        {"locus table with one column", good_sel, good_fst, "locus\n1\n", {},
         "DIR/names.tsv, line 1: a tab-separated header line with the locus column and at least one more expected, "
         "1 column found"},
        {"locus table row too short", good_sel, good_fst, "locus\tchrom\tpos\n1\tchr1\t100\n3\tchr2\n", {},
         "DIR/names.tsv, line 3: 3 tab-separated fields, as in the header expected, 2 found"},
        {"locus table without numbers", good_sel, good_fst, "locus\tmarker\nm1\tx\n", {},
         "DIR/names.tsv, line 2: a locus number from 1 in the first column expected, \"m1\" found"},
        {"locus table with a locus twice", good_sel, good_fst, "locus\tmarker\n1\ta\n3\tb\n1\tc\n", {},
         "DIR/names.tsv, line 4: locus 1 appears twice (first on another line)"},
        {"position that is no number", good_sel, good_fst, "locus\tCHROM\tPOS\n1\tchr1\t100\n3\tchr1\tNA\n", {},
         "DIR/names.tsv, line 3: a position (a number, 0 or more) in column POS expected, \"NA\" found"},
        {"locus table without a run locus", good_sel, good_fst, "locus\tmarker\n1\ta\n2\tb\n", {},
         "DIR/names.tsv: no row for locus 3 of the run"},
        {"report into a missing folder", good_sel, good_fst, nullptr, {"-o", "DIR/no/such/out"},
         "DIR/no/such/out_report.tsv: cannot open for writing (No such file or directory)"},
        {"target FDR of 0", good_sel, good_fst, nullptr, {"--fdr", "0"}, "--fdr must be a number in (0, 1), not '0'"},
        {"target FDR that is no number", good_sel, good_fst, nullptr, {"--fdr=five"},
         "--fdr must be a number in (0, 1), not 'five'"},
        // The numbers of every program's options follow one rule: no sign
        // but '-', digits on both sides of a point.
        {"target FDR with a plus sign", good_sel, good_fst, nullptr, {"--fdr", "+0.1"},
         "--fdr must be a number in (0, 1), not '+0.1'"},
        {"target FDR without its leading 0", good_sel, good_fst, nullptr, {"--fdr", ".1"},
         "--fdr must be a number in (0, 1), not '.1'"},
        {"unknown option", good_sel, good_fst, nullptr, {"--thin", "5"}, "unknown option '--thin'"},
        {"option without its value", good_sel, good_fst, nullptr, {"DIR/run", "--names"},
         "option --names needs a value"},
        {"a second run that is missing", good_sel, good_fst, nullptr, {"DIR/other"},
         "DIR/other.sel: cannot open (No such file or directory)"},
        // The truth of a simulation (--truth), read before anything is written.
        {"no truth file", good_sel, good_fst, nullptr, {"--truth", "DIR/none.tsv"},
         "DIR/none.tsv: cannot open (No such file or directory)"},
        {"not a truth table", good_sel, good_fst, nullptr, {}, "TRUTH, line 1: the header of a truth table (locus or "
         "ID, then selected and alpha columns, tab-separated) expected, \"marker\\x09selected\\x09alpha\" found",
         "marker\tselected\talpha\n1\t0\t0\n"},
        {"truth row too short", good_sel, good_fst, nullptr, {},
         "TRUTH, line 3: 4 tab-separated fields, as in the header expected, 3 found", "locus\tselected\talpha\tfst\n"
         "1\t0\t0\t0.1\n3\t1\t2\n"},
        {"selected that is not 0 or 1", good_sel, good_fst, nullptr, {}, "TRUTH, line 3: selected 0 or 1 expected, 2 found",
         "locus\tselected\talpha\n1\t0\t0\n3\t2\t2\n"},
        {"alpha that is no number", good_sel, good_fst, nullptr, {},
         "TRUTH, line 2: a number alpha expected, \"two\" found", "locus\tselected\talpha\n1\t1\ttwo\n3\t0\t0\n"},
        {"selected locus without a direction", good_sel, good_fst, nullptr, {},
         "TRUTH, line 2: a selected locus with alpha 0 has no direction (alpha > 0 diversifying, < 0 balancing)",
         "locus\tselected\talpha\n1\t1\t0\n3\t0\t0\n"},
        {"truth with a locus twice", good_sel, good_fst, nullptr, {},
         "TRUTH, line 4: locus 1 appears twice (first at line 2)", "locus\tselected\talpha\n1\t0\t0\n3\t0\t0\n01\t1\t2\n"},
        {"truth without a run locus", good_sel, good_fst, nullptr, {},
         "TRUTH: no row for locus 3 of the run: the truth is of another data set", "locus\tselected\talpha\n1\t0\t0\n"},
        {"truth with a locus the run has not", good_sel, good_fst, nullptr, {},
         "TRUTH, line 3: locus 2 is not a locus of the run: the truth is of another data set",
         "locus\tselected\talpha\n1\t0\t0\n2\t1\t2\n3\t0\t0\n"},
        {"truth by ID without a locus table", good_sel, good_fst, nullptr, {},
         "TRUTH names its loci by ID: give the run's locus table with an ID column (--names, such as tarnwick-vcf's "
         "PREFIX_loci.tsv)", "ID\tselected\talpha\nrs1\t0\t0\nrs3\t0\t0\n"},
        {"truth by ID without the ID of a run locus", good_sel, good_fst, "locus\tID\n1\trs1\n3\trs3\n", {},
         "TRUTH: no row for locus 3 (ID rs3 in DIR/names.tsv) of the run: the truth is of another data set",
         "ID\tselected\talpha\nrs1\t0\t0\nrs2\t0\t0\n"},
        {"truth by number through IDs that are not numbers", good_sel, good_fst, "locus\tID\n1\t1\n3\trs3\n", {},
         "TRUTH numbers its loci, and the ID of locus 3 in DIR/names.tsv is \"rs3\", not a locus number "
         "(tarnwick-simulate --vcf writes each locus number as the ID)", "locus\tselected\talpha\n1\t0\t0\n3\t0\t0\n"},
        {"two run loci of one truth row", good_sel, good_fst, "locus\tID\n1\t7\n3\t7\n", {},
         "TRUTH, line 2: the truth of both locus 1 and locus 3 (ID 7 in DIR/names.tsv) of the run",
         "locus\tselected\talpha\n7\t0\t0\n"},
        // The outliers as BED (--bed) need their positions.
        {"BED without a locus table", good_sel, good_fst, nullptr, {"--bed", "DIR/out.bed"},
         "--bed needs the loci's positions: give the run's locus table with --names (tarnwick-vcf's PREFIX_loci.tsv), "
         "or report on the merged table of a chunked conversion"},
        {"BED from a table without positions", good_sel, good_fst, "locus\tchrom\tmarker\n1\tchr1\ta\n3\tchr1\tb\n",
         {"--bed", "DIR/out.bed"},
         "DIR/names.tsv: --bed needs a chromosome column (chrom, chr, chromosome, contig or scaffold) and a position "
         "column (pos, position or bp), and the table has no position column"},
        {"BED of a position that is no whole number", good_sel, good_fst,
         "locus\tchrom\tpos\n1\tchr1\t100\n3\tchr1\t250.5\n", {"--fdr", "0.3", "--bed", "DIR/out.bed"},
         "DIR/names.tsv: the position of locus 3 is \"250.5\"; --bed needs whole positions from 1 (1-based, as in a VCF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so that each row starts with its own folder. A run.sel left by
        // an earlier row would hide the "cannot open" refusals, and a leftover report would fail
        // the checks at the end.
        ScratchDir dir;
        if (c.sel != nullptr) write_file(dir / "run.sel", c.sel);
        if (c.fst != nullptr) write_file(dir / "run_fst.txt", c.fst);
        std::vector<std::string> args;
        // An empty table still counts as given: the "empty locus table" row passes "" and needs
        // both the file and the option.
        if (c.names != nullptr) {
            write_file(dir / "names.tsv", c.names);
            // This assigns the whole list, so it has to come before the other arguments are
            // appended.
            args = {"--names", dir / "names.tsv"};
        }
        // A copy, as the rows are const and the truth path is filled in below.
        std::string message = c.message;
        if (c.truth != nullptr) {
            write_file(dir / "truth.tsv", c.truth);
            args.insert(args.end(), {"--truth", dir / "truth.tsv"});
            // Only the first TRUTH is replaced, which is enough as no message has the word in
            // capitals twice. DIR is left for with_dir, since a message can name both truth.tsv
            // and names.tsv.
            message.replace(message.find("TRUTH"), 5, dir / "truth.tsv");
        }
        for (const std::string& a : c.extra) args.push_back(with_dir(a, dir.path()));
        // The row "option without its value" ends in "--names" and brings its own prefix before
        // it; a prefix added here would be taken as the option's value. The test for empty comes
        // first because back() on an empty vector is undefined. In the row with a second run,
        // "DIR/other" therefore stands before "DIR/run" on the command line.
        if (c.extra.empty() || c.extra.back() != "--names") args.push_back(dir / "run");
        const RunResult r = run_report(args);
        EXPECT_EQ(r.status, 1);
        // Only the first line is compared, since usage text may follow the message. With no line
        // end in the text, find gives npos and substr keeps all of it.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "tarnwick-report: " + with_dir(message, dir.path()));
        EXPECT_EQ(r.out, "");
        // Without -o the reports are named after the run's prefix, so they would appear next to
        // the input files as run_report.tsv and so on. A new output file of the program has to be
        // added to this list, or a refusal that leaves it behind goes unnoticed.
        for (const char* suffix :
             {"_report.tsv", "_convergence.tsv", "_report.svg", "_truth.tsv", "_truth_curve.tsv", "_truth.svg"}) {
            EXPECT_FALSE(fs::exists(dir / (std::string("run") + suffix))) << suffix;
        }
        // Checked for all rows, though only those with --bed could create it.
        EXPECT_FALSE(fs::exists(dir / "out.bed"));
    }
}

// Without a run prefix, or with a malformed command line, the usage text
// follows the message.
TEST(Refusals, CommandLineFaultsShowTheUsage) {
    const RunResult none = run_report({});
    EXPECT_EQ(none.status, 1);
    // rfind with position 0 can match only at the very start, so this tests for a prefix. The list
    // of options after the first usage line can change without touching the test.
    EXPECT_EQ(none.err.rfind("tarnwick-report: no run prefix given\n\nUsage: tarnwick-report [options] PREFIX\n", 0), 0u)
        << none.err;
    // Help that was asked for is no error: the same usage goes to the standard output, with status
    // 0 and nothing on the error stream.
    const RunResult help = run_report({"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: tarnwick-report [options] PREFIX\n", 0), 0u);
    EXPECT_EQ(help.err, "");
}

// A report whose files cannot be written is an error, not a silent loss:
// here the table's name leads to /dev/full, where every write fails.
TEST(Refusals, WriteErrorsAreReported) {
    ScratchDir dir;
    // Both inputs are valid, so that the run gets past all reading and checking and fails only
    // when it writes.
    write_file(dir / "run.sel", good_sel);
    write_file(dir / "run_fst.txt", good_fst);
    // Opening the link succeeds and only the writing fails, which sets this apart from the missing
    // folder in the table above, where the open itself is refused. Small output may sit in the
    // stream's buffer, so the error can first show when the file is flushed or closed.
    fs::create_symlink("/dev/full", dir / "run_convergence.tsv");
    const RunResult r = run_report({dir / "run"});
    EXPECT_EQ(r.status, 1);
    // The whole error text is compared, so no usage may follow. The path is the report's own name,
    // not the device the link leads to.
    EXPECT_EQ(r.err, "tarnwick-report: " + (dir / "run_convergence.tsv") + ": write error (No space left on device)\n");
}

// The counterpart for the standard output: a summary that is lost must also end in status 1, even
// when the input files are good.
TEST(Refusals, SummaryThatCannotBeWrittenIsAnError) {
    ScratchDir dir;
    write_file(dir / "run.sel", good_sel);
    write_file(dir / "run_fst.txt", good_fst);
    // Kept in a variable because argv holds only a pointer to its characters; a temporary string
    // would be gone before report_main reads it.
    const std::string prefix = dir / "run";
    // There is no null pointer at the end, as a real main would have, so the count of 2 passed
    // below must match the entries.
    const char* argv[] = {"tarnwick-report", prefix.c_str()};
    std::ostringstream out, err;
    // With badbit set before the call, each insertion into the stream fails and writes nothing,
    // like an output that is already broken. report_main is called directly here so that the test
    // can hand it such a stream.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(report_main(2, argv, out, err), 1);
    EXPECT_EQ(err.str(), "tarnwick-report: cannot write the summary to the standard output\n");
}

}  // namespace
}  // namespace tarnwick
