// The locus table is the --names input of tarnwick-report: converted,
// run and reported, every row of the report carries the names of its
// locus. tarnwick-report is a program of its own, run here as users run
// it, from the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_helpers.hpp"
#include "vcf/convert.hpp"
#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::fresh_dir;
using vcf_test::read_file;
using vcf_test::RunResult;
namespace fs = vcf_test::fs;

// Splits on line ends, then on tabs. An empty field in the middle is kept ("a\t\tb" gives three),
// but std::getline yields none after a trailing tab ("a\tb\t" gives two), so a row whose last
// column is empty comes out one field short.
std::vector<std::vector<std::string>> tsv_rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        std::istringstream f(line);
        for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

TEST(VcfReportNames, LocusTableNamesEveryRowOfTheReport) {
    const std::string report = std::string(TARNWICK_BINARY_DIR) + "/tarnwick-report";
    if (!fs::exists(report)) GTEST_SKIP() << "tarnwick-report is not built in " << TARNWICK_BINARY_DIR;

    const auto dir = fresh_dir("report_names");
    const std::string d = dir.string();
    ConvertOptions o;
    o.input = std::string(TARNWICK_SOURCE_DIR) + "/examples/example.vcf";
    o.pops = std::string(TARNWICK_SOURCE_DIR) + "/examples/example_pops.txt";
    // A prefix, not a file name: the run below reads ex.txt and the report is given ex_loci.tsv,
    // both in the test's folder.
    o.out = d + "/ex";
    o.snp = true;
    ConversionReport conversion;
    std::string error;
    ASSERT_TRUE(convert_vcf(o, conversion, error, nullptr)) << error;

    const RunResult run = testing_support::run_tarnwick({"-snp", "-od", d, "-n", "20", "-thin", "2", "-burn", "20",
                                                          "-nbp", "1", "-pilot", "40", d + "/ex.txt"},
                                                         4357UL);
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    // The single quotes keep a path with spaces in one piece for the shell. 2>&1 has to follow the
    // > so that both streams land in report.out, which is shown if the command fails.
    const std::string command = "'" + report + "' --names '" + d + "/ex_loci.tsv' '" + d + "/ex' > '" + d +
                                "/report.out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << read_file(dir / "report.out");

    const auto names = tsv_rows(read_file(dir / "ex_loci.tsv"));
    const auto rows = tsv_rows(read_file(dir / "ex_report.tsv"));
    // Both counts include the header row, so this asks for one report row per locus.
    ASSERT_EQ(rows.size(), names.size());
    ASSERT_GE(rows[0].size(), 6u);
    EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 6), names[0]);  // the header
    // Keyed by the first column, so the report may list the loci in another order than the table.
    std::map<std::string, std::vector<std::string>> by_number;
    for (std::size_t r = 1; r < names.size(); ++r) by_number[names[r][0]] = names[r];
    for (std::size_t r = 1; r < rows.size(); ++r) {
        SCOPED_TRACE("report row " + std::to_string(r));
        ASSERT_GE(rows[r].size(), 6u);
        // Checked before the lookup below, since operator[] would quietly insert an empty entry
        // for an unknown key.
        ASSERT_EQ(by_number.count(rows[r][0]), 1u);
        EXPECT_EQ(std::vector<std::string>(rows[r].begin(), rows[r].begin() + 6), by_number[rows[r][0]]);
    }
}

}  // namespace
}  // namespace tarnwick
