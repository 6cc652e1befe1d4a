// The Metropolis-Hastings updates of the matrix-kind parameters: the
// bookkeeping of log_likelihood and locus_likelihood, the bounds, the order
// and number of draws, the proposal windows and scales, and the prior law
// each move leaves invariant.
#include "intensity/intensity_updates.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "model/likelihood.hpp"
#include "intensity/intensity_fixture.hpp"
#include "random/mtrand.hpp"
#include "engine/test_engine.hpp"
#include "engine/thread_pool.hpp"
#include "model/proposal.hpp"
#include "model/reference_terms.hpp"
#include "model/skewed_kernels.hpp"
#include "model/test_states.hpp"

namespace tarnwick {
namespace {

using namespace testing_intensity;

class IntensityUpdates : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(12345UL); }
};

// What a band-intensity state looks like for these tests: 5 loci in 3
// populations; locus 1 discarded (its parameters set apart so that any
// touch shows), locus 3 with every value missing.
ChainState band_state(uint64_t seed, const BatchKernels* kernels = &described_kernels()) {
    ChainState s = make_state(5, 3, 6, false, seed);
    s.kernels = kernels;
    for (int j = 0; j < s.J; ++j)
        for (float& v : s.pop[j].locus[3].intensity) v = -1.0f;
    s.discarded_loci[1] = 1;
    s.mu[1] = 0.77;
    s.delta[1] = 0.11;
    s.sigma1[1] = 0.033;
    s.sigma2[1] = 0.044;
    s.locus_likelihood[1] = 123.5;  // whatever it held before the discard
    rebuild_terms(s);
    return s;
}

// The population frequencies moved on the logit scale, with steps wide
// enough that moves are also rejected.
void use_logit_moves(ChainState& s) {
    test_states::use_logit_frequencies(s);
    for (auto& row : s.e_freq) row.assign(row.size(), 2.0);
}

// Bounds every update keeps, checked after every sweep.
void check_bounds(const ChainState& s) {
    const float lo = s.logit_freq ? 0.0f : 1.0e-6f;
    const float hi = s.logit_freq ? 1.0f : 0.999999f;
    for (int j = 0; j < s.J; ++j) {
        EXPECT_GE(s.f[j], 0.0);
        EXPECT_LE(s.f[j], 1.0);
        for (int i = 0; i < s.I; ++i) {
            EXPECT_GE(s.pop[j].locus[i].freq, lo);
            EXPECT_LE(s.pop[j].locus[i].freq, hi);
        }
    }
    for (int i = 0; i < s.I; ++i) {
        EXPECT_GT(s.mu[i], static_cast<double>(s.abscence_pc));
        EXPECT_LT(s.mu[i], 1.0);
        EXPECT_GT(s.delta[i], 0.0);
        EXPECT_LT(s.delta[i], 1.0);
        EXPECT_GE(s.sigma1[i], 1.0e-6);
        EXPECT_GE(s.sigma2[i], 1.0e-6);
    }
}

// The per-locus intensity parameters, with their counters.
struct LocusMove {
    const char* name;
    void (*update)(ChainState&, Engine&);
    std::vector<double> ChainState::*param;
    std::vector<double> ChainState::*acc;
};

const LocusMove locus_moves[] = {
    {"mu", update_mu_intensity, &ChainState::mu, &ChainState::acc_mu},
    {"delta", update_delta_intensity, &ChainState::delta, &ChainState::acc_delta},
    {"sigma1", update_sigma1_intensity, &ChainState::sigma1, &ChainState::acc_sigma1},
    {"sigma2", update_sigma2_intensity, &ChainState::sigma2, &ChainState::acc_sigma2},
};

// Replays a sweep of a locus move: for each kept locus in order, an accepted
// move adds L_new - L_old with L_old the stored locus_likelihood and L_new a
// fresh sum at the new value, and stores L_new; a rejected one changes
// nothing. Returns the number of acceptances.
int check_locus_sweep(const ChainState& before, const ChainState& after, const LocusMove& m) {
    double expected = before.log_likelihood;
    int accepted = 0;
    for (int i = 0; i < before.I; ++i) {
        SCOPED_TRACE(::testing::Message() << m.name << " locus " << i);
        const bool acc = (after.*m.acc)[i] != (before.*m.acc)[i];
        if (acc) {
            EXPECT_EQ((after.*m.acc)[i], (before.*m.acc)[i] + 1.0);
            const double L_new = locus_sum(after, i);
            expected = expected + (L_new - before.locus_likelihood[i]);
            EXPECT_EQ(after.locus_likelihood[i], L_new);
            ++accepted;
        } else {
            EXPECT_EQ((after.*m.param)[i], (before.*m.param)[i]);
            EXPECT_EQ(after.locus_likelihood[i], before.locus_likelihood[i]);
        }
    }
    EXPECT_EQ(after.log_likelihood, expected) << m.name;
    return accepted;
}

