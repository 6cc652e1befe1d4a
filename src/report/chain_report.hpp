// The report over several runs of the same input and settings (chains with
// different seeds): per trace column the R-hat and the bulk and tail
// effective sample sizes over the chains, per locus the spread of prob
// between the chains and whether their outlier calls agree, and the pooled
// per-locus table with its q-values.
#pragma once

#include <ostream>

#include "report/report_options.hpp"

namespace tarnwick {

// Runs the report for settings.prefixes (two or more); the exit status.
int chains_report(const ReportSettings& settings, std::ostream& out, std::ostream& err);

}  // namespace tarnwick
