// The figure of a run scored against its truth: A, the false discovery
// proportion of the outlier list against its q-value (the target FDR), with
// the line where the two are equal; B, the recall against the q-value. A
// curve over all selected loci and one for each direction, in the colours
// of the report's figure.
#pragma once

#include <string>
#include <vector>

#include "report/power.hpp"

namespace tarnwick {

// The figure as a complete SVG document; `targets` are marked on the curves.
std::string power_figure(const std::vector<CurvePoint>& curve, const std::vector<double>& targets);

}  // namespace tarnwick
