// The program's entry: command line, run set-up, reading the data, the chain
// and the result files. `tarnwick_main` is the body of main, kept in the
// library so that tests can run the whole program in-process.
#pragma once

#include <fstream>
#include <functional>
#include <string>

#include "driver/checkpoint.hpp"
#include "driver/command_line.hpp"
#include "driver/run_checkpoints.hpp"
#include "engine/sweep.hpp"
#include "io/loci_window.hpp"
#include "model/chain_state.hpp"
#include "model/rare_alleles.hpp"

namespace tarnwick {

// Runs the program and returns its exit status.
int tarnwick_main(int argc, char** argv);

// What a program that runs the chain in several processes changes in a run;
// every hook left empty keeps the plain program's behaviour.
struct Launch {
    // The name -version and the usage text give.
    std::string program = "tarnwick";
    // Once the command line is read, before any file is opened: may give the
    // input and discard files other names. False ends the run, status 1.
    std::function<bool(RunOptions&)> inputs;
    // The name under which a file the run writes (result or check file,
    // `name` as the plain program names it) is opened.
    std::function<std::string(const std::string& name)> written_name;
    // Whether the run takes the lock of its output prefix (a process that
    // writes nothing does not).
    bool locks_output = true;
    // The loci the readers keep (a process of a chain spread over several
    // keeps its own block), and the first of them (0: every locus).
    LociWindow loci;
    std::function<int()> first_locus;
    // Once the data are read and the discard list applied, on every process:
    // may add to the check file what only all the processes together hold
    // (the allele counts of a file read in blocks). False ends the run,
    // status 1.
    std::function<bool(const ChainState&)> data_read;
    // The rare-allele counts of the whole data, from this process's loci.
    std::function<RareAlleleCount(const RareAlleleCount&)> whole_data_counts;
    // Once the data are read and the discard list applied, before the chain
    // starts (or is put back from a checkpoint): may distribute the engine's
    // sweeps. False ends the run, status 1.
    std::function<bool(const ChainState&, Engine&)> chain_ready;
    // What a checkpoint of the run records besides the plain program's
    // identity (the number of processes).
    std::function<void(RunIdentity&)> identity;
    // How the processes keep their checkpoints (empty: one file).
    CheckpointSharing checkpoints;
};
int tarnwick_main(int argc, char** argv, const Launch& launch);

// True when the stream opened; otherwise writes "Could not open file <name>"
// and a newline to the standard error and returns false, and the caller ends
// the run with status 1.
[[nodiscard]] bool assure(const std::ifstream& in, const std::string& name);
[[nodiscard]] bool assure(const std::ofstream& out, const std::string& name);

// Whether `name` could be opened for writing, found without creating or
// changing it: an existing file that opens for writing, or a folder that
// takes a new file. Otherwise writes "Could not open file <name>" as assure
// does and returns false.
[[nodiscard]] bool assure_writable(const std::string& name);

// The folder of a file name: "." when it names none.
std::string folder_of(const std::string& path);

// Closes a result or check file and reports a stream in a failed state (a
// full disk, say) as "Could not write file <name>" on the standard error.
// Returns false in that case; the run then ends with status 1.
[[nodiscard]] bool close_checked(std::ofstream& out, const std::string& name);

}  // namespace tarnwick
