// Bookkeeping of every update and jump of the genotype model, on small
// random states of each data kind it serves, with the sweeps the driver runs,
// on one thread and on a pool of three with every sweep cut into one-locus
// parts:
// - the running log_likelihood equals a full recomputation after every call
//   (and updates that do not own it never write it);
// - the current-state terms are, bit for bit, those built afresh from the
//   parameters after every call;
// - a call whose moves were all rejected leaves the state bit for bit as it
//   was, log_likelihood included;
// - a discarded locus is never touched;
// - every frequency and Fis stays within its bounds, and an accepted removal
//   leaves the locus effect exactly 0;
// - on the skewed kernels too: a term computed past the state's kernels leaves the cache or the
//   running total apart from the fresh ones (computed through the kernels).
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/pool_counts.hpp"
#include "genotype/single_locus_moves.hpp"
#include "model/proposal.hpp"
#include "random/mtrand.hpp"
#include "model/skewed_kernels.hpp"
#include "model/test_states.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

class BookkeepingTest : public ::testing::Test {
protected:
    void SetUp() override {
        randgen.seed(4242UL);
        set_smallest_part(1);
    }
    void TearDown() override { set_smallest_part(0); }
};

using Update = std::function<void(ChainState&, Engine&)>;

using Moved = std::function<bool(const ChainState& before, const ChainState& after)>;

// A move was accepted when its counter rose.
Moved counter_rose(std::vector<double> ChainState::*acc) {
    return [acc](const ChainState& before, const ChainState& after) {
        return !test_states::same_bits(before.*acc, after.*acc);
    };
}

Moved freq_counter_rose() {
    return [](const ChainState& before, const ChainState& after) { return before.acc_freq != after.acc_freq; };
}

// A jump was accepted when a model flag flipped.
Moved model_switched() {
    return [](const ChainState& before, const ChainState& after) {
        return before.alpha_included != after.alpha_included;
    };
}

// A pool's count was drawn anew when some count changed.
Moved pool_counts_changed() {
    return [](const ChainState& before, const ChainState& after) {
        for (int j = 0; j < after.J; ++j)
            for (int i = 0; i < after.I; ++i)
                if (before.pop[j].locus[i].data_allele_count != after.pop[j].locus[i].data_allele_count) return true;
        return false;
    };
}

// The locus-effect sweep of the sampling run: the loci with an effect.
void locus_effects(ChainState& s, Engine& e) { update_locus_effects(s, e, false); }

struct UpdateCase {
    std::string name;
    std::vector<DataKind> kinds;
    Update call;
    Moved moved;
    bool writes_loglik;
    void (*prepare)(ChainState&) = nullptr;  // run once on the fresh state
};

const std::vector<DataKind> not_codominant = {DataKind::dominant, DataKind::band_intensity, DataKind::snp};
// The kinds with the codominant moves: allele counts, and the pools' counts.
const std::vector<DataKind> counts = {DataKind::codominant, DataKind::pool};

std::vector<UpdateCase> update_cases() {
    return {
        {"update_beta", not_codominant, update_beta, counter_rose(&ChainState::acc_beta), false},
        {"update_beta_codominant", counts, update_beta_codominant,
         counter_rose(&ChainState::acc_beta), true},
        {"update_locus_effects", not_codominant, locus_effects, counter_rose(&ChainState::acc_alpha), false},
        {"update_locus_effects, codominant", counts, locus_effects,
         counter_rose(&ChainState::acc_alpha), true},
        {"update_ancestral_freq", not_codominant, update_ancestral_freq,
         counter_rose(&ChainState::acc_freq_ancestral), false},
        {"update_freq", {DataKind::dominant}, update_freq, freq_counter_rose(), true},
        // Steps wide enough on the logit scale that moves are also rejected.
        {"update_freq on the logit scale", {DataKind::dominant},
         [](ChainState& s, Engine& e) {
             for (auto& row : s.e_freq) row.assign(row.size(), 3.0);
             update_freq(s, e);
         },
         freq_counter_rose(), true, test_states::use_logit_frequencies},
        {"update_freq_codominant", counts, update_freq_codominant,
         counter_rose(&ChainState::acc_freq_ancestral), true},
        // Wide windows cut at the prior's bounds, so that moves are also rejected.
        {"update_f_random, uniform prior on [0.1, 0.8]", {DataKind::dominant},
         [](ChainState& s, Engine& e) {
             s.prior_fis_lb = 0.1;
             s.prior_fis_hb = 0.8;
             s.e_f.assign(s.J, 0.5);
             update_f_random(s, e);
         },
         counter_rose(&ChainState::acc_f), true},
        {"update_f_random, beta prior (2, 5)", {DataKind::dominant},
         [](ChainState& s, Engine& e) {
             s.prior_fis_unif = false;
             s.prior_fis_a = 2.0;
             s.prior_fis_b = 5.0;
             s.e_f.assign(s.J, 0.5);
             update_f_random(s, e);
         },
         counter_rose(&ChainState::acc_f), true},
        // A narrow proposal of new effects, so that jumps both ways are accepted.
        {"jump_models", not_codominant,
         [](ChainState& s, Engine& e) {
             s.var_alpha.assign(s.I, 0.05);
             jump_models(s, e);
         },
         model_switched(), false},
        // -logit_freq at loci whose counted allele is rare, or near
        // fixation (every other locus): the jumps move the frequencies of
        // that tail with the effect, and with them the data terms.
        {"jump_models moving the frequencies", not_codominant,
         [](ChainState& s, Engine& e) {
             s.jump_moves_freq.assign(s.I, jump_tail_lower);
             for (int i = 1; i < s.I; i += 2) s.jump_moves_freq[i] = jump_tail_upper;
             s.var_alpha.assign(s.I, 0.05);
             jump_models(s, e);
         },
         model_switched(), true, test_states::use_logit_frequencies},
        {"jump_models, codominant", counts,
         [](ChainState& s, Engine& e) {
             s.var_alpha.assign(s.I, 0.05);
             jump_models(s, e);
         },
         model_switched(), true},
        {"update_pool_counts", {DataKind::pool}, update_pool_counts, pool_counts_changed(), true},
    };
}

