/*
 * Moves byte blocks of differing lengths among the processes of MPI_COMM_WORLD. Each transfer
 * shares the lengths first, so that receivers can size their buffers, then the bytes. The
 * transfers are collective: every process must make the same calls in the same order, or the
 * others may wait forever. Their return codes go through check, which ends the run through fail,
 * so callers get no error back.
 */
#include "mpi/messages.hpp"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace tarnwick::mpi {

int rank() {
    int r = 0;
    check(MPI_Comm_rank(MPI_COMM_WORLD, &r), "asking for its rank");
    return r;
}

int ranks() {
    int n = 1;
    check(MPI_Comm_size(MPI_COMM_WORLD, &n), "asking for the number of processes");
    return n;
}

void fail(const std::string& what) {
    int r = -1;
    // Called directly, since rank() would come back here through check if it failed; r then stays
    // -1.
    MPI_Comm_rank(MPI_COMM_WORLD, &r);
    std::fprintf(stderr, "tarnwick-mpi: rank %d: %s\n", r, what.c_str());
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

void check(int code, const char* what) {
    // Codes other than success arrive here only if the communicator's error handler returns them;
    // MPI's default one aborts first.
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING] = {};
    int length = 0;
    MPI_Error_string(code, text, &length);
    fail(std::string(what) + " failed: " + text);
}

void all_gather_bytes(const std::vector<char>& mine, std::vector<char>& all, std::vector<int>& from) {
    const int n = ranks();
    if (mine.size() > static_cast<std::size_t>(INT_MAX)) fail("a message of more than 2 GB in one sweep");
    const int size = static_cast<int>(mine.size());
    std::vector<int> sizes(static_cast<std::size_t>(n));
    check(MPI_Allgather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, MPI_COMM_WORLD),
          "exchanging the sizes of a sweep's results");
    from.assign(static_cast<std::size_t>(n) + 1, 0);
    long long total = 0;
    for (int r = 0; r < n; ++r) {
        total += sizes[r];
        if (total > INT_MAX) fail("the results of one sweep exceed 2 GB");
        // Sizes 3, 0, 5 give from = 0, 3, 3, 8: rank r's bytes are [from[r], from[r + 1]), empty
        // for rank 1.
        from[r + 1] = static_cast<int>(total);
    }
    all.resize(static_cast<std::size_t>(total));
    check(MPI_Allgatherv(mine.data(), size, MPI_BYTE, all.data(), sizes.data(), from.data(), MPI_BYTE,
                         MPI_COMM_WORLD),
          "exchanging a sweep's results");
}

void gather_bytes(const std::vector<char>& mine, std::vector<char>& all, std::vector<int>& from) {
    const int n = ranks();
    if (mine.size() > static_cast<std::size_t>(INT_MAX)) fail("a message of more than 2 GB");
    const int size = static_cast<int>(mine.size());
    std::vector<int> sizes(static_cast<std::size_t>(n));
    check(MPI_Gather(&size, 1, MPI_INT, sizes.data(), 1, MPI_INT, 0, MPI_COMM_WORLD), "gathering the sizes of a text");
    from.assign(static_cast<std::size_t>(n) + 1, 0);
    long long total = 0;
    // Only rank 0 receives the sizes; elsewhere from stays all zeros and all is left as it was.
    for (int r = 0; r < n && rank() == 0; ++r) {
        total += sizes[r];
        if (total > INT_MAX) fail("a gathered text exceeds 2 GB");
        from[r + 1] = static_cast<int>(total);
    }
    if (rank() == 0) all.resize(static_cast<std::size_t>(total));
    check(MPI_Gatherv(mine.data(), size, MPI_BYTE, rank() == 0 ? all.data() : nullptr, sizes.data(), from.data(),
                      MPI_BYTE, 0, MPI_COMM_WORLD),
          "gathering a text");
}

void broadcast_bytes(std::string& bytes, int root) {
    long long size = static_cast<long long>(bytes.size());
    check(MPI_Bcast(&size, 1, MPI_LONG_LONG, root, MPI_COMM_WORLD), "sharing the size of the input");
    // Off the root this replaces the string's own length with the root's.
    bytes.resize(static_cast<std::size_t>(size));
    // MPI counts are int, so longer inputs go in pieces of 2^30 bytes; the shared size gives every
    // process the same number of broadcasts.
    constexpr long long piece = 1LL << 30;
    for (long long at = 0; at < size; at += piece) {
        const int n = static_cast<int>(std::min(piece, size - at));
        check(MPI_Bcast(bytes.data() + at, n, MPI_BYTE, root, MPI_COMM_WORLD), "sharing the input");
    }
}

}  // namespace tarnwick::mpi
