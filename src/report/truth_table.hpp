// The truth of a simulated data set, as tarnwick-simulate writes it
// (PREFIX_truth.tsv: locus, selected 0/1, alpha, fst), matched to the loci
// of a run so that the run's calls can be scored against it.
//
// The first column keys the rows: `locus`, the locus number of the
// simulation, or `ID`, a marker name. A truth keyed by locus number is
// matched to the run's locus numbers; through a locus table with an ID
// column (tarnwick-vcf's PREFIX_loci.tsv, or a merged table) it is matched
// to the IDs instead, which tarnwick-simulate --vcf sets to the locus
// numbers: tarnwick-vcf numbers the loci it keeps anew. A truth keyed by
// ID needs such a table.
#pragma once

#include <string>
#include <vector>

#include "report/locus_table.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

// Which way selection acts on a locus of the truth.
enum class TrueEffect { neutral, diversifying, balancing };

struct TruthRow {
    std::string key;  // the first column as written
    TrueEffect effect = TrueEffect::neutral;
    long line = 0;
};

struct Truth {
    std::string file;
    bool keyed_by_id = false;  // the first column is ID, not locus
    std::vector<TruthRow> rows;
};

// Reads the truth: a tab-separated header whose first column is `locus` or
// `ID` and which has `selected` and `alpha` columns, then one row per
// locus: a locus number from 1 (or a non-empty ID), selected 0 or 1, and a
// number alpha, whose sign gives the direction of a selected locus (one
// with alpha 0 has none and is refused). A key given twice is refused.
[[nodiscard]] bool read_truth(const std::string& file, Truth& truth, std::string& error);

// The truth of each run locus, in row order, and what of the truth the run
// does not hold.
struct MatchedTruth {
    std::vector<TrueEffect> effect;  // per run row
    std::size_t outside_loci = 0;     // truth rows no run locus matched
    std::size_t outside_selected = 0; // of them, selected
    bool through_ids = false;         // matched by the locus table's IDs
};

// Matches every run locus to its truth row. Refused: a run locus without a
// row, two run loci on one row, and, when matched by locus number, a truth
// with loci the run has not (the truth of another data set). Matched
// through IDs, truth rows beyond the run are the sites the conversion
// skipped: counted, not refused. `table_file` names the table in messages.
[[nodiscard]] bool match_truth(const Truth& truth, const std::vector<LocusResult>& rows, const LocusTable* table,
                               const std::string& table_file, MatchedTruth& matched, std::string& error);

}  // namespace tarnwick
