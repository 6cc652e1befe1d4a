// Every refusal of the conversion in one table: the message (our line is
// the last on the standard error, after htslib's own when it has one), exit
// status 1, and a folder that holds nothing but the inputs afterwards: no
// output under its final name and no temporary file.
#include <gtest/gtest.h>

#include <htslib/bgzf.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <sstream>

#include <string>
#include <vector>

#include "vcf_test_support.hpp"

namespace tarnwick {
namespace {

using vcf_test::files_in;
using vcf_test::fixture;
using vcf_test::fresh_dir;
using vcf_test::last_line;
using vcf_test::read_file;
using vcf_test::replaced;
using vcf_test::run_vcf;
using vcf_test::write_file;

// Four header lines: the first record is on line 5.
const std::string header =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=1>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\n";

std::string row(const std::string& pos, const std::string& calls) {
    return "1\t" + pos + "\t.\tA\tG\t.\t.\t.\tGT\t" + calls + "\n";
}

const std::string good_map = "a P1\nb P1\nc P2\n";

TEST(VcfRefusals, EachNamesItsPlaceAndLeavesNoOutput) {
    const struct {
        const char* what;
        std::string vcf;       // written to in.vcf
        std::string map;       // written to map.txt
        std::vector<std::string> extra;
        std::string message;   // {dir} is the test's folder, {pid} the process
        const char* htslib;    // part of htslib's own message, or ""
        const char* folder_in_the_way = "";  // a folder made where an output belongs
    } cases[] = {
        {"too few columns", header + row("10", "0/1\t1/1"), good_map, {},
         "{dir}/in.vcf, line 5: 12 tab-separated columns expected (9 fixed and 3 samples), 11 found", ""},
        {"too many columns", header + row("10", "0/1\t1/1\t0/0") + row("20", "0/1\t1/1\t0/0\t0/0"), good_map, {},
         "{dir}/in.vcf, line 6: 12 tab-separated columns expected (9 fixed and 3 samples), 13 found", ""},
        {"POS not a number", header + row("10", "0/1\t1/1\t0/0") + row("2x", "0/1\t1/1\t0/0"), good_map, {},
         "{dir}/in.vcf, line 6: POS '2x' is not a whole number", ""},
        {"POS 0", header + row("0", "0/1\t1/1\t0/0"), good_map, {}, "{dir}/in.vcf, line 5: POS must be at least 1", ""},
        // htslib ended the process on the first when GT is declared a
        // String, and misread the samples' fields on the second.
        {"an empty FORMAT key", header + replaced(row("10", "0/1\t1/1\t0/0"), "\tGT\t", "\t:GT\t"), good_map, {},
         "{dir}/in.vcf, line 5: the FORMAT column \":GT\" has an empty key", ""},
        {"an empty FORMAT key between two", header + replaced(row("10", "0/1\t1/1\t0/0"), "\tGT\t", "\tGT::DP\t"),
         good_map, {}, "{dir}/in.vcf, line 5: the FORMAT column \"GT::DP\" has an empty key", ""},
        {"GT not a number", header + row("10", "0/x\t1/1\t0/0"), good_map, {},
         "{dir}/in.vcf, line 5: htslib could not parse this record (its message is above)", "[E::vcf_parse"},
        {"allele beyond the site's", header + row("10", "0/1\t1/1\t0/0") + row("20", "0/1\t2/1\t0/0"), good_map, {},
         "{dir}/in.vcf, line 6 (1:20): sample 'b' has the call 2/1 with allele 2, but the site has 2 alleles (0 to 1)",
         ""},
        {"haploid call in the SNP matrix", header + row("10", "0/1\t1\t0/0"), good_map, {"--snp"},
         "{dir}/in.vcf, line 5 (1:10): sample 'b' has the haploid call 1; the SNP matrix (--snp) needs diploid calls",
         ""},
        {"triploid call in the SNP matrix", header + row("10", ".\t./.\t0/1/1"), good_map, {"--snp"},
         "{dir}/in.vcf, line 5 (1:10): sample 'c' has the triploid call 0/1/1; the SNP matrix (--snp) needs diploid "
         "calls",
         ""},
        {"no #CHROM line", "##fileformat=VCFv4.2\n", good_map, {},
         "{dir}/in.vcf: htslib could not read the header (its message is above)", ""},
        {"sample twice in the VCF", replaced(header, "\tc\n", "\ta\n") + row("10", "0/1\t1/1\t0/0"), "a P1\nb P2\n", {},
         "{dir}/in.vcf: htslib could not read the header (its message is above)", "Duplicated sample name 'a'"},
        {"not a VCF", "locus\tpos\n1\t10\n", good_map, {}, "{dir}/in.vcf: not a VCF or BCF file (htslib reads it as ",
         ""},
        {"sample of the map not in the VCF", header + row("10", "0/1\t1/1\t0/0"), good_map + "d P2\n", {},
         "{dir}/map.txt, line 4: sample 'd' is not in {dir}/in.vcf", ""},
        {"sample twice in the map", header + row("10", "0/1\t1/1\t0/0"), "a P1\nb P1\nc P2\na P2\n", {},
         "{dir}/map.txt, line 4: sample 'a' is listed twice (first on line 1)", ""},
        {"no site kept", header + row("10", "0/0\t0/0\t0/0") + row("20", "./.\t./.\t./."), good_map, {},
         "no site of {dir}/in.vcf passed the filters; no file written", ""},
        {"fault after a chunk was written",
         header + row("10", "0/1\t1/1\t0/0") + row("20", "0/1\t1/1\t0/0") + row("30", "0/1\t1/1"), good_map,
         {"--chunk", "1"}, "{dir}/in.vcf, line 7: 12 tab-separated columns expected (9 fixed and 3 samples), 11 found",
         ""},
        {"outputs would replace the map", header + row("10", "0/1\t1/1\t0/0"), good_map, {"--out", "{dir}/map"},
         "--out {dir}/map would overwrite the input {dir}/map.txt with {dir}/map.txt", ""},
        {"output folder missing", header + row("10", "0/1\t1/1\t0/0"), good_map, {"--out", "{dir}/none/out"},
         "cannot create {dir}/none/out_loci.tsv.tmp.{pid} (for {dir}/none/out_loci.tsv): No such file or directory",
         ""},
        {"final name taken by a folder", header + row("10", "0/1\t1/1\t0/0"), good_map, {"--out", "{dir}/taken/x"},
         "cannot rename {dir}/taken/x.txt.tmp.{pid} to {dir}/taken/x.txt: Is a directory", "", "taken/x.txt"},
    };
    const std::string pid = std::to_string(static_cast<long>(getpid()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto dir = fresh_dir("refusal");
        const std::string d = dir.string();
        write_file(dir / "in.vcf", c.vcf);
        write_file(dir / "map.txt", c.map);
        std::vector<std::string> expected_files = {"in.vcf", "map.txt"};
        const std::string in_the_way = c.folder_in_the_way;
        if (!in_the_way.empty()) {
            vcf_test::fs::create_directories(dir / in_the_way);
            expected_files.push_back(in_the_way.substr(0, in_the_way.find('/')));
        }
        std::vector<std::string> args = {d + "/in.vcf", "--pops", d + "/map.txt", "--out", d + "/out", "--quiet"};
        for (const std::string& e : c.extra) args.push_back(replaced(e, "{dir}", d));
        const vcf_test::RunResult r = run_vcf(args);
        EXPECT_EQ(r.status, 1);
        const std::string expected = "tarnwick-vcf: " + replaced(replaced(c.message, "{dir}", d), "{pid}", pid);
        if (c.message.back() == ' ') {  // the rest is htslib's description of the format
            EXPECT_EQ(last_line(r.err).compare(0, expected.size(), expected), 0) << r.err;
        } else {
            EXPECT_EQ(last_line(r.err), expected) << r.err;
        }
        EXPECT_NE(r.err.find(c.htslib), std::string::npos) << r.err;
        // The outputs that were renamed before the one in the way are
        // taken back: only the folder in the way is left.
        EXPECT_EQ(files_in(dir), expected_files);
        if (!in_the_way.empty()) {
            const vcf_test::fs::path way(in_the_way);
            EXPECT_EQ(files_in(dir / way.parent_path()), std::vector<std::string>{way.filename().string()});
        }
    }
}

TEST(VcfRefusals, MissingInputFile) {
    const auto dir = fresh_dir("missing_input");
    const std::string d = dir.string();
    const vcf_test::RunResult r =
        run_vcf({d + "/absent.vcf", "--pops", fixture("mixed_sites_pops.txt"), "--out", d + "/out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.err), "tarnwick-vcf: cannot open " + d + "/absent.vcf: No such file or directory");
    EXPECT_TRUE(files_in(dir).empty());
}

// A bgzipped file cut short in the middle of its records: htslib reports
// the damaged block, and the line is named.
TEST(VcfRefusals, DamagedBgzippedFile) {
    const auto dir = fresh_dir("damaged_bgzf");
    const std::string whole = (dir / "whole.vcf.gz").string();
    const std::string text = read_file(std::string(TARNWICK_SOURCE_DIR) + "/examples/example.vcf");
    BGZF* out = bgzf_open(whole.c_str(), "w");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(bgzf_write(out, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(bgzf_close(out), 0);
    const std::string bytes = read_file(whole);
    ASSERT_GT(bytes.size(), 10000u);  // several blocks
    write_file(dir / "cut.vcf.gz", bytes.substr(0, bytes.size() / 2));

    const std::string d = dir.string();
    const vcf_test::RunResult r = run_vcf({d + "/cut.vcf.gz", "--pops", std::string(TARNWICK_SOURCE_DIR) +
                                     "/examples/example_pops.txt", "--out", d + "/out", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("[E::bgzf_read_block]"), std::string::npos) << r.err;
    const std::string ours = last_line(r.err);
    const std::string place = "tarnwick-vcf: " + d + "/cut.vcf.gz, line ";
    EXPECT_EQ(ours.compare(0, place.size(), place), 0) << ours;
    EXPECT_NE(ours.find(": htslib could not read this line (its message is above)"), std::string::npos) << ours;
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"cut.vcf.gz", "whole.vcf.gz"}));
}

// A write that fails half way (here: a file-size limit, in a child process
// so that the limit binds nothing else) is reported with the file's name,
// and the files already complete are not left behind either.
TEST(VcfRefusals, WriteThatFailsHalfWay) {
    const auto dir = fresh_dir("write_fails");
    const std::string d = dir.string();
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(channel[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {20000, 20000};  // the locus table fits, the count file does not
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string a[] = {"tarnwick-vcf", std::string(TARNWICK_SOURCE_DIR) + "/examples/example.vcf", "--pops",
                           std::string(TARNWICK_SOURCE_DIR) + "/examples/example_pops.txt", "--out", d + "/out",
                           "--snp", "--quiet"};
        char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), a[6].data(),
                        a[7].data(), nullptr};
        std::ostringstream out, err;
        const int status = vcf_main(8, argv, out, err);
        const std::string said = err.str();
        if (write(channel[1], said.data(), said.size()) < 0) _exit(3);
        _exit(status);
    }
    close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<std::size_t>(n));
    close(channel[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(said, "tarnwick-vcf: cannot write " + d + "/out.txt: " + std::strerror(EFBIG) + "\n");
    EXPECT_TRUE(files_in(dir).empty());
}

// The summary is the program's result: a standard output that cannot take
// it makes the run fail.
TEST(VcfRefusals, StandardOutputThatCannotBeWritten) {
    const auto dir = fresh_dir("stdout_fails");
    std::string a[] = {"tarnwick-vcf", fixture("mixed_sites.vcf"), "--pops", fixture("mixed_sites_pops.txt"), "--out",
                       (dir / "out").string()};
    char* argv[] = {a[0].data(), a[1].data(), a[2].data(), a[3].data(), a[4].data(), a[5].data(), nullptr};
    std::ostringstream out, err;
    out.setstate(std::ios::badbit);
    EXPECT_EQ(vcf_main(6, argv, out, err), 1);
    EXPECT_EQ(err.str(), "tarnwick-vcf: cannot write to the standard output\n");
}

}  // namespace
}  // namespace tarnwick
