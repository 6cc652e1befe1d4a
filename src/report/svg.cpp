/*
 * Builds an SVG document as text and works out the numbers an axis needs. The shape methods append
 * elements to one body string in call order, so later shapes paint over earlier ones, and finish
 * wraps that string in the header, background and closing tag. Numeric attributes and points go
 * through svg_number, and visible text goes through xml_escape. The free functions below the class
 * share no state with it: nice_step picks the spacing that nice_ticks and nice_range build on.
 */
#include "report/svg.hpp"

#include <cmath>
#include <cstdio>

namespace tarnwick {

std::string xml_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default:
            // The cast matters where char is signed: bytes of a UTF-8 character would be negative
            // there, pass the < 0x20 test and turn into blanks.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += ' ';
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string svg_number(double x) {
    // NaN and infinity would print as words, which are not SVG numbers, so they become 0.
    if (!std::isfinite(x)) x = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", x);
    // Two decimals are always printed, so stripping zeros stops at the point at the latest:
    // "100.00" becomes "100." and then "100", not "1".
    std::string s = buf;
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    // A small negative such as -0.001 prints as "-0.00" and is stripped to "-0".
    if (s == "-0") s = "0";
    return s;
}

namespace {

// The value is written as it stands, so colours and dash patterns must already be valid inside
// double quotes.
std::string attr(const char* name, const std::string& value) { return std::string(" ") + name + "=\"" + value + "\""; }

std::string num_attr(const char* name, double value) { return attr(name, svg_number(value)); }

}  // namespace

Svg::Svg(double width, double height) : width_(width), height_(height) {}

void Svg::open_group(const std::string& attributes) {
    body_ += "<g";
    if (!attributes.empty()) body_ += " " + attributes;
    body_ += ">\n";
    ++depth_;
}

// A call with no group open does nothing, which keeps the tags balanced; depth_ counts the groups
// still to close.
void Svg::close_group() {
    if (depth_ == 0) return;
    body_ += "</g>\n";
    --depth_;
}

void Svg::line(double x1, double y1, double x2, double y2, const std::string& stroke, double width,
               const std::string& dash) {
    body_ += "<line" + num_attr("x1", x1) + num_attr("y1", y1) + num_attr("x2", x2) + num_attr("y2", y2) +
             attr("stroke", stroke) + num_attr("stroke-width", width);
    if (!dash.empty()) body_ += attr("stroke-dasharray", dash);
    body_ += "/>\n";
}

void Svg::rect(double x, double y, double w, double h, const std::string& fill, const std::string& stroke) {
    body_ += "<rect" + num_attr("x", x) + num_attr("y", y) + num_attr("width", w) + num_attr("height", h) +
             attr("fill", fill) + attr("stroke", stroke) + "/>\n";
}

// Without a title the element closes itself; with one it needs a child element, and the title is
// escaped here, so callers pass plain text.
void Svg::circle(double cx, double cy, double r, const std::string& title) {
    body_ += "<circle" + num_attr("cx", cx) + num_attr("cy", cy) + num_attr("r", r);
    if (title.empty()) {
        body_ += "/>\n";
    } else {
        body_ += "><title>" + xml_escape(title) + "</title></circle>\n";
    }
}

void Svg::circle(double cx, double cy, double r, const std::string& fill, const std::string& stroke) {
    body_ += "<circle" + num_attr("cx", cx) + num_attr("cy", cy) + num_attr("r", r) + attr("fill", fill) +
             attr("stroke", stroke) + "/>\n";
}

void Svg::polyline(const std::vector<Point>& points, const std::string& stroke, double width) {
    if (points.empty()) return;
    body_ += "<polyline fill=\"none\"" + attr("stroke", stroke) + num_attr("stroke-width", width) +
             " stroke-linejoin=\"round\" points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) body_ += ' ';
        body_ += svg_number(points[i].x) + "," + svg_number(points[i].y);
    }
    body_ += "\"/>\n";
}

void Svg::polygon(const std::vector<Point>& points, const std::string& fill, double opacity) {
    // Fewer than three points enclose no area, so nothing is written.
    if (points.size() < 3) return;
    body_ += "<polygon" + attr("fill", fill) + num_attr("fill-opacity", opacity) + " stroke=\"none\" points=\"";
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0) body_ += ' ';
        body_ += svg_number(points[i].x) + "," + svg_number(points[i].y);
    }
    body_ += "\"/>\n";
}

void Svg::text(double x, double y, std::string_view content, double size, Anchor anchor, double rotate, bool bold) {
    body_ += "<text" + num_attr("x", x) + num_attr("y", y) + num_attr("font-size", size);
    if (anchor == Anchor::middle) body_ += " text-anchor=\"middle\"";
    if (anchor == Anchor::end) body_ += " text-anchor=\"end\"";
    if (bold) body_ += " font-weight=\"bold\"";
    if (rotate != 0.0) {
        // The centre of rotation is repeated in the transform because SVG otherwise turns about
        // the origin and would move the label away.
        body_ += " transform=\"rotate(" + svg_number(rotate) + " " + svg_number(x) + " " + svg_number(y) + ")\"";
    }
    body_ += ">" + xml_escape(content) + "</text>\n";
}

