// The engine the tests run their sweeps on: all on the calling thread,
// unless a test builds one on a pool of its own.
#pragma once

#include "engine/sweep.hpp"

namespace tarnwick {

inline Engine& serial_engine() {
    static Engine e;
    return e;
}

}  // namespace tarnwick

namespace tarnwick {

// An update of a table of cases, run on the serial engine.
template <void (*update)(ChainState&, Engine&)>
void serially(ChainState& s) {
    update(s, serial_engine());
}
template <void (*update)(ChainState&, Engine&, int)>
void serially_at(ChainState& s, int i) {
    update(s, serial_engine(), i);
}

}  // namespace tarnwick
