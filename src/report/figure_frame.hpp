// The frames, axes and titles that every figure of the report shares, so
// that its figures read alike: one type scale, one axis style, one pair of
// colours for the two directions of selection.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "report/svg.hpp"

namespace tarnwick {

// Type sizes in SVG units. At 900 units across, a figure set 17 cm wide (a
// page width) prints its tick labels at about 7 pt.
constexpr double tick_size = 13.0;
constexpr double label_size = 14.0;
constexpr double title_size = 15.0;
constexpr double tick_label_gap = 8.0;  // between the y axis and its tick labels
constexpr double title_gap = 4.0;       // between the tick labels and the axis title

inline const char* const diversifying_colour = "#d62728";
inline const char* const balancing_colour = "#1f5fbf";
inline const char* const axis_colour = "#222222";

using Ticks = std::vector<std::pair<double, std::string>>;

// A plotting area and the data range it shows.
struct Frame {
    double left, top, right, bottom;  // of the whole frame, in SVG units
    double x0, x1;                    // data range across
    double y0, y1;                    // data range up, over [inner_top, inner_bottom]
    double inner_top, inner_bottom;

    double px(double x) const { return x1 > x0 ? left + (x - x0) / (x1 - x0) * (right - left) : (left + right) / 2; }
    double py(double y) const {
        return y1 > y0 ? inner_bottom - (y - y0) / (y1 - y0) * (inner_bottom - inner_top) : (inner_top + inner_bottom) / 2;
    }
};

// Ticks over [lo, hi] in units of `scale` (1e6 for Mb), labelled in them.
Ticks numeric_ticks(double lo, double hi, int target, double scale = 1.0);

// The widest of the tick labels (and of any other labels set left of the
// axis).
double widest_label(const Ticks& ticks, const std::vector<std::string>& more = {});

// The x of the rotated y-axis title of a frame whose left edge is
// `frame_left`: clear of the widest tick label.
double y_title_x(double frame_left, double label_width);

// The left edge of a frame: its usual place, or further right when its
// tick labels are so wide that the axis title would leave the panel, which
// starts at `panel_left`.
double frame_left(double panel_left, double usual_left, double label_width);

// True when the labels of neighbouring x ticks leave 6 units between them.
bool labels_apart(const Frame& f, const Ticks& ticks);

// The x ticks whose labels stand apart: every tick when they fit, else
// every second, third, ... one.
Ticks spaced_ticks(const Frame& f, const Ticks& ticks);

// Axes, ticks, tick labels and axis titles of a frame; `label_width` is
// the widest label left of the axis.
void draw_axes(Svg& svg, const Frame& f, const Ticks& all_xticks, const Ticks& yticks, const std::string& xlabel,
               const std::string& ylabel, double label_width);

// A panel's letter in bold and its title.
void panel_title(Svg& svg, double x, double y, const char* letter, const std::string& title);

}  // namespace tarnwick
