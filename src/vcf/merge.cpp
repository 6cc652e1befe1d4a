/*
 * Joins the results of separately run chunks with the names of their loci into one table numbered
 * across all chunks. merge_chunks reads the chunk list first, then for each chunk its locus table
 * and its result file, and pairs them row by row. The readers check numbering and counts strictly,
 * because the pairing rests on position alone. The first mismatch stops the merge with a message,
 * and the output is committed only after the last chunk.
 */
#include "vcf/merge.hpp"

#include <fstream>
#include <string_view>
#include <vector>

#include "io/reader_message.hpp"
#include "numbers/strict_number.hpp"
#include "vcf/output_files.hpp"
#include "vcf/text_numbers.hpp"

namespace tarnwick {

namespace {

// Both headers are compared as whole lines, so a file with another column order or spacing is
// refused before any row is read.
const char chunk_list_header[] = "chunk\tdata\tloci_table\tfirst_locus\tloci";
const char locus_table_header[] = "locus\tCHROM\tPOS\tID\tREF\tALT";

// Lines of a text file, numbered, without their line ends.
class LineReader {
public:
    explicit LineReader(const std::string& name) : name_(name), in_(name, std::ios::binary) {}
    // To be asked before reading: once next has run into the end of the file, the stream tests
    // false as well.
    bool is_open() const { return static_cast<bool>(in_); }
    bool next(std::string& line) {
        // False at the end of the file and on a read error alike, so callers check read_failed
        // after their loop. A last line without a line end is still returned.
        if (!std::getline(in_, line)) return false;
        // Header and blank lines count too, so place() gives the number an editor shows.
        ++number_;
        // The file is opened in binary mode, so a carriage return from a Windows line end is still
        // there and would spoil the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
    }
    // Tests bad() because the fail state is also set at an ordinary end of file.
    bool failed() const { return in_.bad(); }
    std::string place() const { return name_ + ", line " + std::to_string(number_); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    std::ifstream in_;
    long number_ = 0;
};

// The fields are views into the caller's line and hold only until that line changes. With
// tabs_only, empty fields count: "a", two tabs and "b" give three fields. Otherwise any run of
// spaces and tabs separates, and no empty field arises.
std::vector<std::string_view> split(std::string_view line, bool tabs_only) {
    std::vector<std::string_view> fields;
    if (tabs_only) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        return fields;
    }
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        const std::size_t start = at;
        while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
        // Blanks at the end of the line leave nothing after them, and this test keeps that from
        // becoming an empty field.
        if (at > start) fields.push_back(line.substr(start, at - start));
    }
    return fields;
}

bool open_reader(LineReader& reader, const char* what, std::string& error) {
    if (reader.is_open()) return true;
    error = "cannot open " + std::string(what) + " " + reader.name();
    return false;
}

// True means failure here, the opposite of the other helpers.
bool read_failed(const LineReader& reader, std::string& error) {
    if (!reader.failed()) return false;
    error = "cannot read " + reader.name();
    return true;
}

struct Chunk {
    long number = 0;
    std::string data_file, locus_file;
    long first_locus = 0;
    long loci = 0;
};

// Appends to chunks and takes the size for the next chunk number, so the caller must pass an empty
// vector.
bool read_chunk_list(const std::string& name, std::vector<Chunk>& chunks, std::string& error) {
    LineReader in(name);
    if (!open_reader(in, "the chunk list", error)) return false;
    std::string line;
    if (!in.next(line) || line != chunk_list_header) {
        error = name + ": not a chunk list of tarnwick-vcf (first line '" + std::string(chunk_list_header) +
                "' expected)";
        return false;
    }
    // The locus at which the next chunk has to start, moved on by each chunk's size.
    long next_first = 1;
    while (in.next(line)) {
        if (line.empty()) continue;
        const std::vector<std::string_view> f = split(line, true);
        Chunk c;
        // The field count comes first, since the later tests index into f.
        if (f.size() != 5 || !parse_long(f[0], 1, 1L << 40, c.number) ||
            !parse_long(f[3], 1, 1L << 40, c.first_locus) || !parse_long(f[4], 1, 1L << 40, c.loci) ||
            f[1].empty() || f[2].empty()) {
            error = in.place() + ": chunk number, data file, locus table, first locus and number of loci expected";
            return false;
        }
        // Chunks must be in order without gap or overlap: after two chunks of 1000 loci, only
        // chunk 3 starting at locus 2001 is accepted.
        if (c.number != static_cast<long>(chunks.size()) + 1 || c.first_locus != next_first) {
            error = in.place() + ": chunk " + std::to_string(chunks.size() + 1) + " starting at locus " +
                    std::to_string(next_first) + " expected";
            return false;
        }
        // Copied into strings because the views point into line, which the next read overwrites.
        c.data_file = std::string(f[1]);
        c.locus_file = std::string(f[2]);
        next_first += c.loci;
        chunks.push_back(std::move(c));
    }
    if (read_failed(in, error)) return false;
    // A list with nothing but its header would otherwise merge into an empty table.
    if (chunks.empty()) {
        error = name + ": the chunk list names no chunk";
        return false;
    }
    return true;
}

// The names of the chunk's loci: the five name columns of each row, joined
// by tabs as they stand.
bool read_chunk_loci(const std::string& name, const Chunk& chunk, std::vector<std::string>& rows,
                     std::string& error) {
    // The caller passes the same vector for each chunk, so the previous names have to go.
    rows.clear();
    LineReader in(name);
    if (!open_reader(in, "the locus table", error)) return false;
    std::string line;
    if (!in.next(line) || line != locus_table_header) {
        error = name + ": not a locus table (first line '" + std::string(locus_table_header) + "' expected)";
        return false;
    }
    while (in.next(line)) {
        if (line.empty()) continue;
        const std::vector<std::string_view> f = split(line, true);
        long number = 0;
        if (f.size() != 6 || !parse_long(f[0], 1, 1L << 40, number)) {
            error = in.place() + ": 6 tab-separated fields expected (locus, CHROM, POS, ID, REF, ALT)";
            return false;
        }
        // Numbers start at 1 in each chunk's table and rise by one, so a missing, repeated or
        // misplaced row shows at once.
        if (number != static_cast<long>(rows.size()) + 1) {
            error = in.place() + ": locus " + std::to_string(rows.size() + 1) + " expected, " + excerpt(f[0]) +
                    " found";
            return false;
        }
        // Cuts off the number and the tab behind it; the six fields checked above guarantee that
        // the tab is there.
        rows.push_back(line.substr(f[0].size() + 1));
    }
    if (read_failed(in, error)) return false;
    // Catches a table that was cut short or belongs to another set, which row numbering alone
    // would not show.
    if (static_cast<long>(rows.size()) != chunk.loci) {
        error = name + ": " + std::to_string(chunk.loci) + " loci expected (as the chunk list says), " +
                std::to_string(rows.size()) + " found";
        return false;
    }
    return true;
}

// The per-locus results of one chunk's run, each row written on as its four
// numbers in shortest form. The first row of the file is printed at a
// different precision from the others; reading the numbers as numbers
// gives one form for all.
bool read_chunk_results(const std::string& name, long loci, std::vector<std::string>& values, std::string& error) {
    values.clear();
    LineReader in(name);
    if (!open_reader(in, "the results", error)) {
        error += " (has the chunk's run finished?)";
        return false;
    }
    std::string line;
    // Four names stand over five columns, as the locus number has no heading. Splitting at blanks
    // makes the header's spacing irrelevant.
    const std::vector<std::string_view> header_expected = {"prob", "log10(PO)", "alpha", "fst"};
    if (!in.next(line) || split(line, false) != header_expected) {
        error = name + ": not a per-locus result file of tarnwick (header 'prob  log10(PO)  alpha  fst' expected)";
        return false;
    }
    while (in.next(line)) {
        const std::vector<std::string_view> f = split(line, false);
        if (f.empty()) continue;
        long number = 0;
        double x[4] = {0, 0, 0, 0};
        // Once one test fails, the loop stops and the rest of the row is not parsed.
        bool numbers = f.size() == 5 && parse_long(f[0], 1, 1L << 40, number);
        for (int k = 0; numbers && k < 4; ++k) numbers = parse_strict_decimal(f[k + 1], x[k]);
        if (!numbers) {
            error = in.place() + ": locus number, prob, log10(PO), alpha and fst expected";
            return false;
        }
        const long expected = static_cast<long>(values.size()) + 1;
        // Results must come in locus order, each once, because a value is later matched to its
        // name by its index.
        if (number != expected) {
            error = in.place() + ": the result of locus " + std::to_string(expected) + " expected, of locus " +
                    std::to_string(number) + " found (every locus of a chunk needs its result)";
            return false;
        }
        if (number > loci) {
            error = in.place() + ": locus " + std::to_string(number) + ", but the chunk has " +
                    std::to_string(loci) + " loci";
            return false;
        }
        values.push_back(shortest_text(x[0]) + "\t" + shortest_text(x[1]) + "\t" + shortest_text(x[2]) + "\t" +
                         shortest_text(x[3]));
    }
    if (read_failed(in, error)) return false;
    // Surplus rows were refused inside the loop, so a difference here means that results are
    // missing.
    if (static_cast<long>(values.size()) != loci) {
        error = name + ": results for " + std::to_string(loci) + " loci expected, " + std::to_string(values.size()) +
                " found (did the run end early?)";
        return false;
    }
    return true;
}

// Keeps the slash, so a file name can be appended directly: "out/run" gives "out/", and "run"
// gives "", the current folder.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    return path.substr(0, slash + 1);
}

