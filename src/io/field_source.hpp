// Reading an input file field by field.
//
// The readers never hold a line whole: they take the fields they need one
// at a time, pass over the rest of a line, and refuse a field longer than
// max_field_length where it starts. A damaged file (one enormous line, a
// file of NUL bytes) is so refused after one pass over its bad part at most,
// with a few kilobytes of memory, whatever its size.
//
// Fields are separated by blanks as split_fields takes them (a carriage
// return is a blank); lines end at a newline or at the end of the file.
#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <vector>

namespace tarnwick {

// Longer than any number a file can sensibly hold, so no good file is
// refused for it.
inline constexpr std::size_t max_field_length = 4096;

struct field_source {
    field_source(std::istream& input, std::string file_name);
    std::istream& in;
    std::string file;          // the file messages name; "" for "Line N" alone
    long line = 1;             // the line being read: one more than the newlines passed
    std::vector<char> block;   // read from `in`, used from `next` to `end`
    std::size_t next = 0;
    std::size_t end = 0;
};

// The next character, taken from the file, or EOF. A newline moves `line` on.
int next_char(field_source& s);

// True when the file holds nothing more.
bool at_end_of_file(field_source& s);

// Passes over what is left of the current line and its newline.
void skip_line(field_source& s);

enum class field_step { found, end_of_line, refused };

// Reads the next field of the current line into `field`. end_of_line at the
// line's newline (left for skip_line) or at the end of the file. refused for
// a field of more than max_field_length characters, after writing the
// message that names its line.
[[nodiscard]] field_step next_field(field_source& s, std::string& field);

// Replaces `fields` with at most `count` fields of the current line (fewer
// where the line ends first). False when one is refused.
[[nodiscard]] bool read_fields(field_source& s, std::size_t count, std::vector<std::string>& fields);

}  // namespace tarnwick
