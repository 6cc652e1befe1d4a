// The calls to MPI that every part of the program makes, each checked: a
// call that fails ends the whole job with a message naming this process's
// rank and what it was doing, and a non-zero status.
#pragma once

#include <mpi.h>

#include <string>
#include <vector>

namespace tarnwick::mpi {

int rank();
int ranks();

// Writes "tarnwick-mpi: rank R: <what>" to the standard error and ends the
// job (every process) with status 1.
[[noreturn]] void fail(const std::string& what);

// Ends the job with `what` when an MPI call returned an error.
void check(int code, const char* what);

// Every process's bytes, in rank order: `all` holds them end to end and
// from[r] is where rank r's start (ranks() + 1 entries). Two round trips:
// the sizes, then the bytes.
void all_gather_bytes(const std::vector<char>& mine, std::vector<char>& all, std::vector<int>& from);

// On rank 0, every process's bytes in rank order (`all` and `from` as
// above); the other processes' `all` is left alone.
void gather_bytes(const std::vector<char>& mine, std::vector<char>& all, std::vector<int>& from);

// Rank `root`'s bytes on every process (any size).
void broadcast_bytes(std::string& bytes, int root = 0);

}  // namespace tarnwick::mpi
