/*
 * Turns chart descriptions into SVG text by appending elements to one string, in painting order,
 * since SVG draws later elements over earlier ones. Both chart functions open the document, pick
 * each axis's top and tick step from the largest value or a given maximum, and map values to
 * heights with a local function that clamps to the plot area. SVG's y grows downwards, so larger
 * values get smaller y. The grid goes in before the data, and the closing tag comes last. No state
 * is kept between calls, and the number helpers at namespace level also serve code outside the
 * plots.
 */
#include "app/balance/svg_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace runner {

namespace {

// Layout in SVG user units: the bar chart's plot area runs from x 64 to 704 and from y 64 to 324,
// so it is 640 wide and 260 high. Line charts share the width and the side margins but work out
// their own height.
constexpr double kWidth = 720.0;
constexpr double kHeight = 380.0;
constexpr double kLeft = 64.0;
constexpr double kRight = kWidth - 16.0;
constexpr double kTop = 64.0;
constexpr double kBottom = kHeight - 56.0;
/// Told apart also by people who do not see all colours (Okabe and Ito's palette).
constexpr std::array<const char*, 7> kColours{"#0072b2", "#e69f00", "#009e73", "#cc79a7",
                                              "#56b4e9", "#d55e00", "#f0e442"};

std::string fixed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

// Works character by character, so the ampersands it writes are not escaped again: "R&D" becomes
// "R&amp;D".
std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The y is the text's baseline, not its top. Only `s` is escaped; `anchor` and `extra` are written
// as they are, and `extra` must start with a space because it directly follows a closing quote.
void text(std::string& out, double x, double y, const std::string& s, const char* anchor, int size,
          const char* extra = "") {
  out += "<text x=\"" + fixed(x) + "\" y=\"" + fixed(y) + "\" text-anchor=\"" + anchor + "\" font-size=\"" +
         std::to_string(size) + "\"" + extra + ">" + escaped(s) + "</text>\n";
}

void line(std::string& out, double x1, double y1, double x2, double y2, const char* colour) {
  out += "<line x1=\"" + fixed(x1) + "\" y1=\"" + fixed(y1) + "\" x2=\"" + fixed(x2) + "\" y2=\"" + fixed(y2) +
         "\" stroke=\"" + colour + "\"/>\n";
}

void rect(std::string& out, double x, double y, double w, double h, const char* colour) {
  out += "<rect x=\"" + fixed(x) + "\" y=\"" + fixed(y) + "\" width=\"" + fixed(w) + "\" height=\"" + fixed(h) +
         "\" fill=\"" + colour + "\"/>\n";
}

/// A line of the plotted data: thicker, and dashed when asked.
void stroke(std::string& out, double x1, double y1, double x2, double y2, const char* colour, const std::string& dashes) {
  out += "<line x1=\"" + fixed(x1) + "\" y1=\"" + fixed(y1) + "\" x2=\"" + fixed(x2) + "\" y2=\"" + fixed(y2) +
         "\" stroke=\"" + colour + "\" stroke-width=\"2\"" +
         (dashes.empty() ? std::string() : " stroke-dasharray=\"" + dashes + "\"") + "/>\n";
}

std::string number(double v) { return plainNumber(v); }
// Asks for five parts but may get more, because the step is rounded down: a top of 100 gives steps
// of 20, a top of 30 gives steps of 5 and so six intervals.
double tickStep(double top) { return roundStep(top, 5); }

/// The top of a value axis and its tick step: `yMax` when given, else a round value above the
/// largest value.
std::pair<double, double> valueAxis(double largest, double yMax, bool counts) {
  // Without a given maximum, a largest value of 37 gives a step of 5 and a top of ceil(7.4) × 5 =
  // 40. A largest value of exactly 40 also gets 40, so the highest bar may touch the top.
  double top = yMax;
  double step = 0.0;
  if (top <= 0.0) {
    // With nothing above zero the step is taken for a span of 1, and the max below then makes the
    // top at least one step. The top is therefore above zero, which the callers need because they
    // divide by it.
    step = tickStep(largest > 0.0 ? largest : 1.0);
    // A largest count of 3 would give steps of 0.5; this raises them to 1.
    if (counts) step = std::max(1.0, step);
    top = std::max(step, std::ceil(largest / step) * step);
  } else {
    // A given maximum is kept exactly, so the last tick can lie below it: 36 gets steps of 5 and a
    // last tick at 35.
    step = tickStep(top);
    if (counts) step = std::max(1.0, step);
  }
  return {top, step};
}

/// The value axis of one panel: grid lines at each tick, their values, and the axis's label.
template <class Y>
void drawValueAxis(std::string& out, double top, double step, Y y, double panelTop, double panelBottom,
                   const std::string& unit, const std::string& label) {
  // Each tick is a multiple of the step, so rounding errors do not add up. The small tolerance
  // keeps the top tick: with a top of 0.6 and a step of 0.1, the sixth tick computes as slightly
  // more than 0.6 and would otherwise be dropped.
  for (int k = 0; k * step <= top + 1e-9 * top; ++k) {
    const double v = k * step;
    line(out, kLeft, y(v), kRight, y(v), k == 0 ? "#333333" : "#dddddd");
    text(out, kLeft - 6.0, y(v) + 4.0, number(v) + unit, "end", 11);
  }
  const double middle = (panelTop + panelBottom) / 2.0;
  // The rotation's centre must equal the text's own x and y, or the label would swing away from
  // the axis instead of turning in place. The temporary string lives until the call returns, so
  // its pointer stays valid.
  text(out, 16.0, middle, label, "middle", 12, (" transform=\"rotate(-90 16 " + fixed(middle) + ")\"").c_str());
}

// Leaves the svg element open: the caller appends its content and then the closing tag.
void openSvg(std::string& out, double height, const std::string& title) {
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(kWidth) + "\" height=\"" + number(height) +
         "\" viewBox=\"0 0 " + number(kWidth) + " " + number(height) +
         "\" font-family=\"DejaVu Sans, Verdana, sans-serif\">\n";
  // The background has to be the first shape, or it would cover what was drawn before it.
  rect(out, 0.0, 0.0, kWidth, height, "#ffffff");
  text(out, kWidth / 2.0, 22.0, title, "middle", 15, " font-weight=\"bold\"");
}

}  // namespace

