/*
 * Reads one swept field from its typed form and numbers the combinations of several such fields.
 * The reader splits the text at the first equals sign, checks the path, then cuts the values into
 * items and expands ranges, failing on the first problem. Its result holds at least one value and
 * no repeated text, which the grid's arithmetic relies on. The grid stores no combinations: it
 * derives each field's value from the point's number.
 */
#include "app/balance/sweep.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "app/balance/scene_edit.hpp"

namespace runner {

namespace {

/// The items of a list, split at the commas outside quotes and brackets.
std::vector<std::string> topLevelItems(const std::string& list) {
  // The list starts with one item, so empty text or a trailing comma yields an empty item, which
  // the caller refuses. 1,[2,3] gives two items, "1" and "[2,3]".
  std::vector<std::string> items(1);
  int depth = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const char c = list[i];
    if (quoted) {
      if (c == '\\' && i + 1 < list.size()) items.back() += list[i++];
      else if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '[' || c == '{') {
      ++depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Only an open bracket can be closed, so a stray closing one stays in its item and depth
      // never goes below zero.
      --depth;
    } else if (c == ',' && depth == 0) {
      items.emplace_back();
      continue;
    }
    items.back() += c;
  }
  return items;
}

bool readNumber(std::string_view text, double& out) {
  const char* end = text.data() + text.size();
  // The whole text must be a finite number: "1x" stops early, and "inf" parses but is refused by
  // the last check.
  const auto [at, error] = std::from_chars(text.data(), end, out, std::chars_format::general);
  return error == std::errc() && at == end && std::isfinite(out);
}

std::string rangeValueText(double v) {
  char buf[32];
  // Twelve digits: the sums of a decimal step (0.6 + 2 × 0.2) print as written (1, not
  // 0.99999999999999989), and a float field holds no more than that.
  std::snprintf(buf, sizeof buf, "%.12g", v);
  return std::string(buf) == "-0" ? "0" : buf;
}

/// FROM:TO:STEP as its values, appended to `out`.
Result<void> readRange(const std::string& head, const std::string& item, std::vector<std::string>& out) {
  // The caller has already seen a colon, so `first` is valid. A third colon ends up in the STEP
  // text, which then fails to read as a number.
  const std::size_t first = item.find(':');
  const std::size_t second = item.find(':', first + 1);
  double from = 0.0, to = 0.0, step = 0.0;
  if (second == std::string::npos || !readNumber(std::string_view(item).substr(0, first), from) ||
      !readNumber(std::string_view(item).substr(first + 1, second - first - 1), to) ||
      !readNumber(std::string_view(item).substr(second + 1), step))
    return fail(head + "\"" + item + "\": expected a range FROM:TO:STEP of three numbers");
  if (!(step > 0.0) || to < from) return fail(head + "\"" + item + "\": a range goes up from FROM to TO by a STEP above 0");
  // The tolerance makes up for rounding: 0:0.3:0.1 divides to just under 3 and would lose its last
  // value. When the step does not land on TO, the range stops before it: 0:1:0.4 gives 0, 0.4 and
  // 0.8.
  const double steps = std::floor((to - from) / step + 1e-9);
  // Compared as a double, because a huge quotient would not fit the int used below.
  if (steps + 1.0 > static_cast<double>(kMostSweptValues))
    return fail(head + "\"" + item + "\": more than " + std::to_string(kMostSweptValues) + " values");
  for (int i = 0; i <= static_cast<int>(steps); ++i) out.push_back(rangeValueText(from + step * i));
  return ok();
}

}  // namespace

Result<SweptField> readSweptField(const std::string& typed) {
  SweptField f;
  f.typed = typed;
  const std::string shape = "--set \"" + typed + "\": expected OBJECT.Component.field=VALUES (V1,V2,… or FROM:TO:STEP)";
  // The cast keeps bytes of UTF-8 text, which may be negative as char, from counting as control
  // characters.
  if (std::any_of(typed.begin(), typed.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
    return fail("--set: a control character in \"" + typed + "\"");
  const std::size_t equals = typed.find('=');
  if (equals == std::string::npos) return fail(shape);
  const std::string path = typed.substr(0, equals);
  const std::size_t dot = path.find('.');
  const std::size_t dot2 = dot == std::string::npos ? dot : path.find('.', dot + 1);
  // Requires exactly two dots, three non-empty names and something after the equals sign. Only the
  // path is searched, so decimal points in the values do not matter.
  if (dot2 == std::string::npos || dot == 0 || dot2 == dot + 1 || dot2 + 1 == path.size() ||
      path.find('.', dot2 + 1) != std::string::npos || equals + 1 == typed.size())
    return fail(shape);
  f.object = path.substr(0, dot);
  f.component = path.substr(dot + 1, dot2 - dot - 1);
  f.field = path.substr(dot2 + 1);

  const std::string head = "--set " + path + ": ";
  for (const std::string& item : topLevelItems(typed.substr(equals + 1))) {
    if (item.empty()) return fail(head + "an empty value (a list is written V1,V2,V3)");
    // Quoted text and JSON arrays or objects may contain colons of their own, so only plain items
    // can be ranges.
    const bool plain = item.front() != '"' && item.front() != '[' && item.front() != '{';
    if (plain && item.find(':') != std::string::npos) {
      if (auto range = readRange(head, item, f.values); !range) return range.failure();
    } else {
      f.values.push_back(jsonValueOf(item));
    }
    // Checked after each item, since several ranges within the limit can exceed it together.
    if (f.values.size() > kMostSweptValues)
      return fail(head + "more than " + std::to_string(kMostSweptValues) + " values");
  }
  // Compares the values as text, across items too: 0:2:1,2:4:1 is refused because both ranges give
  // 2.
  for (std::size_t i = 0; i < f.values.size(); ++i)
    if (std::find(f.values.begin(), f.values.begin() + static_cast<std::ptrdiff_t>(i), f.values[i]) !=
        f.values.begin() + static_cast<std::ptrdiff_t>(i))
      return fail(head + f.values[i] + " is listed twice");
  return f;
}

// Without fields the product is 1: the scene as it stands is the only point.
std::size_t SweepGrid::points() const {
  std::size_t n = 1;
  for (const SweptField& f : fields) n *= f.values.size();
  return n;
}

double SweepGrid::pointCount() const {
  double n = 1.0;
  for (const SweptField& f : fields) n *= static_cast<double>(f.values.size());
  return n;
}

// Treats the point as a number with one digit per field: dividing by the sizes of the later fields
// removes their digits, and the remainder is this field's. With fields of 3 and 2 values, point 5
// takes index 5 / 2 = 2 in the first and 5 % 2 = 1 in the second.
std::size_t SweepGrid::valueIndex(std::size_t point, std::size_t f) const {
  for (std::size_t later = fields.size(); later-- > f + 1;) point /= fields[later].values.size();
  return point % fields[f].values.size();
}

std::string SweepGrid::describe(std::size_t point) const {
  std::string out;
  for (std::size_t f = 0; f < fields.size(); ++f)
    out += (f > 0 ? ", " : "") + fields[f].field + "=" + value(point, f);
  return out;
}

}  // namespace runner
