// The log-likelihood of the band-intensity state as it stands, for the
// trace. The moves keep a running total that the moves of f and of the
// frequencies leave behind; this adds every individual's kept term (the
// current-state terms are those of the state), in the order of
// the full log-likelihood, and changes nothing in the state.
#pragma once

#include "model/chain_state.hpp"

namespace tarnwick {

// Over the loci that are not discarded, the populations and the
// individuals, in that order, one running sum. Band intensities only.
double band_intensity_state_loglikelihood(const ChainState& s, double start = 0.0);

}  // namespace tarnwick
