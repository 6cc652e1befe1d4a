// The current-state terms change speed only: a chain run with them gives the
// same state, bit for bit, as one run without (every update computing its
// current side afresh), and after every sweep each kept cell (and, for band
// intensities, each individual's contribution) holds exactly what building
// the terms again from the state gives.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "model/current_terms.hpp"
#include "model/likelihood.hpp"
#include "intensity/intensity_updates.hpp"
#include "random/mtrand.hpp"
#include "test_states.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

// Empty when every cell of every locus that is not discarded equals, bit for
// bit, the cell built afresh from the state, and so does every kept
// individual contribution; else the first that differs.
std::string stale_cell(const ChainState& s) {
    ChainState fresh = s;
    setup_current_terms(fresh);
    if (fresh.terms.cells.size() != s.terms.cells.size()) return "different layout";
    for (int i = 0; i < s.I; ++i) {
        if (s.discarded_loci[i]) continue;
        for (int j = 0; j < s.J; ++j) {
            const double* a = s.terms.cell(i, j);
            const double* b = fresh.terms.cell(i, j);
            for (int k = 0; k < s.terms.width[i]; ++k) {
                if (std::memcmp(a + k, b + k, sizeof(double)) != 0) {
                    std::ostringstream out;
                    out.precision(17);
                    out << "locus " << i << ", population " << j << ", entry " << k << ": " << a[k] << " vs "
                        << b[k];
                    return out.str();
                }
            }
            // Band intensities: each individual's contribution.
            const std::size_t at = s.terms.first_value.empty() ? 0 : s.terms.first_value[i * s.J + j];
            for (int k = 0; k < (s.terms.values.empty() ? 0 : s.pop[j].locus[i].nb_ind); ++k) {
                if (std::memcmp(&s.terms.values[at + k], &fresh.terms.values[at + k], sizeof(double)) != 0)
                    return "locus " + std::to_string(i) + ", population " + std::to_string(j) + ", individual " +
                           std::to_string(k);
            }
        }
    }
    return "";
}

using Step = std::function<void(ChainState&)>;

Step each_kept_locus(void (*update)(ChainState&, int)) {
    return [update](ChainState& s) {
        for (int i = 0; i < s.I; ++i)
            if (!s.discarded_loci[i]) update(s, i);
    };
}

// The steps of one iteration of the driver's schedule for the data kind,
// locus effects and jumps of every kept locus included.
std::vector<Step> iteration(const ChainState& s) {
    if (is_codominant(s))
        return {update_beta_codominant, each_kept_locus(update_alpha_i_codominant), update_freq_codominant,
                each_kept_locus(jump_model_codominant)};
    std::vector<Step> steps = {update_beta, each_kept_locus(update_alpha_i), update_ancestral_freq};
    if (is_dominant(s)) {
        steps.insert(steps.end(), {update_f_random, update_freq});
    } else {
        steps.push_back(update_f_intensity);
        if (!s.SNP_genotypes)
            steps.insert(steps.end(), {update_mu_intensity, update_delta_intensity, update_sigma1_intensity,
                                       update_sigma2_intensity});
        steps.push_back(update_freq_intensity);
    }
    steps.push_back(each_kept_locus(jump_model));
    return steps;
}

struct Case {
    const char* name;
    StateOptions options;
    std::function<void(ChainState&)> prepare;
};

TEST(CurrentTerms, ChainWithTermsEqualsChainWithout) {
    const auto none = [](ChainState&) {};
    const Case cases[] = {
        {"codominant, one locus discarded", {DataKind::codominant, 5, 3, 31, false, 2}, none},
        // Every count 0: lnG(N + theta) and lnG(q theta + c) are the lnG they
        // share with theta and q theta.
        {"codominant without gene copies", {DataKind::codominant, 3, 2, 32, true, -1}, none},
        {"dominant, one locus discarded", {DataKind::dominant, 5, 3, 33, false, 0}, none},
        {"dominant under a beta Fis prior", {DataKind::dominant, 4, 3, 34, false, -1},
         [](ChainState& s) {
             s.prior_fis_unif = false;
             s.prior_fis_a = 2.0;
             s.prior_fis_b = 5.0;
         }},
        {"band intensities, one locus discarded", {DataKind::intensity, 4, 3, 35, false, 3}, none},
        {"SNP genotypes", {DataKind::snp, 4, 3, 36, false, -1}, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChainState plain = make_state(c.options);
        c.prepare(plain);
        // Wide enough jump proposals that additions and removals both happen.
        plain.mean_alpha.assign(plain.I, 0.2);
        plain.var_alpha.assign(plain.I, 0.5);
        plain.prior_odds = 1.0;
        ChainState cached = plain;
        setup_current_terms(cached);
        ASSERT_TRUE(cached.terms.ready);
        ASSERT_FALSE(plain.terms.ready);

        // Every step of 60 iterations, with the driver's full recomputation
        // of the log-likelihood every 7th iteration.
        const std::vector<Step> steps = iteration(plain);
        for (int sweep = 0; sweep < 60; ++sweep) {
            for (std::size_t k = 0; k < steps.size(); ++k) {
                SCOPED_TRACE("iteration " + std::to_string(sweep) + ", step " + std::to_string(k));
                randgen.seed(1000UL + 100UL * sweep + k);
                steps[k](plain);
                randgen.seed(1000UL + 100UL * sweep + k);
                steps[k](cached);
                ASSERT_EQ(test_states::state_difference(cached, plain), "");
                ASSERT_EQ(stale_cell(cached), "");
            }
            if (sweep % 7 == 0) {
                plain.log_likelihood = allelecount_loglikelihood(plain);
                cached.log_likelihood = allelecount_loglikelihood(cached);
                ASSERT_EQ(test_states::state_difference(cached, plain), "");
            }
        }
        // The chain moved: something of every kind was accepted.
        EXPECT_GT(cached.acc_beta[0], 0.0);
        EXPECT_GT(cached.acc_freq_ancestral[1], 0.0);
    }
}

}  // namespace
}  // namespace tarnwick
