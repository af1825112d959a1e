// The elements of the SVG picture: numbers with fixed decimals written from
// their exact binary value, escaped text, lines, boxes, axes, series and
// legends, each formatted the same way every time.
#include "writers/svg_elements.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The fast path of AppendFixed: up to FAST_FIXED_DECIMALS decimals, and scaled
// values below FAST_FIXED_SCALED_LIMIT (2^36), where the rounding of
// |value| * 10^decimals moves it by less than 2^-17, so that a fraction more
// than FAST_FIXED_TIE_MARGIN from one half rounds the way the exact value does.
constexpr std::int32_t FAST_FIXED_DECIMALS = 4;
constexpr double FAST_FIXED_SCALED_LIMIT = 68719476736.0;
constexpr double FAST_FIXED_TIE_MARGIN = 1e-4;
constexpr double DECIMAL_SCALE[FAST_FIXED_DECIMALS + 1] = {1.0, 10.0, 100.0, 1000.0, 10000.0};

// The decimals that tell apart the ticks of an axis with this step.
std::int32_t TickDecimals(double step) {
    const double exponent = std::floor(std::log10(step) + 1e-9);
    return exponent >= 0.0 ? 0 : static_cast<std::int32_t>(-exponent);
}

// A tick's number: fixed decimals, or for steps below SCIENTIFIC_TICK_STEP
// scientific notation, which stays short.
constexpr double SCIENTIFIC_TICK_STEP = 1e-3;
std::string TickLabel(double value, double step, std::int32_t decimals) {
    if (step >= SCIENTIFIC_TICK_STEP) return Fixed(value, decimals);
    return std::fabs(value) < 0.5 * step ? std::string("0") : Scientific(value, 1);
}

// The tick values of an axis: each from its index, so no rounding accumulates;
// none past an end that is not a whole number of steps from the start.
std::vector<double> TickValues(const AxisRange& axis) {
    std::vector<double> values;
    const auto count = static_cast<std::int32_t>(std::floor((axis.high - axis.low) / axis.step + 1e-9));
    for (std::int32_t i = 0; i <= count; ++i) values.push_back(axis.low + i * axis.step);
    return values;
}

// An element's coordinate attributes, each as name="value".
void AppendCoordinates(std::string& out, std::initializer_list<std::pair<const char*, double>> attributes) {
    for (const auto& [name, value] : attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        AppendCoordinate(out, value);
        out += '"';
    }
}

// An empty element of tag with its coordinates and further attributes.
std::string Element(const char* tag, std::initializer_list<std::pair<const char*, double>> coordinates,
                    const std::string& attributes) {
    std::string out = "<";
    out += tag;
    AppendCoordinates(out, coordinates);
    out += ' ';
    out += attributes;
    out += "/>\n";
    return out;
}

}  // namespace

std::string Stroke(const LineStyle& style) {
    return std::string("stroke=\"") + style.colour + "\" " + style.line + " fill=\"none\"";
}

std::string Fixed(double value, std::int32_t decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

// value in scientific notation with decimals digits after the point.
std::string Scientific(double value, std::int32_t decimals) {
    if (!Finite(value)) return "NaN";
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, decimals);
    if (error != std::errc()) return "NaN";
    return std::string(buffer, end);
}

std::string Coordinate(double value) { return Fixed(value, COORDINATE_DECIMALS); }
void AppendCoordinate(std::string& out, double value) { AppendFixed(out, value, COORDINATE_DECIMALS); }

// A point far off its axis is drawn at most this many box sizes outside the box
// (the clip path hides it), so no coordinate grows without bound.
constexpr double CLAMP_BOXES = 2.0;

double ClampToBox(double coordinate, double start, double size) {
    return std::clamp(coordinate, start - CLAMP_BOXES * size, start + (1.0 + CLAMP_BOXES) * size);
}

// Widens [low, high] to hold every finite value of values.
void Enclose(const std::vector<double>& values, double& low, double& high) {
    for (double value : values) {
        if (!Finite(value)) continue;
        low = std::min(low, value);
        high = std::max(high, value);
    }
}

// The largest finite magnitude of values, NaN when there is none.
double LargestMagnitude(const std::vector<double>& values) {
    double largest = NAN;
    for (double value : values) {
        if (Finite(value) && (std::isnan(largest) || std::fabs(value) > largest)) largest = std::fabs(value);
    }
    return largest;
}

std::string Text(double x, double y, const std::string& attributes, const std::string& text) {
    std::string out = "<text";
    AppendCoordinates(out, {{"x", x}, {"y", y}});
    if (!attributes.empty()) out += ' ';
    out += attributes;
    out += '>';
    out += EscapeXmlText(text);
    out += "</text>\n";
    return out;
}

std::string Line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    return Element("line", {{"x1", x1}, {"y1", y1}, {"x2", x2}, {"y2", y2}}, attributes);
}