// Two decimals are always printed first, so stripping zeros stops at the point at the latest:
// 100.00 becomes "100" and 2.50 becomes "2.5". A tiny negative such as -0.001 would end as "-0"
// and is written "0".
std::string plainNumber(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  std::string s = buf;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// Finds the power of ten at or below the raw step, then tries the larger multiples. A span of 130
// in 5 parts has a raw step of 26: the power is 10, 20 and 25 fit, 50 does not, so the step is 25.
// A span of zero or less counts as a raw step of 1.
double roundStep(double span, int parts) {
  const double raw = span > 0.0 ? span / parts : 1.0;
  double power = 1.0;
  while (power * 10.0 <= raw) power *= 10.0;
  while (power > raw) power /= 10.0;
  double step = power;  // the largest round step not above the raw one
  // The multipliers must stay in ascending order, since each one that fits replaces the one
  // before.
  for (const double m : {2.0, 2.5, 5.0})
    if (m * power <= raw) step = m * power;
  return step;
}

std::string svgBarChart(const BarChart& chart) {
  // Starting from zero keeps the axis based at zero; a negative value does not move it and is
  // drawn with no height.
  double largest = 0.0;
  for (const auto& s : chart.series)
    for (const double v : s.values) largest = std::max(largest, v);
  const auto [top, step] = valueAxis(largest, chart.yMax, chart.counts);
  // The axis's top is captured by copy: clang 14 cannot capture a structured binding by reference.
  const auto y = [&, top = top](double v) { return kBottom - (kBottom - kTop) * std::clamp(v / top, 0.0, 1.0); };

  std::string out;
  openSvg(out, kHeight, chart.title);

  // The legend, in a row under the title.
  double legendX = kLeft;
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    rect(out, legendX, 34.0, 12.0, 12.0, kColours[s % kColours.size()]);
    text(out, legendX + 16.0, 44.5, chart.series[s].name, "start", 12);
    // The text's real width is not known here, so it is estimated at 7.5 units per byte of the
    // name, plus 16 for the colour box and 12 as a gap. "sharp" advances the row by 65.5.
    legendX += 28.0 + 7.5 * static_cast<double>(chart.series[s].name.size());
  }

  drawValueAxis(out, top, step, y, kTop, kBottom, chart.unit, chart.yLabel);

  // The groups, and their bars.
  const std::size_t groups = std::max<std::size_t>(1, chart.categories.size());
  // At least one group and one bar are assumed, so an empty chart does not divide by zero.
  const std::size_t bars = std::max<std::size_t>(1, chart.series.size());
  const double groupWidth = (kRight - kLeft) / static_cast<double>(groups);
  // Bars fill 80% of a group, leaving 10% free on each side. Four groups of two series give groups
  // of 160 units and bars of 64, starting 16 units in.
  const double barWidth = groupWidth * 0.8 / static_cast<double>(bars);
  // At 24 bars each has about 21 units of width for its value; with more, the labels are left out.
  const bool labelBars = chart.categories.size() * chart.series.size() <= 24;
  for (std::size_t g = 0; g < chart.categories.size(); ++g) {
    const double left = kLeft + groupWidth * static_cast<double>(g) + groupWidth * 0.1;
    for (std::size_t s = 0; s < chart.series.size(); ++s) {
      // A series with fewer values than there are categories counts as 0 for the rest.
      const double v = g < chart.series[s].values.size() ? chart.series[s].values[g] : 0.0;
      const double x = left + barWidth * static_cast<double>(s);
      // One unit is trimmed from each side, so neighbouring bars stand 2 units apart. The colour
      // index matches the legend's and starts over after seven series.
      rect(out, x + 1.0, y(v), barWidth - 2.0, kBottom - y(v), kColours[s % kColours.size()]);
      // Prints the value itself, so a bar cut off at the axis's top still shows its true number.
      if (labelBars) text(out, x + barWidth / 2.0, y(v) - 4.0, number(v), "middle", 10);
    }
    text(out, kLeft + groupWidth * (static_cast<double>(g) + 0.5), kBottom + 16.0, chart.categories[g], "middle", 11);
  }
  text(out, (kLeft + kRight) / 2.0, kHeight - 14.0, chart.xLabel, "middle", 12);
  out += "</svg>\n";
  return out;
}

