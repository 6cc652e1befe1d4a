/*
 * Turns a truth table on disk into keyed rows, then pairs each locus of a run with one of those
 * rows. read_truth goes first: it takes the column positions from the header and passes every
 * later non-blank line through read_row, which fills in a key and an effect. match_truth then
 * looks up those keys, built from either locus numbers or marker IDs. The two halves share
 * locus_key, so a number has the same spelling on both sides of the lookup. Both stop at the first
 * fault with false and one message, and their output may then be partly filled.
 */
#include "report/truth_table.hpp"

#include <cctype>
#include <climits>
#include <fstream>
#include <string_view>
#include <unordered_map>

#include "io/fields.hpp"
#include "io/reader_message.hpp"
#include "numbers/strict_number.hpp"
#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

// Only `a` is lowercased, so `b` must be given in lower case: "ID" matches "id", but nothing would
// match a `b` of "ID". The final test refuses prefixes, such as "loc" against "locus".
bool same_name(std::string_view a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// The first match wins if a name is repeated; -1 means that there is none.
int column_named(const std::vector<std::string_view>& header, const char* name) {
    for (std::size_t c = 0; c < header.size(); ++c) {
        if (same_name(header[c], name)) return static_cast<int>(c);
    }
    return -1;
}

bool is_locus_number(std::string_view text, long long& number) {
    return parse_strict_integer(text, 1, INT_MAX, number);
}

// A locus number written without leading zeros or sign, so that "07" and
// "7" key the same locus.
std::string locus_key(long long number) { return std::to_string(number); }

bool read_row(const std::vector<std::string_view>& fields, bool by_id, int selected_column, int alpha_column,
              const std::string& place, TruthRow& row, std::string& error) {
    if (by_id) {
        if (fields[0].empty()) {
            error = reader_message(place, "an ID in the first column", "an empty field");
            return false;
        }
        // Copied into a string because the fields are views into the line buffer, which the next
        // getline overwrites.
        row.key = std::string(fields[0]);
    } else {
        long long number = 0;
        if (!is_locus_number(fields[0], number)) {
            error = reader_message(place, "a locus number from 1 in the first column", shown_field(fields[0]));
            return false;
        }
        row.key = locus_key(number);
    }
    const std::string_view selected = fields[static_cast<std::size_t>(selected_column)];
    if (selected != "0" && selected != "1") {
        error = reader_message(place, "selected 0 or 1", shown_field(selected));
        return false;
    }
    // Parsed before `selected` is looked at, so a neutral row also needs a valid alpha, although
    // its value is then ignored.
    double alpha = 0.0;
    const std::string_view alpha_field = fields[static_cast<std::size_t>(alpha_column)];
    if (!parse_strict_decimal(alpha_field, alpha)) {
        error = reader_message(place, "a number alpha", shown_field(alpha_field));
        return false;
    }
    if (selected == "0") {
        row.effect = TrueEffect::neutral;
    } else if (alpha > 0.0) {
        row.effect = TrueEffect::diversifying;
    } else if (alpha < 0.0) {
        row.effect = TrueEffect::balancing;
    } else {
        error = place + ": a selected locus with alpha 0 has no direction (alpha > 0 diversifying, < 0 balancing)";
        return false;
    }
    return true;
}

}  // namespace

bool read_truth(const std::string& file, Truth& truth, std::string& error) {
    truth = Truth();
    truth.file = file;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = cannot_open_message(file);
        return false;
    }
    std::string line;
    long line_number = 0;
    std::vector<std::string_view> fields;
    std::size_t width = 0;
    // -1 stands for a column not found. The header test asks for at least 1, which refuses a
    // missing column and also one in first place, where the key belongs.
    int selected_column = -1, alpha_column = -1;
    std::unordered_map<std::string, long> line_of;
    while (std::getline(in, line)) {
        ++line_number;
        if (is_blank_line(line)) continue;
        split_tabs(line, fields);
        const std::string place = at_line(file, line_number);
        if (width == 0) {
            selected_column = column_named(fields, "selected");
            alpha_column = column_named(fields, "alpha");
            const bool keyed = same_name(fields[0], "locus") || same_name(fields[0], "id");
            if (!keyed || selected_column < 1 || alpha_column < 1) {
                error = reader_message(place, "the header of a truth table (locus or ID, then selected and alpha "
                                              "columns, tab-separated)",
                                       quoted_excerpt(line));
                return false;
            }
            truth.keyed_by_id = same_name(fields[0], "id");
            // A non-zero width also marks the header as seen, so the lines after it are read as
            // rows.
            width = fields.size();
            continue;
        }
        if (fields.size() != width) {
            error = reader_message(place, std::to_string(width) + " tab-separated fields, as in the header",
                                   std::to_string(fields.size()));
            return false;
        }
        TruthRow row;
        row.line = line_number;
        if (!read_row(fields, truth.keyed_by_id, selected_column, alpha_column, place, row, error)) return false;
        // emplace leaves an existing entry alone, so on a repeated key `earlier` still holds the
        // line of its first appearance, which the message quotes. The key is copied here, before
        // the row is moved into the list.
        const auto [earlier, fresh] = line_of.emplace(row.key, line_number);
        if (!fresh) {
            error = place + ": " + (truth.keyed_by_id ? "ID " : "locus ") + row.key + " appears twice (first at line " +
                    std::to_string(earlier->second) + ")";
            return false;
        }
        truth.rows.push_back(std::move(row));
    }
    // getline ends the loop both at the end of the file and on a read failure; bad() tells them
    // apart, so a truncated read is not taken for a whole table.
    if (in.bad()) {
        error = read_error_message(file);
        return false;
    }
    // Reached also when the file holds only blank lines. A header without rows passes.
    if (width == 0) {
        error = file + ": the file is empty; a header line and one row per locus expected";
        return false;
    }
    return true;
}

