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