// The state of `shape` on the kernels k, its terms and total built on them.
ChainState state_on(const StateOptions& shape, const BatchKernels& k) {
    ChainState s = make_state(shape);
    s.kernels = &k;
    test_states::rebuild_terms(s);
    return s;
}

// Empty when every bounded value of the state is within its bounds.
std::string bounds_violation(const ChainState& s) {
    // Under -logit_freq the logit is the frequency; its printed float may
    // reach 0 or 1.
    const float fmin = s.logit_freq ? 0.0f : static_cast<float>(1e-6);
    const float fmax = s.logit_freq ? 1.0f : static_cast<float>(0.999999);
    for (int j = 0; j < s.J; ++j) {
        for (int i = 0; i < s.I; ++i) {
            const float p = s.pop[j].locus[i].freq;
            if (!(p >= fmin && p <= fmax)) return "freq out of bounds";
        }
        const double lo = s.prior_fis_unif ? s.prior_fis_lb : 1e-4;
        const double hi = s.prior_fis_unif ? s.prior_fis_hb : 0.9999;
        if (!s.f.empty() && !(s.f[j] >= lo && s.f[j] <= hi)) return "f out of bounds";
    }
    for (int i = 0; i < s.I; ++i) {
        if (!(s.freq_ancestral[i] >= 1e-6 && s.freq_ancestral[i] <= 0.999999)) return "freq_ancestral out of bounds";
        if (s.freq_locus.empty()) continue;
        double sum = 0.0;
        for (double q : s.freq_locus[i].allele) {
            if (!(q > 0.0)) return "allele frequency not positive";
            sum += q;
        }
        if (std::fabs(sum - 1.0) > 1e-12) return "allele frequencies do not sum to 1";
    }
    return "";
}

// Runs `sweeps` calls of the update and checks the bookkeeping after each;
// returns the number of calls with and without an accepted move.
std::pair<int, int> run_and_check(const UpdateCase& c, ChainState& s, Engine& e, int sweeps) {
    const int discarded = 1;
    const std::vector<double> discarded_values = test_states::locus_values(s, discarded);
    int with_move = 0, without_move = 0;
    bool failed = false;
    const auto fail = [&](int n) {
        failed = true;
        return ::testing::Message() << "call " << n << ": ";
    };
    for (int n = 0; n < sweeps; ++n) {
        const ChainState before = s;
        c.call(s, e);
        if (c.moved(before, s)) {
            ++with_move;
        } else {
            ++without_move;
            const std::string diff = test_states::state_difference(before, s);
            if (!diff.empty()) ADD_FAILURE() << fail(n) << "rejected everything but changed " << diff;
        }
        if (!c.writes_loglik && !test_states::same_bits(s.log_likelihood, before.log_likelihood))
            ADD_FAILURE() << fail(n) << "wrote log_likelihood";
        const double fresh = test_states::fresh_loglikelihood(s);
        if (!(std::fabs(s.log_likelihood - fresh) <= 1e-10 * std::fabs(fresh) + 1e-12))
            ADD_FAILURE() << fail(n) << "running " << s.log_likelihood << " vs recomputed " << fresh;
        const std::string stale = test_states::cache_difference(s);
        if (!stale.empty()) ADD_FAILURE() << fail(n) << "current-state terms stale: " << stale;
        const std::string bad = bounds_violation(s);
        if (!bad.empty()) ADD_FAILURE() << fail(n) << bad;
        if (!test_states::same_bits(test_states::locus_values(s, discarded), discarded_values))
            ADD_FAILURE() << fail(n) << "touched the discarded locus";
        for (int i = 0; i < s.I; ++i)
            if (before.alpha_included[i] && !s.alpha_included[i] && !test_states::same_bits(s.alpha[i], 0.0))
                ADD_FAILURE() << fail(n) << "removal left alpha[" << i << "] = " << s.alpha[i];
        if (failed) break;  // the later calls would only repeat the first fault
    }
    return {with_move, without_move};
}

