#include "report/report_figure.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <utility>

#include "report/figure_frame.hpp"
#include "report/report_fields.hpp"
#include "report/svg.hpp"

namespace tarnwick {

namespace {

// Page sizes in SVG units (the type sizes are the shared ones of
// figure_frame.hpp).
constexpr double page_width = 900.0;
constexpr double page_height = 700.0;
constexpr double page_height_without_traces = 420.0;
constexpr double band = 20.0;      // height of the strip that holds the loci at prob 0 or prob 1
constexpr double band_gap = 12.0;  // between that strip and the scale of the other loci

const char* const grey = "#8c8c8c";
const char* const light_grey = "#bcbcbc";
const char* const population_colours[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                          "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};

// The vertical scale of panels A and B: the finite log10(PO) values, with a
// strip above for prob 1 and one below for prob 0 (the file writes them as
// 1000 and -1000, far off any useful scale).
struct OddsScale {
    double lo = -1.0, hi = 1.0;
    bool has_one = false, has_zero = false;
};

OddsScale odds_scale(const std::vector<LocusResult>& rows, bool has_threshold, double threshold) {
    OddsScale s;
    bool any = false;
    auto take = [&](double v) {
        if (!any || v < s.lo) s.lo = v;
        if (!any || v > s.hi) s.hi = v;
        any = true;
    };
    for (const LocusResult& r : rows) {
        if (r.prob == 1.0) {
            s.has_one = true;
        } else if (r.prob == 0.0) {
            s.has_zero = true;
        } else {
            take(r.log10_po);
        }
    }
    if (has_threshold && std::fabs(threshold) < 1000.0) take(threshold);
    if (!any) {
        s.lo = -1.0;
        s.hi = 1.0;
    }
    nice_range(s.lo, s.hi, 5);
    return s;
}

Frame odds_frame(double left, double top, double right, double bottom, double x0, double x1, const OddsScale& s) {
    Frame f{left, top, right, bottom, x0, x1, s.lo, s.hi, top, bottom};
    if (s.has_one) f.inner_top = top + band + band_gap;
    if (s.has_zero) f.inner_bottom = bottom - band - band_gap;
    return f;
}

double odds_y(const Frame& f, const LocusResult& r) {
    if (r.prob == 1.0) return f.top + band / 2;
    if (r.prob == 0.0) return f.bottom - band / 2;
    return f.py(r.log10_po);
}

// The labels of the strips, which stand left of the axis with the ticks.
std::vector<std::string> strip_labels(const OddsScale& s) {
    std::vector<std::string> labels;
    if (s.has_one) labels.emplace_back("prob 1");
    if (s.has_zero) labels.emplace_back("prob 0");
    return labels;
}

// The strips for prob 1 and prob 0, with their labels on the axis.
void draw_odds_strips(Svg& svg, const Frame& f, const OddsScale& s) {
    if (s.has_one) {
        svg.rect(f.left, f.top, f.right - f.left, band, "#f0f0f0");
        svg.text(f.left - 8, f.top + band / 2 + 4.5, "prob 1", tick_size, Anchor::end);
    }
    if (s.has_zero) {
        svg.rect(f.left, f.bottom - band, f.right - f.left, band, "#f0f0f0");
        svg.text(f.left - 8, f.bottom - band / 2 + 4.5, "prob 0", tick_size, Anchor::end);
    }
}

// Where the line of the target FDR goes: at the least-supported outlier, or
// just under the prob 1 strip when every outlier has prob 1.
double threshold_y(const Frame& f, double threshold) {
    return std::fabs(threshold) < 1000.0 ? f.py(threshold) : f.top + band + band_gap / 2;
}

void draw_threshold(Svg& svg, const Frame& f, bool has_threshold, double threshold, const std::string& id) {
    if (!has_threshold) return;
    const double y = threshold_y(f, threshold);
    svg.open_group("id=\"" + id + "\"");
    svg.line(f.left, y, f.right, y, "#333333", 1.2, "6 4");
    svg.close_group();
}

// Non-outliers first and outliers on top, each kind in its own group so
// that a group's paint serves all its points. Of the loci that are no
// outliers, one point per pixel is drawn once there are more than
// `thin_above` loci: on a genome of a million loci the others would only
// paint over it, and the file would grow by tens of bytes a locus. Every
// outlier is drawn, and in smaller figures every locus.
constexpr std::size_t thin_above = 10000;

struct PointSet {
    explicit PointSet(std::size_t loci) : thin(loci > thin_above) {}
    bool thin;
    std::vector<Point> other[2];  // alternating by chromosome in panel B
    std::vector<std::pair<Point, std::string>> diversifying, balancing, undirected;
    std::unordered_set<std::uint64_t> pixels_taken;  // by the points in `other`

    bool take_pixel(Point q) {
        const auto pixel = [](double v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(std::lround(v))); };
        return pixels_taken.insert(pixel(q.x) << 32 | pixel(q.y)).second;
    }
};

void draw_points(Svg& svg, const std::string& id, const PointSet& p, std::size_t loci) {
    // Smaller points when there are many, so that dense clouds keep their shape.
    const double r_other = loci > 5000 ? 1.6 : loci > 1000 ? 2.0 : 2.6;
    const double r_outlier = r_other + 1.0;
    const char* const other_fill[] = {grey, light_grey};
    for (int k = 0; k < 2; ++k) {
        if (p.other[k].empty()) continue;
        svg.open_group("id=\"" + id + "-other" + (k == 0 ? "" : "-alt") + "\" fill=\"" + other_fill[k] +
                       "\" fill-opacity=\"0.75\"");
        for (const Point& q : p.other[k]) svg.circle(q.x, q.y, r_other);
        svg.close_group();
    }
    const std::pair<const std::vector<std::pair<Point, std::string>>*, const char*> outliers[] = {
        {&p.undirected, "#555555"}, {&p.balancing, balancing_colour}, {&p.diversifying, diversifying_colour}};
    const char* const names[] = {"-outlier", "-balancing", "-diversifying"};
    for (int k = 0; k < 3; ++k) {
        if (outliers[k].first->empty()) continue;
        svg.open_group("id=\"" + id + names[k] + "\" fill=\"" + outliers[k].second +
                       "\" stroke=\"black\" stroke-width=\"0.6\"");
        for (const auto& [q, title] : *outliers[k].first) svg.circle(q.x, q.y, r_outlier, title);
        svg.close_group();
    }
}

void add_point(PointSet& set, const LocusCall& call, Point q, int alternate, const std::string& title) {
    if (!call.outlier) {
        if (!set.thin || set.take_pixel(q)) set.other[alternate].push_back(q);
    } else if (call.direction == Direction::diversifying) {
        set.diversifying.emplace_back(q, title);
    } else if (call.direction == Direction::balancing) {
        set.balancing.emplace_back(q, title);
    } else {
        set.undirected.emplace_back(q, title);
    }
}

std::string point_title(const FigureData& d, std::size_t i) {
    const LocusResult& r = d.rows[i];
    return locus_label(r.locus, d.table) + ": prob " + format_number(r.prob, 5) + ", q-value " +
           format_number(d.calls[i].q, 3) + ", alpha " + format_number(r.alpha, 3) + ", Fst " +
           format_number(r.fst, 3);
}

void draw_fst_panel(Svg& svg, const FigureData& d, const OddsScale& s, bool has_threshold, double threshold) {
    double lo = 0.0, hi = 1.0;
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        lo = i == 0 ? d.rows[i].fst : std::min(lo, d.rows[i].fst);
        hi = i == 0 ? d.rows[i].fst : std::max(hi, d.rows[i].fst);
    }
    const double pad = (hi - lo) * 0.04;
    lo = std::max(0.0, lo - pad);
    hi = hi + pad;
    nice_range(lo, hi, 4);
    // Fst lies in [0, 1]: the axis stops there.
    lo = std::max(lo, 0.0);
    hi = std::min(hi, 1.0);
    const Ticks yticks = numeric_ticks(s.lo, s.hi, 5);
    const double width = widest_label(yticks, strip_labels(s));
    const Frame f = odds_frame(frame_left(20, 80, width), 50, 320, 330, lo, hi, s);
    panel_title(svg, 20, 28, "A", "log10(PO) against Fst");
    draw_odds_strips(svg, f, s);
    draw_axes(svg, f, numeric_ticks(lo, hi, 4), yticks, "Fst of the locus", "log10(PO)", width);
    draw_threshold(svg, f, has_threshold, threshold, "fdr-line-fst");
    PointSet set(d.rows.size());
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const Point q{f.px(d.rows[i].fst), odds_y(f, d.rows[i])};
        add_point(set, d.calls[i], q, 0, d.calls[i].outlier ? point_title(d, i) : std::string());
    }
    draw_points(svg, "loci-fst", set, d.rows.size());
}

