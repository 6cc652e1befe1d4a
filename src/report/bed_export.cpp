/*
 * Builds BED text in memory for the loci called as outliers; writing it out is left to the caller.
 * Results and calls are walked by one shared index, and each outlier's row is looked up in the
 * locus table by its locus number. The first unusable position ends the work.
 */
#include "report/bed_export.hpp"

#include <climits>
#include <cmath>

#include "io/reader_message.hpp"
#include "numbers/strict_number.hpp"

namespace tarnwick {

bool outliers_as_bed(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                     const LocusTable& table, const std::string& table_file, std::string& bed, std::string& error) {
    bed.clear();
    if (table.chrom_column < 0 || table.pos_column < 0) {
        error = table_file + ": --bed needs a chromosome column (chrom, chr, chromosome, contig or scaffold) and a "
                             "position column (pos, position or bp), and the table has " +
                (table.chrom_column < 0 ? std::string("no chromosome column") : std::string("no position column"));
        return false;
    }
    const int names = named_column(table, {"id", "marker", "name"});
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!calls[i].outlier) continue;
        // The lookup is dereferenced untested, so the table must hold each outlier's locus before
        // this is called.
        const std::vector<std::string>& values = *table.find(rows[i].locus);
        const std::string& pos_text = values[static_cast<std::size_t>(table.pos_column)];
        long long pos = 0;
        // A lower bound of 1 keeps the 0-based start from going negative: position 1 gives the
        // interval 0 to 1.
        if (!parse_strict_integer(pos_text, 1, LLONG_MAX - 1, pos)) {
            error = table_file + ": the position of locus " + std::to_string(rows[i].locus) + " is " +
                    quoted_excerpt(pos_text) + "; --bed needs whole positions from 1 (1-based, as in a VCF)";
            // Lines of earlier outliers are still in bed here, so its text counts only when the
            // result is true.
            return false;
        }
        std::string name = names >= 0 ? values[static_cast<std::size_t>(names)] : std::string(".");
        if (name.empty() || name == ".") name = "locus" + std::to_string(rows[i].locus);
        // A prob of 0.9876 gives 987.6, hence a score of 988.
        const long long score = std::llround(1000.0 * rows[i].prob);
        bed += values[static_cast<std::size_t>(table.chrom_column)] + '\t' + std::to_string(pos - 1) + '\t' +
               std::to_string(pos) + '\t' + name + '\t' + std::to_string(score) + '\n';
    }
    return true;
}

}  // namespace tarnwick
