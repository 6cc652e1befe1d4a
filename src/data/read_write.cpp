#include "data/read_write.hpp"
