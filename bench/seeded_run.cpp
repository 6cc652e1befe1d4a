// tarnwick with a fixed seed, for reproducible whole runs: the benchmark
// script times them, and reference outputs recorded by one build can be
// compared byte for byte with those of another.
//
// Usage: tarnwick_seeded_run [--stats FILE [--calibrate ALLELES [--kernel described|fast]
//                            [--batch B]]] SEED tarnwick-arguments...
//
// With --stats, FILE receives one line "wall_seconds=<s> max_rss_kb=<kb>"
// after the run: the wall time of the run itself (reading, chain, results)
// and the peak resident memory of the process (VmHWM of /proc/self/status:
// unlike getrusage's maximum, it does not carry over the memory of the
// process that started this one).
//
// With --calibrate, the cost of gammaln is measured during the run itself,
// on the same processor and under the same load: every 10 ms of processor
// time a signal handler times 1000 gammaln calls on the arguments the sampler
// passes for data with ALLELES (2 or 10) alleles. The line then also holds
// "calibration_seconds=<s> calibration_calls=<n>"; the handler's time is
// part of wall_seconds. The handler touches nothing of the run, so the
// result files are the same as without it.
//
// --kernel times the ln Gamma of a batch kernel instead: the described one
// (gammaln value by value behind the batch call) or the fast one of -fast
// (refused in a build without it), called on B arguments at a time
// (default 64) until 1000 values are done. calibration_calls counts values,
// so calibration_seconds / calibration_calls is the kernel's cost of one
// ln Gamma on batches of that length.
#include <signal.h>
#include <sys/time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "bench_states.hpp"
#include "driver/start.hpp"
#include "kernels/batch_kernels.hpp"
#include "model/likelihood.hpp"
#include "model/term_kernels.hpp"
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

// The calibration: arguments, where the next call starts, and the totals.
std::vector<double> calibration_arguments;
std::size_t calibration_next = 0;
volatile double calibration_sink = 0.0;
long long calibration_calls = 0;
long long calibration_ns = 0;
// With --kernel: the batch kernel timed, its batch length, and the batch's
// output (made before the timer starts: the handler allocates nothing).
tarnwick::BatchFunction calibration_kernel = nullptr;
std::size_t calibration_batch = 64;
std::vector<double> calibration_out;

long long now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// 1000 values of the batch kernel, in batches of calibration_batch taken in
// turn from the arguments (which hold a whole number of batches).
double calibrate_kernel() {
    double sum = 0.0;
    for (int done = 0; done < 1000; done += static_cast<int>(calibration_batch)) {
        const std::size_t n = std::min<std::size_t>(calibration_batch, static_cast<std::size_t>(1000 - done));
        calibration_kernel(calibration_arguments.data() + calibration_next, calibration_out.data(), n);
        sum += calibration_out[n - 1];
        calibration_next += calibration_batch;
        if (calibration_next == calibration_arguments.size()) calibration_next = 0;
    }
    return sum;
}

void calibrate(int) {
    const int saved_errno = errno;
    const long long start = now_ns();
    double sum = 0.0;
    if (calibration_kernel != nullptr) sum = calibrate_kernel();
    else
        for (int k = 0; k < 1000; ++k) {
            sum += tarnwick::gammaln(calibration_arguments[calibration_next]);
            if (++calibration_next == calibration_arguments.size()) calibration_next = 0;
        }
    calibration_sink = calibration_sink + sum;
    calibration_ns += now_ns() - start;
    calibration_calls += 1000;
    errno = saved_errno;
}

bool start_calibration(int alleles) {
    calibration_arguments = tarnwick::bench::sampler_arguments_of(alleles);
    if (calibration_kernel != nullptr) {
        // A whole number of batches, and a first call outside the handler
        // (a kernel that picks its variant on first use does it here).
        calibration_arguments.resize(calibration_arguments.size() / calibration_batch * calibration_batch);
        calibration_out.assign(calibration_batch, 0.0);
        calibration_kernel(calibration_arguments.data(), calibration_out.data(), calibration_batch);
    }
    struct sigaction action {};
    action.sa_handler = calibrate;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGPROF, &action, nullptr) != 0) return false;
    itimerval every{};
    every.it_interval.tv_usec = 10000;
    every.it_value.tv_usec = 10000;
    return setitimer(ITIMER_PROF, &every, nullptr) == 0;
}

void stop_calibration() {
    itimerval never{};
    setitimer(ITIMER_PROF, &never, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    int a = 1;
    const char* stats = nullptr;
    int calibrate_alleles = 0;
    if (a + 1 < argc && std::strcmp(argv[a], "--stats") == 0) {
        stats = argv[a + 1];
        a += 2;
        if (a + 1 < argc && std::strcmp(argv[a], "--calibrate") == 0) {
            calibrate_alleles = std::atoi(argv[a + 1]);
            a += 2;
            if (a + 1 < argc && std::strcmp(argv[a], "--kernel") == 0) {
                const std::string kernel = argv[a + 1];
                a += 2;
                if (kernel == "described") calibration_kernel = tarnwick::described_kernels().lgamma;
                else if (kernel == "fast" && tarnwick::fast_kernels() != nullptr)
                    calibration_kernel = tarnwick::fast_kernels()->lgamma;
                else {
                    std::fprintf(stderr, "%s: --kernel %s: %s\n", argv[0], kernel.c_str(),
                                 kernel == "fast" ? "this build has no fast kernels" : "not described or fast");
                    return 2;
                }
                if (a + 1 < argc && std::strcmp(argv[a], "--batch") == 0) {
                    const long batch = std::atol(argv[a + 1]);
                    a += 2;
                    if (batch < 1 || batch > 1000) {
                        std::fprintf(stderr, "%s: --batch must lie in 1..1000\n", argv[0]);
                        return 2;
                    }
                    calibration_batch = static_cast<std::size_t>(batch);
                }
            }
        }
    }
    if (a >= argc) {
        std::fprintf(stderr,
                     "Usage: %s [--stats FILE [--calibrate ALLELES [--kernel described|fast] [--batch B]]] "
                     "SEED tarnwick-arguments...\n",
                     argv[0]);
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

    // Building the calibration's arguments draws from randgen: seed after.
    if (calibrate_alleles > 0 && !start_calibration(calibrate_alleles)) {
        std::fprintf(stderr, "%s: could not start the calibration timer\n", argv[0]);
        return 2;
    }
    tarnwick::randgen.seed(seed);
    const auto start = std::chrono::steady_clock::now();
    const int status = tarnwick::tarnwick_main(static_cast<int>(args.size()) - 1, args.data());
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (calibrate_alleles > 0) stop_calibration();

    if (stats != nullptr) {
        std::FILE* out = std::fopen(stats, "w");
        const bool written =
            out != nullptr &&
            std::fprintf(out, "wall_seconds=%.6f max_rss_kb=%ld", wall.count(), peak_resident_kb()) >= 0 &&
            (calibrate_alleles == 0 ||
             std::fprintf(out, " calibration_seconds=%.6f calibration_calls=%lld", calibration_ns * 1e-9,
                          calibration_calls) >= 0) &&
            std::fprintf(out, "\n") >= 0;
        const bool closed = out != nullptr && std::fclose(out) == 0;
        if (!written || !closed) {
            std::fprintf(stderr, "%s: could not write %s: %s\n", argv[0], stats, std::strerror(errno));
            return 2;
        }
    }
    return status;
}
