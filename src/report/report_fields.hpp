// Fields and numbers of the files the report reads.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// The tab-separated fields of `line`, which must outlive them; a carriage
// return at the end of the line is dropped.
void split_tabs(std::string_view line, std::vector<std::string_view>& fields);

// A number as the report writes it: %.<precision>g, and NA for NaN.
std::string format_number(double x, int precision);

// `text` filled with blanks to `width`, on the left (right-aligned) or,
// with `left`, on the right; a longer text as it stands.
std::string padded(const std::string& text, std::size_t width, bool left = false);

// "FILE: cannot open (reason)" with the system's reason.
std::string cannot_open_message(const std::string& file);

// Writes "tarnwick-report: MESSAGE" and a newline to err; returns the exit
// status of a refused run, 1.
int report_failure(std::ostream& err, const std::string& message);

// "FILE: read error (reason)".
std::string read_error_message(const std::string& file);

}  // namespace tarnwick
