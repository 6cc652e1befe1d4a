/*
 * Gathers the random module's remembered values into one and puts them back.
 */
#include "random/generator_state.hpp"

#include "random/dirichlet.hpp"

namespace tarnwick {

GeneratorState save_generators() { return {randgen.snapshot(), beta_memory(), DumRan}; }

bool restore_generators(const GeneratorState& saved) {
    // Goes first, as the only step that can refuse: nothing has changed yet.
    if (!randgen.restore(saved.mt)) return false;
    restore_beta_memory(saved.beta);
    DumRan = saved.dirichlet_uniform;
    return true;
}

}  // namespace tarnwick