bool match_truth(const Truth& truth, const std::vector<LocusResult>& rows, const LocusTable* table,
                 const std::string& table_file, MatchedTruth& matched, std::string& error) {
    matched = MatchedTruth();
    // An ID column in the table switches matching to IDs even when the truth is keyed by locus
    // number.
    const int ids = table == nullptr ? -1 : marker_id_column(*table);
    matched.through_ids = ids >= 0;
    if (truth.keyed_by_id && ids < 0) {
        error = truth.file + " names its loci by ID: give the run's locus table with an ID column (--names, such as "
                             "tarnwick-vcf's PREFIX_loci.tsv)";
        return false;
    }
    std::unordered_map<std::string, std::size_t> row_of;
    for (std::size_t t = 0; t < truth.rows.size(); ++t) row_of.emplace(truth.rows[t].key, t);
    // Holds the run locus that claimed each truth row; 0 can mean unclaimed because locus numbers
    // count from 1.
    std::vector<int> taken_by(truth.rows.size(), 0);
    for (const LocusResult& r : rows) {
        std::string key = locus_key(r.locus);
        std::string shown = "locus " + key;
        if (matched.through_ids) {
            // Needs a table with a row for every run locus, as the result of find is dereferenced
            // directly.
            const std::string& id = (*table->find(r.locus))[static_cast<std::size_t>(ids)];
            shown += " (ID " + excerpt(id) + " in " + table_file + ")";
            key = id;
            long long number = 0;
            if (!truth.keyed_by_id) {
                if (!is_locus_number(id, number)) {
                    error = truth.file + " numbers its loci, and the ID of locus " + std::to_string(r.locus) + " in " +
                            table_file + " is " + quoted_excerpt(id) +
                            ", not a locus number (tarnwick-simulate --vcf writes each locus number as the ID)";
                    return false;
                }
                // The ID replaces the run's own number: run locus 3 with ID "12" looks up truth
                // row "12", not "3".
                key = locus_key(number);
            }
        }
        const auto it = row_of.find(key);
        if (it == row_of.end()) {
            error = truth.file + ": no row for " + shown + " of the run: the truth is of another data set";
            return false;
        }
        if (taken_by[it->second] != 0) {
            error = truth.file + ", line " + std::to_string(truth.rows[it->second].line) + ": the truth of both locus " +
                    std::to_string(taken_by[it->second]) + " and " + shown + " of the run";
            return false;
        }
        taken_by[it->second] = r.locus;
        // Appended once per run locus, so effect[i] belongs to rows[i].
        matched.effect.push_back(truth.rows[it->second].effect);
    }
    // Rows still unclaimed can be judged only after every run locus has been matched. With 5 truth
    // rows and 3 run loci matched through IDs, outside_loci becomes 2; matched by number, the
    // first leftover row ends in an error.
    for (std::size_t t = 0; t < truth.rows.size(); ++t) {
        if (taken_by[t] != 0) continue;
        if (!matched.through_ids) {
            error = at_line(truth.file, truth.rows[t].line) + ": locus " + truth.rows[t].key +
                    " is not a locus of the run: the truth is of another data set";
            return false;
        }
        ++matched.outside_loci;
        if (truth.rows[t].effect != TrueEffect::neutral) ++matched.outside_selected;
    }
    return true;
}

}  // namespace tarnwick
