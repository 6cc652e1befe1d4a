// The report's figure: A, log10(PO) against the locus Fst; B, log10(PO)
// along the genome; C, the traces of logL and of each population's Fst.
// Outliers at the target false discovery rate are drawn in colour by the
// direction of selection, every other locus in grey; one point per locus
// in each of A and B.
#pragma once

#include <string>
#include <vector>

#include "report/genome_layout.hpp"
#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

struct FigureData {
    const std::vector<LocusResult>& rows;
    const std::vector<LocusCall>& calls;
    const GenomeLayout& layout;
    const Trace* trace;       // nullptr for a merged table: no panel C
    const LocusTable* table;  // nullptr without --names
    double fdr;
    // Several chains: panel C draws the logL of each and the trace column
    // `compared_column` (an index into the trace's names) of each.
    const std::vector<const Trace*>* chains = nullptr;
    std::size_t compared_column = 0;
};

// The figure as a complete SVG document.
std::string report_figure(const FigureData& data);

// "locus 12", or "locus 12 (chr1, 1200, rs77)" with the table's values.
std::string locus_label(int locus, const LocusTable* table);

}  // namespace tarnwick
