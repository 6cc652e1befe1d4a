#include "intensity/intensity_likelihood.hpp"
