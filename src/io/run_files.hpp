// The files a run writes under its output prefix, with their suffixes, and
// which runs write them: one table, read by the start of a run, its
// checkpoints, tarnwick-mpi's naming and the report.
#pragma once

#include <string>

#include "model/data_kind.hpp"

namespace tarnwick {

// The files in the table's order. The first six are the result files a
// checkpoint records, in this order (its format).
enum class RunFile { trace, locus_results, frequencies, acceptance_rates, pilot, seed, check };

constexpr int run_file_count = 7;
constexpr int checkpointed_file_count = 6;

// The settings that decide whether a file is written besides the kind.
enum class WrittenWith { every_run, no_fstat, out_freq, out_pilot };

struct RunSwitches {
    bool fstat = false;
    bool out_freq = false;
    bool out_pilot = false;
};

struct RunFileRow {
    RunFile file;
    const char* suffix;  // after the prefix: PREFIX.sel
    WrittenWith with;
    KindSet kinds;  // the kinds that write it
    // Whole once written, before the chain starts (the seed by the start,
    // the check file by the reader); the others grow with the chain, and
    // tarnwick-mpi writes them under PREFIX....partial until the run ends.
    bool whole_before_chain;
};

// The codominant kind writes no frequencies: its population frequencies are
// integrated out of the likelihood of the counts. Pooled reads write the
// posterior mean frequency of the counted allele in each pool, y_ij / 2n_j.
constexpr RunFileRow run_file_table[run_file_count] = {
    {RunFile::trace, ".sel", WrittenWith::every_run, every_kind, false},
    {RunFile::locus_results, "_fst.txt", WrittenWith::no_fstat, every_kind, false},
    {RunFile::frequencies, "_freq.txt", WrittenWith::out_freq, every_kind & ~kind_bit(DataKind::codominant), false},
    {RunFile::acceptance_rates, "_AccRte.txt", WrittenWith::every_run, every_kind, false},
    {RunFile::pilot, "_prop.txt", WrittenWith::out_pilot, every_kind, false},
    {RunFile::seed, "_seed.txt", WrittenWith::every_run, every_kind, true},
    {RunFile::check, "_Verif.txt", WrittenWith::every_run, every_kind, true},
};

constexpr bool rows_in_order() {
    for (int k = 0; k < run_file_count; ++k)
        if (static_cast<int>(run_file_table[k].file) != k) return false;
    return true;
}
static_assert(rows_in_order(), "row k of run_file_table is RunFile k");

constexpr const RunFileRow& run_file_row(RunFile f) { return run_file_table[static_cast<int>(f)]; }

inline std::string run_file_suffix(RunFile f) { return run_file_row(f).suffix; }
inline std::string run_file_name(const std::string& prefix, RunFile f) { return prefix + run_file_row(f).suffix; }

// Whether a run of the kind with these settings writes the file.
constexpr bool writes_run_file(RunFile f, DataKind kind, const RunSwitches& on) {
    const RunFileRow& row = run_file_row(f);
    if (!holds(row.kinds, kind)) return false;
    switch (row.with) {
        case WrittenWith::every_run: return true;
        case WrittenWith::no_fstat: return !on.fstat;
        case WrittenWith::out_freq: return on.out_freq;
        case WrittenWith::out_pilot: return on.out_pilot;
    }
    return false;
}

}  // namespace tarnwick
