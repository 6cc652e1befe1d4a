// Where each locus goes along the horizontal axis of the genome panel: by
// chromosome and position when the locus table has them, else by locus
// number.
#pragma once

#include <string>
#include <vector>

#include "report/locus_table.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

struct GenomeSegment {
    std::string name;  // chromosome name
    double start = 0.0;
    double end = 0.0;  // x range the chromosome takes
};

enum class GenomeAxis {
    locus_number,  // x is the locus number
    position,      // x is the position on one chromosome (or positions without chromosomes)
    chromosomes,   // chromosomes side by side, each over the span of its positions
};

struct GenomeLayout {
    GenomeAxis axis = GenomeAxis::locus_number;
    std::vector<double> x;              // per result row
    std::vector<std::size_t> segment;   // per result row: its chromosome in `segments`
    std::vector<GenomeSegment> segments;
    std::string label;                  // axis title
};

// Chromosomes follow each other in the order of their first row in the
// table. Each takes the span from its smallest to its largest position
// (at least 0.2 % of the whole, so that a chromosome with one locus still
// shows), with gaps of 1 % between them. Without a position column, a
// locus's number stands for its position.
GenomeLayout genome_layout(const std::vector<LocusResult>& rows, const LocusTable* table);

}  // namespace tarnwick