// Chromosome names at the middle of their spans: every one where they
// stand apart, else every second, third, ... one from the first, and the
// last always (the name before it gives way when the two would meet).
Ticks chromosome_ticks(const Frame& f, const GenomeLayout& layout) {
    Ticks all;
    for (const GenomeSegment& s : layout.segments) all.emplace_back((s.start + s.end) / 2, s.name);
    const std::size_t n = all.size();
    for (std::size_t stride = 1; stride < n; ++stride) {
        Ticks kept;
        for (std::size_t i = 0; i + 1 < n; i += stride) kept.push_back(all[i]);
        if (stride > 1 && kept.size() > 1 && !labels_apart(f, {kept.back(), all.back()})) kept.pop_back();
        kept.push_back(all.back());
        if (labels_apart(f, kept)) return kept;
    }
    return all.empty() ? all : Ticks{all.front()};
}

// Ticks of the genome axis: chromosome names, else positions, in Mb or kb
// when they are large.
Ticks genome_ticks(const GenomeLayout& layout, const Frame& f, double lo, double hi, std::string& label) {
    label = layout.label;
    if (layout.axis == GenomeAxis::chromosomes) return chromosome_ticks(f, layout);
    double scale = 1.0;
    if (layout.axis == GenomeAxis::position) {
        if (hi >= 1e6) {
            scale = 1e6;
            label += " (Mb)";
        } else if (hi >= 1e4) {
            scale = 1e3;
            label += " (kb)";
        }
    }
    return numeric_ticks(lo, hi, 6, scale);
}

