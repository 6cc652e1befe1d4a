#include "driver/start.hpp"

namespace tarnwick {
int tarnwick_main(int, char**) { return 0; }
}  // namespace tarnwick
