// The outputs a report adds on request, whichever run it reads (one run,
// several chains or a merged table): the calls scored against the truth of
// a simulation (--truth), and the outliers as BED (--bed). Everything is
// read and checked before any file of the report is written, so a refusal
// leaves no file behind.
#pragma once

#include <string>
#include <vector>

#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/report_options.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

struct PendingText {
    std::string file;
    std::string text;
};

struct ExtraOutputs {
    std::vector<PendingText> files;
    std::string summary;  // for the standard output, after the outliers
};

// Prepares the requested outputs of the report `output_prefix` over these
// rows and calls. `table` is the locus table (nullptr when none), named
// `table_file` in messages. False with a one-line message on a refusal.
[[nodiscard]] bool prepare_extra_outputs(const ReportSettings& settings, const std::string& output_prefix,
                                         const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                                         const LocusTable* table, const std::string& table_file, ExtraOutputs& extra,
                                         std::string& error);

// "; also a.tsv, b.bed" for the files written besides the report's own, to
// end the line that lists them; empty when there are none.
std::string written_too(const ExtraOutputs& extra);

// Writes the prepared files; false with a message naming the first that
// failed.
[[nodiscard]] bool write_extra_outputs(const ExtraOutputs& extra, std::string& error);

}  // namespace tarnwick