std::string Rect(double x, double y, double width, double height, const std::string& attributes) {
    return Element("rect", {{"x", x}, {"y", y}, {"width", width}, {"height", height}}, attributes);
}

std::string ClipPath(const std::string& id, const PlotBox& box) {
    return "<clipPath id=\"" + id + "\"><rect x=\"" + Coordinate(box.left) + "\" y=\"" + Coordinate(box.top) +
           "\" width=\"" + Coordinate(box.width) + "\" height=\"" + Coordinate(box.height) + "\"/></clipPath>\n";
}

// The ticks and numbers of a horizontal axis under box, and its title.
std::string HorizontalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title) {
    const double bottom = box.top + box.height;
    std::string out = Line(box.left, bottom, box.left + box.width, bottom,
                           std::string("stroke=\"") + COLOUR_AXIS + "\" stroke-width=\"1\"");
    const std::int32_t decimals = TickDecimals(axis.step);
    for (double value : TickValues(axis)) {
        const double x = MapToX(box, axis, value);
        out += Line(x, bottom, x, bottom + TICK_LENGTH, std::string("stroke=\"") + COLOUR_AXIS + "\"");
        out += Text(x, bottom + TICK_LENGTH + 12.0, "text-anchor=\"middle\"", Fixed(value, decimals));
    }
    out += Text(box.left + box.width / 2.0, bottom + TICK_LENGTH + 30.0, "text-anchor=\"middle\"", title);
    return out;
}

// The ticks, numbers and faint grid lines of a vertical axis left of box, and its
// title, turned, one line per line of title.
std::string VerticalAxis(const PlotBox& box, const AxisRange& axis, const std::string& title) {
    std::string out = Line(box.left, box.top, box.left, box.top + box.height,
                           std::string("stroke=\"") + COLOUR_AXIS + "\" stroke-width=\"1\"");
    const std::int32_t decimals = TickDecimals(axis.step);
    for (double value : TickValues(axis)) {
        const double y = MapToY(box, axis, value);
        out += Line(box.left, y, box.left + box.width, y, std::string("stroke=\"") + COLOUR_FAINT + "\"");
        out += Line(box.left - TICK_LENGTH, y, box.left, y, std::string("stroke=\"") + COLOUR_AXIS + "\"");
        out += Text(box.left - TICK_LENGTH - 3.0, y + 4.0, "text-anchor=\"end\"", TickLabel(value, axis.step, decimals));
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = title.find('\n', start);
        lines.push_back(title.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    const double middle = box.top + box.height / 2.0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const double x = box.left - 62.0 + 15.0 * static_cast<double>(i) - 7.5 * static_cast<double>(lines.size() - 1);
        out += Text(x, middle, "text-anchor=\"middle\" transform=\"rotate(-90 " + Coordinate(x) + " " +
                                   Coordinate(middle) + ")\"", lines[i]);
    }
    return out;
}

// One series as polylines of class name: each run of points where x and y are
// both finite is one polyline (a run of one point is a dot), so a value that is
// not finite breaks the line instead of reaching the file.
std::string Series(const std::string& name, const LineStyle& style, const std::vector<double>& xs,
                   const std::vector<double>& ys, const PlotBox& box, const AxisRange& xAxis,
                   const AxisRange& yAxis) {
    std::string out;
    std::string points;
    points.reserve(16 * std::min(xs.size(), ys.size()));
    std::int32_t pieceLength = 0;
    double lastX = 0.0;
    double lastY = 0.0;
    auto flush = [&]() {
        if (pieceLength >= 2) {
            out += "<polyline class=\"";
            out += name;
            out += "\" points=\"";
            out += points;
            out += "\" ";
            out += Stroke(style);
            out += "/>\n";
        } else if (pieceLength == 1) {
            out += "<circle class=\"" + name + "\" cx=\"" + Coordinate(lastX) + "\" cy=\"" + Coordinate(lastY) +
                   "\" r=\"2\" fill=\"" + style.colour + "\"/>\n";
        }
        points.clear();
        pieceLength = 0;
    };
    const std::size_t count = std::min(xs.size(), ys.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (!Finite(xs[i]) || !Finite(ys[i])) {
            flush();
            continue;
        }
        lastX = ClampToBox(MapToX(box, xAxis, xs[i]), box.left, box.width);
        lastY = ClampToBox(MapToY(box, yAxis, ys[i]), box.top, box.height);
        if (pieceLength > 0) points += ' ';
        AppendCoordinate(points, lastX);
        points += ',';
        AppendCoordinate(points, lastY);
        ++pieceLength;
    }
    flush();
    return out;
}

// A framed legend at (left, top), one entry a row: a sample of the line, then its label.
std::string Legend(double left, double top, const std::vector<LegendEntry>& entries) {
    constexpr double ROW = 20.0;
    constexpr double WIDTH = 256.0;
    std::string out = Rect(left, top, WIDTH, ROW * static_cast<double>(entries.size()) + 10.0,
                           "fill=\"#FFFFFF\" stroke=\"#BBBBBB\"");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const double y = top + 15.0 + ROW * static_cast<double>(i);
        if (entries[i].style == nullptr) {
            out += Line(left + 26.0, y - 6.0, left + 26.0, y + 1.0,
                        std::string("stroke=\"") + COLOUR_GRID + "\" stroke-width=\"2\"");
        } else {
            out += Line(left + 8.0, y - 4.0, left + 44.0, y - 4.0, Stroke(*entries[i].style));
        }
        out += Text(left + 52.0, y, "", entries[i].label);
    }
    return out;
}

