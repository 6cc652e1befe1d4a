// The locus table given with --names: what each locus of the run is
// (marker name, chromosome, position, ...), so that outliers can be mapped
// back to markers and placed along the genome.
//
// Tab-separated, a header line, one row per locus: the locus number counted
// from 1 in the first column, then any columns. A column named chrom (or
// chr, chromosome, contig, scaffold) gives the chromosome and one named pos
// (or position, bp) the position on it, in any letter case.
#pragma once

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "report/result_files.hpp"

namespace tarnwick {

struct LocusTable {
    std::vector<std::string> columns;               // header names after the locus column
    std::vector<int> loci;                          // locus number of each row, in file order
    std::vector<std::vector<std::string>> values;   // values[row][column]
    std::vector<double> positions;                  // position of each row, when there is a position column
    std::unordered_map<int, std::size_t> row_of;    // locus number -> row
    int chrom_column = -1;                          // index into columns, -1 when none
    int pos_column = -1;

    const std::vector<std::string>* find(int locus) const {
        const auto it = row_of.find(locus);
        return it == row_of.end() ? nullptr : &values[it->second];
    }
};

// The first column (an index into columns) with one of these names, in
// any letter case and with or without a leading '#'; -1 when none has.
int named_column(const LocusTable& table, std::initializer_list<const char*> names);

// The column named ID, which holds the marker names of tarnwick-vcf's
// tables; -1 when there is none.
int marker_id_column(const LocusTable& table);

[[nodiscard]] bool read_locus_table(const std::string& file, LocusTable& table, std::string& error);

// Every locus of the run must have a row; rows for loci the run left out
// (a discard list) are simply unused.
[[nodiscard]] bool table_covers_results(const std::string& file, const LocusTable& table,
                                        const std::vector<LocusResult>& rows, std::string& error);

}  // namespace tarnwick
