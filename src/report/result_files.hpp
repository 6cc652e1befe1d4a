// Readers of the two result files of a run that the report is built from:
// the per-locus results PREFIX_fst.txt and the trace PREFIX.sel.
//
// Every fault is one line that names the file and the line (counted from
// 1), then what was expected and what was found, as the input readers of
// tarnwick write them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarnwick {

// One row of PREFIX_fst.txt.
struct LocusResult {
    int locus = 0;          // as written in the file, counted from 1
    double prob = 0.0;      // posterior probability of the model with a locus effect
    double log10_po = 0.0;  // log10 posterior odds; -1000 and 1000 stand for prob 0 and 1
    double alpha = 0.0;     // posterior mean locus effect
    double fst = 0.0;       // posterior mean Fst of the locus
    long line = 0;          // line of the file, for messages
    long long carried = 0;  // of a run: the kept samples with the locus effect, prob * samples
};

// The kept samples of PREFIX.sel. Only the columns that summarise the
// whole chain are kept in memory (logL, every Fis and every population Fst);
// the locus-effect columns are counted, not stored.
struct Trace {
    std::vector<std::string> names;            // summary columns, in file order: logL, Fis1.., Fst1..
    std::vector<std::vector<double>> columns;  // columns[c][sample]
    std::vector<long long> iterations;         // iteration number of each kept sample
    std::vector<int> alpha_loci;               // locus of each alpha column, in file order
    int populations = 0;                       // number of Fst columns
    bool has_fis = false;

    std::size_t samples() const { return iterations.size(); }
};

[[nodiscard]] bool read_locus_results(const std::string& file, std::vector<LocusResult>& rows, std::string& error);

[[nodiscard]] bool read_trace(const std::string& file, Trace& trace, std::string& error);

// tarnwick writes its per-locus file whole when its run ends: a file that
// exists and is empty belongs to a run that never finished. False, with the
// message saying so, for such a file; true otherwise (a missing or unreadable
// file is left to read_locus_results).
[[nodiscard]] bool check_run_finished(const std::string& fst_file, std::string& error);

// Checks that the two files come from the same run (the same loci, in the
// same order, and probabilities that are shares of the trace's kept
// samples) and replaces every prob by the share k / n it was printed from.
// The file prints the first row with one digit more than the others, so
// without this step equal probabilities could read as different ones.
[[nodiscard]] bool match_results_to_trace(const std::string& fst_file, const std::string& trace_file,
                                          const Trace& trace, std::vector<LocusResult>& rows, std::string& error);

// Reads PREFIX.sel and PREFIX_fst.txt of one run and matches them, with
// the messages of a run that kept no sample or was made with -fstat.
[[nodiscard]] bool read_run(const std::string& prefix, Trace& trace, std::vector<LocusResult>& rows,
                            std::string& error);

}  // namespace tarnwick
