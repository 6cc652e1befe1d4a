// Outlier lists at a target false discovery rate from the posterior
// probabilities of selection.
//
// Sorted by prob, highest first, the list that stops at a locus has an
// expected share of false discoveries equal to the mean of (1 - prob) over
// its loci: each locus in it is neutral with probability 1 - prob. That
// mean is the locus's q-value (the Bayesian false discovery rate). Loci
// with equal prob cannot be told apart, so a list holds all of them or
// none: they share the q-value of the list that ends after the last of
// them. Sorted this way, (1 - prob) never decreases, so neither do the
// q-values, and the loci at or below a target form the top of the list.
#pragma once

#include <vector>

#include "report/result_files.hpp"

namespace tarnwick {

// The q-value of each probability, in the order given.
std::vector<double> bayesian_qvalues(const std::vector<double>& prob);

// True when q is at or below the target. The q-values are means of
// decimal probabilities, so one that equals the target in decimal
// arithmetic can come out a few units in the last place above it in
// binary; a relative allowance of 1e-12 keeps such a locus in the list.
bool within_fdr(double q, double target);

enum class Direction { none, diversifying, balancing };

struct LocusCall {
    double q = 0.0;
    bool outlier = false;
    Direction direction = Direction::none;  // set for outliers: the sign of the mean alpha
};

// q-values and calls for every row, in row order.
std::vector<LocusCall> call_outliers(const std::vector<LocusResult>& rows, double target);

// "outlier diversifying", "outlier balancing", "outlier" (mean alpha 0) or "-".
const char* call_text(const LocusCall& call);

// The smallest log10(PO) among the outliers: the list at the target holds
// the loci at or above it. False when no locus is an outlier.
bool outlier_threshold(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                       double& log10_po);

}  // namespace tarnwick
