#include "report/power_figure.hpp"

#include <algorithm>
#include <cmath>

#include "report/figure_frame.hpp"
#include "report/report_fields.hpp"
#include "report/svg.hpp"

namespace tarnwick {

namespace {

constexpr double page_width = 900.0;
constexpr double page_height = 440.0;
const char* const all_colour = "#333333";
const char* const class_colours[scored_classes] = {all_colour, diversifying_colour, balancing_colour};

// The q-values shown: the targets people choose lie below 0.1, so the axis
// ends at 0.2, or earlier when the list of every locus stops below it.
double largest_q_shown(const std::vector<CurvePoint>& curve) {
    const double last = curve.empty() ? 0.0 : curve.back().q;
    return std::min(0.2, std::max(0.1, last));
}

// The curve as steps (a list keeps its score until the next q-value), with
// one point per half unit of the page at most. For a class with loci in the
// truth only, so that the recall is defined.
std::vector<Point> step_points(const Frame& f, const std::vector<CurvePoint>& curve, std::size_t c, bool recall) {
    std::vector<Point> points;
    auto add = [&](double x, double y) {
        const Point p{f.px(x), f.py(y)};
        if (!points.empty() && std::fabs(points.back().x - p.x) < 0.5 && std::fabs(points.back().y - p.y) < 0.5) {
            points.back() = p;
            return;
        }
        points.push_back(p);
    };
    // Below the first q-value the list is empty: nothing found, nothing false.
    double last = 0.0;
    add(0.0, 0.0);
    for (const CurvePoint& p : curve) {
        if (p.q > f.x1) break;
        const double v = recall ? p.scores[c].recall() : p.scores[c].fdp();
        add(p.q, last);
        add(p.q, v);
        last = v;
    }
    add(f.x1, last);
    return points;
}

// The score at a target; 0 for the empty list below the first q-value.
double value_at(const std::vector<CurvePoint>& curve, std::size_t c, bool recall, double target) {
    double v = 0.0;
    for (const CurvePoint& p : curve) {
        if (!within_fdr(p.q, target)) break;
        v = recall ? p.scores[c].recall() : p.scores[c].fdp();
    }
    return v;
}

void draw_panel(Svg& svg, const std::vector<CurvePoint>& curve, const std::vector<double>& targets, bool recall,
                double x1) {
    double y1 = 1.0;
    if (!recall) {
        // The proportion rarely climbs far above the target: the axis
        // shows the diagonal and the highest proportion reached.
        y1 = x1;
        for (const CurvePoint& p : curve) {
            if (p.q > x1) break;
            for (std::size_t c = 0; c < scored_classes; ++c) y1 = std::max(y1, p.scores[c].fdp());
        }
        double lo = 0.0;
        nice_range(lo, y1, 5);
        y1 = std::min(y1, 1.0);
    }
    const Ticks yticks = numeric_ticks(0.0, y1, 5);
    const double width = widest_label(yticks);
    const double panel_left = recall ? 460.0 : 20.0;
    const double left = frame_left(panel_left, panel_left + 60.0, width);
    const double right = recall ? 880.0 : 420.0;
    const Frame f{left, 50, right, 330, 0.0, x1, 0.0, y1, 50, 330};
    panel_title(svg, panel_left, 28, recall ? "B" : "A",
                recall ? "recall against q" : "false discovery proportion against q");
    draw_axes(svg, f, numeric_ticks(0.0, x1, 4), yticks, "q-value of the outlier list (target FDR)",
              recall ? "recall" : "false discovery proportion", width);
    for (const double t : targets) {
        if (t <= x1) svg.line(f.px(t), f.top, f.px(t), f.bottom, "#bcbcbc", 0.8, "2 3");
    }
    if (!recall) svg.line(f.px(0.0), f.py(0.0), f.px(std::min(x1, y1)), f.py(std::min(x1, y1)), "#777777", 1.0, "6 4");
    for (std::size_t c = scored_classes; c-- > 0;) {
        if (curve.empty() || std::isnan(curve.front().scores[c].recall())) continue;
        svg.polyline(step_points(f, curve, c, recall), class_colours[c], c == 0 ? 2.0 : 1.5);
        svg.open_group(std::string("fill=\"") + class_colours[c] + "\"");
        for (const double t : targets) {
            const double v = value_at(curve, c, recall, t);
            if (t <= x1) {
                svg.circle(f.px(t), f.py(v), 3.2,
                           std::string(scored_loci_name(static_cast<ScoredLoci>(c))) + " at q " + format_number(t, 3) +
                               ": " + (recall ? "recall " : "FDP ") + format_number(v, 3));
            }
        }
        svg.close_group();
    }
}

void draw_legend(Svg& svg, const std::vector<CurvePoint>& curve) {
    const double left = 80.0, right = page_width - 10.0;
    double x = left, y = 390.0;
    // A new row when the entry would run off the page.
    auto entry = [&](const char* colour, double width, const char* dash, const std::string& text) {
        const double room = 28 + text_width(text, tick_size);
        if (x > left && x + room > right) {
            x = left;
            y += 18;
        }
        svg.line(x, y - 4.5, x + 22, y - 4.5, colour, width, dash);
        svg.text(x + 28, y, text, tick_size);
        x += room + 22;
    };
    const char* const names[scored_classes] = {"all selected loci", "diversifying", "balancing"};
    for (std::size_t c = 0; c < scored_classes; ++c) {
        const std::size_t n = curve.empty() ? 0 : curve.front().scores[c].selected;
        entry(class_colours[c], c == 0 ? 2.0 : 1.5, "", std::string(names[c]) + " (" + std::to_string(n) + " in the truth)");
    }
    entry("#777777", 1.0, "6 4", "FDP = q");
    svg.text(left, y + 22, "A call's direction is the sign of its posterior mean alpha; dotted lines and points: the "
                           "scored targets.",
             tick_size);
}

}  // namespace

std::string power_figure(const std::vector<CurvePoint>& curve, const std::vector<double>& targets) {
    Svg svg(page_width, page_height);
    const double x1 = largest_q_shown(curve);
    draw_panel(svg, curve, targets, false, x1);
    draw_panel(svg, curve, targets, true, x1);
    draw_legend(svg, curve);
    return svg.finish();
}

}  // namespace tarnwick
