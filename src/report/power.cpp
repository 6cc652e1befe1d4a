/*
 * Goes through the loci in order of q-value while keeping running counts of selected, called and
 * correctly called loci for each class, so one pass scores every list the q-values make.
 * power_curve takes a copy of the counts at each distinct q-value, scores_at picks the copy that
 * belongs to a target, and the two writers print such copies as tab-separated text. Rows, calls
 * and truth are parallel: one index means the same locus in each.
 */
#include "report/power.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "report/report_fields.hpp"

namespace tarnwick {

namespace {

// The classes a locus's call falls in, by the sign of its mean alpha.
bool called_in(ScoredLoci c, const LocusResult& r) {
    // A mean alpha of exactly 0 falls in neither direction, so the called counts of the two
    // directions can add up to less than the count over all loci.
    switch (c) {
    case ScoredLoci::all: return true;
    case ScoredLoci::diversifying: return r.alpha > 0.0;
    case ScoredLoci::balancing: return r.alpha < 0.0;
    }
    return false;
}

bool truly_in(ScoredLoci c, TrueEffect e) {
    switch (c) {
    case ScoredLoci::all: return e != TrueEffect::neutral;
    case ScoredLoci::diversifying: return e == TrueEffect::diversifying;
    case ScoredLoci::balancing: return e == TrueEffect::balancing;
    }
    return false;
}

// The position here is the index into Scores and equals the enumerator's value. write_power_curve
// relies on slot 0 being all loci and on slots 1 and 2 following its column names.
constexpr ScoredLoci classes[scored_classes] = {ScoredLoci::all, ScoredLoci::diversifying, ScoredLoci::balancing};

// The selected counts come from the truth alone and are set before any call is added, so recall
// has the same denominator at every point of the curve.
Scores empty_list(const std::vector<TrueEffect>& truth) {
    Scores s;
    for (const TrueEffect e : truth) {
        for (std::size_t c = 0; c < scored_classes; ++c) s[c].selected += truly_in(classes[c], e);
    }
    return s;
}

// For example, a locus with mean alpha 0.8 that the truth makes balancing is a true call over all
// loci, a false one under diversifying, and leaves balancing untouched.
void add_call(Scores& s, const LocusResult& r, TrueEffect e) {
    for (std::size_t c = 0; c < scored_classes; ++c) {
        if (!called_in(classes[c], r)) continue;
        ++s[c].called;
        s[c].true_calls += truly_in(classes[c], e);
    }
}

}  // namespace

const char* scored_loci_name(ScoredLoci loci) {
    switch (loci) {
    case ScoredLoci::all: return "all";
    case ScoredLoci::diversifying: return "diversifying";
    case ScoredLoci::balancing: return "balancing";
    }
    return "";
}

double ClassScore::recall() const {
    if (selected == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(true_calls) / static_cast<double>(selected);
}

// true_calls only grows together with called, so the unsigned difference cannot wrap.
double ClassScore::fdp() const {
    if (called == 0) return 0.0;
    return static_cast<double>(called - true_calls) / static_cast<double>(called);
}

std::vector<CurvePoint> power_curve(const std::vector<LocusResult>& rows, const std::vector<LocusCall>& calls,
                                    const std::vector<TrueEffect>& truth) {
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return calls[a].q < calls[b].q; });
    std::vector<CurvePoint> curve;
    Scores s = empty_list(truth);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const std::size_t i = order[k];
        add_call(s, rows[i], truth[i]);
        // Equal q-values wait for the last of their group: 0.01, 0.02, 0.02 give two points, with
        // 1 and 3 loci called.
        if (k + 1 < order.size() && calls[order[k + 1]].q == calls[i].q) continue;
        curve.push_back({calls[i].q, s});
    }
    return curve;
}

Scores scores_at(const std::vector<CurvePoint>& curve, const std::vector<TrueEffect>& truth, double target) {
    Scores s = empty_list(truth);
    for (const CurvePoint& p : curve) {
        // The curve ascends in q, so no later point can qualify once one is above the target.
        if (!within_fdr(p.q, target)) break;
        s = p.scores;
    }
    return s;
}

std::vector<double> scored_targets(double fdr) {
    std::vector<double> targets = {0.01, 0.05, 0.1};
    if (std::find(targets.begin(), targets.end(), fdr) == targets.end()) targets.push_back(fdr);
    std::sort(targets.begin(), targets.end());
    return targets;
}

void write_power_table(std::ostream& out, const std::vector<double>& targets, const std::vector<Scores>& scores) {
    out << "q\tloci\tselected\tcalled\ttrue_calls\trecall\tfdp\n";
    for (std::size_t t = 0; t < targets.size(); ++t) {
        for (std::size_t c = 0; c < scored_classes; ++c) {
            // scores must run parallel to targets, one entry for each.
            const ClassScore& s = scores[t][c];
            out << format_number(targets[t], 6) << '\t' << scored_loci_name(classes[c]) << '\t' << s.selected << '\t'
                << s.called << '\t' << s.true_calls << '\t' << format_number(s.recall(), 6) << '\t'
                << format_number(s.fdp(), 6) << '\n';
        }
    }
}

void write_power_curve(std::ostream& out, const std::vector<CurvePoint>& curve) {
    out << "called\tqvalue\ttrue_all\trecall_all\tfdp_all";
    for (const char* c : {"diversifying", "balancing"}) {
        out << "\tcalled_" << c << "\ttrue_" << c << "\trecall_" << c << "\tfdp_" << c;
    }
    out << '\n';
    for (const CurvePoint& p : curve) {
        const ClassScore& all = p.scores[0];
        out << all.called << '\t' << format_number(p.q, 6) << '\t' << all.true_calls << '\t'
            << format_number(all.recall(), 6) << '\t' << format_number(all.fdp(), 6);
        for (std::size_t c = 1; c < scored_classes; ++c) {
            const ClassScore& s = p.scores[c];
            out << '\t' << s.called << '\t' << s.true_calls << '\t' << format_number(s.recall(), 6) << '\t'
                << format_number(s.fdp(), 6);
        }
        out << '\n';
    }
}

}  // namespace tarnwick
