/*
 * Turns the result rows, with a locus table if there is one, into an x coordinate and a segment
 * index per row, both in row order. Without a chromosome or position column the locus number
 * serves as x. Otherwise each row's position and chromosome are looked up, chromosomes that no row
 * uses are dropped and the range of the others is measured. A single chromosome keeps its raw
 * positions, while several are laid end to end, each moved by its own shift. The table must have a
 * row for every result locus, which table_covers_results can check first.
 */
#include "report/genome_layout.hpp"

#include <algorithm>
#include <unordered_map>

namespace tarnwick {

namespace {

GenomeLayout by_locus_number(const std::vector<LocusResult>& rows) {
    GenomeLayout layout;
    layout.axis = GenomeAxis::locus_number;
    layout.label = "locus";
    layout.segments.push_back({"", 0.0, 0.0});
    for (const LocusResult& r : rows) {
        layout.x.push_back(static_cast<double>(r.locus));
        layout.segment.push_back(0);
    }
    return layout;
}

}  // namespace

GenomeLayout genome_layout(const std::vector<LocusResult>& rows, const LocusTable* table) {
    if (table == nullptr || (table->chrom_column < 0 && table->pos_column < 0)) return by_locus_number(rows);

    // Position and chromosome of each result row.
    std::vector<double> pos(rows.size());
    // Without a chromosome column the zeros stay, and every row belongs to the one unnamed entry
    // of names.
    std::vector<std::size_t> chrom(rows.size(), 0);
    std::vector<std::string> names;
    std::unordered_map<std::string, std::size_t> chrom_index;
    if (table->chrom_column >= 0) {
        // Order of first appearance in the table, not in the results.
        for (std::size_t t = 0; t < table->loci.size(); ++t) {
            const std::string& name = table->values[t][static_cast<std::size_t>(table->chrom_column)];
            // emplace succeeds only for a new name, and the index it stores is the place that name
            // then takes in names.
            if (chrom_index.emplace(name, names.size()).second) names.push_back(name);
        }
    } else {
        names.push_back("");
    }
    std::vector<bool> used(names.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t t = table->row_of.at(rows[r].locus);
        pos[r] = table->pos_column >= 0 ? table->positions[t] : static_cast<double>(rows[r].locus);
        if (table->chrom_column >= 0) chrom[r] = chrom_index.at(table->values[t][static_cast<std::size_t>(table->chrom_column)]);
        used[chrom[r]] = true;
    }

    // Chromosomes without a locus of the run take no room.
    std::vector<std::size_t> kept_index(names.size(), 0);
    std::vector<double> lo, hi;
    GenomeLayout layout;
    for (std::size_t c = 0; c < names.size(); ++c) {
        if (!used[c]) continue;
        // Maps an index into names to one into layout.segments: if only the first and third of
        // three names are used, the third gets 1.
        kept_index[c] = layout.segments.size();
        layout.segments.push_back({names[c], 0.0, 0.0});
        lo.push_back(0.0);
        hi.push_back(0.0);
    }
    std::vector<bool> seen(layout.segments.size(), false);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t s = kept_index[chrom[r]];
        // The first row of a segment sets both bounds whatever its position; otherwise lo would
        // stay at its initial 0 for a chromosome whose loci start at 5000.
        if (!seen[s] || pos[r] < lo[s]) lo[s] = pos[r];
        if (!seen[s] || pos[r] > hi[s]) hi[s] = pos[r];
        seen[s] = true;
    }

    const std::size_t count = layout.segments.size();
    if (count <= 1) {
        layout.axis = GenomeAxis::position;
        const std::string unit = table->pos_column >= 0 ? "position" : "locus";
        // The conditional yields a temporary string, which the reference keeps alive to the end of
        // the block.
        const std::string& name = count == 1 ? layout.segments[0].name : std::string();
        layout.label = name.empty() ? unit : unit + " on " + name;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            layout.x.push_back(pos[r]);
            layout.segment.push_back(0);
        }
        if (count == 1) {
            layout.segments[0].start = lo[0];
            layout.segments[0].end = hi[0];
        } else {
            // With no rows there is no segment yet; an empty one is added so that segments is
            // never empty.
            layout.segments.push_back({"", 0.0, 0.0});
        }
        return layout;
    }

    layout.axis = GenomeAxis::chromosomes;
    // More than one segment can only come from a chromosome column, so chrom_column is not -1
    // here.
    layout.label = table->columns[static_cast<std::size_t>(table->chrom_column)];  // CHROM, scaffold, ...
    double total = 0.0;
    for (std::size_t s = 0; s < count; ++s) total += hi[s] - lo[s];
    // The spans add up to 0 when each chromosome has its loci at one position; the count then
    // stands in, so that widths and gaps stay above 0.
    const double unit = total > 0.0 ? total : static_cast<double>(count);
    const double min_width = 0.002 * unit;
    const double gap = 0.01 * unit;
    std::vector<double> shift(count);
    double start = 0.0;
    for (std::size_t s = 0; s < count; ++s) {
        const double span = hi[s] - lo[s];
        const double width = std::max(span, min_width);
        layout.segments[s].start = start;
        layout.segments[s].end = start + width;
        // Centres the span within its width. With unit 100000, a lone locus at 5000 gets width
        // 200; at start 0 its shift is 100 - 5000, which puts it at x = 100.
        shift[s] = start + (width - span) / 2.0 - lo[s];
        start += width + gap;
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t s = kept_index[chrom[r]];
        layout.x.push_back(pos[r] + shift[s]);
        layout.segment.push_back(s);
    }
    return layout;
}

}  // namespace tarnwick