void draw_genome_panel(Svg& svg, const FigureData& d, const OddsScale& s, bool has_threshold, double threshold) {
    const GenomeLayout& layout = d.layout;
    double lo = 0.0, hi = 1.0;
    for (std::size_t i = 0; i < layout.x.size(); ++i) {
        lo = i == 0 ? layout.x[i] : std::min(lo, layout.x[i]);
        hi = i == 0 ? layout.x[i] : std::max(hi, layout.x[i]);
    }
    if (layout.axis == GenomeAxis::chromosomes) {
        lo = layout.segments.front().start;
        hi = layout.segments.back().end;
    }
    const double pad = hi > lo ? (hi - lo) * 0.02 : 1.0;
    lo -= pad;
    hi += pad;
    const Ticks yticks = numeric_ticks(s.lo, s.hi, 5);
    const double width = widest_label(yticks, strip_labels(s));
    const Frame f = odds_frame(frame_left(400, 460, width), 50, 880, 330, lo, hi, s);
    panel_title(svg, 400, 28, "B", "log10(PO) along the genome");
    draw_odds_strips(svg, f, s);
    std::string label;
    const Ticks xticks = genome_ticks(layout, f, lo, hi, label);
    draw_axes(svg, f, xticks, yticks, label, "log10(PO)", width);
    draw_threshold(svg, f, has_threshold, threshold, "fdr-line-genome");
    PointSet set(d.rows.size());
    for (std::size_t i = 0; i < d.rows.size(); ++i) {
        const Point q{f.px(layout.x[i]), odds_y(f, d.rows[i])};
        add_point(set, d.calls[i], q, static_cast<int>(layout.segment[i] % 2),
                  d.calls[i].outlier ? point_title(d, i) : std::string());
    }
    draw_points(svg, "loci-genome", set, d.rows.size());
}

