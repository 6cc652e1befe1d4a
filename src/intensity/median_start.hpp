// -median_start: the band-intensity components of every locus start where
// its data put them, not at the fixed start.
//
// From the fixed start (mu = delta = 0.2, Fis 0.5) a chain on data whose
// bands lie elsewhere can reach Fis near 1 in its pilot runs: no
// heterozygote is then expected, mu drifts to delta, one broad component
// covers both clusters, and moving back needs mu, delta and Fis to move
// together, which moves of one parameter at a time do not do. That state is
// tens of thousands of log-likelihood units below the one near the truth,
// yet the chain stays in it (and its population Fst is about 1.7 times too
// high). Started at the median of the locus's present bands, with delta at
// mu where its prior expects it, the chain finds the components. (On
// inbred data this start has a trap of its own: the heterozygote component
// on the homozygotes and Fis near 0. Under -logit_freq the driver warms up
// from both starts and keeps the better, driver/chain.cpp.)
#pragma once

#include "model/chain_state.hpp"

namespace tarnwick {

// For every kept locus with a present band (an intensity above the
// threshold abscence_pc): mu = the median of its present intensities over
// all populations (the upper one of an even count), held below 1, the top
// of its support, and delta = mu. Other loci keep their values. Band
// intensities only (SNP codes have no components).
void start_at_median_bands(ChainState& s);

}  // namespace tarnwick
