/*
 * Builds, in one reused ChainState, what the result writers read when the loci are spread over
 * processes. Each method first refreshes sizes, flags and population values through shape, then
 * gathers the per-locus vectors it needs and copies them in. Vectors it does not gather keep
 * whatever an earlier call left. Without a distribution the run's own state is returned uncopied.
 */
#include "driver/whole_loci.hpp"

#include <cstddef>

namespace tarnwick {

void WholeLoci::take_shape(const ChainState& s, const Distribution& d) {
    ChainState& w = whole_;
    w.I = d.all_loci();
    w.J = s.J;
    w.kind = s.kind;
    w.fstat = s.fstat;
    w.iter = s.iter;
    w.log_likelihood = s.log_likelihood;
    w.beta = s.beta;
    w.f = s.f;
    // The discard flags need no gathering: every process holds the records of all loci, while
    // s.discarded_loci covers its own block only.
    const std::vector<LocusRecord>& records = d.records().loci;
    w.discarded_loci.resize(records.size());
    for (std::size_t i = 0; i < records.size(); ++i) w.discarded_loci[i] = records[i].discarded;
}

std::vector<double>& WholeLoci::gathered(const Engine& e, const std::vector<double>& mine, int width) {
    // Only the first process has all_ filled; elsewhere it keeps its old contents. The next gather
    // overwrites it, so callers copy the values out first.
    e.distribution()->gather_loci(mine.data(), width, all_);
    return all_;
}

const ChainState& WholeLoci::shape(const ChainState& s, Engine& e) {
    Distribution* const d = e.distribution();
    if (d == nullptr) return s;
    take_shape(s, *d);
    return whole_;
}

const ChainState& WholeLoci::trace(const ChainState& s, Engine& e) {
    if (e.distribution() == nullptr) return s;
    shape(s, e);
    // A row of -fstat prints no locus effect.
    if (!s.fstat) whole_.alpha = gathered(e, s.alpha, 1);
    return whole_;
}

const ChainState& WholeLoci::locus_results(const ChainState& s, Engine& e) {
    if (e.distribution() == nullptr) return s;
    shape(s, e);
    whole_.post_alpha = gathered(e, s.post_alpha, 1);
    whole_.post_fst = gathered(e, s.post_fst, 1);
    // The counts travel as doubles, which hold them exactly.
    mine_.assign(s.nb_alpha.begin(), s.nb_alpha.end());
    const std::vector<double>& counts = gathered(e, mine_, 1);
    whole_.nb_alpha.assign(counts.begin(), counts.end());
    return whole_;
}

const ChainState& WholeLoci::jump_proposals(const ChainState& s, Engine& e) {
    if (e.distribution() == nullptr) return s;
    shape(s, e);
    whole_.mean_alpha = gathered(e, s.mean_alpha, 1);
    whole_.var_alpha = gathered(e, s.var_alpha, 1);
    return whole_;
}

const std::vector<double>& WholeLoci::frequency_sums(const ChainState& s, Engine& e) {
    const std::size_t J = static_cast<std::size_t>(s.J);
    // Sized for this process's block: with J = 3, locus 2 and population 1 land at 2 * 3 + 1 = 7.
    // The returned reference is to a member buffer that later calls reuse.
    mine_.resize(static_cast<std::size_t>(s.I) * J);
    for (int i = 0; i < s.I; ++i)
        for (int j = 0; j < s.J; ++j) mine_[static_cast<std::size_t>(i) * J + j] = s.pop[j].locus[i].sum_freq;
    if (e.distribution() == nullptr) return mine_;
    return gathered(e, mine_, s.J);
}

}  // namespace tarnwick