// The legend of panels A and B, in one row under them.
void draw_point_legend(Svg& svg, const FigureData& d, bool has_threshold, double threshold) {
    const double left = 80, right = page_width - 10;
    double y = 392;
    double x = left;
    // A new row when the entry would run off the page.
    auto make_room = [&](double width) {
        if (x > left && x + width > right) {
            x = left;
            y += 18;
        }
    };
    auto entry = [&](const char* fill, const std::string& text, bool outline) {
        make_room(10 + text_width(text, tick_size));
        svg.circle(x, y - 4.5, outline ? 4.0 : 3.2, fill, outline ? "black" : "none");
        svg.text(x + 10, y, text, tick_size);
        x += 22 + text_width(text, tick_size);
    };
    std::size_t n_div = 0, n_bal = 0, n_out = 0;
    for (const LocusCall& c : d.calls) {
        if (!c.outlier) continue;
        ++n_out;
        if (c.direction == Direction::diversifying) ++n_div;
        if (c.direction == Direction::balancing) ++n_bal;
    }
    entry(diversifying_colour, "outlier, diversifying (" + std::to_string(n_div) + ")", true);
    entry(balancing_colour, "outlier, balancing (" + std::to_string(n_bal) + ")", true);
    if (n_out > n_div + n_bal) entry("#555555", "outlier, alpha 0 (" + std::to_string(n_out - n_div - n_bal) + ")", true);
    entry(grey, "other loci (" + std::to_string(d.calls.size() - n_out) + ")", false);
    if (has_threshold) {
        const std::string value = std::fabs(threshold) < 1000.0 ? format_number(threshold, 3) : std::string("prob 1");
        const std::string text = "FDR " + format_number(d.fdr, 3) + ": log10(PO) \u2265 " + value;
        make_room(32 + text_width(text, tick_size));
        svg.line(x - 4, y - 4.5, x + 22, y - 4.5, "#333333", 1.2, "6 4");
        svg.text(x + 28, y, text, tick_size);
    } else {
        const std::string text = "no locus at FDR " + format_number(d.fdr, 3);
        make_room(text_width(text, tick_size));
        svg.text(x, y, text, tick_size);
    }
}

// At most about `max_points` points for a long trace: the smallest and the
// largest value of each run of samples, in their order, so that the drawn
// line keeps every excursion.
std::vector<Point> trace_points(const Frame& f, const std::vector<long long>& iter, const std::vector<double>& y,
                                std::size_t max_points) {
    std::vector<Point> points;
    const std::size_t n = y.size();
    if (n <= max_points) {
        for (std::size_t i = 0; i < n; ++i) points.push_back({f.px(static_cast<double>(iter[i])), f.py(y[i])});
        return points;
    }
    const std::size_t bins = max_points / 2;
    for (std::size_t b = 0; b < bins; ++b) {
        const std::size_t start = b * n / bins;
        const std::size_t end = (b + 1) * n / bins;
        std::size_t lo = start, hi = start;
        for (std::size_t i = start; i < end; ++i) {
            if (y[i] < y[lo]) lo = i;
            if (y[i] > y[hi]) hi = i;
        }
        const std::size_t a = std::min(lo, hi), c = std::max(lo, hi);
        points.push_back({f.px(static_cast<double>(iter[a])), f.py(y[a])});
        if (c != a) points.push_back({f.px(static_cast<double>(iter[c])), f.py(y[c])});
    }
    return points;
}

