// The browser build's number text (runner::portable, on printf and strtod) against the standard
// library's to_chars and from_chars, which the desktop build uses: traces, scene files and the
// store must read and write the same bytes on both.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/charconv.hpp"

namespace runner {
namespace {

template <class Float>
std::string standardText(Float v) {
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, r.ptr);
}

template <class Float>
std::string portableText(Float v) {
  char buffer[64];
  const auto r = portable::to_chars(buffer, buffer + sizeof buffer, v);
  EXPECT_EQ(r.ec, std::errc{});
  return std::string(buffer, r.ptr);
}

template <class Float>
std::vector<Float> samples() {
  using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
  std::vector<Float> values;
  for (double v : {0.0, -0.0, 1.0, -1.0, 100.0, 0.1, 0.0001, 1e-5, 123456789.0, 1e16, 1e20, 0.3, 1.0 / 60.0, 16.666666})
    values.push_back(static_cast<Float>(v));
  values.insert(values.end(), {std::numeric_limits<Float>::denorm_min(), std::numeric_limits<Float>::min(),
                               std::numeric_limits<Float>::max(), std::numeric_limits<Float>::lowest(),
                               std::numeric_limits<Float>::epsilon()});
  // Powers of two (where the rounding interval is lopsided) and their neighbours.
  for (int e = std::numeric_limits<Float>::min_exponent - 1; e < std::numeric_limits<Float>::max_exponent; ++e) {
    const Float p = std::ldexp(Float{1}, e);
    values.insert(values.end(), {p, std::nextafter(p, Float{0}), std::nextafter(p, std::numeric_limits<Float>::max())});
  }
  // Random bit patterns over the whole range, and numbers of the game's sizes.
  std::mt19937_64 random(12345);
  for (int i = 0; i < 40000; ++i) {
    const Float v = std::bit_cast<Float>(static_cast<Bits>(random()));
    if (std::isfinite(v)) values.push_back(v);
  }
  std::uniform_real_distribution<double> game(-2000.0, 2000.0);
  for (int i = 0; i < 40000; ++i) values.push_back(static_cast<Float>(game(random)));
  return values;
}

template <class Float>
void expectSameText() {
  int differing = 0;
  for (Float v : samples<Float>()) {
    const std::string expected = standardText(v);
    if (portableText(v) != expected && ++differing <= 10) ADD_FAILURE() << expected << " written as " << portableText(v);
  }
  EXPECT_EQ(differing, 0);
}

TEST(Charconv, FloatsAreWrittenAsTheStandardLibraryWritesThem) { expectSameText<float>(); }
TEST(Charconv, DoublesAreWrittenAsTheStandardLibraryWritesThem) { expectSameText<double>(); }

// The stage's "FPS: " line and anything else that once went through printf's %g.
TEST(Charconv, GeneralFormWithAPrecisionIsPrintfs) {
  int differing = 0;
  // Besides the samples: whole numbers on both sides of as many digits as the precision, values
  // that round up to a digit more, and exact ties between two last digits.
  std::vector<double> values = samples<double>();
  for (double v : {60.0, -60.0, 5.0, 99.0, 9999999.0, 1e7, -1e7, 12345678.0, 1e15, 999999999999999.0, 1e17,
                   9.5, 9.96, 99.999999, 59.999996185302734, 2.5, 3.5, -2.5, 1.25, 1.35, 0.125, 1234.5, 1234.75})
    values.push_back(v);
  for (double v : values) {
    for (int precision : {1, 2, 7, 15, 16, 17}) {
      char printed[64];
      const int n = std::snprintf(printed, sizeof printed, "%.*g", precision, v);
      char written[64];
      const auto r = toCharsGeneral(written, written + sizeof written, v, precision);
      ASSERT_EQ(r.ec, std::errc{});
      const std::string expected(printed, static_cast<std::size_t>(n)), got(written, r.ptr);
      if (got != expected && ++differing <= 10) ADD_FAILURE() << expected << " written as " << got;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(Charconv, WrittenNumbersReadBackTheSameWay) {
  for (double v : samples<double>()) {
    const std::string text = standardText(v);
    double a = 0, b = 0;
    const auto ra = std::from_chars(text.data(), text.data() + text.size(), a);
    const auto rb = portable::from_chars(text.data(), text.data() + text.size(), b);
    ASSERT_EQ(ra.ec, rb.ec) << text;
    ASSERT_EQ(ra.ptr, rb.ptr) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(a), std::bit_cast<std::uint64_t>(b)) << text;
  }
}

template <class Float>
void expectSameReading(std::string_view text) {
  using Bits = std::conditional_t<sizeof(Float) == 4, std::uint32_t, std::uint64_t>;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  Float a = -7, b = -7;
  const auto ra = std::from_chars(first, last, a);
  const auto rb = portable::from_chars(first, last, b);
  EXPECT_EQ(ra.ec, rb.ec) << sizeof(Float) << "-byte float from \"" << text << '"';
  EXPECT_EQ(ra.ptr - first, rb.ptr - first) << sizeof(Float) << "-byte float from \"" << text << '"';
  if (!std::isnan(a)) {
    EXPECT_EQ(std::bit_cast<Bits>(a), std::bit_cast<Bits>(b)) << sizeof(Float) << "-byte float from \"" << text << '"';
  }
}

// Text that is not a plain number: where reading stops, the error, and the value read.
TEST(Charconv, TextIsReadAsTheStandardLibraryReadsIt) {
  const std::vector<std::string_view> cases = {
      "", "-", "+1", " 1", ".", "-.5", "1.", "1.5e", "1.5e+", "1e-3x", "0x10", "1,5", "12abc", "007",
      "inf", "-Infinity", "infin", "nan", "NaN(123)", "nan(", "1e400", "-1e400", "1e-400", "4.9e-324",
      "2.4703282292062328e-324", "3.4028235e38", "3.5e38", "1e-46", "0.000", "0e999", "9007199254740993",
      "1.00000017881393432617187499"};
  for (std::string_view text : cases) {
    expectSameReading<float>(text);
    expectSameReading<double>(text);
  }
}

}  // namespace
}  // namespace runner
