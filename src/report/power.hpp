// A run's calls scored against the truth of its simulation: how many of
// the selected loci the outlier list finds (recall) and what share of the
// list is wrong (the false discovery proportion), for every list the
// q-values make, over all selected loci and for each direction apart.
//
// A called locus counts as diversifying when its posterior mean alpha is
// positive and as balancing when it is negative; in the score of one
// direction, a call of that direction is true when the truth puts the
// locus under selection in that direction, so a locus called the wrong way
// is a false discovery there and a miss in the other. Over all selected
// loci a call is true when the truth selects the locus, in either
// direction.
#pragma once

#include <array>
#include <cstddef>
#include <ostream>
#include <vector>

#include "report/qvalue.hpp"
#include "report/result_files.hpp"
#include "report/truth_table.hpp"

namespace tarnwick {

enum class ScoredLoci { all, diversifying, balancing };
constexpr std::size_t scored_classes = 3;
const char* scored_loci_name(ScoredLoci loci);  // "all", "diversifying", "balancing"

struct ClassScore {
    std::size_t selected = 0;  // loci of the run that the truth puts in the class
    std::size_t called = 0;    // loci of the list in the class
    std::size_t true_calls = 0;
    // true_calls / selected; NaN when the truth has no locus in the class.
    double recall() const;
    // (called - true_calls) / called; 0 for an empty list.
    double fdp() const;
};

using Scores = std::array<ClassScore, scored_classes>;

// The list that stops at one q-value: every locus at or below it.
struct CurvePoint {
    double q = 0.0;
    Scores scores;
};

// One point per distinct q-value, smallest first; loci with one q-value
// (equal prob) enter the list together.
std::vector<CurvePoint> power_curve(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                                    const std::vector<TrueEffect>& truth);

// The scores of the list at a target false discovery rate (as within_fdr
// takes it): the last curve point at or below the target, or the empty
// list.
Scores scores_at(const std::vector<CurvePoint>& curve, const std::vector<TrueEffect>& truth, double target);

// The targets scored: 0.01, 0.05 and 0.1, and `fdr` when it is none of them.
std::vector<double> scored_targets(double fdr);

// OUT_truth.tsv: per target and class, q, loci, selected, called,
// true_calls, recall, fdp.
void write_power_table(std::ostream& out, const std::vector<double>& targets, const std::vector<Scores>& scores);

// OUT_truth_curve.tsv: per curve point, called, qvalue, then true, recall
// and fdp over all selected loci, then called, true, recall and fdp of each
// direction.
void write_power_curve(std::ostream& out, const std::vector<CurvePoint>& curve);

}  // namespace tarnwick
