// The command line: declaring and parsing the options, the run settings in
// the chain state, the prior of Fis, the output names and the data kind.
#pragma once

#include <istream>
#include <string>

#include "model/chain_state.hpp"
#include "driver/anyoption.hpp"
#include "io/run_files.hpp"

namespace tarnwick {

// What a run needs from the command line besides the chain state's settings.
struct RunOptions {
    std::string input_file;
    std::string out_dir;     // empty, or the -od value followed by "/"
    std::string prefix;
    bool has_discard_list = false;
    std::string discard_file;
    bool out_pilot = false;
    bool out_freq = false;
    bool snp = false;        // -snp as given: a matrix input holds SNP codes (the run's kind, s.kind, says the rest)
    double m_fis = 0.0;      // mean of the beta prior on Fis, the initial f under it
    int threads = 1;         // threads the sweeps run on (-threads; 0 gives every core)
    int checkpoint_every = 0;  // -checkpoint N: iterations between checkpoints, 0 for none
    bool resume = false;       // -resume: go on from the checkpoint of the output prefix

    std::string output_name(const std::string& suffix) const { return out_dir + prefix + suffix; }
};

// The settings of the run that decide which files it writes (io/run_files.hpp).
inline RunSwitches run_switches(const ChainState& s, const RunOptions& o) { return {s.fstat, o.out_freq, o.out_pilot}; }

// Whether the run writes the file.
inline bool writes_file(RunFile file, const ChainState& s, const RunOptions& o) {
    return writes_run_file(file, s.kind, run_switches(s, o));
}

// Adds the 39 usage lines and declares the options, in their fixed order.
// A program other than tarnwick that runs its chain (tarnwick-mpi) names
// itself in the usage text's title.
void declare_options(AnyOption& opt, const std::string& program = "tarnwick");

// Result of reading the command line: go on with the run, or end it now
// with the given exit status (usage shown, or a setting refused).
struct SetupResult {
    bool proceed;
    int status;
};

// Parses the arguments into the settings of `s` and into `o`: defaults,
// numeric settings, output names, the Fis prior (its refusal prints "Error in
// prior definition for Fis"), and the range checks that keep the chain's
// divisors and ratios defined. Writes nothing to disk. `program` is the name
// -version and the usage text give.
SetupResult read_command_line(int argc, char** argv, AnyOption& opt, ChainState& s, RunOptions& o,
                              const std::string& program = "tarnwick");

// The output prefix derived from an input file name when -o is not given.
std::string derive_prefix(const std::string& input_file);

// The kind value of the file's layout (model/data_kind.hpp): 1 codominant,
// 0 dominant, 0.5 matrix, 2 pooled reads. A read error ends the scan with the stream bad
// (and 0.5).
float detect_data_kind(std::istream& in);

// atoi with saturation: the leading integer of the text, 0 if none, clamped
// to the int range instead of overflowing.
int atoi_saturating(const char* text);

}  // namespace tarnwick
