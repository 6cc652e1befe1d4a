// Chunked conversion and the merge of the chunks' results: the chunks hold
// exactly the single file's loci, in its order; the merge gives back the
// single file's locus numbering with every chunk's results; and the whole
// recipe runs on the bundled example with tarnwick itself.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sstream>
#include <string>
#include <vector>

#include "driver/run_helpers.hpp"
#include "numbers/strict_number.hpp"
#include "vcf/convert.hpp"
#include "vcf/merge.hpp"
#include "vcf/text_numbers.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::files_in;
using vcf_test::fixture;
using vcf_test::fresh_dir;
using vcf_test::read_file;
using vcf_test::RunResult;
using vcf_test::write_file;
namespace fs = vcf_test::fs;

// The first line of every allele count file; the SNP matrix files further down start directly with
// their rows.
const char* const title_line =
    "Allele counts from tarnwick-vcf: per locus the called gene copies, the number of alleles, then the copies of "
    "REF and of each ALT\n";

// A failed ASSERT_TRUE returns from this helper only. The calling test is marked as failed but
// goes on to its next statement.
void convert_ok(const ConvertOptions& o) {
    ConversionReport report;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
}

// The prefix is "out" for every chunk size, so the files of a chunked and of a single conversion
// can be compared name by name. A chunk of 0 asks for the single file.
ConvertOptions mixed_in_chunks(const fs::path& dir, long chunk) {
    ConvertOptions o;
    o.input = fixture("mixed_sites.vcf");
    o.pops = fixture("mixed_sites_pops.txt");
    o.out = (dir / "out").string();
    o.chunk = chunk;
    return o;
}

// The six loci of mixed_sites.vcf (see convert_test.cpp) in chunks of 4.
TEST(VcfChunks, SplitTheSingleFileInItsOrder) {
    const auto dir = fresh_dir("chunks_split");
    convert_ok(mixed_in_chunks(dir, 4));
    // Six loci in chunks of 4 make parts of 4 and 2. The list is exact, so it also shows that no
    // undivided out.txt is written beside the parts.
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"out.part1.txt", "out.part1_loci.tsv", "out.part2.txt",
                                                       "out.part2_loci.tsv", "out_chunks.tsv", "out_loci.tsv",
                                                       "out_pops.tsv"}));
    // In the row "1 6 2 2 4", locus 1 has 6 called copies and 2 alleles, with 2 copies of REF and
    // 4 of ALT; the last numbers add up to the second. An allele absent from one population keeps
    // its zero, as in "3 6 2 6 0".
    EXPECT_EQ(read_file(dir / "out.part1.txt"), std::string(title_line) +
                                                    "[loci]=4\n[populations]=2\n"
                                                    "\n[pop]=1\n1 6 2 2 4\n2 4 2 2 2\n3 6 2 6 0\n4 2 2 1 1\n"
                                                    "\n[pop]=2\n1 4 2 4 0\n2 4 2 2 2\n3 6 2 5 1\n4 4 2 1 3\n");
    // Locus numbers start again at 1 in each part, so these are loci 5 and 6 of the whole file.
    // Both populations are listed in every part.
    EXPECT_EQ(read_file(dir / "out.part2.txt"), std::string(title_line) +
                                                    "[loci]=2\n[populations]=2\n"
                                                    "\n[pop]=1\n1 6 2 3 3\n2 3 2 1 2\n"
                                                    "\n[pop]=2\n1 7 2 5 2\n2 2 2 1 1\n");
    EXPECT_EQ(read_file(dir / "out.part2_loci.tsv"),
              "locus\tCHROM\tPOS\tID\tREF\tALT\n1\t1\t1200\trs12\tC\tG\n2\tX\t500\trsX\tT\tC\n");
    // first_locus ties the two numberings together: the global number is first_locus + local
    // number - 1, so locus 2 of chunk 2 is 5 + 2 - 1 = 6.
    EXPECT_EQ(read_file(dir / "out_chunks.tsv"),
              "chunk\tdata\tloci_table\tfirst_locus\tloci\n"
              "1\tout.part1.txt\tout.part1_loci.tsv\t1\t4\n"
              "2\tout.part2.txt\tout.part2_loci.tsv\t5\t2\n");

    // The global locus table is the single file's.
    const auto single = fresh_dir("chunks_single");
    // This goes to a folder of its own, since both conversions write an out_loci.tsv.
    convert_ok(mixed_in_chunks(single, 0));
    EXPECT_EQ(read_file(dir / "out_loci.tsv"), read_file(single / "out_loci.tsv"));
}

