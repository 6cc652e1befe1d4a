// Everything the random module remembers between draws, in one value: the
// MT19937 words and position of randgen, the beta generator's memory of its
// last shapes and the last uniform of the Dirichlet draws. A run continued
// in another process from a restored value draws the numbers this one would
// have drawn. A new remembered value of the module belongs here too.
#pragma once

#include "random/beta.hpp"
#include "random/mtrand.hpp"

namespace tarnwick {

struct GeneratorState {
    MTRand::Snapshot mt;
    BetaMemory beta;
    float dirichlet_uniform;
};

GeneratorState save_generators();

// False, with nothing changed, when the MT19937 position is not one a
// generator reaches.
[[nodiscard]] bool restore_generators(const GeneratorState& saved);

}  // namespace tarnwick
