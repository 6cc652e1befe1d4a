// Beta variates by Cheng's algorithms BB and BC (Cheng, 1978, Generating
// beta variates with nonintegral shape parameters, CACM 21), and gamma
// variates by the ratio-of-uniforms method of Cheng and Feast (1979, GKM1
// and GKM2). Every uniform is randgen.randDblExc(), drawn u1 before u2.
#include "random/beta.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "random/mtrand.hpp"

namespace tarnwick {

namespace {

// The constants of BB or BC for one ordered parameter pair: a and b are the
// shapes reordered for the algorithm in use.
struct BetaSetup {
    double a;
    double b;
    double alpha;
    double beta;
    double gamma;  // BB only
    double delta;  // BC only
    double k1;     // BC only
    double k2;     // BC only
};

// The last parameter pair, whether the current call repeats it, and its
// set-up. -1.0 is never a valid shape, so the first call always sets up.
double olda = -1.0;
double oldb = -1.0;
bool qsame = false;
BetaSetup setup{};

constexpr double exp_max = 89.0;      // above this e^v would overflow a float
constexpr double w_infinity = 1.0e38;
constexpr double log4 = 1.3862944;
constexpr double squeeze_bb = 2.609438;  // 1 + ln 5

[[noreturn]] void fail_shapes(double aa, double bb) {
    std::fprintf(stderr, " AA or BB <= 0 in GENBET - Abort!");
    std::fprintf(stderr, " AA: %16.6E BB %16.6E\n", aa, bb);
    std::exit(1);
}

void setup_bb(double aa, double bb, BetaSetup& s) {
    s.a = std::min(aa, bb);
    s.b = std::max(aa, bb);
    s.alpha = s.a + s.b;
    s.beta = std::sqrt((s.alpha - 2.0) / (2.0 * s.a * s.b - s.alpha));
    s.gamma = s.a + 1.0 / s.beta;
}

void setup_bc(double aa, double bb, BetaSetup& s) {
    s.a = std::max(aa, bb);
    s.b = std::min(aa, bb);
    s.alpha = s.a + s.b;
    s.beta = 1.0 / s.b;
    s.delta = 1.0 + s.a - s.b;
    s.k1 = s.delta * (0.0138889 + 0.0416667 * s.b) / (s.a * s.beta - 0.777778);
    s.k2 = 0.25 + (0.5 + 0.25 / s.delta) * s.b;
}

// v = beta ln(u1 / (1 - u1)) and w = a e^v, with w capped where e^v would
// overflow.
struct VW {
    double v;
    double w;
};

VW compute_vw(const BetaSetup& s, double u1) {
    const double v = s.beta * std::log(u1 / (1.0 - u1));
    const double w = (v > exp_max) ? w_infinity : s.a * std::exp(v);
    return {v, w};
}

// Algorithm BB, for min(aa, bb) > 1; returns the accepted w.
double draw_bb(const BetaSetup& s) {
    for (;;) {
        const double u1 = randgen.randDblExc();
        const double u2 = randgen.randDblExc();
        const VW vw = compute_vw(s, u1);
        const double z = u1 * u1 * u2;
        const double r = s.gamma * vw.v - log4;
        const double t_s = s.a + r - vw.w;
        if (t_s + squeeze_bb >= 5.0 * z) return vw.w;
        const double t = std::log(z);
        if (t_s > t) return vw.w;
        if (!(t > r + s.alpha * std::log(s.alpha / (s.b + vw.w)))) return vw.w;
    }
}

// Algorithm BC, for min(aa, bb) <= 1; returns the accepted w.
double draw_bc(const BetaSetup& s) {
    for (;;) {
        const double u1 = randgen.randDblExc();
        const double u2 = randgen.randDblExc();
        double z;
        if (u1 < 0.5) {
            const double y = u1 * u2;
            z = u1 * y;
            if (0.25 * u2 + z - y >= s.k1) continue;
        } else {
            z = u1 * u1 * u2;
            if (z <= 0.25) return compute_vw(s, u1).w;
            if (z >= s.k2) continue;
        }
        const VW vw = compute_vw(s, u1);
        if (!(std::log(z) > s.alpha * (std::log(s.alpha / (s.b + vw.w)) + vw.v) - log4)) return vw.w;
    }
}

}  // namespace

double genbet(double aa, double bb) {
    qsame = (olda == aa) && (oldb == bb);
    if (!qsame) {
        if (aa <= 0.0 || bb <= 0.0) fail_shapes(aa, bb);
        olda = aa;
        oldb = bb;
    }

    double w;
    if (std::min(aa, bb) > 1.0) {
        if (!qsame) setup_bb(aa, bb, setup);
        w = draw_bb(setup);
    } else {
        if (!qsame) setup_bc(aa, bb, setup);
        w = draw_bc(setup);
    }
    // w / (b + w) is the variate for the smaller shape under BB and for the
    // larger under BC; the other shape gets its complement.
    return (setup.a == aa) ? w / (setup.b + w) : setup.b / (setup.b + w);
}

BetaMemory beta_memory() {
    return {olda, oldb, qsame, {setup.a, setup.b, setup.alpha, setup.beta, setup.gamma, setup.delta, setup.k1, setup.k2}};
}

void restore_beta_memory(const BetaMemory& m) {
    olda = m.olda;
    oldb = m.oldb;
    qsame = m.qsame;
    setup = {m.setup[0], m.setup[1], m.setup[2], m.setup[3], m.setup[4], m.setup[5], m.setup[6], m.setup[7]};
}

// The shape-dependent constants are recomputed on every call. The second
// acceptance test is taken in long double, as the generator has always
// done, so that results near its boundary do not change.
double rstgam(double a) {
    const double m = a - 1.0;
    const double q = (a - 1.0 / (6.0 * a)) / m;
    const double c = 2.0 / m;
    const double d = c + 2.0;
    const double f = 1.0 / std::sqrt(a);
    double W;
    for (;;) {
        double u1 = randgen.randDblExc();
        const double u2 = randgen.randDblExc();
        if (a > 2.5) u1 = u2 + f * (1.0 - 1.86 * u1);  // GKM2: the parallelogram
        if (u1 >= 1.0 || u1 <= 0.0) continue;
        W = q * u2 / u1;
        if (c * u1 + W + 1.0 / W <= d) break;
        if (static_cast<long double>(c) * logl(u1) - logl(W) + static_cast<long double>(W) < 1.0L) break;
    }
    return m * W;
}

}  // namespace tarnwick
