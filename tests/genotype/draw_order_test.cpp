// The random draws of every update and jump: which draws, in which order,
// feeding which proposal, and how many generator outputs a call consumes.
//
// Each case replays the draws of one call on a copy of the generator, as the
// model prescribes them (proposal draws, then the acceptance draw, item by
// item), and predicts every proposed value. After the real call an accepted
// item must hold exactly the predicted value, a rejected one its old value,
// and the generator must stand where the replay left its copy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "genotype/MHupdates.hpp"
#include "genotype/RJupdates.hpp"
#include "genotype/single_locus_moves.hpp"
#include "model/proposal.hpp"
#include "random/mtrand.hpp"
#include "model/test_states.hpp"
#include "engine/test_engine.hpp"

namespace tarnwick {
namespace {

using test_states::DataKind;
using test_states::make_state;
using test_states::StateOptions;

// randgen is shared by every test in the program. Seeding it before each test keeps the sequence,
// and so the accepted and rejected moves, independent of which tests ran earlier.
class DrawOrderTest : public ::testing::Test {
protected:
    void SetUp() override { randgen.seed(777UL); }
};

using Getter = std::function<double(const ChainState&)>;

// One proposed value: where the move stores it, what shows that the move was
// accepted, and the value predicted from the replayed draws.
struct Prediction {
    // Read from the state after the call and, for a rejected item, from the state before it as
    // well, so it must not hold on to either state.
    Getter value;
    // Only a change between the two states counts, so an acceptance counter and an inclusion flag
    // that flips either way both serve.
    Getter accepted_marker;
    // Compared bit for bit with the stored value, so it must already have the precision of the
    // field: a float field needs a prediction rounded to float.
    double proposed;
};

using Replay = std::function<std::vector<Prediction>(const ChainState& before, MTRand& ref)>;

// One row of the test table. The shape builds the state, prepare adjusts it once, and then each
// iteration runs the replay on a copy of the generator before the real call runs on randgen.
struct DrawCase {
    std::string name;
    StateOptions shape;
    std::function<void(ChainState&)> prepare;
    std::function<void(ChainState&)> call;
    Replay replay;
    // Evaluated on the state before the call, because a jump's cost depends on whether the effect
    // was held at that time. It is null where redraws make the count vary.
    std::function<int(const ChainState&)> outputs;  // generator outputs per call, where fixed
};

double clamp_freq(double p) { return p <= 1e-6 ? 1e-6 : (p >= 0.999999 ? 0.999999 : p); }

// Outputs of the generator between `start` and `now`, found by stepping a copy
// of `start` until its next outputs are those of `now`.
int outputs_between(const MTRand& start, const MTRand& now) {
    // Both arguments are copied before drawing, so measuring never advances the generator under
    // test. Four successive 32-bit outputs identify a position; a single one could match by
    // chance.
    MTRand probe_now = now;
    uint32_t ahead[4];
    for (uint32_t& x : ahead) x = probe_now.randInt();
    MTRand step = start;
    // The comparison comes before the step, so a call that draws nothing gives 0. If no position
    // matches within the limit, the result is -1, which no expected count equals.
    for (int n = 0; n < 100000; ++n) {
        MTRand probe = step;
        bool same = true;
        for (uint32_t x : ahead) same = same && probe.randInt() == x;
        if (same) return n;
        step.randInt();
    }
    return -1;
}

Replay replay_beta() {
    return [](const ChainState& s, MTRand& ref) {
        std::vector<Prediction> p;
        for (int j = 0; j < s.J; ++j) {
            // var_prop_beta is passed as it stands, while replay_jump takes the square root of its
            // variance first, so this value acts on the scale of a standard deviation.
            const double d = ref.randNorm(0.0, s.var_prop_beta[j]);
            // The old value comes from the state before the whole call. That is enough because
            // each j is visited once, so no earlier item has changed beta[j].
            p.push_back({[j](const ChainState& t) { return t.beta[j]; },
                         [j](const ChainState& t) { return t.acc_beta[j]; }, s.beta[j] + d});
            // The result is dropped, since the marker shows the outcome, but the draw must be
            // taken or the next item's proposal would start one output early.
            ref.randDblExc();
        }
        return p;
    };
}

Replay replay_alpha(int i) {
    return [i](const ChainState& s, MTRand& ref) {
        const double d = ref.randNorm(0.0, s.var_prop_alpha[i]);
        ref.randDblExc();
        return std::vector<Prediction>{{[i](const ChainState& t) { return t.alpha[i]; },
                                        [i](const ChainState& t) { return t.acc_alpha[i]; }, s.alpha[i] + d}};
    };
}

Replay replay_ancestral() {
    return [](const ChainState& s, MTRand& ref) {
        std::vector<Prediction> p;
        for (int i = 0; i < s.I; ++i) {
            // A discarded locus uses no draws at all, not even an acceptance draw; drawing here
            // would shift every later locus.
            if (s.discarded_loci[i]) continue;
            const Window w0 = window(s.freq_ancestral[i], s.e_ancestral[i], 1e-6, 0.999999);
            const double x = ref.randDblExc(w0.width);
            p.push_back({[i](const ChainState& t) { return t.freq_ancestral[i]; },
                         [i](const ChainState& t) { return t.acc_freq_ancestral[i]; }, clamp_freq(w0.lo + x)});
            ref.randDblExc();
        }
        return p;
    };
}

// The mixture choice comes first, then the draw in the chosen window.
Replay replay_freq() {
    return [](const ChainState& s, MTRand& ref) {
        std::vector<Prediction> p;
        for (int j = 0; j < s.J; ++j) {
            // Populations are the outer loop and loci the inner one. Swapping them would consume
            // the same number of outputs but hand them to the wrong cells.
            for (int i = 0; i < s.I; ++i) {
                if (s.discarded_loci[i]) continue;
                const double p0 = s.pop[j].locus[i].freq;
                const double e = s.e_freq[i][j];
                const double c = ref.rand();
                // The choice must be known before the window is formed, as it sets the width: with
                // e = 0.4, c = 0.3 uses 0.4 and c = 0.7 uses 0.004.
                const Window w = window(p0, c < 0.5 ? e : e / 100.0, 1e-6, 0.999999);
                const double x = ref.rand(w.width);
                // The frequency is stored as a float, so the prediction is rounded the same way
                // after clamping. A double such as 0.1 would differ in its bits from the stored
                // 0.1f.
                const float stored = static_cast<float>(clamp_freq(w.lo + x));
                p.push_back({[i, j](const ChainState& t) { return t.pop[j].locus[i].freq; },
                             [i, j](const ChainState& t) { return t.acc_freq[i][j]; }, stored});
                ref.randDblExc();
            }
        }
        return p;
    };
}

Replay replay_freq_codominant() {
    return [](const ChainState& s, MTRand& ref) {
        std::vector<Prediction> p;
        for (int i = 0; i < s.I; ++i) {
            if (s.discarded_loci[i]) continue;
            // randInt(n) includes n, so three alleles give top = 2 and indices 0 to 2.
            const auto top = static_cast<uint32_t>(s.freq_locus[i].nb_alleles - 1);
            const int k1 = static_cast<int>(ref.randInt(top));
            int k2;
            // Redraws until the alleles differ, so the number of outputs varies. With one allele
            // both indices would stay 0 and the loop would not end.
            do k2 = static_cast<int>(ref.randInt(top));
            while (k2 == k1);
            const double s1 = s.freq_locus[i].allele[k1], s2 = s.freq_locus[i].allele[k2];
            // The upper bound s1 + s2 keeps the second allele from going negative. From 0.2 and
            // 0.3, a proposal of 0.35 leaves 0.15 and the pair still sums to 0.5.
            const Window w0 = window(s1, s.e_ancestral[i], 0.0, s1 + s2);
            const double t1 = w0.lo + ref.randDblExc(w0.width);
            // Both alleles move in one proposal and share one marker, so an accepted pair counts
            // as two accepted predictions in the test.
            const Getter marker = [i](const ChainState& t) { return t.acc_freq_ancestral[i]; };
            p.push_back({[i, k1](const ChainState& t) { return t.freq_locus[i].allele[k1]; }, marker, t1});
            // The order of operations matters: (s1 + s2) - t1 is equal on paper but can round to
            // different bits.
            p.push_back({[i, k2](const ChainState& t) { return t.freq_locus[i].allele[k2]; }, marker, (s1 - t1) + s2});
            ref.randDblExc();
        }
        return p;
    };
}

Replay replay_f(bool uniform_prior) {
    return [uniform_prior](const ChainState& s, MTRand& ref) {
        std::vector<Prediction> p;
        for (int j = 0; j < s.J; ++j) {
            double f1;
            // The two priors differ in the window's bounds, in the kind of uniform draw and in the
            // clamp. Under the beta prior a draw of 0.00003 becomes 0.0001; the uniform branch has
            // no clamp.
            if (uniform_prior) {
                const Window w0 = window(s.f[j], s.e_f[j], s.prior_fis_lb, s.prior_fis_hb);
                f1 = w0.lo + ref.randDblExc(w0.width);
            } else {
                const Window w0 = window(s.f[j], s.e_f[j], 0.0, 1.0);
                f1 = w0.lo + ref.rand(w0.width);
                f1 = f1 <= 1e-4 ? 1e-4 : (f1 >= 0.9999 ? 0.9999 : f1);
            }
            p.push_back({[j](const ChainState& t) { return t.f[j]; }, [j](const ChainState& t) { return t.acc_f[j]; }, f1});
            ref.randDblExc();
        }
        return p;
    };
}

// An addition draws the new effect from N(mean_alpha, var_alpha) (variance 5
// when the pilot estimate is not positive); a removal draws only the test.
Replay replay_jump(int i) {
    return [i](const ChainState& s, MTRand& ref) {
        // Stays 0 for a removal, the value alpha must hold once the effect is dropped.
        double a1 = 0.0;
        if (!s.alpha_included[i]) {
            const double v = s.var_alpha[i] > 0.0 ? s.var_alpha[i] : 5.0;
            a1 = ref.randNorm(s.mean_alpha[i], std::sqrt(v));
        }
        ref.randDblExc();
        return std::vector<Prediction>{{[i](const ChainState& t) { return t.alpha[i]; },
                                        [i](const ChainState& t) { return static_cast<double>(t.alpha_included[i]); },
                                        a1}};
    };
}

int not_discarded(const ChainState& s) {
    int n = 0;
    for (char d : s.discarded_loci) n += !d;
    return n;
}

std::vector<DrawCase> draw_cases() {
    const auto none = [](ChainState&) {};
    // The shapes differ only in the kind of data: four loci in two populations, so update_beta,
    // for instance, must consume 3 * 2 = 6 outputs. Locus 2, used by the single-locus cases, must
    // stay within the shape.
    const StateOptions dom{DataKind::dominant, 4, 2, 3, false, 1};
    const StateOptions codom{DataKind::codominant, 4, 2, 3, false, 1};
    const StateOptions matrix{DataKind::band_intensity, 4, 2, 3, false, 1};
    return {
        {"update_beta", dom, none, serially<update_beta>, replay_beta(), [](const ChainState& s) { return 3 * s.J; }},
        {"update_beta on band intensities", matrix, none, serially<update_beta>, replay_beta(),
         [](const ChainState& s) { return 3 * s.J; }},
        {"update_beta_codominant", codom, none, serially<update_beta_codominant>, replay_beta(),
         [](const ChainState& s) { return 3 * s.J; }},
        {"update_alpha_i", dom, none, [](ChainState& s) { update_alpha_i(s, serial_engine(), 2); }, replay_alpha(2),
         [](const ChainState&) { return 3; }},
        {"update_alpha_i_codominant", codom, none, [](ChainState& s) { update_alpha_i_codominant(s, serial_engine(), 2); },
         replay_alpha(2), [](const ChainState&) { return 3; }},
        {"update_ancestral_freq", dom, [](ChainState& s) { s.e_ancestral.assign(s.I, 0.6); }, serially<update_ancestral_freq>,
         replay_ancestral(), [](const ChainState& s) { return 2 * not_discarded(s); }},
        {"update_freq", dom, none, serially<update_freq>, replay_freq(),
         [](const ChainState& s) { return 3 * s.J * not_discarded(s); }},
        {"update_freq_codominant", codom, none, serially<update_freq_codominant>, replay_freq_codominant(), nullptr},
        {"update_f_random, uniform prior", dom,
         [](ChainState& s) {
             // Bounds strictly inside 0 and 1 let the test tell a window held to the prior's range
             // from one held to the whole unit interval.
             s.prior_fis_lb = 0.2;
             s.prior_fis_hb = 0.6;
             s.e_f.assign(s.J, 0.3);
         },
         serially<update_f_random>, replay_f(true), [](const ChainState& s) { return 2 * s.J; }},
        {"update_f_random, beta prior", dom,
         [](ChainState& s) {
             // Selects the other branch of replay_f; the case above relies on the setting
             // make_state gives this flag.
             s.prior_fis_unif = false;
             s.prior_fis_a = 2.0;
             s.prior_fis_b = 3.0;
             s.e_f.assign(s.J, 0.3);
         },
         serially<update_f_random>, replay_f(false), [](const ChainState& s) { return 2 * s.J; }},
        // Frequencies at the ancestral value leave the data term mild, so
        // that jumps both ways are accepted.
        {"jump_model", dom,
         [](ChainState& s) {
             // Odds of 1 give both models the same prior weight, a share of 1 / (1 + 1) = 0.5,
             // which helps moves in both directions.
             s.prior_odds = 1.0;
             s.pop[0].locus[2].freq = s.pop[1].locus[2].freq = static_cast<float>(s.freq_ancestral[2]);
         },
         [](ChainState& s) { jump_model(s, serial_engine(), 2); },
         replay_jump(2), [](const ChainState& s) { return s.alpha_included[2] ? 1 : 3; }},
        {"jump_model, pilot variance 0", dom,
         [](ChainState& s) {
             s.prior_odds = 1.0;
             // Forces the fallback variance of 5, so an addition is drawn with a standard
             // deviation of about 2.236 around mean_alpha.
             s.var_alpha[2] = 0.0;
             s.pop[0].locus[2].freq = s.pop[1].locus[2].freq = static_cast<float>(s.freq_ancestral[2]);
         },
         [](ChainState& s) { jump_model(s, serial_engine(), 2); }, replay_jump(2),
         [](const ChainState& s) { return s.alpha_included[2] ? 1 : 3; }},
        {"jump_model_codominant", codom, [](ChainState& s) { s.prior_odds = 1.0; },
         [](ChainState& s) { jump_model_codominant(s, serial_engine(), 2); }, replay_jump(2),
         [](const ChainState& s) { return s.alpha_included[2] ? 1 : 3; }},
    };
}

TEST_F(DrawOrderTest, EveryUpdateDrawsInOrder) {
    for (const DrawCase& c : draw_cases()) {
        SCOPED_TRACE(c.name);
        // Each case gets a new state, but this loop does not reseed randgen, so adding or
        // reordering cases can change the draws of those that follow.
        ChainState s = make_state(c.shape);
        c.prepare(s);
        // prepare writes fields directly, so the terms derived from them must be rebuilt before
        // the first call.
        test_states::rebuild_terms(s);
        int accepted = 0, rejected = 0;
        // Ends this case at the first bad call, since every later call would start from a state
        // already in doubt; the other cases still run.
        bool failed = false;
        for (int call = 0; call < 200 && !failed; ++call) {
            const ChainState before = s;
            const MTRand start = randgen;
            MTRand ref = randgen;
            // The replay must come before the call: it needs the old state and the generator's
            // starting position, and it advances only ref.
            const std::vector<Prediction> predicted = c.replay(before, ref);
            c.call(s);
            for (const Prediction& p : predicted) {
                if (p.accepted_marker(s) != p.accepted_marker(before)) {
                    ++accepted;
                    // No tolerance is needed, as the replay repeats the same arithmetic on the
                    // same draws.
                    failed |= !test_states::same_bits(p.value(s), p.proposed);
                    EXPECT_TRUE(test_states::same_bits(p.value(s), p.proposed))
                        << "call " << call << ": stored " << p.value(s) << ", predicted " << p.proposed;
                } else {
                    ++rejected;
                    failed |= !test_states::same_bits(p.value(s), p.value(before));
                    EXPECT_TRUE(test_states::same_bits(p.value(s), p.value(before))) << "call " << call;
                }
            }
            if (c.outputs) {
                const int consumed = outputs_between(start, randgen);
                failed |= consumed != c.outputs(before);
                EXPECT_EQ(consumed, c.outputs(before)) << "call " << call;
            }
            // Also covers the case without a fixed count, where the generator's position is the
            // only check on consumption. It moves randgen on by one output between calls.
            const uint32_t next = randgen.randInt(), replayed = ref.randInt();
            failed |= next != replayed;
            EXPECT_EQ(next, replayed) << "call " << call << ": the replay and the call drew differently";
        }
        // Without accepted moves no proposed value would be compared at all, and without rejected
        // ones the old value would never be checked.
        EXPECT_GT(accepted, 10);
        EXPECT_GT(rejected, 0);
    }
}

// No pair can be drawn at a locus with a single allele (the reader refuses
// such a locus): the update skips it, without a draw and without a change.
TEST_F(DrawOrderTest, SingleAlleleLocusIsSkipped) {
    ChainState s = make_state({DataKind::codominant, 1, 2, 9});
    // The allele count, the frequencies and each population's counts are cut down together, with
    // all gene copies on the one allele left, so the state stays consistent.
    s.freq_locus[0].nb_alleles = 1;
    s.freq_locus[0].allele = {1.0};
    for (pop_data& p : s.pop) {
        p.locus[0].nb_alleles = 1;
        p.locus[0].data_allele_count = {p.locus[0].nb_genes};
    }
    const ChainState before = s;
    MTRand ref = randgen;
    update_freq_codominant(s, serial_engine());
    EXPECT_EQ(test_states::state_difference(before, s), "");
    // ref was copied before the update, so equal next outputs mean that the update drew nothing.
    EXPECT_EQ(randgen.randInt(), ref.randInt());
}

}  // namespace
}  // namespace tarnwick