void AppendFixed(std::string& out, double value, std::int32_t decimals) {
    if (!Finite(value)) {
        out += "NaN";
        return;
    }
    const double magnitude = std::fabs(value);
    if (decimals >= 0 && decimals <= FAST_FIXED_DECIMALS) {
        const double scaled = magnitude * DECIMAL_SCALE[decimals];
        const double whole = std::floor(scaled);
        const double fraction = scaled - whole;
        if (scaled < FAST_FIXED_SCALED_LIMIT && std::fabs(fraction - 0.5) > FAST_FIXED_TIE_MARGIN) {
            auto digits = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1u : 0u);
            const bool negative = value < 0.0 && digits != 0;
            char buffer[32];
            char* const end = buffer + sizeof buffer;
            char* start = end;
            for (std::int32_t k = 0; k < decimals; ++k) {
                *--start = static_cast<char>('0' + digits % 10);
                digits /= 10;
            }
            if (decimals > 0) *--start = '.';
            do {
                *--start = static_cast<char>('0' + digits % 10);
                digits /= 10;
            } while (digits != 0);
            if (negative) *--start = '-';
            out.append(start, end);
            return;
        }
    }
    // Near a tie, far out or with more decimals: the exact decimal expansion.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) {
        out += "NaN";
        return;
    }
    const bool zero = std::find_if(buffer, end, [](char c) { return c >= '1' && c <= '9'; }) == end;
    out.append(buffer[0] == '-' && zero ? buffer + 1 : buffer, end);
}

double MapToX(const PlotBox& box, const AxisRange& axis, double value) {
    return box.left + (value - axis.low) / (axis.high - axis.low) * box.width;
}

double MapToY(const PlotBox& box, const AxisRange& axis, double value) {
    return box.top + (axis.high - value) / (axis.high - axis.low) * box.height;
}

AxisRange NiceAxis(double low, double high, std::int32_t targetTicks) {
    const AxisRange fallback;
    if (!Finite(low) || !Finite(high) || targetTicks < 1) return fallback;
    if (low > high) std::swap(low, high);
    if (low == high) {
        const double widen = low == 0.0 ? 1.0 : std::fabs(low) * 0.1;
        low -= widen;
        high += widen;
    }
    const double span = high - low;
    if (!Finite(span) || span <= 0.0) return fallback;
    const double rough = span / targetTicks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    const double residual = rough / magnitude;
    const double factor = residual <= 1.0 ? 1.0 : residual <= 2.0 ? 2.0 : residual <= 5.0 ? 5.0 : 10.0;
    AxisRange axis;
    axis.step = factor * magnitude;
    if (!Finite(axis.step) || axis.step <= 0.0) return fallback;
    axis.low = std::floor(low / axis.step) * axis.step;
    axis.high = std::ceil(high / axis.step) * axis.step;
    // Subtle: far from zero, a quotient can round past an end; one more step holds it.
    if (axis.low > low) axis.low -= axis.step;
    if (axis.high < high) axis.high += axis.step;
    if (!(axis.high > axis.low)) return fallback;
    return axis;
}

std::string EscapeXmlText(const std::string& text) {
    constexpr const char* REPLACEMENT = "\xEF\xBF\xBD";   // U+FFFD
    std::string out;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            switch (lead) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&apos;"; break;
                case '\t': case '\n': case '\r': out += ' '; break;
                default: out += lead < 0x20 ? REPLACEMENT : std::string(1, static_cast<char>(lead));
            }
            ++i;
            continue;
        }
        // A multi-byte sequence is copied only when it is the shortest form of a
        // character XML allows: no surrogates, nothing above U+10FFFF, not U+FFFE or U+FFFF.
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07u;
        }
        bool wellFormed = length > 0 && i + length <= size;
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            wellFormed = (bytes[i + k] & 0xC0u) == 0x80u;
            code = (code << 6) | (bytes[i + k] & 0x3Fu);
        }
        const std::uint32_t shortest = length == 3 ? 0x800u : length == 4 ? 0x10000u : 0x80u;
        wellFormed = wellFormed && code >= shortest && code <= 0x10FFFFu && !(code >= 0xD800u && code <= 0xDFFFu) &&
                     code != 0xFFFEu && code != 0xFFFFu;
        if (wellFormed) {
            out.append(text, i, length);
            i += length;
        } else {
            out += REPLACEMENT;
            ++i;
        }
    }
    return out;
}

