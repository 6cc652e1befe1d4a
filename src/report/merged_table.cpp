/*
 * Recognises a merged table by its exact header line and splits each row in two: the results go to
 * rows, the names to a LocusTable of the same form as one read from a names file. is_merged_table
 * only looks at the first line; read_merged_table opens the file anew and checks the header again,
 * so it does not depend on an earlier call. Entry i of rows and row i of names are the same locus.
 * After a failure both may hold the rows read so far.
 */
#include "report/merged_table.hpp"

#include <fstream>
#include <string_view>

#include "io/fields.hpp"
#include "numbers/strict_number.hpp"
#include "io/reader_message.hpp"
#include "report/report_fields.hpp"

namespace tarnwick {

// Written by tarnwick-vcf merge; the two programs share no library, so the
// line is spelt out in both.
const char merged_table_header[] = "locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst";

namespace {

constexpr std::size_t name_columns = 5;
// The locus number, five names and four results make 10 fields, so the results start at field 6.
constexpr std::size_t merged_columns = 1 + name_columns + 4;

bool first_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // The file is opened in binary mode, where a CRLF line end can leave its carriage return in
    // the line, and the exact comparison with the header would then fail.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

bool is_merged_table(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    // A file that cannot be opened gives plain false, without a message.
    return in && first_line(in, line) && line == merged_table_header;
}

bool read_merged_table(const std::string& file, std::vector<LocusResult>& rows, LocusTable& names,
                       std::string& error) {
    rows.clear();
    names = LocusTable();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = cannot_open_message(file);
        return false;
    }
    std::string line;
    // The header has to be the very first line: blank lines before it are not skipped. An empty
    // file fails here too, with an empty string quoted in the message.
    if (!first_line(in, line) || line != merged_table_header) {
        error = reader_message(at_line(file, 1), "the header of tarnwick-vcf merge", "\"" + line + "\"");
        return false;
    }
    names.columns = {"CHROM", "POS", "ID", "REF", "ALT"};
    // These indexes count from CHROM, not from the locus column, as read_locus_table does it.
    names.chrom_column = 0;
    names.pos_column = 1;
    std::vector<std::string_view> fields;
    long line_number = 1;
    const char* const value_names[] = {"prob", "log10(PO)", "alpha", "fst"};
    while (std::getline(in, line)) {
        ++line_number;
        if (is_blank_line(line)) continue;
        split_tabs(line, fields);
        const std::string place = at_line(file, line_number);
        if (fields.size() != merged_columns) {
            error = reader_message(place, std::to_string(merged_columns) + " tab-separated fields, as in the header",
                                   std::to_string(fields.size()));
            return false;
        }
        LocusResult r;
        r.line = line_number;
        long long locus = 0;
        if (!parse_strict_integer(fields[0], 1, 2147483647LL, locus)) {
            error = reader_message(place, "a locus number from 1", shown_field(fields[0]));
            return false;
        }
        r.locus = static_cast<int>(locus);
        // Records the index that the row gets once it is appended below; this holds because loci
        // grows by exactly one for each accepted row.
        if (!names.row_of.emplace(r.locus, names.loci.size()).second) {
            error = place + ": locus " + std::to_string(r.locus) + " appears twice";
            return false;
        }
        double pos = 0.0;
        if (!parse_strict_decimal(fields[2], pos) || pos < 0.0) {
            error = reader_message(place, "a position (a number, 0 or more) in column POS", shown_field(fields[2]));
            return false;
        }
        // Pointers to the four results in the order of the header; value_names must keep the same
        // order. For c = 2 the loop reads field 1 + 5 + 2 = 8 into alpha and names alpha if that
        // fails.
        double* const value[] = {&r.prob, &r.log10_po, &r.alpha, &r.fst};
        for (int c = 0; c < 4; ++c) {
            if (!parse_strict_decimal(fields[1 + name_columns + c], *value[c])) {
                error = reader_message(place, std::string("a number for ") + value_names[c],
                                       shown_field(fields[1 + name_columns + c]));
                return false;
            }
        }
        // The negated form also turns away NaN, for which both comparisons are false.
        if (!(r.prob >= 0.0 && r.prob <= 1.0)) {
            error = reader_message(place, "a prob in [0, 1]", shown_field(fields[1 + name_columns]));
            return false;
        }
        // All four appends come after the last check, so a rejected line cannot leave the vectors
        // with different lengths.
        rows.push_back(r);
        names.loci.push_back(r.locus);
        names.positions.push_back(pos);
        // Copies fields 1 to 5 into strings, as the views end with the current content of line.
        names.values.emplace_back(fields.begin() + 1, fields.begin() + 1 + name_columns);
    }
    if (in.bad()) {
        error = read_error_message(file);
        return false;
    }
    // Unlike a names table, a merged table with only a header is an error.
    if (rows.empty()) {
        error = file + ": the merged table holds no locus";
        return false;
    }
    return true;
}

}  // namespace tarnwick
