// Every input the readers refuse, in one table: the one line written on the
// standard output (or the standard error for files that cannot be opened or
// written), the status 1, and what the check file holds at that point.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "io/genotype_reader.hpp"
#include "io/matrix_reader.hpp"
#include "io/reader_message.hpp"
#include "reader_test_support.hpp"

namespace tarnwick {
namespace {

using test::captured_console;
using test::check_opening;
using test::read_file;
using test::temp_path;
using test::with_file;

// Chooses two things for a case at once: the DataKind put into the state and the function that is
// run. The value matrix goes to read_input_intensity with band intensities; codominant, dominant
// and pool go to read_input.
enum class reader { codominant, dominant, matrix, pool };

// The single character U+2026 as its three UTF-8 bytes. It stands after the cut text and is not
// counted in the 40 characters of a quote: 41 letters are shown as 40 letters and then this mark.
const std::string ellipsis = "\xE2\x80\xA6";
// Ten NUL bytes shown as \x00 fill the 40 characters of a quote.
const std::string nul_excerpt = [] {
    // This initializer reads ellipsis while the program starts up. Globals of one source file are
    // initialized in the order they are defined, so ellipsis has to stay above this constant.
    std::string shown;
    // The doubled backslash puts the four visible characters \x00 into the text, not a NUL byte.
    // Ten of them take 10 * 4 = 40 characters, so an eleventh would not fit.
    for (int k = 0; k < 10; ++k) shown += "\\x00";
    // The mark belongs here because the field in the table is far longer than the ten bytes shown.
    return shown + ellipsis;
}();

// One refused input and everything it must produce. The rows fill the members by position, so a
// new member is best added at the end with a default: one put in the middle would shift the
// strings of every row that follows it, often without a compile error.
struct failure_case {
    // Goes into the trace of a failed expectation. The file names carry only the row's index, so
    // this is what identifies the case.
    std::string label;
    reader kind;
    // Written to a fresh file before the run, but ignored when input_name is set.
    std::string input;
    std::string out;                   // the standard output; {file} stands for the input file's name
    // An empty string is still compared: it demands a check file that holds its opening lines and
    // nothing more. Only nullopt turns the comparison off, and the rows that use it are those that
    // name their own check file.
    std::optional<std::string> check;  // the check file after its first three lines; nullopt: not compared
    // The default is a demand too: a row that leaves this out expects nothing at all on the
    // standard error. As in out, {file} is replaced by the input's name.
    std::string err = "";              // the standard error
    std::string check_name = "";       // "": a fresh file in the test folder
    // Set for the input that must not exist; the test then creates no file under that name.
    std::string input_name = "";       // "": a file holding `input`
};

// Two codominant loci in two populations, for the cases to break:
//   lines 1-2  the two headers
//   lines 3-5  population 1: locus 1 with 2 alleles, locus 2 with 3
//   lines 6-8  population 2, the same shape
const std::string heads = "[loci]=2\n[populations]=2\n";
// Sound as it stands: the gene copies equal the sum of the allele counts, 10 = 7 + 3 and 6 = 1 + 2
// + 3. A case that changes a number here has to keep the other rules satisfied, or a different
// message comes first.
const std::string pop1 = "[pop]=1\n1 10 2 7 3\n2 6 3 1 2 3\n";
// The sums hold here as well, 8 = 4 + 4 and 5 = 0 + 0 + 5, and the numbers of alleles, 2 and 3,
// agree with those of population 1. Alleles with a count of zero are accepted.
const std::string pop2 = "[pop]=2\n1 8 2 4 4\n2 5 3 0 0 5\n";
// What the check file gains once both headers are read, in the order in which the file gives them.
// Cases that put [populations] first, or stop between the two headers, therefore spell out their
// own text.
const std::string sizes_read = "There are 2 loci.\n\nThere are 2 populations.\n\n";

// Pooled reads of two loci in two populations:
//   lines 1-3  the headers, the pool sizes on line 3
//   lines 4-6  population 1, lines 7-9 population 2
const std::string pool_heads = "[loci]=2\n[populations]=2\n[pools]=50 40\n";
// Each locus line holds the locus number, the read depth and the reads of the counted allele.
// Locus 2 with depth 0 and 0 reads is accepted: cases that break population 2 rely on getting past
// it.
const std::string pool1 = "[pop]=1\n1 32 12\n2 0 0\n";
// The reads stay within the depth, 20 of 28 and 3 of 41. The case with too many reads changes only
// the 20 to 30, which exceeds the 28 on the same line.
const std::string pool2 = "[pop]=2\n1 28 20\n2 41 3\n";

std::vector<failure_case> failure_cases() {
    // The tail of a message, starting with a space so that it can follow the name of the quantity:
    // "an allele count" + range + "-1 found". Rows whose upper bound comes from the line itself,
    // such as 0 to 20 bands for 20 individuals, write the bound out.
    const std::string range = " from 0 to 2147483647 expected, ";
    // The limit is inclusive, and rows stand on both sides of it: a word of 4096 characters gets
    // the ordinary message about a number for its locus, while 4097 digits get this one. In
    // genotype files it comes with the line number, even inside a population block.
    const std::string too_long = "a field of at most 4096 characters expected, ";
    // The check text of a row records how far the reader had come: one size when the fault lies in
    // the second header, both sizes for a fault in a block. Matrix rows that are compared expect
    // no sizes, since that reader reports them only after the file has been found sound.
    return {
        // Locus lines missing or misnumbered: the fixed message.
        {"block of population 2 ends a line early", reader::codominant, heads + pop1 + "[pop]=2\n1 8 2 4 4\n",
         "Could not find allele count for population 2 at locus 2\n", sizes_read},
        {"short block reads the next header as its last locus line", reader::codominant,
         heads + "[pop]=1\n1 10 2 7 3\n" + pop2, "Could not find allele count for population 1 at locus 2\n",
         sizes_read},
        {"blank line after the header of population 2", reader::codominant,
         heads + pop1 + "[pop]=2\n\n1 8 2 4 4\n2 5 3 0 0 5\n",
         "Could not find allele count for population 2 at locus 1\n", sizes_read},
        {"misnumbered locus line", reader::codominant, heads + "[pop]=1\n1 10 2 7 3\n3 6 3 1 2 3\n" + pop2,
         "Could not find allele count for population 1 at locus 2\n", sizes_read},

        // Headers.
        {"no [loci] header before the first block", reader::codominant, "[populations]=2\n" + pop1 + pop2,
         "Line 2: a \"[loci]\" header before the first \"[pop]\" block expected, \"[pop]\" found\n",
         "There are 2 populations.\n\n"},
        {"no [populations] header before the first block", reader::codominant, "[loci]=2\n" + pop1 + pop2,
         "Line 2: a \"[populations]\" header before the first \"[pop]\" block expected, \"[pop]\" found\n",
         "There are 2 loci.\n\n"},
        {"[loci] after the first block", reader::codominant, "[populations]=2\n[loci]=2\n" + pop1 + "[loci]=3\n" + pop2,
         "Line 6: \"[loci]\" before the first \"[pop]\" block expected, \"[loci]\" after it found\n",
         "There are 2 populations.\n\nThere are 2 loci.\n\n"},
        {"[populations] after the first block", reader::codominant, heads + pop1 + "[populations]=3\n" + pop2,
         "Line 6: \"[populations]\" before the first \"[pop]\" block expected, \"[populations]\" after it found\n",
         sizes_read},
        {"zero loci", reader::codominant, "[loci]=0\n[populations]=2\n",
         "Line 1: a number of loci from 1 to 2147483647 expected, 0 found\n", ""},
        {"negative number of populations", reader::dominant, "[loci]=2\n[populations]=-1\n",
         "Line 2: a number of populations from 1 to 2147483647 expected, -1 found\n", "There are 2 loci.\n\n"},
        {"number of loci beyond int", reader::codominant, "[loci]=2147483648\n",
         "Line 1: a number of loci from 1 to 2147483647 expected, 2147483648 found\n", ""},
        {"header value on the next line", reader::codominant, "[loci]=\n2\n",
         "Line 1: a number of loci from 1 to 2147483647 expected, end of line found\n", ""},
        {"header value a word", reader::codominant, "\n\n[loci]=two\n",
         "Line 3: a number of loci from 1 to 2147483647 expected, \"two\" found\n", ""},
        {"population number above J", reader::codominant, heads + pop1 + "[pop]=3\n1 8 2 4 4\n2 5 3 0 0 5\n",
         "Line 6: a population number from 1 to 2 expected, 3 found\n", sizes_read},
        {"population number 0", reader::codominant, heads + "[pop]=0\n",
         "Line 3: a population number from 1 to 2 expected, 0 found\n", sizes_read},
        {"population without a block", reader::codominant, heads + pop1,
         "Population 2: a \"[pop]\" block expected, none found\n", sizes_read},
        {"empty genotype file", reader::dominant, "", "End of file: a \"[loci]\" header expected, none found\n", ""},

        // Codominant locus lines.
        {"number of alleles missing", reader::codominant, heads + "[pop]=1\n1 10\n",
         "Population 1, locus 1: a number of alleles from 2 to 2147483647 expected, end of line found\n",
         sizes_read},
        {"fewer allele counts than alleles", reader::codominant, heads + "[pop]=1\n1 10 2 7 3\n2 6 3 1 2\n",
         "Population 1, locus 2: 3 allele counts expected, 2 found\n", sizes_read},
        {"a word among too few allele counts", reader::codominant, heads + "[pop]=1\n1 10 2 7 3\n2 6 3 x 2\n",
         "Population 1, locus 2: 3 allele counts expected, 2 found\n", sizes_read},
        {"allele count with a fraction", reader::codominant, heads + "[pop]=1\n1 10 2 7 3.0\n",
         "Population 1, locus 1: an allele count" + range + "3.0 found\n", sizes_read},
        {"allele count a word", reader::codominant, heads + "[pop]=1\n1 10 2 7 x\n",
         "Population 1, locus 1: an allele count" + range + "\"x\" found\n", sizes_read},
        {"negative allele count", reader::codominant, heads + "[pop]=1\n1 10 2 11 -1\n",
         "Population 1, locus 1: an allele count" + range + "-1 found\n", sizes_read},
        {"negative gene-copy count", reader::codominant, heads + "[pop]=1\n1 -10 2 7 3\n",
         "Population 1, locus 1: a number of gene copies" + range + "-10 found\n", sizes_read},
        {"a single allele", reader::codominant, heads + "[pop]=1\n1 10 1 10\n",
         "Population 1, locus 1: a number of alleles from 2 to 2147483647 expected, 1 found\n", sizes_read},
        {"gene copies not the sum of the counts", reader::codominant, heads + "[pop]=1\n1 12 2 7 3\n",
         "Population 1, locus 1: 10 gene copies (the sum of the allele counts) expected, 12 found\n", sizes_read},
        {"number of alleles differs between populations", reader::codominant,
         heads + pop1 + "[pop]=2\n1 8 2 4 4\n2 5 2 0 5\n",
         "Population 2, locus 2: 3 alleles (as in population 1) expected, 2 found\n", sizes_read},

        // Dominant locus lines.
        {"more bands than individuals scored", reader::dominant, "[loci]=1\n[populations]=1\n[pop]=1\n1 20 25\n",
         "Population 1, locus 1: a number of individuals showing the band from 0 to 20 expected, 25 found\n",
         "There are 1 loci.\n\nThere are 1 populations.\n\n"},
        {"negative number of individuals scored", reader::dominant, "[loci]=1\n[populations]=1\n[pop]=1\n1 -2 0\n",
         "Population 1, locus 1: a number of individuals scored" + range + "-2 found\n",
         "There are 1 loci.\n\nThere are 1 populations.\n\n"},
        {"band count missing", reader::dominant, "[loci]=1\n[populations]=1\n[pop]=1\n1 20\n",
         "Population 1, locus 1: a number of individuals showing the band from 0 to 20 expected, end of line "
         "found\n",
         "There are 1 loci.\n\nThere are 1 populations.\n\n"},

        // The matrix file: the check file keeps its first three lines.
        {"header line before the data", reader::matrix, "ind pop L1\n1 1 5\n",
         "{file}, line 1: an individual number from 1 to 2147483647 expected, \"ind\" found\n", ""},
        {"line without its population number", reader::matrix, "1 1 5 6\n\n2\n",
         "{file}, line 3: a population number from 1 to 2147483647 expected, end of line found\n", ""},
        {"individual number 0", reader::matrix, "0 1 5 6\n",
         "{file}, line 1: an individual number from 1 to 2147483647 expected, 0 found\n", ""},
        {"population number with a fraction", reader::matrix, "1 1 5 6\n2 1.5 5 6\n",
         "{file}, line 2: a population number from 1 to 2147483647 expected, 1.5 found\n", ""},
        {"first line without values", reader::matrix, "1 1\n2 1 4\n",
         "{file}, line 1: at least one locus value expected, end of line found\n", ""},
        {"fewer values than loci", reader::matrix, "1 1 5 6\n2 1 5\n",
         "{file}, line 2: 2 locus values expected, 1 found\n", ""},
        {"a word among too few values", reader::matrix, "1 1 5 6 7\n2 1 x 6\n",
         "{file}, line 2: 3 locus values expected, 2 found\n", ""},
        {"a word among the values", reader::matrix, "1 1 5 6\n2 1 5 n/a\n",
         "{file}, line 2: a number for locus 2 (field 4) expected, \"n/a\" found\n", ""},
        {"a value beyond the float range", reader::matrix, "1 1 5 6\n2 1 5 1e39\n",
         "{file}, line 2: a number within the float range for locus 2 (field 4) expected, 1e39 found\n", ""},
        {"a value beyond the float range on the first line", reader::matrix, "1 1 5 1e39\n2 1 5 6\n",
         "{file}, line 1: a number within the float range for locus 2 (field 4) expected, 1e39 found\n", ""},
        {"a population number beyond the lines of the file", reader::matrix, "1 1 5 6\n1 100000000 5 6\n2 1 5 6\n",
         "{file}, line 2: a population number from 1 to 3 (the number of lines in the file) expected, 100000000 "
         "found\n",
         ""},
        {"an individual given twice", reader::matrix, "1 1 5 6\n2 1 5 6\n1 1 7 8\n",
         "{file}, line 3: a new individual number in population 1 expected, 1 (already on line 1) found\n", ""},
        {"a gap in the numbering", reader::matrix, "1 1 5 6\n3 1 7 8\n",
         "{file}: lines for individuals 1 to 3 of population 1 expected, 2 lines found\n", ""},
        {"a repeat hiding a gap", reader::matrix, "1 1 5 6\n1 1 5 6\n3 1 7 8\n",
         "{file}, line 2: a new individual number in population 1 expected, 1 (already on line 1) found\n", ""},
        // Fields are quoted in at most 40 characters, bytes that are not
        // printable as \xNN; a field longer than 4096 characters is refused
        // for its length where it starts, without reading on: a file of NUL
        // bytes, or one enormous number, gives a short line at once.
        {"a file of NUL bytes", reader::matrix, std::string(1 << 20, '\0'),
         "{file}, line 1: " + too_long + "\"" + nul_excerpt + "\" found\n", ""},
        {"a long word among the values", reader::matrix, "1 1 5 " + std::string(100, 'w') + "\n",
         "{file}, line 1: a number for locus 2 (field 4) expected, \"" + std::string(40, 'w') + ellipsis + "\" found\n",
         ""},
        {"a word of 4096 characters among the values", reader::matrix, "1 1 5 6\n2 1 5 " + std::string(4096, 'w') + "\n",
         "{file}, line 2: a number for locus 2 (field 4) expected, \"" + std::string(40, 'w') + ellipsis + "\" found\n",
         ""},
        {"a value of 4097 digits", reader::matrix, "1 1 5 6\n2 1 5 " + std::string(4097, '7') + "\n",
         "{file}, line 2: " + too_long + "\"" + std::string(40, '7') + ellipsis + "\" found\n", ""},
        {"a long run of digits", reader::codominant, "[loci]=" + std::string(60, '9') + "\n",
         "Line 1: a number of loci from 1 to 2147483647 expected, \"" + std::string(40, '9') + ellipsis + "\" found\n",
         ""},
        {"a header value of 4097 digits", reader::codominant, "\n[loci]=" + std::string(4097, '1') + "\n",
         "Line 2: " + too_long + "\"" + std::string(40, '1') + ellipsis + "\" found\n", ""},
        {"an allele count of 4097 digits", reader::codominant, heads + "[pop]=1\n1 10 2 7 " + std::string(4097, '3') + "\n",
         "Line 4: " + too_long + "\"" + std::string(40, '3') + ellipsis + "\" found\n", sizes_read},
        // Text that the reading passes over is not read as fields: a long
        // word after a header's value or after the counts a line needs.
        {"long words after the values a line needs", reader::codominant,
         "[loci]=2 " + std::string(5000, 'x') + "\n[populations]=2\n[pop]=1\n1 10 2 7 3 " + std::string(5000, 'x') +
             "\n2 6 3 1 2\n",
         "Population 1, locus 2: 3 allele counts expected, 2 found\n", sizes_read},
        {"empty matrix file", reader::matrix, "\n \n",
         "{file}: a line of data expected, none found\n", ""},

        // Pooled reads: the pool sizes, then depth and reads of each locus.
        {"[pools] before [populations]", reader::pool, "[loci]=2\n[pools]=50 40\n[populations]=2\n" + pool1 + pool2,
         "Line 2: a \"[populations]\" header before \"[pools]\" expected, \"[pools]\" found\n", "There are 2 loci.\n\n"},
        {"no [pools] before the first block", reader::pool, heads + pool1 + pool2,
         "Line 3: a \"[pools]\" header before the first \"[pop]\" block expected, \"[pop]\" found\n", sizes_read},
        {"[pools] after the first block", reader::pool, pool_heads + pool1 + "[pools]=5 5\n" + pool2,
         "Line 7: \"[pools]\" before the first \"[pop]\" block expected, \"[pools]\" after it found\n", sizes_read},
        {"[pools] after the first block of band counts", reader::dominant,
         heads + "[pop]=1\n1 20 5\n2 20 5\n[pools]=5 5\n[pop]=2\n1 20 5\n2 20 5\n",
         "Line 6: \"[pools]\" before the first \"[pop]\" block expected, \"[pools]\" after it found\n", sizes_read},
        {"fewer pool sizes than populations", reader::pool, heads + "[pools]=50\n" + pool1 + pool2,
         "Line 3: 2 pool sizes (one a population) expected, 1 found\n", sizes_read},
        {"more pool sizes than populations", reader::pool, heads + "[pools]=50 40 30\n" + pool1 + pool2,
         "Line 3: 2 pool sizes (one a population) expected, more found\n", sizes_read},
        {"a pool of no individuals", reader::pool, heads + "[pools]=50 0\n" + pool1 + pool2,
         "Line 3: a pool size of population 2 from 1 to 1073741823 expected, 0 found\n", sizes_read},
        {"a pool size that is no whole number", reader::pool, heads + "[pools]=50.5 40\n" + pool1 + pool2,
         "Line 3: a pool size of population 1 from 1 to 1073741823 expected, 50.5 found\n", sizes_read},
        {"more reads of the counted allele than the depth", reader::pool, pool_heads + pool1 + "[pop]=2\n1 28 30\n2 41 3\n",
         "Population 2, locus 1: a number of reads of the counted allele from 0 to 28 expected, 30 found\n", sizes_read},
        {"a negative depth", reader::pool, pool_heads + "[pop]=1\n1 -32 12\n2 0 0\n" + pool2,
         "Population 1, locus 1: a read depth" + range + "-32 found\n", sizes_read},
        {"reads that are no whole number", reader::pool, pool_heads + "[pop]=1\n1 32 1.5\n2 0 0\n" + pool2,
         "Population 1, locus 1: a number of reads of the counted allele from 0 to 32 expected, 1.5 found\n",
         sizes_read},
        {"a locus line without its reads", reader::pool, pool_heads + "[pop]=1\n1 32\n2 0 0\n" + pool2,
         "Population 1, locus 1: a number of reads of the counted allele from 0 to 32 expected, end of line found\n",
         sizes_read},
        {"a missing locus line of pooled reads", reader::pool, pool_heads + pool1 + "[pop]=2\n1 28 20\n",
         "Could not find allele count for population 2 at locus 2\n", sizes_read},
        {"a misnumbered locus line of pooled reads", reader::pool, pool_heads + "[pop]=1\n2 32 12\n1 0 0\n" + pool2,
         "Could not find allele count for population 1 at locus 1\n", sizes_read},

        // Files that cannot be opened or written.
        {"check file in a missing folder", reader::codominant, heads + pop1 + pop2, "", std::nullopt,
         "Could not open file " + temp_path("no_such_folder/x_Verif.txt") + "\n",
         temp_path("no_such_folder/x_Verif.txt")},
        {"matrix input that does not exist", reader::matrix, "", "", "",
         "Could not open file " + temp_path("no_such_input.txt") + "\n", "", temp_path("no_such_input.txt")},
        {"genotype check file on a full disk", reader::codominant, heads + pop1 + pop2, "", std::nullopt,
         "Could not write file /dev/full\n", "/dev/full"},
        {"matrix check file on a full disk", reader::matrix, "1 1 5 6\n", "", std::nullopt,
         "Could not write file /dev/full\n", "/dev/full"},
    };
}

// Runs every row through its reader and compares the complete outputs, so an additional message
// fails a case just as a wrong one does. The expectations are not assertions: a failing row is
// reported and the remaining rows still run.
TEST(ReaderFailures, EachFaultGivesItsMessageAndStatusOne) {
    // The table is kept in a local variable because the loop holds references into it.
    const std::vector<failure_case> cases = failure_cases();
    for (std::size_t k = 0; k < cases.size(); ++k) {
        const failure_case& c = cases[k];
        SCOPED_TRACE(c.label);
        // The index keeps the files of different rows apart. A row inserted in the middle changes
        // the numbers of those after it, so nothing should depend on a particular file name.
        const std::string input = c.input_name.empty() ? temp_path("failure_" + std::to_string(k) + ".txt") : c.input_name;
        // Skipped for a named input: writing the file would create the very one whose absence is
        // being tested.
        if (c.input_name.empty()) test::write_file(input, c.input);
        // A name given by the row is used unchanged, which lets a row point at a folder that does
        // not exist or at /dev/full, a device on which each write fails for lack of space.
        const std::string check =
            c.check_name.empty() ? temp_path("failure_" + std::to_string(k) + "_Verif.txt") : c.check_name;

        // A new state for each row, so that nothing left behind by a refused file can influence
        // the next one.
        ChainState s;
        test::set_run_settings(s);
        // Set after the run settings, so the row's kind is the one the reader sees. The last
        // branch takes whatever is not named before it: a new value of the enum would run as band
        // intensities until it gets a branch of its own.
        s.kind = c.kind == reader::codominant ? DataKind::codominant
                 : c.kind == reader::dominant ? DataKind::dominant
                 : c.kind == reader::pool     ? DataKind::pool
                                              : DataKind::band_intensity;
        // Starts as the success value, so the expected 1 can only come from the reader.
        int status = 0;
        // Declared outside the block because the texts are needed after the capture has ended.
        std::string out, err;
        {
            // The capture covers only the reader's run. The expectations come after the block, so
            // that their failure reports are not written while the console is being captured.
            captured_console console;
            // The matrix reader takes the name and opens the file itself, which is why its
            // messages can start with {file} and why the missing input is tested with it. The
            // genotype reader gets an open stream and can only name lines, populations and loci.
            if (c.kind == reader::matrix) {
                status = read_input_intensity(s, input, check);
            } else {
                // The rows that come here leave input_name empty, so the file was written just
                // above. The stream has to outlive the call, which reads from it.
                std::ifstream in(input);
                status = read_input(s, in, check);
            }
            // Both texts are copied while the capture object still exists; it is gone at the end
            // of this block.
            out = console.out();
            err = console.err();
        }
        EXPECT_EQ(status, 1);
        // The replacement happens here and not in the table, since the input's name depends on the
        // index of the row.
        EXPECT_EQ(out, with_file(c.out, input));
        EXPECT_EQ(err, with_file(c.err, input));
        // Besides the folder that does not exist, this guards the rows with /dev/full: reading
        // that device yields NUL bytes without end, so read_file must not be called on it.
        if (c.check) {
            // The opening lines are required even in the row whose matrix input cannot be opened,
            // so the reader has to write them before it gives up on the input.
            EXPECT_EQ(read_file(check), check_opening + *c.check);
        }
    }
}

// Calls excerpt and shown_field directly, for edges that are awkward to reach through a whole
// file.
TEST(ReaderFailures, ExcerptsAreShortAndPrintable) {
    // The text is a std::string and not a C string because one case has a NUL byte in the middle.
    struct Case {
        std::string text, shown;
    };
    // The explicit length 5 keeps "a\0b\tc" whole; without it the string would end at the NUL and
    // hold only "a". In the escape case, 38 letters and the four characters of \x0A would make 42,
    // so the quote stops at 38. In the UTF-8 literal the t ends the hex escape; a letter from a to
    // f there would be read as part of it.
    const Case cases[] = {
        {"", ""},
        {"NA", "NA"},
        {std::string(40, 'a'), std::string(40, 'a')},
        {std::string(41, 'a'), std::string(40, 'a') + ellipsis},
        {std::string("a\0b\tc", 5), "a\\x00b\\x09c"},
        {"\xC3\xA9t\xC3\xA9", "\\xC3\\xA9t\\xC3\\xA9"},  // UTF-8 shown byte by byte
        {"\x7f\xff", "\\x7F\\xFF"},
        // An escape that would pass the 40th character is left out whole.
        {std::string(38, 'a') + '\n', std::string(38, 'a') + ellipsis},
    };
    for (const Case& c : cases) {
        // Traces the expected form, which is printable, rather than the raw text with its control
        // bytes.
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(excerpt(c.text), c.shown);
    }
    // Numbers stand as they are; anything else, and over-long numbers, quoted.
    EXPECT_EQ(shown_field("-1.5e3"), "-1.5e3");
    // The quotation marks are added by shown_field; excerpt returns the bare text.
    EXPECT_EQ(shown_field("x"), "\"x\"");
    // All digits, yet one character over the 40 of a quote, so it is cut and quoted like a word. A
    // shorter number that is merely out of range, such as 2147483648 in the table, stays unquoted.
    EXPECT_EQ(shown_field(std::string(41, '1')), "\"" + std::string(40, '1') + ellipsis + "\"");
}

}  // namespace
}  // namespace tarnwick