// Replays an f sweep: population j's move adds the change of its sum over
// the kept loci when accepted.
int check_f_sweep(const ChainState& before, const ChainState& after) {
    double expected = before.log_likelihood;
    int accepted = 0;
    for (int j = 0; j < before.J; ++j) {
        SCOPED_TRACE(::testing::Message() << "f population " << j);
        if (after.acc_f[j] != before.acc_f[j]) {
            EXPECT_EQ(after.acc_f[j], before.acc_f[j] + 1.0);
            expected = expected + (population_sum(after, j) - population_sum(before, j));
            ++accepted;
        } else {
            EXPECT_EQ(after.f[j], before.f[j]);
        }
    }
    EXPECT_EQ(after.log_likelihood, expected) << "f";
    EXPECT_EQ(after.locus_likelihood, before.locus_likelihood) << "f";
    return accepted;
}

// Replays a frequency sweep, population by population, locus by locus.
int check_freq_sweep(const ChainState& before, const ChainState& after) {
    double expected = before.log_likelihood;
    int accepted = 0;
    for (int j = 0; j < before.J; ++j) {
        for (int i = 0; i < before.I; ++i) {
            SCOPED_TRACE(::testing::Message() << "freq locus " << i << " population " << j);
            if (after.acc_freq[i][j] != before.acc_freq[i][j]) {
                EXPECT_EQ(after.acc_freq[i][j], before.acc_freq[i][j] + 1.0);
                expected = expected + (cell_sum(after, i, j) - cell_sum(before, i, j));
                ++accepted;
            } else {
                EXPECT_EQ(after.pop[j].locus[i].freq, before.pop[j].locus[i].freq);
            }
        }
    }
    EXPECT_EQ(after.log_likelihood, expected) << "freq";
    EXPECT_EQ(after.locus_likelihood, before.locus_likelihood) << "freq";
    return accepted;
}

// Sweeps in the driver's order; every update's change of log_likelihood is
// replayed exactly, the bounds hold after each, and the discarded locus is
// never touched. Both outcomes must occur for each move, or the test says
// nothing about one of them. Under the described kernels and under the
// skewed ones, which a term computed past the state's kernels would not
// follow.
TEST_F(IntensityUpdates, BandIntensityBookkeepingIsExact) {
    set_smallest_part(1);
    ThreadPool pool(3);
    Engine threaded(&pool);
    for (const BatchKernels* kernels : {&described_kernels(), &test_states::skewed_kernels()})
    for (const bool logit : {false, true})
    for (Engine* engine : {&serial_engine(), &threaded}) {
    SCOPED_TRACE(::testing::Message() << engine->workers() << " threads" << (logit ? ", logit scale" : "") << ", "
                                      << kernels->name << " kernels");
    ChainState s = band_state(7, kernels);
    if (logit) use_logit_moves(s);
    const ChainState initial = s;
    int moves = 0;
    double largest_lag = 0.0;  // stored locus total against a fresh sum
    std::vector<int> accepted(6, 0);
    // Each update starts from a small running total, where a restore by
    // subtraction instead of by the saved value would show in the last bits.
    // After every update the current-state terms are those built afresh.
    const auto run = [&](void (*update)(ChainState&, Engine&)) {
        s.log_likelihood = 1.0e-3;
        ChainState before = s;
        update(s, *engine);
        EXPECT_EQ(test_states::cache_difference(s), "");
        return before;
    };
    for (int sweep = 0; sweep < 150 && !HasFailure(); ++sweep) {
        accepted[0] += check_f_sweep(run(update_f_intensity), s);
        for (int m = 0; m < 4; ++m) {
            for (int i = 0; i < s.I; ++i) {
                if (s.discarded_loci[i]) continue;
                const double lag = std::fabs(s.locus_likelihood[i] - locus_sum(s, i));
                largest_lag = std::max(largest_lag, lag);
            }
            accepted[1 + m] += check_locus_sweep(run(locus_moves[m].update), s, locus_moves[m]);
        }
        accepted[5] += check_freq_sweep(run(update_freq_intensity), s);
        check_bounds(s);
        ++moves;
    }
    const int proposals[6] = {moves * s.J, moves * 4, moves * 4, moves * 4, moves * 4,
                              moves * 4 * s.J};
    for (int m = 0; m < 6; ++m) {
        SCOPED_TRACE(m);
        EXPECT_GT(accepted[m], 0);
        EXPECT_LT(accepted[m], proposals[m]);
    }

    // The discarded locus: parameters, stored total, frequencies, counters.
    EXPECT_EQ(s.mu[1], 0.77);
    EXPECT_EQ(s.delta[1], 0.11);
    EXPECT_EQ(s.sigma1[1], 0.033);
    EXPECT_EQ(s.sigma2[1], 0.044);
    EXPECT_EQ(s.locus_likelihood[1], 123.5);
    EXPECT_EQ(s.acc_mu[1] + s.acc_delta[1] + s.acc_sigma1[1] + s.acc_sigma2[1], 0.0);
    for (int j = 0; j < s.J; ++j) {
        EXPECT_EQ(s.pop[j].locus[1].freq, initial.pop[j].locus[1].freq);
        EXPECT_EQ(s.acc_freq[1][j], 0.0);
    }
    // The locus without data contributes 0, yet its parameters move on the
    // prior and proposal terms alone.
    EXPECT_EQ(s.locus_likelihood[3], 0.0);
    EXPECT_GT(s.acc_mu[3], 0.0);
    EXPECT_GT(s.acc_freq[3][0], 0.0);
    // The f and frequency moves leave the stored totals behind, so the
    // locus moves above were replayed from stale L_old values.
    EXPECT_GT(largest_lag, 0.0);
    }
    set_smallest_part(0);
}

