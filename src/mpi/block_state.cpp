#include "mpi/block_state.hpp"

#include <cstddef>
#include <vector>

namespace tarnwick {

namespace {

// A per-locus vector (I entries) keeps [first, end); one the data kind does
// not use (empty) stays empty. The kept entries move to storage of their
// own, so that the rest is freed.
template <class T>
void keep_range(std::vector<T>& v, int I, int first, int end) {
    if (v.size() != static_cast<std::size_t>(I)) return;
    std::vector<T> kept(std::make_move_iterator(v.begin() + first), std::make_move_iterator(v.begin() + end));
    v.swap(kept);
}

}  // namespace

void cut_to_block(ChainState& s, int first, int end) {
    const int I = s.I;
    for (pop_data& p : s.pop) keep_range(p.locus, I, first, end);
    keep_range(s.freq_locus, I, first, end);
    keep_range(s.discarded_loci, I, first, end);
    keep_range(s.max_intenstiy, I, first, end);
    for (std::vector<double>* v : {&s.alpha, &s.freq_ancestral, &s.mu, &s.delta, &s.sigma1, &s.sigma2,
                                   &s.locus_likelihood, &s.var_prop_alpha, &s.e_ancestral, &s.e_mu, &s.e_delta,
                                   &s.var_prop_sigma1, &s.var_prop_sigma2, &s.acc_alpha, &s.acc_freq_ancestral,
                                   &s.acc_mu, &s.acc_delta, &s.acc_sigma1, &s.acc_sigma2, &s.mean_alpha,
                                   &s.var_alpha, &s.post_alpha, &s.cur_fst, &s.post_fst})
        keep_range(*v, I, first, end);
    keep_range(s.alpha_included, I, first, end);
    keep_range(s.jump_moves_freq, I, first, end);
    keep_range(s.nb_alpha, I, first, end);
    keep_range(s.e_freq, I, first, end);
    keep_range(s.acc_freq, I, first, end);
    s.terms = CurrentTerms();
    s.I = end - first;
}

}  // namespace tarnwick