void value_range(const std::vector<double>& y, double& lo, double& hi, bool& any) {
    for (double v : y) {
        if (!any || v < lo) lo = v;
        if (!any || v > hi) hi = v;
        any = true;
    }
}

Frame trace_frame(const Trace& t, double left, double top, double right, double bottom, double lo, double hi) {
    const double x0 = static_cast<double>(t.iterations.front());
    const double x1 = static_cast<double>(t.iterations.back());
    return Frame{left, top, right, bottom, x0, x1 > x0 ? x1 : x0 + 1, lo, hi, top, bottom};
}

// Per kept sample, the smallest, the median and the largest Fst over the
// populations.
struct FstSpread {
    std::vector<double> low, median, high;
};

FstSpread fst_spread(const Trace& t, std::size_t first_fst) {
    FstSpread s;
    std::vector<double> values(static_cast<std::size_t>(t.populations));
    for (std::size_t k = 0; k < t.samples(); ++k) {
        for (int j = 0; j < t.populations; ++j) values[static_cast<std::size_t>(j)] = t.columns[first_fst + static_cast<std::size_t>(j)][k];
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        s.low.push_back(values.front());
        s.high.push_back(values.back());
        s.median.push_back(n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]));
    }
    return s;
}

// The band between two series as one closed shape: the upper edge forward,
// the lower edge back, each run of samples of a long trace taken at its
// extreme so that the band keeps every excursion.
std::vector<Point> band_points(const Frame& f, const std::vector<long long>& iter, const std::vector<double>& low,
                               const std::vector<double>& high, std::size_t max_points) {
    const std::size_t n = iter.size();
    const std::size_t bins = std::max<std::size_t>(1, std::min(n, max_points / 2));
    std::vector<Point> upper, lower;
    for (std::size_t b = 0; b < bins; ++b) {
        const std::size_t start = b * n / bins;
        const std::size_t end = std::max(start + 1, (b + 1) * n / bins);
        double lo = low[start], hi = high[start];
        for (std::size_t i = start; i < end; ++i) {
            lo = std::min(lo, low[i]);
            hi = std::max(hi, high[i]);
        }
        for (const std::size_t i : {start, end - 1}) {
            upper.push_back({f.px(static_cast<double>(iter[i])), f.py(hi)});
            lower.push_back({f.px(static_cast<double>(iter[i])), f.py(lo)});
        }
    }
    upper.insert(upper.end(), lower.rbegin(), lower.rend());
    return upper;
}

struct LegendEntry {
    std::string colour;
    std::string text;
    bool band = false;  // a swatch of the band rather than a line
};

// Up to this many populations each trace has a colour of its own; beyond,
// the band of all populations with its median and the two populations of
// the highest and the lowest mean Fst.
constexpr int max_fst_traces = 8;
const char* const band_colour = "#9ecae1";
const char* const highest_colour = "#d62728";
const char* const lowest_colour = "#1f5fbf";

std::vector<LegendEntry> fst_legend(const Trace& t, std::size_t first_fst, int& highest, int& lowest) {
    std::vector<LegendEntry> legend;
    highest = lowest = 0;
    if (t.populations <= max_fst_traces) {
        for (int j = 0; j < t.populations; ++j)
            legend.push_back({population_colours[static_cast<std::size_t>(j) % 10], "Fst" + std::to_string(j + 1)});
        return legend;
    }
    std::vector<double> mean(static_cast<std::size_t>(t.populations), 0.0);
    for (int j = 0; j < t.populations; ++j) {
        const std::vector<double>& c = t.columns[first_fst + static_cast<std::size_t>(j)];
        for (double v : c) mean[static_cast<std::size_t>(j)] += v;
        if (mean[static_cast<std::size_t>(j)] > mean[static_cast<std::size_t>(highest)]) highest = j;
        if (mean[static_cast<std::size_t>(j)] < mean[static_cast<std::size_t>(lowest)]) lowest = j;
    }
    legend.push_back({highest_colour, "Fst" + std::to_string(highest + 1) + " highest"});
    legend.push_back({"#333333", "median"});
    legend.push_back({lowest_colour, "Fst" + std::to_string(lowest + 1) + " lowest"});
    legend.push_back({band_colour, "all " + std::to_string(t.populations), true});
    return legend;
}

