// tarnwick-mpi: the program tarnwick run as one chain over the processes of
// an MPI job, with its command line, inputs and result files.
//
// Every process takes rank 0's seed (from /dev/urandom, -seed or
// -seed_file); rank 0 reads the input and discard files and sends their
// bytes to every process, which keeps its copy in a private temporary file
// (under TMPDIR) for the readers, and keeps the data of its own block of
// loci only. Every process then runs the same chain, the sweeps shared
// (shared_sweeps.hpp), so that every draw and every sum is the one-thread
// run's. Only rank 0 writes: its result files are written under a
// ".partial" name and take their own name when every process has ended the
// chain without fault or been stopped by a signal (the check and seed files
// keep theirs; with -checkpoint or -resume every result file keeps its own
// name, as in tarnwick); the other processes write nothing.
#pragma once

namespace tarnwick {

// The body of main: MPI_Init to MPI_Finalize. Returns the exit status.
int tarnwick_mpi_main(int argc, char** argv);

}  // namespace tarnwick