// SNP codes do not use the stored per-locus totals, so the running total of
// the f and frequency moves must follow a full recomputation (up to the
// rounding of the running sum); each frequency sweep is replayed exactly,
// and the current-state terms stay those built afresh. Window and logit
// moves, on one thread and on a pool, under the described kernels and under the
// skewed ones.
TEST_F(IntensityUpdates, SnpRunningTotalFollowsFullRecomputation) {
    set_smallest_part(1);
    ThreadPool pool(3);
    Engine threaded(&pool);
    for (const BatchKernels* kernels : {&described_kernels(), &test_states::skewed_kernels()})
    for (const bool logit : {false, true})
    for (Engine* engine : {&serial_engine(), &threaded}) {
        SCOPED_TRACE(::testing::Message() << engine->workers() << " threads" << (logit ? ", logit scale" : "") << ", "
                                          << kernels->name << " kernels");
        ChainState s = make_state(6, 4, 12, true, 11);
        s.kernels = kernels;
        s.discarded_loci[2] = 1;
        if (logit) use_logit_moves(s);
        rebuild_terms(s);
        const ChainState initial = s;
        for (int sweep = 0; sweep < 500; ++sweep) {
            update_f_intensity(s, *engine);
            const ChainState before = s;
            update_freq_intensity(s, *engine);
            const double full = fresh_total(s);
            ASSERT_NEAR(s.log_likelihood, full, 1e-9 * std::fabs(full)) << "sweep " << sweep;
            ASSERT_EQ(test_states::cache_difference(s), "") << "sweep " << sweep;
            check_bounds(s);
            check_freq_sweep(before, s);
        }
        EXPECT_NE(s.log_likelihood, initial.log_likelihood);
        for (int j = 0; j < s.J; ++j) EXPECT_EQ(s.pop[j].locus[2].freq, initial.pop[j].locus[2].freq);
        EXPECT_EQ(s.mu, initial.mu);  // untouched by the two SNP moves
    }
    set_smallest_part(0);
}