// A last chunk under half the others' size estimates the population
// effects from too few loci: the summary says so and proposes a size.
TEST(VcfChunks, SummaryNotesASmallLastChunk) {
    const auto dir = fresh_dir("chunks_note");
    // The two sizes lie on either side of the limit. With 4 the last chunk has 2 loci, exactly
    // half, and no note is due; with 5 it has 1, which is under half.
    for (const long chunk : {4L, 5L}) {
        ConvertOptions o = mixed_in_chunks(dir, chunk);
        ConversionReport report;
        std::string error;
        ASSERT_TRUE(convert_vcf(o, report, error, nullptr)) << error;
        const std::string summary = conversion_summary(o, report);
        // The proposed size keeps the number of chunks and evens them out: 6 loci in 2 chunks
        // gives 3 each.
        const std::string note =
            "  note: the last chunk estimates its population effects from 1 locus only; --chunk 3 splits the 6 loci "
            "into 2 chunks of nearly equal size\n";
        if (chunk == 4) {
            EXPECT_NE(summary.find("  2 chunks of 4 loci (the last 2)\n"), std::string::npos) << summary;
            EXPECT_EQ(summary.find("note:"), std::string::npos) << summary;
        } else {
            EXPECT_NE(summary.find("  2 chunks of 5 loci (the last 1)\n" + note), std::string::npos) << summary;
        }
    }
}

// A matrix row is an individual and a locus is a column, so a chunk takes a range of columns and
// keeps every row. The two leading numbers of a row are repeated in each part.
TEST(VcfChunks, SnpMatrixSplitByColumns) {
    const auto dir = fresh_dir("chunks_matrix");
    ConvertOptions o;
    o.input = fixture("diploid_sites.vcf");
    o.pops = fixture("diploid_sites_pops.txt");
    o.out = (dir / "out").string();
    o.snp = true;
    o.chunk = 2;
    convert_ok(o);
    // The single matrix (convert_test.cpp), columns snpA snpC | snpF.
    EXPECT_EQ(read_file(dir / "out.part1.txt"), "1 1 -1 1\n2 1 0 2\n3 1 1 0\n1 2 1 -1\n2 2 2 0\n");
    // Three SNPs in chunks of 2 leave one for the last part, so each row has its two leading
    // numbers and a single genotype.
    EXPECT_EQ(read_file(dir / "out.part2.txt"), "1 1 0\n2 1 1\n3 1 1\n1 2 -1\n2 2 2\n");
}

// Result files as tarnwick writes them: the first row's prob and log10(PO)
// at six significant digits without a forced point, every later number at
// five with the point forced.
const char* const results_part1 =
    "    prob  log10(PO)  alpha  fst\n"
    "1  0.0296 -1.51326 0.0012389 0.11000\n"
    "2  0.029600 -1.5133 0.0012389 0.11000\n"
    "3  1.0000 1000.0 2.1000 0.45000\n"
    "4  0.0000 -1000.0 -0.50000 0.050000\n";
// Rows are numbered within the chunk, so 1 and 2 here must come out of the merge as loci 5 and 6.
const char* const results_part2 =
    "    prob  log10(PO)  alpha  fst\n"
    "1  0.5 0 0.0000 0.20000\n"
    "2  0.25000 -0.47712 0.12000 0.18000\n";

