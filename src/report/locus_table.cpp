/*
 * Reads a tab-separated table with one row per locus and checks that it covers the loci of a run.
 * The first line that is not blank is the header, from which the chromosome and position columns
 * are found by name; every later row is validated against it. Rows are stored in parallel vectors
 * in file order, and row_of maps a locus number to its index in them. Reading stops at the first
 * problem with a message in error, and the table is then only partly filled, so use it only after
 * a true result.
 */
#include "report/locus_table.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <fstream>
#include <string_view>

#include "io/fields.hpp"
#include "io/reader_message.hpp"
#include "numbers/strict_number.hpp"
#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char outside ASCII can have, hence
    // the cast to unsigned char.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The leftmost matching column wins, whatever the order of the candidates. Candidates must be in
// lower case, and one leading # is ignored, so "#CHROM" matches "chrom". The result is -1 when
// nothing matches.
int find_column(const std::vector<std::string>& columns, std::initializer_list<const char*> names) {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        std::string name = lower(columns[c]);
        if (!name.empty() && name[0] == '#') name.erase(0, 1);
        for (const char* candidate : names) {
            if (name == candidate) return static_cast<int>(c);
        }
    }
    return -1;
}

}  // namespace

int named_column(const LocusTable& table, std::initializer_list<const char*> names) {
    return find_column(table.columns, names);
}

int marker_id_column(const LocusTable& table) { return named_column(table, {"id"}); }

bool read_locus_table(const std::string& file, LocusTable& table, std::string& error) {
    table = LocusTable();
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = cannot_open_message(file);
        return false;
    }
    std::string line;
    long line_number = 0;
    std::vector<std::string_view> fields;
    bool have_header = false;
    std::size_t width = 0;
    while (std::getline(in, line)) {
        ++line_number;
        if (is_blank_line(line)) continue;
        split_tabs(line, fields);
        const std::string place = at_line(file, line_number);
        if (!have_header) {
            if (fields.size() < 2) {
                error = reader_message(place, "a tab-separated header line with the locus column and at least one more",
                                       std::to_string(fields.size()) + (fields.size() == 1 ? " column" : " columns"));
                return false;
            }
            // columns leaves out the locus column, so its indices are one less than those in
            // fields: for the header locus, chrom, pos, pos_column is 1 and the position is in
            // fields[2].
            for (std::size_t f = 1; f < fields.size(); ++f) table.columns.emplace_back(fields[f]);
            width = fields.size();
            table.chrom_column = find_column(table.columns, {"chrom", "chr", "chromosome", "contig", "scaffold"});
            table.pos_column = find_column(table.columns, {"pos", "position", "bp"});
            have_header = true;
            continue;
        }
        // Equal widths let chrom_column and pos_column index every row without a further check.
        if (fields.size() != width) {
            error = reader_message(place, std::to_string(width) + " tab-separated fields, as in the header",
                                   std::to_string(fields.size()));
            return false;
        }
        long long locus = 0;
        // The upper bound is the largest 32-bit int, so the cast below keeps the value.
        if (!parse_strict_integer(fields[0], LLONG_MIN, LLONG_MAX, locus) || locus < 1 || locus > 2147483647LL) {
            error = reader_message(place, "a locus number from 1 in the first column", shown_field(fields[0]));
            return false;
        }
        const int number = static_cast<int>(locus);
        // The size before the push is the index this row is about to get, 0 for the first. All
        // checks that can reject the row come before loci grows.
        if (!table.row_of.emplace(number, table.loci.size()).second) {
            error = place + ": locus " + std::to_string(number) + " appears twice (first on another line)";
            return false;
        }
        if (table.pos_column >= 0) {
            const std::string_view field = fields[static_cast<std::size_t>(table.pos_column) + 1];
            double pos = 0.0;
            if (!parse_strict_decimal(field, pos) || pos < 0.0) {
                error = reader_message(place, "a position (a number, 0 or more) in column " +
                                                  table.columns[static_cast<std::size_t>(table.pos_column)],
                                       shown_field(field));
                return false;
            }
            // Filled only when there is a position column, and then in step with loci.
            table.positions.push_back(pos);
        }
        table.loci.push_back(number);
        std::vector<std::string> values;
        values.reserve(width - 1);
        for (std::size_t f = 1; f < fields.size(); ++f) values.emplace_back(fields[f]);
        table.values.push_back(std::move(values));
    }
    // getline ends the loop at the end of the file and on a read error alike; bad() tells the
    // second apart, so that a truncated read is not taken for a whole table.
    if (in.bad()) {
        error = read_error_message(file);
        return false;
    }
    // Also reached when the file holds nothing but blank lines. A header without rows is accepted
    // here.
    if (!have_header) {
        error = file + ": the file is empty; a header line and one row per locus expected";
        return false;
    }
    return true;
}

bool table_covers_results(const std::string& file, const LocusTable& table, const std::vector<LocusResult>& rows,
                          std::string& error) {
    // Only the loci of the run are looked up, so the table may hold more; the message names the
    // first one missing in result order.
    for (const LocusResult& r : rows) {
        if (table.find(r.locus) == nullptr) {
            error = file + ": no row for locus " + std::to_string(r.locus) + " of the run";
            return false;
        }
    }
    return true;
}

}  // namespace tarnwick