// Groups still open are closed in body_ itself, so shapes added after this call land outside them.
std::string Svg::finish() {
    while (depth_ > 0) close_group();
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    doc += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\"" + num_attr("width", width_) +
           num_attr("height", height_) + " viewBox=\"0 0 " + svg_number(width_) + " " + svg_number(height_) +
           "\" font-family=\"DejaVu Sans, Helvetica, Arial, sans-serif\">\n";
    // Comes before the body so that it lies behind every shape.
    doc += "<rect x=\"0\" y=\"0\"" + num_attr("width", width_) + num_attr("height", height_) +
           " fill=\"white\"/>\n";
    doc += body_;
    doc += "</svg>\n";
    return doc;
}

// Sums a width per character class and scales by the font size: "Fst 0.5" is 0.78 + 0.64 + 0.42 +
// 0.42 + 0.64 + 0.32 + 0.64 = 3.86 em, or 38.6 at size 10.
double text_width(std::string_view text, double size) {
    // Advance widths in em, rounded up from the font's tables by class.
    double em = 0.0;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            // Continuation bytes (10xxxxxx) add nothing, so a multi-byte character counts once.
            if ((c & 0xC0) == 0xC0) em += 0.85;  // the first byte of a non-ASCII character
            continue;
        }
        if (c >= '0' && c <= '9') {
            em += 0.64;
        } else if (std::string_view("il.,:;'|!").find(ch) != std::string_view::npos) {
            em += 0.32;
        } else if (std::string_view(" -()[]jft").find(ch) != std::string_view::npos) {
            // Tested before the capitals, or M and W would get the narrower 0.78.
            em += 0.42;
        } else if (std::string_view("mwMW").find(ch) != std::string_view::npos) {
            em += 1.0;
        } else if (c >= 'A' && c <= 'Z') {
            em += 0.78;
        } else {
            em += 0.64;
        }
    }
    return em * size;
}

// Rounds the raw spacing up to 1, 2, 5 or 10 times its power of ten. For 0 to 23 with target 5,
// raw is 4.6 and power 1, so the step is 5.
double nice_step(double lo, double hi, int target) {
    const double span = hi - lo;
    // Written as a negation so that a NaN span also takes the fallback of 1.
    if (!(span > 0.0) || target < 1) return 1.0;
    const double raw = span / static_cast<double>(target);
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / power;
    double step = 10.0;
    if (m <= 1.0) {
        step = 1.0;
    } else if (m <= 2.0) {
        step = 2.0;
    } else if (m <= 5.0) {
        step = 5.0;
    }
    return step * power;
}

std::vector<double> nice_ticks(double lo, double hi, int target) {
    std::vector<double> ticks;
    if (!(hi > lo)) {
        ticks.push_back(lo);
        return ticks;
    }
    const double step = nice_step(lo, hi, target);
    // The 1e-9 slack keeps an end that lies on a tick despite rounding: 0.3 / 0.1 gives
    // 2.9999999999999996, which a bare floor would cut to 2.
    const double first = std::ceil(lo / step - 1e-9);
    const double last = std::floor(hi / step + 1e-9);
    // Multiplying a whole k by the step avoids the error that repeated adding would build up; the
    // cap bounds the list.
    for (double k = first; k <= last && ticks.size() < 100; k += 1.0) {
        const double v = k * step;
        // Also clears negative zero, which ceil returns when lo is 0.
        ticks.push_back(std::fabs(v) < step * 1e-9 ? 0.0 : v);
    }
    return ticks;
}

void nice_range(double& lo, double& hi, int target) {
    if (!(hi > lo)) {
        // A single value gets a tenth of its size on each side, 5 becoming 4.5 to 5.5; zero has no
        // size, so it gets 1.
        const double pad = lo == 0.0 ? 1.0 : std::fabs(lo) * 0.1;
        lo -= pad;
        hi += pad;
    }
    const double step = nice_step(lo, hi, target);
    // Here the slack stops an end already on a tick from moving out a whole step. With target 5, 3
    // to 47 has step 10 and becomes 0 to 50.
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
}

std::string tick_label(double value, double step) {
    int decimals = 0;
    // A step of 0.05 has -log10 of about 1.3, hence 2 decimals. The 1e-9 keeps exact powers of ten
    // from gaining one through rounding.
    if (step > 0.0 && step < 1.0) decimals = static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
    if (decimals > 10) decimals = 10;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    // Drops the sign only when nothing but zeros follows: "-0.00" becomes "0.00", while "-0.05"
    // keeps it.
    if (s.size() > 1 && s[0] == '-' && s.find_first_not_of("-0.") == std::string::npos) s.erase(0, 1);
    return s;
}

}  // namespace tarnwick