// One population and one locus taking part (locus 1 is discarded), so that a
// call makes a single move and calls without an accepted move are common;
// then a larger state, where every call sweeps many cells.
TEST_F(BookkeepingTest, EveryUpdateOnEveryKind) {
    ThreadPool pool(3);
    Engine threaded(&pool);
    for (const UpdateCase& c : update_cases()) {
        for (DataKind kind : c.kinds) {
            for (const BatchKernels* k : {&described_kernels(), &test_states::skewed_kernels()})
            for (const StateOptions& shape : {StateOptions{kind, 2, 1, 21, false, 1}, StateOptions{kind, 5, 3, 22, false, 1}})
            for (Engine* e : {&serial_engine(), &threaded}) {
                SCOPED_TRACE(c.name + " on " + test_states::kind_name(kind) + ", I = " + std::to_string(shape.I) +
                             ", J = " + std::to_string(shape.J) + ", " + std::to_string(e->workers()) + " threads, " +
                             k->name + " kernels");
                // Each run on its own stream, whatever the cases before it draw.
                randgen.seed(4242UL);
                ChainState s = state_on(shape, *k);
                if (c.prepare) c.prepare(s);
                const auto [with_move, without_move] = run_and_check(c, s, *e, 400);
                EXPECT_GE(with_move, 10) << "too few accepted moves to check";
                if (shape.J == 1) {
                    EXPECT_GE(without_move, 10) << "too few rejected moves to check";
                }
            }
        }
    }
}

// A population move over more loci than one batch of its terms holds (the
// loci of a part are cut into batches by the widths of their cells, which
// differ from locus to locus here), with discarded loci among them: the
// cache and the total stay those built afresh, on either kernels.
TEST_F(BookkeepingTest, PopulationMovesOverManyBatches) {
    struct Case {
        DataKind kind;
        void (*update)(ChainState&, Engine&);
    };
    for (const Case& c : {Case{DataKind::codominant, update_beta_codominant}, Case{DataKind::pool, update_beta_codominant},
                          Case{DataKind::dominant, update_beta}})
        for (const BatchKernels* k : {&described_kernels(), &test_states::skewed_kernels()}) {
            SCOPED_TRACE(std::string(test_states::kind_name(c.kind)) + ", " + k->name + " kernels");
            randgen.seed(4242UL);
            ChainState s = make_state({c.kind, 300, 2, 23, false, 7});
            for (int i : {0, 150, 151, 299}) s.discarded_loci[i] = 1;
            s.kernels = k;
            test_states::rebuild_terms(s);
            s.var_prop_beta.assign(s.J, 0.05);
            double accepted = 0.0;
            for (int n = 0; n < 10; ++n) {
                c.update(s, serial_engine());
                const double fresh = test_states::fresh_loglikelihood(s);
                ASSERT_NEAR(s.log_likelihood, fresh, 1e-10 * std::fabs(fresh)) << "sweep " << n;
                ASSERT_EQ(test_states::cache_difference(s), "") << "sweep " << n;
            }
            for (double a : s.acc_beta) accepted += a;
            EXPECT_GE(accepted, 5.0) << "too few accepted moves to check";
        }
}

// More populations than one batch of a locus's terms holds (the theta sides,
// the frequency moves' logs and the band terms after moves of Fis are taken
// a batch of cells at a time): the moves of every cell of the locus, the
// last batch's short one included,
// keep the cache and the total those built afresh, on either kernels.
TEST_F(BookkeepingTest, LocusMovesOverManyBatches) {
    const std::vector<std::pair<const char*, Update>> updates = {
        {"update_freq", update_freq},
        {"update_ancestral_freq", update_ancestral_freq},
        {"update_f_random", update_f_random},
        {"update_locus_effects", locus_effects},
        {"jump_models", [](ChainState& s, Engine& e) {
             s.var_alpha.assign(s.I, 0.05);
             jump_models(s, e);
         }}};
    for (const auto& [name, update] : updates)
        for (const BatchKernels* k : {&described_kernels(), &test_states::skewed_kernels()}) {
            SCOPED_TRACE(std::string(name) + ", " + k->name + " kernels");
            randgen.seed(4242UL);
            ChainState s = state_on({DataKind::dominant, 3, 70, 24, false, 1}, *k);
            const ChainState initial = s;
            for (int n = 0; n < 20; ++n) {
                update(s, serial_engine());
                const double fresh = test_states::fresh_loglikelihood(s);
                ASSERT_NEAR(s.log_likelihood, fresh, 1e-10 * std::fabs(fresh)) << "sweep " << n;
                ASSERT_EQ(test_states::cache_difference(s), "") << "sweep " << n;
            }
            EXPECT_NE(test_states::state_difference(initial, s), "") << "no move was accepted";
        }
}

