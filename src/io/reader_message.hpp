// The messages the readers write about their input.
//
// Every fault in an input file is reported in one line on the standard
// output that names the place (file, line, population, locus, counted from
// 1), then what was expected and what was found:
//   "Population 2, locus 3: 3 allele counts expected, 2 found"
//   "data.txt, line 4: 5 locus values expected, 3 found"
// Messages whose wording is fixed (memory shortage, the missing locus line)
// go out unchanged through the same writer.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Places, as the user counts them.
std::string at_population_locus(int population, int locus);  // "Population 2, locus 3"
std::string at_population(int population);                   // "Population 2"
std::string at_line(const std::string& file, long line);     // "data.txt, line 4", or "Line 4" without a file
std::string at_file(const std::string& file);                // "data.txt"
std::string at_end_of_file();                                // "End of file"

// "<place>: <expected> expected, <found> found".
std::string reader_message(const std::string& place, const std::string& expected, const std::string& found);

// A field as a message shows it: numbers of at most 40 characters as they
// stand, anything else as quoted_excerpt gives it, so that a stray word or
// an empty field cannot be misread.
std::string shown_field(std::string_view field);

// At most 40 characters of `text`, followed by "…" when it is longer, with
// every byte that is not printable ASCII (a NUL, a control character, a
// byte of a multi-byte character) shown as \xNN: a message stays one short
// line whatever the file holds.
std::string excerpt(std::string_view text);

// The excerpt in double quotes.
std::string quoted_excerpt(std::string_view text);

// The fixed message of a locus line that is missing or misnumbered.
std::string missing_locus_message(int population, int locus);

// Writes the message and a newline to the standard output and returns 1,
// the status of a failed read.
int report_input_fault(const std::string& message);

// The same without the newline, for the memory messages that have none.
int report_input_fault_unterminated(const std::string& message);

// "warning: <text>" and a newline on the standard error: something that may
// be a mistake, while the run goes on as asked.
void write_warning(const std::string& text);

// Field k of a line as an int from low to high. Anything else (no such
// field, a word, a fraction, a number out of range) is reported at `place`
// as "<what> from <low> to <high> expected" and gives false.
[[nodiscard]] bool read_count(const std::vector<std::string>& fields, std::size_t k, const std::string& what,
                              int low, int high, const std::string& place, int& value);

// Whether `field` is an int from low to high, and the message read_count
// writes when it is not (nullptr stands for the end of the line): for a
// reader that names the first fault of a line only once it has seen the
// line's end.
[[nodiscard]] bool parse_count(std::string_view field, int low, int high, int& value);
std::string count_message(const std::string* field, const std::string& what, int low, int high,
                          const std::string& place);

}  // namespace tarnwick