namespace {

constexpr double kPanelHeight = 200.0;
// The gap has to hold the category labels, 16 units below the panel, and the axis label, 32 below.
constexpr double kPanelGap = 60.0;
constexpr double kLegendTop = 40.0;
constexpr double kLegendRow = 18.0;

// An estimate again: 28 units for the line sample and its space, 7 per byte of the name and 12
// before the next entry. Row breaking and drawing must both use it, or entries would overrun the
// rows planned for them.
double legendWidth(const LineChart::Series& series) { return 40.0 + 7.0 * static_cast<double>(series.name.size()); }

/// The legend's rows, under the title: as many entries on a row as fit.
std::vector<std::vector<std::size_t>> legendRows(const LineChart& chart) {
  // Starts with one empty row, so back() is valid and a chart without series still reserves a row.
  std::vector<std::vector<std::size_t>> rows(1);
  double rowWidth = 0.0;
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    const double width = legendWidth(chart.series[s]);
    // An entry wider than the whole row is still placed when the row is empty; without that check
    // it would leave an empty row above it.
    if (rowWidth + width > kRight - kLeft && !rows.back().empty()) {
      rows.emplace_back();
      rowWidth = 0.0;
    }
    rows.back().push_back(s);
    rowWidth += width;
  }
  return rows;
}

