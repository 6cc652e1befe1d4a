/*
 * Builds the requested outputs as text in memory and writes them in a separate step.
 * prepare_extra_outputs empties the result, then runs the truth scoring and the BED export as the
 * settings ask; both append their files and summary lines to the same ExtraOutputs, and the first
 * failure ends the preparation with its message in error. Once that has succeeded, written_too
 * names the prepared files and write_extra_outputs puts them on disk, both working from the list
 * of files alone.
 */
#include "report/report_extras.hpp"

#include <sstream>

#include "report/bed_export.hpp"
#include "report/power.hpp"
#include "report/power_figure.hpp"
#include "report/report_fields.hpp"
#include "report/report_tables.hpp"
#include "report/truth_table.hpp"

namespace tarnwick {

namespace {

std::string loci_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " locus" : " loci"); }

void write_power_summary(std::ostream& out, const Truth& truth, const MatchedTruth& matched, std::size_t loci,
                         const std::vector<double>& targets, const std::vector<Scores>& scores) {
    // The selected counts are the same at every target, so the first entry serves for the heading.
    // There must be at least one target, which scored_targets guarantees.
    const Scores& any = scores.front();
    out << "\nScored against " << truth.file << ": " << loci_text(loci) << " of the run, " << any[0].selected
        << " selected (" << any[1].selected << " diversifying, " << any[2].selected << " balancing)"
        << (matched.through_ids ? ", matched by ID" : "") << '\n';
    if (matched.outside_loci > 0) {
        out << loci_text(matched.outside_loci) << " of the truth (" << matched.outside_selected << " selected) "
            << (matched.outside_loci == 1 ? "is" : "are")
            << " not in the run (sites the conversion skipped); they count in no score\n";
    }
    out << "A call is diversifying or balancing by the sign of its posterior mean alpha.\n";
    out << padded("q", 8) << "  " << padded("loci", 14, true) << padded("selected", 9) << padded("called", 8)
        << padded("true", 8) << padded("recall", 9) << padded("FDP", 9) << '\n';
    for (std::size_t t = 0; t < targets.size(); ++t) {
        for (std::size_t c = 0; c < scored_classes; ++c) {
            const ClassScore& s = scores[t][c];
            // The target is printed only on the first of its three rows; the other two get blanks
            // of the same width, so the columns stay aligned.
            out << padded(c == 0 ? format_number(targets[t], 4) : std::string(), 8) << "  "
                << padded(scored_loci_name(static_cast<ScoredLoci>(c)), 14, true)
                << padded(std::to_string(s.selected), 9) << padded(std::to_string(s.called), 8)
                << padded(std::to_string(s.true_calls), 8) << padded(format_number(s.recall(), 4), 9)
                << padded(format_number(s.fdp(), 4), 9) << '\n';
        }
    }
}

bool prepare_power(const ReportSettings& settings, const std::string& output_prefix,
                   const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls, const LocusTable* table,
                   const std::string& table_file, ExtraOutputs& extra, std::string& error) {
    Truth truth;
    MatchedTruth matched;
    // The order matters: match_truth works on what read_truth has filled in, and the short circuit
    // skips it when the reading failed.
    if (!read_truth(settings.truth_file, truth, error) ||
        !match_truth(truth, rows, table, table_file, matched, error)) {
        return false;
    }
    // power_curve looks up the effect by row index, so matched.effect has to hold one entry per
    // row, in row order.
    const std::vector<CurvePoint> curve = power_curve(rows, calls, matched.effect);
    const std::vector<double> targets = scored_targets(settings.fdr);
    std::vector<Scores> scores;
    // Filled in the order of targets, because both the table and the summary pair the two vectors
    // by index.
    for (const double t : targets) scores.push_back(scores_at(curve, matched.effect, t));
    std::ostringstream levels, curve_table, summary;
    write_power_table(levels, targets, scores);
    write_power_curve(curve_table, curve);
    write_power_summary(summary, truth, matched, rows.size(), targets, scores);
    // Files are added only after the truth was read and matched, so a refusal above adds nothing
    // to extra.
    extra.files.push_back({output_prefix + "_truth.tsv", levels.str()});
    extra.files.push_back({output_prefix + "_truth_curve.tsv", curve_table.str()});
    extra.files.push_back({output_prefix + "_truth.svg", power_figure(curve, targets)});
    extra.summary += summary.str();
    return true;
}

bool prepare_bed(const ReportSettings& settings, const std::vector<LocusResult>& rows,
                 const std::vector<LocusCall>& calls, const LocusTable* table, const std::string& table_file,
                 ExtraOutputs& extra, std::string& error) {
    // The table is optional for the truth scoring but required here, since the rows alone do not
    // give the positions a BED line needs.
    if (table == nullptr) {
        error = "--bed needs the loci's positions: give the run's locus table with --names (tarnwick-vcf's "
                "PREFIX_loci.tsv), or report on the merged table of a chunked conversion";
        return false;
    }
    std::string bed;
    if (!outliers_as_bed(rows, calls, *table, table_file, bed, error)) return false;
    std::size_t outliers = 0;
    // The flag adds 0 or 1, so the sum is the number of outliers.
    for (const LocusCall& c : calls) outliers += c.outlier;
    // The BED file goes to the path given in the settings, while the truth files take their names
    // from the output prefix.
    extra.files.push_back({settings.bed_file, bed});
    extra.summary += "\nThe " + std::to_string(outliers) + (outliers == 1 ? " outlier" : " outliers") + " at FDR " +
                     format_number(settings.fdr, 6) + " as BED: " + settings.bed_file + '\n';
    return true;
}

}  // namespace

bool prepare_extra_outputs(const ReportSettings& settings, const std::string& output_prefix,
                           const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                           const LocusTable* table, const std::string& table_file, ExtraOutputs& extra,
                           std::string& error) {
    // Starting from an empty object keeps files and summary lines of an earlier call out of this
    // report.
    extra = ExtraOutputs();
    if (!settings.truth_file.empty() &&
        !prepare_power(settings, output_prefix, rows, calls, table, table_file, extra, error)) {
        return false;
    }
    // An empty file name means the output was not requested and counts as success. When the BED
    // export fails after the scoring succeeded, extra still holds the truth files, so a caller
    // must not write it after a false return.
    return settings.bed_file.empty() || prepare_bed(settings, rows, calls, table, table_file, extra, error);
}

std::string written_too(const ExtraOutputs& extra) {
    std::string text;
    for (const PendingText& f : extra.files) text += (text.empty() ? "; also " : ", ") + f.file;
    return text;
}

bool write_extra_outputs(const ExtraOutputs& extra, std::string& error) {
    // Files are written in the order they were prepared. The first failure ends the loop, which
    // leaves the earlier files in place and the later ones unwritten.
    for (const PendingText& f : extra.files) {
        if (!write_text_file(f.file, f.text, error)) return false;
    }
    return true;
}

}  // namespace tarnwick