// The conversion supplies the chunk list and the locus tables, and the result files are written by
// hand, so the expected table can be given in full without running a chain.
TEST(VcfMerge, JoinsTheChunksUnderGlobalNumbersAndNames) {
    const auto dir = fresh_dir("merge");
    convert_ok(mixed_in_chunks(dir, 4));
    fs::create_directories(dir / "results");
    write_file(dir / "results" / "out.part1_fst.txt", results_part1);
    write_file(dir / "results" / "out.part2_fst.txt", results_part2);
    MergeOptions m;
    m.prefix = (dir / "out").string();
    m.results = (dir / "results").string();
    m.out = (dir / "merged.tsv").string();
    long loci = 0;
    std::string error;
    ASSERT_TRUE(merge_chunks(m, loci, error)) << error;
    EXPECT_EQ(loci, 6);
    // Numbers lose their trailing zeros and any bare point but no other digit: 0.029600 becomes
    // 0.0296, 1000.0 becomes 1000 and 0.0000 becomes 0, while -1.51326 stays as it was.
    EXPECT_EQ(read_file(dir / "merged.tsv"),
              "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n"
              "1\t1\t100\trs1\tA\tG\t0.0296\t-1.51326\t0.0012389\t0.11\n"
              "2\t1\t800\trs8\tG\tA\t0.0296\t-1.5133\t0.0012389\t0.11\n"
              "3\t1\t900\trs9\tc\tt\t1\t1000\t2.1\t0.45\n"
              "4\t1\t1000\trs10\tA\tT\t0\t-1000\t-0.5\t0.05\n"
              "5\t1\t1200\trs12\tC\tG\t0.5\t0\t0\t0.2\n"
              "6\tX\t500\trsX\tT\tC\t0.25\t-0.47712\t0.12\t0.18\n");

    // Without --results the results are looked for beside the chunks.
    write_file(dir / "out.part1_fst.txt", results_part1);
    write_file(dir / "out.part2_fst.txt", results_part2);
    // Only the place of the results and the output name change for the second merge, so its table
    // must equal the first byte for byte.
    m.results.clear();
    m.out = (dir / "merged_beside.tsv").string();
    ASSERT_TRUE(merge_chunks(m, loci, error)) << error;
    EXPECT_EQ(read_file(dir / "merged_beside.tsv"), read_file(dir / "merged.tsv"));
}