// More populations than one batch of a locus's frequency moves (their logs
// are taken a batch of cells at a time): every cell's move, the last
// batch's short one included, keeps the cache and the running total those
// built afresh, on either kernels and for both kinds.
TEST_F(IntensityUpdates, FrequencyMovesOverManyBatches) {
    for (const bool snp : {false, true})
        for (const BatchKernels* kernels : {&described_kernels(), &test_states::skewed_kernels()}) {
            SCOPED_TRACE(::testing::Message() << (snp ? "SNP codes, " : "band intensities, ") << kernels->name
                                              << " kernels");
            ChainState s = make_state(3, 37, 5, snp, 13);
            s.kernels = kernels;
            rebuild_terms(s);
            const ChainState initial = s;
            for (int sweep = 0; sweep < 20; ++sweep) {
                update_freq_intensity(s, serial_engine());
                const double full = fresh_total(s);
                ASSERT_NEAR(s.log_likelihood, full, 1e-9 * std::fabs(full)) << "sweep " << sweep;
                ASSERT_EQ(test_states::cache_difference(s), "") << "sweep " << sweep;
            }
            EXPECT_NE(s.acc_freq, initial.acc_freq) << "no move was accepted";
        }
}

// Each proposal reads its own scale: one parameter of each kind gets a
// scale of 1e-9 and can barely move, while the others, with wide scales,
// move far. A scale read from the wrong locus or population shows.
TEST_F(IntensityUpdates, ScalesAreReadPerParameter) {
    ChainState s = band_state(13);
    for (int i = 0; i < s.I; ++i) {
        s.e_mu[i] = s.e_delta[i] = 0.2;
        s.var_prop_sigma1[i] = s.var_prop_sigma2[i] = 1.0;
        for (int j = 0; j < s.J; ++j) s.e_freq[i][j] = 0.5;
    }
    for (int j = 0; j < s.J; ++j) s.e_f[j] = 0.5;
    const int i0 = 2, j0 = 1;
    s.e_mu[i0] = s.e_delta[i0] = 1.0e-9;
    s.var_prop_sigma1[i0] = s.var_prop_sigma2[i0] = 1.0e-9;
    s.e_freq[i0][j0] = 1.0e-9;
    s.e_f[j0] = 1.0e-9;
    const ChainState start = s;
    for (int sweep = 0; sweep < 100; ++sweep) {
        update_f_intensity(s, serial_engine());
        update_mu_intensity(s, serial_engine());
        update_delta_intensity(s, serial_engine());
        update_sigma1_intensity(s, serial_engine());
        update_sigma2_intensity(s, serial_engine());
        update_freq_intensity(s, serial_engine());
    }
    const auto moved = [](double a, double b) { return std::fabs(a - b); };
    const struct {
        const char* what;
        double held, free;
    } cases[] = {
        {"f", moved(s.f[j0], start.f[j0]), moved(s.f[0], start.f[0])},
        {"mu", moved(s.mu[i0], start.mu[i0]), moved(s.mu[0], start.mu[0])},
        {"delta", moved(s.delta[i0], start.delta[i0]), moved(s.delta[0], start.delta[0])},
        {"sigma1", moved(s.sigma1[i0], start.sigma1[i0]), moved(s.sigma1[0], start.sigma1[0])},
        {"sigma2", moved(s.sigma2[i0], start.sigma2[i0]), moved(s.sigma2[0], start.sigma2[0])},
        {"freq", moved(s.pop[j0].locus[i0].freq, start.pop[j0].locus[i0].freq),
         moved(s.pop[j0].locus[0].freq, start.pop[j0].locus[0].freq)},
        {"freq, same locus, other population",
         moved(s.pop[j0].locus[i0].freq, start.pop[j0].locus[i0].freq),
         moved(s.pop[0].locus[i0].freq, start.pop[0].locus[i0].freq)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.held, 1.0e-6);
        EXPECT_GT(c.free, 1.0e-3);
    }
}

// Number of generator outputs between two generator states: advance a copy
// of the earlier one until its next outputs are those of the later one.
int outputs_between(const MTRand& earlier, const MTRand& later) {
    MTRand a = earlier;
    for (int n = 0; n < 5000; ++n) {
        MTRand x = a, y = later;
        bool same = true;
        for (int k = 0; k < 8 && same; ++k) same = x.randInt() == y.randInt();
        if (same) return n;
        a.randInt();
    }
    return -1;
}

