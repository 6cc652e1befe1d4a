// The moves of one locus that the sweeps of the locus effects and of the
// jumps run (update_locus_effects, jump_models), each as the engine calls it:
// its planned draws and pending terms in, its result for the fold out.
#pragma once

#include "model/chain_state.hpp"
#include "model/move.hpp"

namespace tarnwick {

// A normal step of alpha[i] (dominant and matrix kinds; codominant, whose
// result carries the change of S for fold_partial_logliks).
MoveResult move_alpha(ChainState& s, int i, const NormalStepDraws& d, const PendingTerms& pending);
MoveResult move_alpha_codominant(ChainState& s, int i, const NormalStepDraws& d, const PendingTerms& pending);

// A switch of locus i between the models with and without its effect: its
// draws, the move (dominant and matrix kinds; codominant), and the fold of
// the dominant and matrix kinds (the codominant one is fold_partial_logliks).
SwitchDraws plan_switch(const ChainState& s, int i);
MoveResult switch_model_of_kind(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending);
MoveResult switch_model_codominant(ChainState& s, int i, const SwitchDraws& d, const PendingTerms& pending);
void fold_switch(ChainState& s, int i, const MoveResult& r);

}  // namespace tarnwick