void draw_trace_panels(Svg& svg, const FigureData& d) {
    const Trace& t = *d.trace;
    panel_title(svg, 20, 448, "C", "traces of the " + std::to_string(t.samples()) + " kept samples");
    if (t.samples() == 0) return;
    const Frame probe = trace_frame(t, 0, 0, 1, 1, 0, 1);
    const Ticks xticks = numeric_ticks(probe.x0, probe.x1, 4);

    // logL
    double lo = 0, hi = 0;
    bool any = false;
    value_range(t.columns[0], lo, hi, any);
    nice_range(lo, hi, 5);
    const Ticks logl_ticks = numeric_ticks(lo, hi, 5);
    const double logl_width = widest_label(logl_ticks);
    const Frame fl = trace_frame(t, frame_left(20, 80, logl_width), 475, 400, 630, lo, hi);
    draw_axes(svg, fl, xticks, logl_ticks, "iteration", "logL", logl_width);
    svg.polyline(trace_points(fl, t.iterations, t.columns[0], 2000), "#333333", 0.8);

    // population Fst, with the legend at the right edge of the page
    const std::size_t first_fst = t.has_fis ? 1 + static_cast<std::size_t>(t.populations) : 1;
    int highest = 0, lowest = 0;
    const std::vector<LegendEntry> legend = fst_legend(t, first_fst, highest, lowest);
    double legend_width = 0.0;
    for (const LegendEntry& e : legend) legend_width = std::max(legend_width, text_width(e.text, tick_size));
    legend_width += 41.0;  // the line or swatch and the gaps
    lo = hi = 0;
    any = false;
    for (int j = 0; j < t.populations; ++j) value_range(t.columns[first_fst + static_cast<std::size_t>(j)], lo, hi, any);
    nice_range(lo, hi, 4);
    const Ticks fst_ticks = numeric_ticks(lo, hi, 4);
    const double fst_width = widest_label(fst_ticks);
    const double right = std::min(790.0, page_width - 10.0 - legend_width);
    const Frame ff = trace_frame(t, frame_left(420, 500, fst_width), 475, right, 630, lo, hi);
    draw_axes(svg, ff, xticks, fst_ticks, "iteration", "population Fst", fst_width);
    const auto column = [&](int j) -> const std::vector<double>& {
        return t.columns[first_fst + static_cast<std::size_t>(j)];
    };
    if (t.populations <= max_fst_traces) {
        for (int j = 0; j < t.populations; ++j)
            svg.polyline(trace_points(ff, t.iterations, column(j), 2000), legend[static_cast<std::size_t>(j)].colour, 0.8);
    } else {
        const FstSpread spread = fst_spread(t, first_fst);
        svg.polygon(band_points(ff, t.iterations, spread.low, spread.high, 2000), band_colour, 0.6);
        svg.polyline(trace_points(ff, t.iterations, column(lowest), 2000), lowest_colour, 0.8);
        svg.polyline(trace_points(ff, t.iterations, column(highest), 2000), highest_colour, 0.8);
        svg.polyline(trace_points(ff, t.iterations, spread.median, 2000), "#333333", 1.0);
    }
    for (std::size_t k = 0; k < legend.size(); ++k) {
        const double y = 485 + 17.0 * static_cast<double>(k);
        const double x = ff.right + 15;
        if (legend[k].band) {
            svg.rect(x, y - 10, 20, 11, legend[k].colour);
        } else {
            svg.line(x, y - 4.5, x + 20, y - 4.5, legend[k].colour, 2.5);
        }
        svg.text(x + 26, y, legend[k].text, tick_size);
    }
}

}  // namespace

