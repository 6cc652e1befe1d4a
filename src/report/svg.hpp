// A small writer of plain SVG: shapes, text and groups, no script and no
// reference to anything outside the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

// Text with the five XML special characters written as entities, and
// control characters (which XML 1.0 does not allow) as blanks.
std::string xml_escape(std::string_view text);

// A coordinate: fixed notation with at most two decimals, trailing zeros
// dropped ("12.5", "3", "-0.25").
std::string svg_number(double x);

struct Point {
    double x = 0.0;
    double y = 0.0;
};

enum class Anchor { start, middle, end };

class Svg {
public:
    Svg(double width, double height);

    // A group; `attributes` is a list of name="value" pairs already escaped.
    void open_group(const std::string& attributes);
    void close_group();

    void line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
              const std::string& dash = std::string());
    void rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke = "none");
    // A circle that takes its paint from the enclosing group; with a title,
    // the title shows as a tooltip in a browser.
    void circle(double cx, double cy, double r, const std::string& title = std::string());
    void circle(double cx, double cy, double r, const std::string& fill, const std::string& stroke);
    void polyline(const std::vector<Point>& points, const std::string& stroke, double width);
    // A closed, filled shape without outline.
    void polygon(const std::vector<Point>& points, const std::string& fill, double opacity);
    // `rotate` turns the text about its anchor point, in degrees.
    void text(double x, double y, std::string_view content, double size, Anchor anchor = Anchor::start,
              double rotate = 0.0, bool bold = false);

    // The whole document.
    std::string finish();

private:
    std::string body_;
    double width_;
    double height_;
    int depth_ = 0;
};

// The width of a text line in the figure's font, estimated from the
// advance widths of DejaVu Sans (the first font the figure asks for, and
// the widest of its list), so that labels can be set clear of each other.
double text_width(std::string_view text, double size);

// Tick values for an axis over [lo, hi]: steps of 1, 2 or 5 times a power
// of ten, about `target` of them, all within [lo, hi].
std::vector<double> nice_ticks(double lo, double hi, int target);

// The step between nice ticks over [lo, hi].
double nice_step(double lo, double hi, int target);

// [lo, hi] widened to whole steps of nice_step, so that the axis starts and
// ends on a tick; a range of zero width is widened to one around it.
void nice_range(double& lo, double& hi, int target);

// A tick label with as many decimals as the step needs ("0.05", "2", "-1.5").
std::string tick_label(double value, double step);

}  // namespace tarnwick
