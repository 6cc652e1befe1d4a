/*
 * Hands the command line on and returns the run's status.
 */
#include "mpi/mpi_run.hpp"

int main(int argc, char** argv) { return tarnwick::tarnwick_mpi_main(argc, argv); }
