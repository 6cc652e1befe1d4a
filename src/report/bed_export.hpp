// The outliers as a BED file, for genome browsers and bedtools: one line
// per outlier at the target false discovery rate, in the order of the
// run's loci, with the columns
//   chrom  start  end  name  score
// chrom from the locus table's chromosome column; start the 0-based
// position (the table's 1-based POS minus 1) and end = start + 1, a SNP
// being one base; name the locus table's ID (or else its marker or name
// column) when it has one and it is not ".", else "locus" and the locus
// number; score round(1000 x prob),
// the 0 to 1000 range of BED scores. No header line.
#pragma once

#include <string>
#include <vector>

#include "report/locus_table.hpp"
#include "report/qvalue.hpp"
#include "report/result_files.hpp"

namespace tarnwick {

// The BED text of the outliers. False with a message naming `table_file`
// when the table has no chromosome or position column, or an outlier's
// position is not a whole number from 1.
[[nodiscard]] bool outliers_as_bed(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                                   const LocusTable& table, const std::string& table_file, std::string& bed,
                                   std::string& error);

}  // namespace tarnwick