std::string locus_label(int locus, const LocusTable* table) {
    std::string label = "locus " + std::to_string(locus);
    if (table == nullptr) return label;
    const std::vector<std::string>* values = table->find(locus);
    if (values == nullptr || values->empty()) return label;
    label += " (";
    for (std::size_t c = 0; c < values->size(); ++c) {
        if (c > 0) label += ", ";
        label += (*values)[c];
    }
    return label + ")";
}

// Panel C of several chains: the logL of each chain, and of each the
// column the report compares (the one whose chains agree least), a colour
// per chain.
void draw_chain_panels(Svg& svg, const FigureData& d) {
    const std::vector<const Trace*>& chains = *d.chains;
    const Trace& t = *chains.front();
    panel_title(svg, 20, 448, "C", "traces of the " + std::to_string(chains.size()) + " chains (" +
                                       std::to_string(t.samples()) + " kept samples each): logL and " +
                                       t.names[d.compared_column] + ", of the highest R-hat");
    if (t.samples() == 0) return;
    const Frame probe = trace_frame(t, 0, 0, 1, 1, 0, 1);
    const Ticks xticks = numeric_ticks(probe.x0, probe.x1, 4);
    const auto colour = [](std::size_t m) { return population_colours[m % 10]; };
    const auto panel = [&](std::size_t column, double panel_left, double usual_left, double right,
                           const std::string& label) {
        double lo = 0, hi = 0;
        bool any = false;
        for (const Trace* c : chains) value_range(c->columns[column], lo, hi, any);
        nice_range(lo, hi, 5);
        const Ticks yticks = numeric_ticks(lo, hi, 5);
        const double width = widest_label(yticks);
        const Frame f = trace_frame(t, frame_left(panel_left, usual_left, width), 475, right, 630, lo, hi);
        draw_axes(svg, f, xticks, yticks, "iteration", label, width);
        for (std::size_t m = 0; m < chains.size(); ++m)
            svg.polyline(trace_points(f, t.iterations, chains[m]->columns[column], 2000), colour(m), 0.8);
    };
    std::vector<std::string> names;
    for (std::size_t m = 0; m < chains.size(); ++m) names.push_back("run " + std::to_string(m + 1));
    double legend_width = 0.0;
    for (const std::string& n : names) legend_width = std::max(legend_width, text_width(n, tick_size));
    const double right = std::min(790.0, page_width - 10.0 - legend_width - 41.0);
    panel(0, 20, 80, 400, "logL");
    panel(d.compared_column, 420, 500, right, t.names[d.compared_column]);
    const std::size_t room = 8;
    for (std::size_t m = 0; m < chains.size() && m < room; ++m) {
        const double y = 485 + 17.0 * static_cast<double>(m);
        const bool last = m + 1 == room && chains.size() > room;
        if (!last) svg.line(right + 15, y - 4.5, right + 35, y - 4.5, colour(m), 2.5);
        svg.text(right + (last ? 15 : 41), y, last ? "\u2026 " + std::to_string(chains.size()) + " in all" : names[m],
                 tick_size);
    }
}

std::string report_figure(const FigureData& d) {
    const bool traces = d.trace != nullptr || (d.chains != nullptr && !d.chains->empty());
    Svg svg(page_width, traces ? page_height : page_height_without_traces);
    double threshold = 0.0;
    const bool has_threshold = outlier_threshold(d.rows, d.calls, threshold);
    const OddsScale scale = odds_scale(d.rows, has_threshold, threshold);
    draw_fst_panel(svg, d, scale, has_threshold, threshold);
    draw_genome_panel(svg, d, scale, has_threshold, threshold);
    draw_point_legend(svg, d, has_threshold, threshold);
    if (d.chains != nullptr && !d.chains->empty()) {
        draw_chain_panels(svg, d);
    } else if (d.trace != nullptr) {
        draw_trace_panels(svg, d);
    }
    return svg.finish();
}

}  // namespace tarnwick