std::string with_slash(const std::string& folder) {
    // An empty folder stays empty; a slash added to it would point to the root folder.
    if (folder.empty() || folder.back() == '/') return folder;
    return folder + "/";
}

// tarnwick's own output prefix for an input file: the name without its
// folder and its ".txt".
std::string result_stem(const std::string& data_file) {
    std::string stem = data_file;
    // The length test protects the subtraction, which would wrap around for shorter names.
    // "run.part1.txt" becomes "run.part1", so its results are looked for in "run.part1_fst.txt".
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".txt") == 0) stem.resize(stem.size() - 4);
    return stem;
}

}  // namespace

// After a failure loci_merged may hold the loci of the chunks handled before it, so it counts only
// when the call returns true.
bool merge_chunks(const MergeOptions& o, long& loci_merged, std::string& error) {
    loci_merged = 0;
    std::vector<Chunk> chunks;
    if (!read_chunk_list(o.prefix + "_chunks.tsv", chunks, error)) return false;
    const std::string folder = folder_of(o.prefix);
    // Locus tables are read beside the chunk list, while the results may lie in a folder of their
    // own.
    const std::string results = o.results.empty() ? folder : with_slash(o.results);

    OutputSet outputs;
    OutputFile* out = outputs.create(o.out, error);
    if (!out) return false;
    out->put("locus\tCHROM\tPOS\tID\tREF\tALT\tprob\tlog10(PO)\talpha\tfst\n");
    std::vector<std::string> names, values;
    for (const Chunk& c : chunks) {
        // Both readers accept exactly c.loci rows, so names and values have equal length and share
        // the index below.
        if (!read_chunk_loci(folder + c.locus_file, c, names, error)) return false;
        if (!read_chunk_results(results + result_stem(c.data_file) + "_fst.txt", c.loci, values, error)) return false;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // Turns the position within the chunk into the global number: index 4 in a chunk
            // starting at 2001 is locus 2005.
            out->put(c.first_locus + static_cast<long>(i));
            out->put('\t');
            out->put(names[i]);
            out->put('\t');
            out->put(values[i]);
            out->put('\n');
        }
        loci_merged += c.loci;
    }
    if (!out->close(error)) return false;
    return outputs.commit(error);
}

}  // namespace tarnwick
