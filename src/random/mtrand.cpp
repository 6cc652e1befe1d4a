#include "random/mtrand.hpp"
