// -logit_freq: the move of a population frequency on its logit, the same for
// the dominant kind and the matrix kinds but for the data's term.
#pragma once

#include "model/chain_state.hpp"
#include "model/current_terms.hpp"
#include "model/logit_frequency.hpp"
#include "model/move.hpp"
#include "model/proposal.hpp"

namespace tarnwick {

// A normal step of standard deviation e_freq[i][j] on the logit of the
// frequency of cell (i, j) (model/proposal.hpp), under the whole Beta
// prior. The draws: the normal step (two outputs), then the acceptance
// uniform. The data's term comes from `data`, once the proposed logit is
// stored: data.change(p1), the change of the cell's log-likelihood at the
// proposed frequency p1, and, on acceptance, data.accept(p1), which makes
// the cell's proposed terms current. The result's change (added - removed)
// is that of the cell's log-likelihood.
template <class DataTerm>
MoveResult logit_freq_move(ChainState& s, int i, int j, const NormalStepDraws& d, DataTerm& data) {
    locus_data& r = s.pop[j].locus[i];
    const FrequencyTerms now = frequency_terms_now(s, i, j);
    const double x0 = r.logit;
    const double x1 = x0 + d.step.value(0.0, s.e_freq[i][j]);
    if (!logit_step_usable(x1)) return MoveResult{};
    r.logit = x1;
    const FrequencyForms p1 = frequency_forms(x1);
    const double dL = data.change(p1);

    const double pa = s.freq_ancestral[i];
    const double theta = now.theta;
    const FrequencyTerms proposed{theta, p1.log_p, p1.log_1mp};
    const double R = dL + pa * theta * (proposed.log_p - now.log_p) + (1.0 - pa) * theta * (proposed.log_1mp - now.log_1mp);
    if (accepts(R, d.decision.open())) {
        r.freq = printed_frequency({p1.log_p, p1.log_1mp});
        s.acc_freq[i][j] += 1.0;
        data.accept(proposed);
        return MoveResult{true, 0.0, dL};
    }
    r.logit = x0;
    return MoveResult{};
}

}  // namespace tarnwick
