// Writers of the result files: the trace ".sel", the per-locus results
// "_fst.txt", the acceptance rates "_AccRte.txt", the pilot file and the
// frequency matrix "_freq.txt". The number formatting (precision, forced
// point, width) is part of each file's format; precision and forced point
// stay set on a stream, a width applies to the next item only.
#pragma once

#include <ostream>

#include "model/chain_state.hpp"

namespace tarnwick {

// Trace header: "logL ", "Fis<j> " (codominant < 1), "Fst<j> ", "alpha<i> "
// (unless fstat; loci not discarded), newline and flush.
void write_trace_header(const ChainState& s, std::ostream& out);

// One trace row for the current iteration.
void write_output(const ChainState& s, std::ostream& out);
// The same row in pieces: its start (from the iteration number to the
// populations' values, setting the stream's precision), then the locus
// effects of the kept loci of [begin, end) (nothing with -fstat), each
// formatted as `out` formats it; a line end closes it. Pieces of effects
// written to other streams of the same settings, in locus order, make the
// same text.
void write_output_start(const ChainState& s, std::ostream& out);
void write_output_effects(const ChainState& s, std::ostream& out, int begin, int end);

// Header of "_fst.txt".
void write_fst_header(std::ostream& out);

// One row per locus not discarded, from the sums over n >= 1 kept samples.
// Called once, with all rows, on the stream that holds only the header: the
// first row's prob and log10(PO) use the stream's untouched default format,
// and the precision 5 and forced point set before each alpha stay in force
// for every later number.
void write_fst_rows(const ChainState& s, std::ostream& out, int n);

// log10 of the posterior odds p / (1 - p), in extended precision; -1000 for
// p = 0 and 1000 for p = 1.
double log10_posterior_odds(double p);

// Header of "_AccRte.txt" for the data kind.
void write_acc_rate_header(const ChainState& s, std::ostream& out);

// One acceptance-rate row at iteration s.iter; r is the locus-effect divisor.
// Writes nothing when there is no locus or no population to report.
void write_acc_rate_row(const ChainState& s, std::ostream& out, double r);

// The pilot file: tuned proposal scales and the jump proposal of each locus.
// With no locus or no population only the leading empty line is written.
void write_pilot_file(const ChainState& s, std::ostream& out);
// The same with the scales of the first locus and population from `first`
// and the jump proposals of the loci of `loci` (the loci of a run spread
// over processes, gathered where the file is written).
void write_pilot_file(const ChainState& first, const ChainState& loci, std::ostream& out);

// Mean population frequencies (of the band or counted allele; of the pool
// for pooled reads) over n >= 1 kept samples.
void write_freq_matrix(const ChainState& s, std::ostream& out, int n);
// The same from the sums sum_freq[i * J + j] of the loci of `loci`.
void write_freq_matrix(const ChainState& loci, const double* sum_freq, std::ostream& out, int n);

}  // namespace tarnwick
