// tarnwick with a fixed seed, for reproducible whole runs: the benchmark
// script times them, and reference outputs recorded by one build can be
// compared byte for byte with those of another.
//
// Usage: tarnwick_seeded_run [--stats FILE] SEED tarnwick-arguments...
//
// With --stats, FILE receives one line "wall_seconds=<s> max_rss_kb=<kb>"
// after the run: the wall time of the run itself (reading, chain, results)
// and the peak resident memory of the process (VmHWM of /proc/self/status:
// unlike getrusage's maximum, it does not carry over the memory of the
// process that started this one).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "driver/start.hpp"
#include "random/mtrand.hpp"

namespace {

// Peak resident memory in KB, or -1 when the system does not tell.
long peak_resident_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    const char* stats = nullptr;
    if (a + 1 < argc && std::strcmp(argv[a], "--stats") == 0) {
        stats = argv[a + 1];
        a += 2;
    }
    if (a >= argc) {
        std::fprintf(stderr, "Usage: %s [--stats FILE] SEED tarnwick-arguments...\n", argv[0]);
        return 2;
    }
    char* end = nullptr;
    const unsigned long seed = std::strtoul(argv[a], &end, 10);
    if (end == argv[a] || *end != '\0') {
        std::fprintf(stderr, "%s: the seed must be a whole number, not \"%s\"\n", argv[0], argv[a]);
        return 2;
    }
    ++a;

    std::vector<char*> args;
    args.push_back(argv[0]);
    for (int k = a; k < argc; ++k) args.push_back(argv[k]);
    args.push_back(nullptr);

    tarnwick::randgen.seed(seed);
    const auto start = std::chrono::steady_clock::now();
    const int status = tarnwick::tarnwick_main(static_cast<int>(args.size()) - 1, args.data());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;

    if (stats != nullptr) {
        std::FILE* out = std::fopen(stats, "w");
        if (out == nullptr || std::fprintf(out, "wall_seconds=%.6f max_rss_kb=%ld\n", wall.count(),
                                           peak_resident_kb()) < 0 || std::fclose(out) != 0) {
            std::fprintf(stderr, "%s: could not write %s\n", argv[0], stats);
            return 2;
        }
    }
    return status;
}