// Each case starts from a setup that would merge, spoils one file and expects one exact message.
// In the chunk list case, for example, chunk 1 starts at locus 1 and has 4 loci, so chunk 2 must
// start at 5 and the 4 given there is refused.
TEST(VcfMerge, RefusalsNameTheFileAndLeaveNoTable) {
    const struct {
        const char* what;
        const char* file;  // under the test folder; the text replaces it ("" removes it)
        std::string text;
        std::string message;  // {dir} is the test folder
    } cases[] = {
        {"a chunk without results", "res/out.part2_fst.txt", "",
         "cannot open the results {dir}/res/out.part2_fst.txt (has the chunk's run finished?)"},
        {"results cut short", "res/out.part2_fst.txt", "    prob  log10(PO)  alpha  fst\n1  0.5 0 0.0000 0.20000\n",
         "{dir}/res/out.part2_fst.txt: results for 2 loci expected, 1 found (did the run end early?)"},
        {"a locus left out of the run", "res/out.part1_fst.txt",
         "    prob  log10(PO)  alpha  fst\n1  0.0296 -1.51326 0.0012389 0.11000\n3  1.0000 1000.0 2.1000 0.45000\n",
         "{dir}/res/out.part1_fst.txt, line 3: the result of locus 2 expected, of locus 3 found (every locus of a "
         "chunk needs its result)"},
        {"more results than loci", "res/out.part2_fst.txt",
         std::string(results_part2) + "3  0.25000 -0.47712 0.12000 0.18000\n",
         "{dir}/res/out.part2_fst.txt, line 4: locus 3, but the chunk has 2 loci"},
        {"a number that is not one", "res/out.part2_fst.txt",
         "    prob  log10(PO)  alpha  fst\n1  0.5 0 0.0000 0.2x\n2  0.25000 -0.47712 0.12000 0.18000\n",
         "{dir}/res/out.part2_fst.txt, line 2: locus number, prob, log10(PO), alpha and fst expected"},
        {"not a result file", "res/out.part1_fst.txt", "logL Fst1 Fst2\n",
         "{dir}/res/out.part1_fst.txt: not a per-locus result file of tarnwick (header 'prob  log10(PO)  alpha  fst' "
         "expected)"},
        {"no chunk list", "out_chunks.tsv", "", "cannot open the chunk list {dir}/out_chunks.tsv"},
        {"chunk list out of order", "out_chunks.tsv",
         "chunk\tdata\tloci_table\tfirst_locus\tloci\n1\tout.part1.txt\tout.part1_loci.tsv\t1\t4\n"
         "2\tout.part2.txt\tout.part2_loci.tsv\t4\t2\n",
         "{dir}/out_chunks.tsv, line 3: chunk 2 starting at locus 5 expected"},
        {"locus table shorter than the chunk", "out.part2_loci.tsv",
         "locus\tCHROM\tPOS\tID\tREF\tALT\n1\t1\t1200\trs12\tC\tG\n",
         "{dir}/out.part2_loci.tsv: 2 loci expected (as the chunk list says), 1 found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied and filled again for each case; otherwise a file removed or
        // spoiled by one case would still be so in the next.
        const auto dir = fresh_dir("merge_refusal");
        const std::string d = dir.string();
        convert_ok(mixed_in_chunks(dir, 4));
        fs::create_directories(dir / "res");
        write_file(dir / "res" / "out.part1_fst.txt", results_part1);
        write_file(dir / "res" / "out.part2_fst.txt", results_part2);
        // Empty text means removal, so this table cannot describe a file that exists but is empty.
        if (c.text.empty()) fs::remove(dir / c.file);
        else write_file(dir / c.file, c.text);

        // The refusals go through the command line rather than merge_chunks, which also checks the
        // exit status and the program name in front of the message.
        const vcf_test::RunResult r = vcf_test::run_vcf({"merge", d + "/out", "--results", d + "/res", "--out", d + "/m.tsv"});
        EXPECT_EQ(r.status, 1);
        std::string expected = c.message;
        // The folder is known only at run time, so the marker is filled in here; 5 is the length
        // of "{dir}".
        for (std::size_t at = expected.find("{dir}"); at != std::string::npos; at = expected.find("{dir}"))
            expected.replace(at, 5, d);
        EXPECT_EQ(r.err, "tarnwick-vcf: " + expected + "\n");
        EXPECT_FALSE(fs::exists(dir / "m.tsv"));
        // Searching all names for "m.tsv" also catches a partly written table left under a longer
        // name, which the check above would miss.
        for (const std::string& name : files_in(dir)) EXPECT_EQ(name.find("m.tsv"), std::string::npos) << name;
    }
}

struct Table {
    std::vector<std::vector<std::string>> rows;  // without the header
};

// Splits on tabs and keeps every field as text, so names and numbers are compared as written. An
// unreadable file gives no rows rather than an error, which is why callers check the row count
// before they index.
Table read_table(const fs::path& path) {
    Table t;
    std::istringstream in(read_file(path));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        t.rows.push_back(fields);
    }
    return t;
}

// A failure is reported here with the console output, and the status is returned as well so that
// the caller's ASSERT_EQ can end the test.
int run_tarnwick(std::vector<std::string> words) {
    const RunResult r = testing_support::run_tarnwick(std::move(words), 20240611UL);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return r.status;
}