// Two outputs for each population (f) or each kept cell (frequencies), three
// for each kept locus (sigma: two for the normal, one for the test).
TEST_F(IntensityUpdates, DrawCounts) {
    ChainState s = band_state(5);
    const int J = s.J, kept = s.I - 1;
    const struct {
        const char* name;
        void (*update)(ChainState&);
        int outputs;
    } cases[] = {
        {"f", serially<update_f_intensity>, 2 * J},
        {"freq", serially<update_freq_intensity>, 2 * J * kept},
        {"freq on the logit scale",
         [](ChainState& c) {
             c.logit_freq = true;
             update_freq_intensity(c, serial_engine());
             c.logit_freq = false;
         },
         3 * J * kept},
        {"sigma1", serially<update_sigma1_intensity>, 3 * kept},
        {"sigma2", serially<update_sigma2_intensity>, 3 * kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MTRand before = randgen;
        c.update(s);
        EXPECT_EQ(outputs_between(before, randgen), c.outputs);
    }
}

// The Cauchy redraw loops: one uniform per attempt, each attempt starting
// from the old value, until the value lies strictly inside its bounds; then
// one uniform for the test. A wide scale near the lower bound forces many
// redraws. The accepted value is the first attempt inside the bounds.
TEST_F(IntensityUpdates, CauchyRedrawsConsumeOneUniformEach) {
    const struct {
        const char* name;
        void (*update)(ChainState&);
        std::vector<double> ChainState::*param;
        std::vector<double> ChainState::*scale;
        std::vector<double> ChainState::*acc;
        double start, lo;
    } cases[] = {
        {"mu", serially<update_mu_intensity>, &ChainState::mu, &ChainState::e_mu, &ChainState::acc_mu,
         0.12, static_cast<double>(0.1f)},
        {"delta", serially<update_delta_intensity>, &ChainState::delta, &ChainState::e_delta,
         &ChainState::acc_delta, 0.03, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState s = band_state(9);
        (s.*c.param).assign(s.I, c.start);
        (s.*c.scale).assign(s.I, 1.0);
        rebuild_terms(s);
        int redraws = 0;
        for (int sweep = 0; sweep < 10; ++sweep) {
            const ChainState before = s;
            const MTRand generator_before = randgen;
            MTRand replay = randgen;
            c.update(s);
            int outputs = 0;
            for (int i = 0; i < s.I; ++i) {
                if (s.discarded_loci[i]) continue;
                const double old = (before.*c.param)[i];
                double v;
                int attempts = 0;
                do {
                    ++attempts;
                    v = old + 1.0 * std::tan(3.14159265358979 * (replay.randDblExc() - 0.5));
                } while (!(c.lo < v && v < 1.0));
                replay.randDblExc();
                outputs += attempts + 1;
                redraws += attempts - 1;
                if ((s.*c.acc)[i] != (before.*c.acc)[i]) {
                    EXPECT_EQ((s.*c.param)[i], v);
                }
            }
            EXPECT_EQ(outputs_between(generator_before, randgen), outputs);
        }
        EXPECT_GT(redraws, 20);
    }
}

// The sigma clamp, on a locus without data so that only the proposal and
// prior terms decide. From 2e-6 with a log-scale standard deviation of 25,
// a share Phi(ln(1/2) / 25) = 0.488939 of the proposals fall below 1e-6 and
// are stored as 1e-6 itself; judged with the clamped value (Jacobian
// ln(1e-6 / 2e-6), prior term 1e-6 / 0.05), half of them are accepted, so
// 0.244475 of the moves end exactly at 1e-6. Judged with the unclamped value
// almost none would.
TEST_F(IntensityUpdates, SigmaClampStoresAndJudgesTheBound) {
    for (const LocusMove& m : locus_moves) {
        if (m.param != &ChainState::sigma1 && m.param != &ChainState::sigma2) continue;
        SCOPED_TRACE(m.name);
        ChainState s = make_state(1, 1, 0, false, 6);
        s.var_prop_sigma1[0] = 25.0;
        s.var_prop_sigma2[0] = 25.0;
        const int trials = 20000;
        int at_bound = 0;
        for (int t = 0; t < trials; ++t) {
            (s.*m.param)[0] = 2.0e-6;
            m.update(s, serial_engine());
            ASSERT_GE((s.*m.param)[0], 1.0e-6);
            at_bound += (s.*m.param)[0] == 1.0e-6;
        }
        // Five standard deviations of a binomial share.
        EXPECT_NEAR(static_cast<double>(at_bound) / trials, 0.244475, 0.015);
    }
}

// The window proposals on a cell without data, where only the window terms
// can decide: theta = 2 and ancestral frequency 0.5 make the frequency prior
// flat. Proposals from 0.5 with half-width 0.2 fill [0.3, 0.7] and are
// always accepted. From 0.05 the forward window is [1e-6, 0.25] and the
// backward windows differ from it, so the acceptance rate is
//   0.049999/0.249999 + ln(0.4/0.249999) + 0.049999/0.4 = 0.79500
// (1 if the window terms cancelled).
TEST_F(IntensityUpdates, FrequencyWindow) {
    const struct {
        double old, lo, hi, acceptance;
    } cases[] = {
        {0.5, 0.3, 0.7, 1.0},
        {0.05, 1.0e-6, 0.25, 0.7950019},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.old);
        ChainState s = make_state(1, 1, 0, false, 2);
        s.alpha[0] = 0.0;
        s.beta[0] = -std::log(2.0);
        s.freq_ancestral[0] = 0.5;
        s.e_freq[0][0] = 0.2;
        const int trials = 40000;
        float lowest = 1.0f, highest = 0.0f;
        for (int t = 0; t < trials; ++t) {
            s.pop[0].locus[0].freq = static_cast<float>(c.old);
            rebuild_terms(s);
            const double acc = s.acc_freq[0][0];
            update_freq_intensity(s, serial_engine());
            if (s.acc_freq[0][0] == acc) continue;
            lowest = std::min(lowest, s.pop[0].locus[0].freq);
            highest = std::max(highest, s.pop[0].locus[0].freq);
        }
        EXPECT_GE(lowest, static_cast<float>(c.lo));
        EXPECT_LE(highest, static_cast<float>(c.hi));
        EXPECT_LT(lowest, static_cast<float>(c.lo + 0.002));
        EXPECT_GT(highest, static_cast<float>(c.hi - 0.002));
        // Five standard deviations of a binomial share at 0.795.
        EXPECT_NEAR(s.acc_freq[0][0] / trials, c.acceptance, 0.011);
    }
}

// With a half-width of 1 or more the f window is the whole of [0, 1] before
// and after every move, so on a population without data every proposal is
// accepted, and they spread over (0, 1).
TEST_F(IntensityUpdates, FisWindowCoversUnitInterval) {
    for (const double e : {1.0, 1.5}) {
        for (const double old : {0.1, 0.9}) {
            SCOPED_TRACE(::testing::Message() << "e " << e << " old " << old);
            ChainState s = make_state(2, 1, 0, false, 4);
            s.e_f[0] = e;
            double lowest = 1.0, highest = 0.0;
            for (int t = 0; t < 2000; ++t) {
                s.f[0] = old;
                update_f_intensity(s, serial_engine());
                lowest = std::min(lowest, s.f[0]);
                highest = std::max(highest, s.f[0]);
            }
            EXPECT_EQ(s.acc_f[0], 2000.0);
            EXPECT_GT(lowest, 0.0);
            EXPECT_LT(highest, 1.0);
            EXPECT_LT(lowest, 0.005);
            EXPECT_GT(highest, 0.995);
        }
    }
}

// Mean and variance of a density known up to a factor on (lo, hi), by the
// midpoint rule.
struct Moments {
    double mean, var;
};
Moments moments_of(const std::function<double(double)>& w, double lo, double hi) {
    const int n = 200000;
    const double h = (hi - lo) / n;
    double m0 = 0.0, m1 = 0.0, m2 = 0.0;
    for (int k = 0; k < n; ++k) {
        const double x = lo + (k + 0.5) * h;
        const double wx = w(x);
        m0 += wx;
        m1 += wx * x;
        m2 += wx * x * x;
    }
    const double mean = m1 / m0;
    return {mean, m2 / m0 - mean * mean};
}

// Without data every move must leave its prior law invariant: the chain of
// each parameter, run alone, samples the prior restricted to the parameter's
// bounds. The laws are placed against a bound, where the Hastings terms of
// the truncated and cut proposals matter: a wrong or missing correction, or
// a wrong sign in a prior term, moves the mean or the variance by many
// standard errors. Many independent chains (one per locus or population)
// run side by side.
TEST_F(IntensityUpdates, EachMoveSamplesItsPriorWithoutData) {
    const double t = static_cast<double>(0.1f);
    struct Case {
        const char* name;
        std::function<void(ChainState&)> prepare;
        void (*update)(ChainState&);
        std::function<double(const ChainState&, int)> value;
        Moments target;
    };
    const int chains = 40;
    const Case cases[] = {
        // mu given delta = 0.05: exp(-100 (delta - mu)^2 / (2 mu^2)) on (t, 1),
        // piled against the threshold.
        {"mu",
         [](ChainState& s) {
             s.delta.assign(s.I, 0.05);
             s.mu.assign(s.I, 0.12);
         },
         serially<update_mu_intensity>, [](const ChainState& s, int c) { return s.mu[c]; },
         moments_of([](double m) { return std::exp(-100.0 * (0.05 - m) * (0.05 - m) / (2 * m * m)); },
                    t, 1.0)},
        // delta given mu = 0.9: normal(0.9, 0.09) cut at 1.
        {"delta",
         [](ChainState& s) {
             s.mu.assign(s.I, 0.9);
             s.delta.assign(s.I, 0.9);
             s.e_delta.assign(s.I, 0.05);
         },
         serially<update_delta_intensity>, [](const ChainState& s, int c) { return s.delta[c]; },
         moments_of([](double d) { return std::exp(-100.0 * (d - 0.9) * (d - 0.9) / (2 * 0.81)); },
                    0.0, 1.0)},
        // sigma: exponential with mean 0.05 (the clamp at 1e-6 is negligible).
        {"sigma1", [](ChainState& s) { s.sigma1.assign(s.I, 0.05); }, serially<update_sigma1_intensity>,
         [](const ChainState& s, int c) { return s.sigma1[c]; }, {0.05, 0.0025}},
        {"sigma2", [](ChainState& s) { s.sigma2.assign(s.I, 0.05); }, serially<update_sigma2_intensity>,
         [](const ChainState& s, int c) { return s.sigma2[c]; }, {0.05, 0.0025}},
        // f: uniform on [0, 1], with windows cut at both ends.
        {"f", [](ChainState& s) { s.e_f.assign(s.J, 0.3); }, serially<update_f_intensity>,
         [](const ChainState& s, int c) { return s.f[c]; }, {0.5, 1.0 / 12.0}},
        // frequencies: Beta(0.4, 1.6) (theta 2, ancestral 0.2), piled at 0.
        {"freq",
         [](ChainState& s) {
             s.beta.assign(s.J, -std::log(2.0));
             s.freq_ancestral.assign(s.I, 0.2);
         },
         serially<update_freq_intensity>,
         [](const ChainState& s, int c) { return static_cast<double>(s.pop[0].locus[c].freq); },
         {0.2, 0.2 * 0.8 / 3.0}},
        // The same on the logit scale, where no bound is near.
        {"freq on the logit scale",
         [](ChainState& s) {
             s.beta.assign(s.J, -std::log(2.0));
             s.freq_ancestral.assign(s.I, 0.2);
             use_logit_moves(s);
             for (auto& row : s.e_freq) row.assign(row.size(), 4.0);
         },
         serially<update_freq_intensity>,
         [](const ChainState& s, int c) { return static_cast<double>(s.pop[0].locus[c].freq); },
         {0.2, 0.2 * 0.8 / 3.0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState s = make_state(chains, c.update == serially<update_f_intensity> ? chains : 1, 0, false, 8);
        for (pop_data& p : s.pop)
            for (locus_data& r : p.locus) {
                r.nb_ind = 0;
                r.intensity.clear();
            }
        c.prepare(s);
        rebuild_terms(s);
        // Per chain: the mean of the values and of their squared deviation
        // from the target mean; the spread of these over the independent
        // chains gives the standard errors, whatever the autocorrelation.
        std::vector<double> first(chains, 0.0), second(chains, 0.0);
        const int burn = 500, sweeps = 8000;
        for (int sweep = 0; sweep < burn + sweeps; ++sweep) {
            c.update(s);
            if (sweep < burn) continue;
            for (int k = 0; k < chains; ++k) {
                const double d = c.value(s, k) - c.target.mean;
                first[k] += d / sweeps;
                second[k] += d * d / sweeps;
            }
        }
        EXPECT_EQ(s.log_likelihood, 0.0);
        const auto mean_and_se = [&](const std::vector<double>& x) {
            double m = 0.0, v = 0.0;
            for (double xi : x) m += xi / chains;
            for (double xi : x) v += (xi - m) * (xi - m) / (chains - 1);
            return std::pair<double, double>{m, std::sqrt(v / chains)};
        };
        const auto [bias, bias_se] = mean_and_se(first);
        const auto [spread, spread_se] = mean_and_se(second);
        // Five standard errors.
        EXPECT_LT(std::fabs(bias), 5.0 * bias_se);
        EXPECT_LT(std::fabs(spread - c.target.var), 5.0 * spread_se);
    }
}

}  // namespace
}  // namespace tarnwick
