// tarnwick with a fixed seed, for the tests that stop a run from outside and
// resume it: the test starts it as a process of its own, so that SIGKILL and
// SIGTERM hit it as they hit a user's run.
//
// Usage: seeded_tarnwick SEED [--one-cell-parts]
//            [--kill-after N | --kill-in-write K | --term-after N | --int-after N] tarnwick-arguments...
//
// --one-cell-parts splits every sweep into parts of one cell, so that on
// small data each locus of a sweep can land on another thread.
//
// --kill-after N sends the process SIGKILL at the end of iteration N (pilot
// and sampling iterations counted together), --kill-in-write K in the middle
// of writing its K-th checkpoint, --term-after N and --int-after N send it
// SIGTERM or SIGINT at the end of iteration N.
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "driver/checkpoint.hpp"
#include "driver/run_checkpoints.hpp"
#include "driver/start.hpp"
#include "engine/sweep.hpp"
#include "random/mtrand.hpp"

namespace {

long long stop_at = -1;

void kill_at_iteration(long long n) {
    if (n == stop_at) raise(SIGKILL);
}
void term_at_iteration(long long n) {
    if (n == stop_at) raise(SIGTERM);
}
void int_at_iteration(long long n) {
    if (n == stop_at) raise(SIGINT);
}
void kill_in_write(long long writes) {
    if (writes == stop_at) raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const unsigned long seed = std::strtoul(argv[1], nullptr, 10);
    int a = 2;
    if (a < argc && std::strcmp(argv[a], "--one-cell-parts") == 0) {
        tarnwick::set_smallest_part(1);
        ++a;
    }
    if (a + 1 < argc) {
        if (std::strcmp(argv[a], "--kill-after") == 0) tarnwick::iteration_observer = kill_at_iteration;
        if (std::strcmp(argv[a], "--term-after") == 0) tarnwick::iteration_observer = term_at_iteration;
        if (std::strcmp(argv[a], "--int-after") == 0) tarnwick::iteration_observer = int_at_iteration;
        if (std::strcmp(argv[a], "--kill-in-write") == 0) tarnwick::checkpoint_write_observer = kill_in_write;
        if (argv[a][0] == '-' && argv[a][1] == '-') {
            stop_at = std::atoll(argv[a + 1]);
            a += 2;
        }
    }
    std::vector<char*> args{argv[0]};
    for (int k = a; k < argc; ++k) args.push_back(argv[k]);
    args.push_back(nullptr);
    tarnwick::randgen.seed(seed);
    return tarnwick::tarnwick_main(static_cast<int>(args.size()) - 1, args.data());
}