// The recipe on the bundled example: the chunks run as independent jobs
// (here one after the other, with a short schedule) and merged. The merged
// table has the single file's locus numbers and names, and each row the
// numbers of its chunk's result file.
TEST(VcfMerge, ChunkedRecipeOnTheBundledExample) {
    const auto dir = fresh_dir("recipe");
    const std::string d = dir.string();
    ConvertOptions o;
    o.input = std::string(TARNWICK_SOURCE_DIR) + "/examples/example.vcf";
    o.pops = std::string(TARNWICK_SOURCE_DIR) + "/examples/example_pops.txt";
    o.out = d + "/single";
    // Converted before a chunk size is set, which gives the single locus table that the merged one
    // is checked against.
    convert_ok(o);
    o.out = d + "/ex";
    // The 385 loci fall into chunks of 100, 100, 100 and 85, hence the four runs below.
    o.chunk = 100;
    convert_ok(o);

    const Table single = read_table(dir / "single_loci.tsv");
    ASSERT_EQ(single.rows.size(), 385u);
    fs::create_directories(dir / "results");
    // The runs share one results folder without clashing, because each result file takes the name
    // of its data file, as in ex.part3_fst.txt.
    for (int k = 1; k <= 4; ++k) {
        ASSERT_EQ(run_tarnwick({"-od", d + "/results", "-n", "20", "-thin", "2", "-burn", "20", "-nbp", "1", "-pilot",
                                "40", d + "/ex.part" + std::to_string(k) + ".txt"}),
                  0);
    }
    MergeOptions m;
    m.prefix = d + "/ex";
    m.results = d + "/results";
    m.out = d + "/merged.tsv";
    long loci = 0;
    std::string error;
    ASSERT_TRUE(merge_chunks(m, loci, error)) << error;
    EXPECT_EQ(loci, 385);

    const Table merged = read_table(dir / "merged.tsv");
    ASSERT_EQ(merged.rows.size(), single.rows.size());
    for (std::size_t i = 0; i < merged.rows.size(); ++i) {
        SCOPED_TRACE("locus " + std::to_string(i + 1));
        // Ten fields: the six of the locus table, from the locus number to ALT, then prob,
        // log10(PO), alpha and fst.
        ASSERT_EQ(merged.rows[i].size(), 10u);
        EXPECT_EQ(std::vector<std::string>(merged.rows[i].begin(), merged.rows[i].begin() + 6), single.rows[i]);
    }
    // Locus 250 is locus 50 of chunk 3: its four numbers are that row's.
    std::istringstream chunk3(read_file(dir / "results" / "ex.part3_fst.txt"));
    std::string line;
    // Reads 51 lines, the header at k = 0 and then 50 rows, so that line ends up holding the row
    // of locus 50.
    for (int k = 0; k <= 50; ++k) std::getline(chunk3, line);
    std::istringstream fields(line);
    std::string number;
    fields >> number;
    EXPECT_EQ(number, "50");
    // Columns 6 to 9 are the four results, and row index 249 is locus 250, which is 2 * 100 + 50.
    for (int c = 6; c < 10; ++c) {
        std::string text;
        fields >> text;
        // Compared as numbers, since the merge drops trailing zeros and the texts may differ.
        // Exact equality still holds, because 0.11000 and 0.11 parse to the same double.
        double written = 0, joined = 0;
        ASSERT_TRUE(parse_strict_decimal(text, written));
        ASSERT_TRUE(parse_strict_decimal(merged.rows[249][c], joined));
        EXPECT_EQ(written, joined) << "column " << c;
    }

    // The recipe ends with the report over the merged table: every locus
    // with its names and its q-value over all chunks.
    const std::string report = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-report";
    // By this point the conversion, the runs and the merge have been checked, so a build without
    // the report program skips only the last step.
    if (!fs::exists(report)) GTEST_SKIP() << "tarnwick-report is not built in " << TARNWICK_BINARY_DIR;
    // Both streams go to one file, so a failing run can show all it printed. The quotes keep the
    // shell from splitting the paths.
    const std::string command = "'" + report + "' '" + d + "/merged.tsv' > '" + d + "/report.out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "report.out");
    // The report names its output after its input: merged.tsv gives merged_report.tsv and
    // merged_report.svg in the same folder.
    const Table reported = read_table(dir / "merged_report.tsv");
    ASSERT_EQ(reported.rows.size(), merged.rows.size());
    for (std::size_t i = 0; i < reported.rows.size(); ++i) {
        SCOPED_TRACE("locus " + std::to_string(i + 1));
        ASSERT_EQ(reported.rows[i].size(), 12u);
        // Rows are compared by position, so this also requires the report to keep the loci in the
        // order of the merged table.
        EXPECT_EQ(std::vector<std::string>(reported.rows[i].begin(), reported.rows[i].begin() + 6),
                  std::vector<std::string>(merged.rows[i].begin(), merged.rows[i].begin() + 6));
    }
    // Only the presence of the plot is checked, not what it shows.
    EXPECT_TRUE(fs::exists(dir / "merged_report.svg"));
}

}  // namespace
}  // namespace tarnwick