// The driver's sweep for each kind, many times over: the running total stays
// the full recomputation whatever the mix of moves.
TEST_F(BookkeepingTest, FullSweepsKeepTheRunningTotal) {
    struct Case {
        DataKind kind;
        const BatchKernels& kernels;
    };
    for (const Case& c : {Case{DataKind::codominant, described_kernels()}, Case{DataKind::dominant, described_kernels()},
                          Case{DataKind::band_intensity, described_kernels()}, Case{DataKind::snp, described_kernels()},
                          Case{DataKind::pool, described_kernels()}, Case{DataKind::codominant, test_states::skewed_kernels()},
                          Case{DataKind::dominant, test_states::skewed_kernels()},
                          Case{DataKind::band_intensity, test_states::skewed_kernels()},
                          Case{DataKind::snp, test_states::skewed_kernels()},
                          Case{DataKind::pool, test_states::skewed_kernels()}}) {
        const DataKind kind = c.kind;
        SCOPED_TRACE(std::string(test_states::kind_name(kind)) + ", " + c.kernels.name + " kernels");
        ChainState s = state_on({kind, 5, 3, 33, false, 2}, c.kernels);
        const bool codom = kind_traits(kind).allele_counts;
        for (int n = 0; n < 500; ++n) {
            if (kind == DataKind::pool) update_pool_counts(s, serial_engine());
            codom ? update_beta_codominant(s, serial_engine()) : update_beta(s, serial_engine());
            for (int i = 0; i < s.I; ++i)
                if (!s.discarded_loci[i] && s.alpha_included[i])
                    codom ? update_alpha_i_codominant(s, serial_engine(), i) : update_alpha_i(s, serial_engine(), i);
            if (!codom) update_ancestral_freq(s, serial_engine());
            if (kind == DataKind::dominant) update_f_random(s, serial_engine());
            if (kind == DataKind::dominant) update_freq(s, serial_engine());
            if (codom) update_freq_codominant(s, serial_engine());
            for (int i = 0; i < s.I; ++i)
                if (!s.discarded_loci[i]) codom ? jump_model_codominant(s, serial_engine(), i) : jump_model(s, serial_engine(), i);
        }
        const double fresh = test_states::fresh_loglikelihood(s);
        EXPECT_NEAR(s.log_likelihood, fresh, 1e-10 * std::fabs(fresh));
        EXPECT_EQ(bounds_violation(s), "");
    }
}

// A proposal scale of 0 proposes the current value: R = 0, and u < 1 makes
// every such move accepted, with the value unchanged.
TEST_F(BookkeepingTest, ZeroProposalScaleIsAlwaysAccepted) {
    struct Case {
        const char* name;
        DataKind kind;
        void (*call)(ChainState&);
        int moves_per_call;  // J = 2 populations or one locus
    };
    const Case cases[] = {
        {"update_beta", DataKind::dominant, [](ChainState& s) { update_beta(s, serial_engine()); }, 2},
        {"update_beta_codominant", DataKind::codominant,
         [](ChainState& s) { update_beta_codominant(s, serial_engine()); }, 2},
        {"update_alpha_i", DataKind::dominant, [](ChainState& s) { update_alpha_i(s, serial_engine(), 0); }, 1},
        {"update_alpha_i_codominant", DataKind::codominant, [](ChainState& s) { update_alpha_i_codominant(s, serial_engine(), 0); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState s = make_state({c.kind, 3, 2, 5});
        s.var_prop_beta.assign(s.J, 0.0);
        s.var_prop_alpha.assign(s.I, 0.0);
        const ChainState before = s;
        for (int n = 0; n < 50; ++n) c.call(s);
        EXPECT_TRUE(test_states::same_bits(s.beta, before.beta));
        EXPECT_TRUE(test_states::same_bits(s.alpha, before.alpha));
        const double moves = 50.0 * c.moves_per_call;
        double accepted = 0.0;
        for (double a : s.acc_beta) accepted += a;
        for (double a : s.acc_alpha) accepted += a;
        EXPECT_EQ(accepted, moves);
        EXPECT_NEAR(s.log_likelihood, before.log_likelihood, 1e-12 * std::fabs(before.log_likelihood));
    }
}

}  // namespace
}  // namespace tarnwick
