// The frames, axes and titles that every figure of the report shares.
#include "report/figure_frame.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick {

// Ticks are chosen in the scaled unit and multiplied back, so each pair holds a data value for px
// or py and a label in the unit: with scale 1e6, a tick at 2 is stored as 2e6 but labelled as 2.
Ticks numeric_ticks(double lo, double hi, int target, double scale) {
    Ticks ticks;
    const double step = nice_step(lo / scale, hi / scale, target);
    for (double v : nice_ticks(lo / scale, hi / scale, target)) ticks.emplace_back(v * scale, tick_label(v, step));
    return ticks;
}

double widest_label(const Ticks& ticks, const std::vector<std::string>& more) {
    double w = 0.0;
    for (const auto& [v, text] : ticks) w = std::max(w, text_width(text, tick_size));
    for (const std::string& text : more) w = std::max(w, text_width(text, tick_size));
    return w;
}

// The rotated y-axis title: its glyphs reach about 0.8 of the type size to
// the left of its baseline and 0.3 to the right, and the baseline goes
// clear of the widest tick label.
double y_title_x(double frame_left, double label_width) {
    // With label_size 14 the second bound is frame_left - label_width - 16.2, so it takes over
    // from the fixed 48 once the labels are wider than 31.8.
    return std::min(frame_left - 48.0, frame_left - tick_label_gap - label_width - title_gap - 0.3 * label_size);
}

double frame_left(double panel_left, double usual_left, double label_width) {
    // The 1.1 is the sum of the 0.8 and 0.3 that the title's glyphs take on the two sides of its
    // baseline. draw_axes needs the same label_width, or the title is placed for other labels than
    // the frame made room for.
    return std::max(usual_left, panel_left + tick_label_gap + label_width + title_gap + 1.1 * label_size);
}

bool labels_apart(const Frame& f, const Ticks& ticks) {
    for (std::size_t i = 1; i < ticks.size(); ++i) {
        const double gap = f.px(ticks[i].first) - f.px(ticks[i - 1].first);
        const double need = 0.5 * (text_width(ticks[i].second, tick_size) + text_width(ticks[i - 1].second, tick_size));
        // Labels are centred on their ticks, so neighbours touch at half the sum of their widths.
        if (std::fabs(gap) < need + 6.0) return false;
    }
    return true;
}

Ticks spaced_ticks(const Frame& f, const Ticks& ticks) {
    // Each stride starts again from the first tick: of seven ticks, stride 2 keeps 0, 2, 4, 6 and
    // stride 3 keeps 0, 3, 6. The largest stride leaves the first and the last; if even these
    // collide, the first stands alone.
    for (std::size_t stride = 1; stride < ticks.size(); ++stride) {
        Ticks kept;
        for (std::size_t i = 0; i < ticks.size(); i += stride) kept.push_back(ticks[i]);
        if (labels_apart(f, kept)) return kept;
    }
    return ticks.empty() ? ticks : Ticks{ticks.front()};
}

void draw_axes(Svg& svg, const Frame& f, const Ticks& all_xticks, const Ticks& yticks, const std::string& xlabel,
               const std::string& ylabel, double label_width) {
    // Only the x ticks are thinned; the y ticks are drawn as given.
    const Ticks xticks = spaced_ticks(f, all_xticks);
    svg.open_group("stroke-linecap=\"square\"");
    svg.line(f.left, f.bottom, f.right, f.bottom, axis_colour, 1.2);
    svg.line(f.left, f.top, f.left, f.bottom, axis_colour, 1.2);
    for (const auto& [v, text] : xticks) {
        const double x = f.px(v);
        svg.line(x, f.bottom, x, f.bottom + 5, axis_colour, 1.0);
        svg.text(x, f.bottom + 19, text, tick_size, Anchor::middle);
    }
    for (const auto& [v, text] : yticks) {
        const double y = f.py(v);
        svg.line(f.left - 5, y, f.left, y, axis_colour, 1.0);
        svg.text(f.left - tick_label_gap, y + 4.5, text, tick_size, Anchor::end);
    }
    svg.close_group();
    svg.text((f.left + f.right) / 2, f.bottom + 40, xlabel, label_size, Anchor::middle);
    svg.text(y_title_x(f.left, label_width), (f.top + f.bottom) / 2, ylabel, label_size, Anchor::middle, -90.0);
}

void panel_title(Svg& svg, double x, double y, const char* letter, const std::string& title) {
    svg.text(x, y, letter, title_size + 2, Anchor::start, 0.0, true);
    svg.text(x + 20, y, title, title_size);
}

}  // namespace tarnwick
