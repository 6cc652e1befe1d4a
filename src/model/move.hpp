// What a single Metropolis-Hastings move receives and what it leaves.
//
// A move is written once, as the model reads: it takes its planned draws by
// name, reads the current side of its ratio from the chain state's
// current-state terms, computes the proposed side, decides, and keeps or
// restores its values. Where and when it runs (in order, or side by side
// with the moves of other loci) is the engine's business, not the move's.
//
// Planned draws. The draws of a move depend only on its own locus's values
// at the start of a sweep, so they can all be taken in the one-thread order
// before any move is evaluated. Each draw is kept as the generator output it
// comes from and converted by the move with the conversion MTRand itself
// uses (random/mtrand.hpp): the same double as the draw made in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "random/mtrand.hpp"

namespace tarnwick {

// A uniform draw: one generator output.
struct PlannedUniform {
    std::uint32_t word = 0;
    double open() const { return open_unit(word); }      // randDblExc: (0, 1)
    double closed() const { return closed_unit(word); }  // rand: [0, 1]
};

// A normal draw: the two generator outputs randNorm takes.
struct PlannedNormal {
    std::uint32_t radius_word = 0, angle_word = 0;
    double value(double mean, double sd) const { return normal_of_outputs(radius_word, angle_word, mean, sd); }
};

inline PlannedUniform plan_uniform() { return {randgen.randInt()}; }
inline PlannedNormal plan_normal() {
    PlannedNormal n;
    n.radius_word = randgen.randInt();
    n.angle_word = randgen.randInt();
    return n;
}

// The draws of each kind of move, in the order a move takes them. The last
// is always the uniform of the acceptance test.

// A normal random-walk step (locus effects, the sigmas, and with
// -logit_freq the population frequencies on the logit scale): the two
// outputs of the normal draw (radius, then angle), then the decision. Cell
// sweeps read the same three outputs in that order with from_words.
struct NormalStepDraws {
    PlannedNormal step;
    PlannedUniform decision;
    static constexpr int words = 3;
    static NormalStepDraws plan() {
        NormalStepDraws d;
        d.step = plan_normal();
        d.decision = plan_uniform();
        return d;
    }
    static NormalStepDraws from_words(const std::uint32_t* w) { return {{w[0], w[1]}, {w[2]}}; }
};

// A uniform offset in a window (ancestral frequencies, the frequency of a
// matrix kind). Cell sweeps take the outputs of all their moves at once:
// from_words reads one move's `words` outputs in their order.
struct WindowStepDraws {
    PlannedUniform step;
    PlannedUniform decision;
    static constexpr int words = 2;
    static WindowStepDraws plan() {
        WindowStepDraws d;
        d.step = plan_uniform();
        d.decision = plan_uniform();
        return d;
    }
    static WindowStepDraws from_words(const std::uint32_t* w) { return {{w[0]}, {w[1]}}; }
};

// A window offset in one of two windows, the first draw choosing which
// (the dominant population frequency).
struct MixtureWindowDraws {
    PlannedUniform choice;
    PlannedUniform step;
    PlannedUniform decision;
    static constexpr int words = 3;
    static MixtureWindowDraws from_words(const std::uint32_t* w) { return {{w[0]}, {w[1]}, {w[2]}}; }
};

// The pair of alleles a codominant frequency move shifts, and its offset.
struct AllelePairDraws {
    int k1 = 0, k2 = 0;
    PlannedUniform step;
    PlannedUniform decision;
};

// A reversible jump: the new effect (drawn for an addition only), then the
// decision.
struct SwitchDraws {
    PlannedNormal effect;
    PlannedUniform decision;
};

// A Cauchy step drawn again until it lands inside its limits: the value it
// landed on and how many draws were refused first.
struct CauchyStepDraws {
    double value = 0.0;
    long long redraws = 0;
    PlannedUniform decision;
};

// Room for one batch of a kernel's arguments and their results (`room`
// doubles each): the terms of several cells gather their arguments in x,
// call the kernel once and combine its results from out.
struct KernelBatch {
    double* x = nullptr;
    double* out = nullptr;
    std::size_t room = 0;
};

// Where a move keeps its proposed terms until it is decided: space lent by
// whoever runs the move. `cells` holds the cells of one locus (its J cells
// in the layout of its row), `values` the intensity contributions of one
// locus or one cell.
struct PendingTerms {
    double* cells = nullptr;
    double* values = nullptr;
    KernelBatch batch;
};

// The loci [begin, end) of one population move evaluated together: locus
// i's pending cell at cells + CurrentTerms::column[i], its terms at
// terms[i + k * term_stride] (k from 0 to the move's sums - 1), and the
// batch room of the worker that runs them. Discarded loci are skipped.
struct PopulationSpan {
    int begin = 0, end = 0;
    double* cells = nullptr;
    double* terms = nullptr;
    std::size_t term_stride = 0;
    KernelBatch batch;
    double& term(int i, int k) const { return terms[static_cast<std::size_t>(i) + static_cast<std::size_t>(k) * term_stride]; }
};

// What an evaluated move leaves for the in-order step of its sweep: whether
// it was accepted and the two terms by which log_likelihood follows it
// (removed, then added: the form of each fold is the update's).
struct MoveResult {
    bool accepted = false;
    double removed = 0.0, added = 0.0;
};

// What a population move leaves when it proposes, for its decision: the
// value it moved from (which a rejection puts back) and the terms of its
// ratio that the data do not enter (prior, window widths).
struct PopulationProposal {
    double old = 0.0;
    double ratio = 0.0;
};

}  // namespace tarnwick
