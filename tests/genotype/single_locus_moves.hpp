// One move of one locus, drawn and folded as its sweep would, on the
// engine's pending terms of its first worker: the tests' way to move a
// single locus (the sampler only ever sweeps).
#pragma once

#include "engine/sweep.hpp"
#include "genotype/locus_moves.hpp"
#include "model/terms.hpp"

namespace tarnwick {

inline PendingTerms single_move_pending(ChainState& s, Engine& e) {
    e.fit(s);
    return engine_internal::Scratch::pending_of(e, 0);
}

// A normal step of alpha[i]: dominant and matrix kinds, codominant.
inline void update_alpha_i(ChainState& s, Engine& e, int i) {
    move_alpha(s, i, NormalStepDraws::plan(), single_move_pending(s, e));
}
inline void update_alpha_i_codominant(ChainState& s, Engine& e, int i) {
    fold_partial_logliks(s, move_alpha_codominant(s, i, NormalStepDraws::plan(), single_move_pending(s, e)));
}

// A switch of the model of locus i: dominant and matrix kinds, codominant.
inline void jump_model(ChainState& s, Engine& e, int i) {
    const PendingTerms pending = single_move_pending(s, e);
    fold_switch(s, i, switch_model_of_kind(s, i, plan_switch(s, i), pending));
}
inline void jump_model_codominant(ChainState& s, Engine& e, int i) {
    const PendingTerms pending = single_move_pending(s, e);
    fold_partial_logliks(s, switch_model_codominant(s, i, plan_switch(s, i), pending));
}

}  // namespace tarnwick
