// The sweeps of every data kind, run by the engine on one thread and on a
// pool of three with every sweep cut into one-locus parts, give the same
// state bit for bit; after every sweep each kept cell (and, for band
// intensities, each individual's contribution) holds exactly what building
// the terms again from the state gives.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/test_engine.hpp"
#include "engine/thread_pool.hpp"
#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/pool_counts.hpp"
#include "intensity/intensity_updates.hpp"
#include "model/likelihood.hpp"
#include "model/test_states.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

using Step = std::function<void(ChainState&, Engine&)>;

// The sweeps of one iteration of the driver's schedule for the data kind,
// locus effects and jumps of every kept locus included.
std::vector<Step> iteration(const ChainState& s) {
    const Step locus_effects = [](ChainState& c, Engine& e) { update_locus_effects(c, e, false); };
    if (s.kind == DataKind::codominant) return {update_beta_codominant, locus_effects, update_freq_codominant, jump_models};
    if (s.kind == DataKind::pool)
        return {update_pool_counts, update_beta_codominant, locus_effects, update_freq_codominant, jump_models};
    std::vector<Step> steps = {update_beta, locus_effects, update_ancestral_freq};
    if (s.kind == DataKind::dominant) {
        steps.insert(steps.end(), {update_f_random, update_freq});
    } else {
        steps.push_back(update_f_intensity);
        if (s.kind == DataKind::band_intensity)
            steps.insert(steps.end(), {update_mu_intensity, update_delta_intensity, update_sigma1_intensity,
                                       update_sigma2_intensity});
        steps.push_back(update_freq_intensity);
    }
    steps.push_back(jump_models);
    return steps;
}

struct Case {
    const char* name;
    StateOptions options;
    std::function<void(ChainState&)> prepare;
};

TEST(Sweeps, OnAPoolAsOnOneThreadWithTheTermsFresh) {
    set_smallest_part(1);
    ThreadPool pool(3);
    Engine threaded(&pool);
    // The pool's population moves in blocks of two (the last one short),
    // the one thread's in one block of all populations: the same states.
    threaded.limit_population_block(2);
    const auto none = [](ChainState&) {};
    const auto logit = [](ChainState& s) {
        test_states::use_logit_frequencies(s);
        for (auto& row : s.e_freq) row.assign(row.size(), 2.0);
    };
    const Case cases[] = {
        {"codominant, one locus discarded", {DataKind::codominant, 5, 3, 31, false, 2}, none},
        // Every count 0: lnG(N + theta) and lnG(q theta + c) are the lnG they
        // share with theta and q theta.
        {"codominant without gene copies", {DataKind::codominant, 3, 2, 32, true, -1}, none},
        {"dominant, one locus discarded", {DataKind::dominant, 5, 3, 33, false, 0}, none},
        {"pooled reads, one locus discarded", {DataKind::pool, 5, 3, 40, false, 2}, none},
        {"dominant under a beta Fis prior", {DataKind::dominant, 4, 3, 34, false, -1},
         [](ChainState& s) {
             s.prior_fis_unif = false;
             s.prior_fis_a = 2.0;
             s.prior_fis_b = 5.0;
         }},
        {"band intensities, one locus discarded", {DataKind::band_intensity, 4, 3, 35, false, 3}, none},
        {"SNP genotypes", {DataKind::snp, 4, 3, 36, false, -1}, none},
        // The population frequencies moved on the logit scale.
        {"dominant, frequencies on the logit scale", {DataKind::dominant, 5, 3, 37, false, 0}, logit},
        {"band intensities, frequencies on the logit scale", {DataKind::band_intensity, 4, 3, 38, false, 3}, logit},
        {"SNP genotypes, frequencies on the logit scale", {DataKind::snp, 4, 3, 39, false, -1}, logit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState one_thread = make_state(c.options);
        c.prepare(one_thread);
        test_states::rebuild_terms(one_thread);
        // Wide enough jump proposals that additions and removals both happen.
        one_thread.mean_alpha.assign(one_thread.I, 0.2);
        one_thread.var_alpha.assign(one_thread.I, 0.5);
        one_thread.prior_odds = 1.0;
        ChainState on_pool = one_thread;

        // Every step of 60 iterations, with the driver's full recomputation
        // of the log-likelihood every 7th iteration.
        const std::vector<Step> steps = iteration(one_thread);
        for (int sweep = 0; sweep < 60; ++sweep) {
            for (std::size_t k = 0; k < steps.size(); ++k) {
                SCOPED_TRACE("iteration " + std::to_string(sweep) + ", step " + std::to_string(k));
                randgen.seed(1000UL + 100UL * sweep + k);
                steps[k](one_thread, serial_engine());
                randgen.seed(1000UL + 100UL * sweep + k);
                steps[k](on_pool, threaded);
                ASSERT_EQ(test_states::state_difference(on_pool, one_thread), "");
                ASSERT_EQ(test_states::cache_difference(one_thread), "");
                ASSERT_EQ(test_states::cache_difference(on_pool), "");
            }
            if (sweep % 7 == 0) {
                one_thread.log_likelihood = allelecount_loglikelihood(one_thread);
                on_pool.log_likelihood = allelecount_loglikelihood(on_pool);
                ASSERT_EQ(test_states::state_difference(on_pool, one_thread), "");
            }
        }
        // The chain moved: something of every kind was accepted.
        EXPECT_GT(on_pool.acc_beta[0], 0.0);
        EXPECT_GT(on_pool.acc_freq_ancestral[1], 0.0);
        if (!kind_traits(on_pool.kind).allele_counts) {
            EXPECT_GT(on_pool.acc_freq[1][0], 0.0);
        }
    }
    set_smallest_part(0);
}

}  // namespace
}  // namespace tarnwick