void drawLegend(std::string& out, const LineChart& chart, const std::vector<std::vector<std::size_t>>& rows) {
  for (std::size_t row = 0; row < rows.size(); ++row) {
    double x = kLeft;
    const double y = kLegendTop + kLegendRow * static_cast<double>(row);
    for (const std::size_t s : rows[row]) {
      const LineChart::Series& series = chart.series[s];
      stroke(out, x, y, x + 24.0, y, kColours[series.colour % kColours.size()], series.dashes);
      text(out, x + 28.0, y + 4.0, series.name, "start", 12);
      x += legendWidth(series);
    }
  }
}

/// One panel from `top` down: its axes, then a line through each series' values, broken where a
/// value is missing (NaN).
void drawPanel(std::string& out, const LineChart& chart, const LineChart::Panel& panel, double top) {
  const double bottom = top + kPanelHeight;
  // Categories sit in the middle of equal slots, so a single one is centred. Four categories give
  // slots of 160 and points at 144, 304, 464 and 624.
  const double step = (kRight - kLeft) / static_cast<double>(std::max<std::size_t>(1, chart.categories.size()));
  const auto x = [&](std::size_t c) { return kLeft + step * (static_cast<double>(c) + 0.5); };
  double largest = 0.0;
  for (const auto& values : panel.values)
    for (const double v : values)
      if (!std::isnan(v)) largest = std::max(largest, v);
  const auto [axisTop, tick] = valueAxis(largest, panel.yMax, false);
  const auto y = [&, axisTop = axisTop](double v) {
    return bottom - (bottom - top) * std::clamp(v / axisTop, 0.0, 1.0);
  };
  drawValueAxis(out, axisTop, tick, y, top, bottom, panel.unit, panel.yLabel);
  for (std::size_t c = 0; c < chart.categories.size(); ++c) text(out, x(c), bottom + 16.0, chart.categories[c], "middle", 11);
  text(out, (kLeft + kRight) / 2.0, bottom + 32.0, chart.xLabel, "middle", 12);
  // Both bounds are checked because a panel may hold fewer value rows than the chart has series.
  for (std::size_t s = 0; s < chart.series.size() && s < panel.values.size(); ++s) {
    const char* colour = kColours[chart.series[s].colour % kColours.size()];
    const std::vector<double>& values = panel.values[s];
    for (std::size_t c = 0; c < values.size() && c < chart.categories.size(); ++c) {
      if (std::isnan(values[c])) continue;
      // A segment needs a value at both ends.
      if (c + 1 < values.size() && c + 1 < chart.categories.size() && !std::isnan(values[c + 1]))
        stroke(out, x(c), y(values[c]), x(c + 1), y(values[c + 1]), colour, chart.series[s].dashes);
      // Each present value gets a dot, so one standing alone between gaps stays visible: 1, NaN, 3
      // draws two dots and no line.
      out += "<circle cx=\"" + fixed(x(c)) + "\" cy=\"" + fixed(y(values[c])) + "\" r=\"3\" fill=\"" + colour + "\"/>\n";
    }
  }
}

}  // namespace

std::string svgLineChart(const LineChart& chart) {
  // The rows come first because their number fixes where the panels start and the height written
  // in the opening tag. One row and two panels give a start of 74 and a height of 74 + 520 + 20 =
  // 614.
  const auto rows = legendRows(chart);
  const double firstTop = kLegendTop + kLegendRow * static_cast<double>(rows.size()) + 16.0;
  const double height = firstTop + (kPanelHeight + kPanelGap) * static_cast<double>(chart.panels.size()) + 20.0;
  std::string out;
  openSvg(out, height, chart.title);
  drawLegend(out, chart, rows);
  for (std::size_t p = 0; p < chart.panels.size(); ++p)
    drawPanel(out, chart, chart.panels[p], firstTop + (kPanelHeight + kPanelGap) * static_cast<double>(p));
  out += "</svg>\n";
  return out;
}

}  // namespace runner
