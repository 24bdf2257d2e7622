#pragma once
/// A small SVG plot writer: grouped bar charts (a histogram is one with its bins as the
/// categories). The text it writes depends on the chart alone, so the same data give the same
/// bytes.
#include <cstddef>
#include <string>
#include <vector>

namespace runner {

struct BarChart {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  /// The groups along the horizontal axis, left to right.
  std::vector<std::string> categories;
  /// One bar per series in each group, in this order, with a legend entry each.
  struct Series {
    std::string name;
    std::vector<double> values;  // one per category
  };
  std::vector<Series> series;
  /// The top of the value axis; 0: a round value above the largest bar.
  double yMax = 0.0;
  /// Written after each value on the axis ("%" for shares).
  std::string unit;
  /// The values are counts: the axis ticks are whole numbers.
  bool counts = false;
};

/// The chart as a standalone SVG document.
std::string svgBarChart(const BarChart& chart);

/// Lines over categories in panels stacked one above the other, which share the categories and
/// the series: measures of a sweep against the swept values.
struct LineChart {
  std::string title;
  std::string xLabel;
  /// The points along the horizontal axis, left to right, equally spaced.
  std::vector<std::string> categories;
  struct Series {
    std::string name;
    /// Which colour of the palette, and the line's dash pattern (an SVG stroke-dasharray; ""
    /// for a solid line).
    std::size_t colour = 0;
    std::string dashes;
  };
  std::vector<Series> series;
  struct Panel {
    std::string yLabel;
    std::string unit;
    /// The top of the value axis; 0: a round value above the largest value.
    double yMax = 0.0;
    /// [series][category]; NaN where a series has no value (the line breaks there).
    std::vector<std::vector<double>> values;
  };
  std::vector<Panel> panels;
};

/// The chart as a standalone SVG document.
std::string svgLineChart(const LineChart& chart);

/// The largest round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span` into at least
/// `parts` pieces: axis ticks, histogram bins.
double roundStep(double span, int parts);

/// A value as a person writes it: at most two decimals, no trailing zeros.
std::string plainNumber(double v);

}  // namespace runner
