// The cost of the ln Gamma or ln kernels of the likelihood terms, timed as a
// whole process: `tarnwick_kernel_cost KERNELS FUNCTION REPEATS`, KERNELS
// "described" (one value at a time, the default run's) or "fast" (-fast's),
// FUNCTION "lgamma" or "log", evaluates 2^20 of the sampler's arguments in
// batches of 64 (a locus of 10 populations gathers about that many), REPEATS
// times, and prints the sum of the results so that none of the work can be
// left out. Two such processes timed in pairs, less one of REPEATS 0 (the
// set-up alone), give the ns per value of each.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "kernels/batch_kernels.hpp"
#include "model/term_kernels.hpp"

int main(int argc, char** argv) {
    using namespace tarnwick;
    if (argc != 4) {
        std::fprintf(stderr, "usage: tarnwick_kernel_cost described|fast lgamma|log REPEATS\n");
        return 2;
    }
    const BatchKernels* k = std::strcmp(argv[1], "fast") == 0 ? fast_kernels() : &described_kernels();
    if (k == nullptr) {
        std::fprintf(stderr, "this build has no fast kernels\n");
        return 1;
    }
    const bool lgamma = std::strcmp(argv[2], "lgamma") == 0;
    const int repeats = std::atoi(argv[3]);
    // Theta from 1e-3 to 1e4 and its products with frequencies down to 1e-8,
    // plus counts up to 200: the codominant terms' arguments; for ln,
    // frequencies and band probabilities from 1e-10 to 1.
    std::mt19937_64 g(1);
    std::uniform_real_distribution<double> log_theta(std::log(1e-3), std::log(1e4)), log_q(std::log(1e-8), 0.0);
    std::uniform_int_distribution<int> count(0, 200);
    std::vector<double> x(std::size_t{1} << 20);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double theta = std::exp(log_theta(g)), q = std::exp(log_q(g));
        x[i] = lgamma ? (i % 2 == 0 ? theta : q * theta + count(g)) : q * std::exp(log_q(g) * 0.25);
    }
    std::vector<double> out(x.size());
    const BatchFunction f = lgamma ? k->lgamma : k->log;
    double sum = 0.0;
    for (int r = 0; r < repeats; ++r) {
        for (std::size_t i = 0; i < x.size(); i += 64) f(x.data() + i, out.data() + i, 64);
        sum += out[static_cast<std::size_t>(r) % out.size()] + out[out.size() / 2];
    }
    std::printf("%s %s %s: %.17g\n", k->name, argv[2], argv[3], sum);
    return 0;
}
