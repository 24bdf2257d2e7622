/*
 * Pins down the JSON parser: what it accepts, how it decodes strings and numbers, where it places
 * errors and how it words them, and how describe renders a node. parse yields either a Node or a
 * ParseError; valueOf and errorOf unwrap the one a test expects and turn the other into a test
 * failure. Refused inputs mostly sit in BadInput tables that expectErrors walks, while accepted
 * ones are checked field by field. Lines and columns count from 1. The tests share no state, so
 * they can run in any order.
 */
#include "engine/data/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <variant>

namespace runner::data {
namespace {

// Input bytes made readable in failure output: non-ASCII and control bytes as \xNN.
std::string printable(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    // Plain char may be signed; without the cast a byte such as 0xC3 could be negative, and both
    // the range test and the table index would go wrong. 0xC3 gives kHex[12] and kHex[3], shown as
    // \xC3.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Parses text that should be valid. On an error it records a non-fatal failure with the place and
// message and returns a default Node, so the caller's remaining checks still run, against that
// empty node. ADD_FAILURE is used because gtest's ASSERT macros need a function returning void.
Node valueOf(std::string_view text, const ParseLimits& limits = {}) {
  auto result = parse(text, limits);
  if (const auto* error = std::get_if<ParseError>(&result)) {
    ADD_FAILURE() << "unexpected error " << error->line << ":" << error->column << ": " << error->message;
    return {};
  }
  // Moving the variant lets get hand over the node tree instead of copying it.
  return std::get<Node>(std::move(result));
}

// The mirror of valueOf: here a successful parse is the failure, and the caller gets a default
// ParseError.
ParseError errorOf(std::string_view text, const ParseLimits& limits = {}) {
  auto result = parse(text, limits);
  if (!std::holds_alternative<ParseError>(result)) {
    ADD_FAILURE() << "parsed without error";
    return {};
  }
  return std::get<ParseError>(std::move(result));
}

// One refused input with the place its error must name. The text is a view made from a C string,
// so it would end at a raw zero byte; such an input needs an explicit length.
struct BadInput {
  std::string_view text;
  int line, column;
  std::string_view message;  // a fragment of the expected message
};

// Takes a pointer pair so that tables of different lengths can share it. The checks are EXPECTs
// and the trace names the input, so one wrong row neither hides the rows after it nor leaves its
// own failure unlabelled.
void expectErrors(const BadInput* begin, const BadInput* end) {
  for (const BadInput* c = begin; c != end; ++c) {
    SCOPED_TRACE("input: " + printable(c->text));
    const ParseError error = errorOf(c->text);
    EXPECT_EQ(error.line, c->line) << error.message;
    EXPECT_EQ(error.column, c->column) << error.message;
    EXPECT_NE(error.message.find(c->message), std::string::npos) << error.message;
  }
}

// An unterminated string or container is reported where it opens, the innermost one first: in the
// fourth row that is the '[' at 2:9, not the end of input. A trailing comma is reported at the
// comma, even when the closing bracket is on the next line. A bad escape is reported at its
// backslash. The rows with \r show that \r\n counts as one line end and that a lone \r also ends a
// line.
TEST(JsonParse, MalformedInputsNameTheirPlace) {
  static constexpr BadInput kCases[] = {
      {"", 1, 1, "expected a value, got end of input"},
      {"  \n   ", 2, 4, "expected a value, got end of input"},
      {"{", 1, 1, "unterminated object"},
      {"[\n  {\"a\": [1, 2", 2, 9, "unterminated array"},
      {"{\"a\":", 1, 1, "unterminated object"},
      {"[1 2]", 1, 4, "expected ',' or ']' after an array element, got '2'"},
      {"{\"a\": 1 \"b\": 2}", 1, 9, "expected ',' or '}' after an object member"},
      {"{\"a\" 1}", 1, 6, "expected ':' after key \"a\""},
      {"{a: 1}", 1, 2, "expected a key in double quotes, got 'a'"},
      {"[1, 2,]", 1, 6, "trailing comma before ']'"},
      {"{\"a\": 1,\n}", 1, 8, "trailing comma before '}'"},
      {"[,1]", 1, 2, "expected a value, got ','"},
      {"// scene\n{}", 1, 1, "comments are not allowed"},
      {"[1 /* x */]", 1, 4, "comments are not allowed"},
      {"[NaN]", 1, 2, "NaN is not a JSON number"},
      {"[1, -Infinity]", 1, 5, "-Infinity is not a JSON number"},
      {"Infinity", 1, 1, "Infinity is not a JSON number"},
      {"[tru]", 1, 2, "invalid literal 'tru'"},
      {"nulls", 1, 1, "invalid literal 'nulls'"},
      {"True", 1, 1, "invalid literal 'True'"},
      {"'a'", 1, 1, "double quotes"},
      {"[01]", 1, 2, "leading zeros are not allowed"},
      {"-012", 1, 1, "leading zeros are not allowed"},
      {"[1.]", 1, 4, "expected a digit after '.'"},
      {"[.5]", 1, 2, "a number cannot start with '.'"},
      {"+1", 1, 1, "a number cannot start with '+'"},
      {"[1e]", 1, 4, "expected a digit in the exponent"},
      {"[1E+]", 1, 5, "expected a digit in the exponent"},
      {"[-]", 1, 3, "expected a digit after '-'"},
      {"0x10", 1, 2, "unexpected 'x' after the root value"},
      {"1e999", 1, 1, "number out of range"},
      {"[\n  -1e309]", 2, 3, "number out of range"},
      {"123456789012345678901234567890e300", 1, 1, "number out of range"},
      {"\"abc", 1, 1, "unterminated string"},
      {"{\n  \"name\": \"abc\n}", 2, 11, "unterminated string"},
      {"\"abc\\", 1, 1, "unterminated string"},
      {"\"a\tb\"", 1, 3, "control character 0x09 in a string"},
      {"\"a\x01\"", 1, 3, "control character 0x01"},
      {"\"\\x\"", 1, 2, "invalid escape '\\x'"},
      {"\"\\u12\"", 1, 2, "expected four hex digits after \\u"},
      {"\"\\u12G4\"", 1, 2, "expected four hex digits after \\u"},
      {"\"ab\\uD800\"", 1, 4, "lone surrogate \\uD800"},
      {"\"\\uDC00\\uD800\"", 1, 2, "lone surrogate \\uDC00"},
      {"\"\\uD83D\\u0041\"", 1, 2, "lone surrogate \\uD83D"},
      {"\"\\uD83D\\n\"", 1, 2, "lone surrogate \\uD83D"},
      {"1 2", 1, 3, "unexpected '2' after the root value"},
      {"{}\n}", 2, 1, "unexpected '}' after the root value"},
      {"[1]\x01", 1, 4, "unexpected byte 0x01 after the root value"},
      {"\f[]", 1, 1, "expected a value, got byte 0x0C"},
      {"\t[1,\r\n 2,\r\n x]", 3, 2, "invalid literal 'x'"},
      {"[1,\r ?]", 2, 2, "expected a value, got '?'"},
      {"\xEF\xBB\xBF[1,]", 1, 3, "trailing comma before ']'"},
  };
  expectErrors(std::begin(kCases), std::end(kCases));
}

// The place is the first byte of the bad sequence, not the byte that breaks it: after "ab" in a
// string that is column 4. The check also covers bytes outside strings, and the first two bytes of
// a byte order mark without the third are refused too.
TEST(JsonParse, InvalidUtf8IsRefusedWhereItStands) {
  static constexpr BadInput kCases[] = {
      {"\"\xC3\"", 1, 2, "invalid UTF-8 (truncated sequence)"},
      {"\"ab\xE2\x82\"", 1, 4, "invalid UTF-8 (truncated sequence)"},
      {"\"\xF0\x9F\x8E", 1, 2, "invalid UTF-8 (truncated sequence)"},
      {"\"\xC0\xAF\"", 1, 2, "invalid UTF-8 (overlong encoding)"},
      {"\"\xE0\x80\xAF\"", 1, 2, "invalid UTF-8 (overlong encoding)"},
      {"\"\xF0\x82\x82\xAC\"", 1, 2, "invalid UTF-8 (overlong encoding)"},
      {"\"\xED\xA0\x80\"", 1, 2, "invalid UTF-8 (encoded surrogate)"},
      {"\"\xF4\x90\x80\x80\"", 1, 2, "invalid UTF-8 (code point above U+10FFFF)"},
      {"\"\x80\"", 1, 2, "invalid UTF-8 (unexpected continuation byte)"},
      {"\"\xFF\"", 1, 2, "invalid UTF-8"},
      {"{\"k\xC3(\": 1}", 1, 4, "invalid UTF-8"},
      {"[1,\n \xC3]", 2, 2, "invalid UTF-8 (truncated sequence)"},
      {"{}\xFF", 1, 3, "invalid UTF-8"},
      {"\xEF\xBB", 1, 1, "invalid UTF-8"},
      // Well-formed but out of place outside a string: named as the character it is.
      {"[1, \xC3\xA9]", 1, 5, "expected a value, got '\xC3\xA9'"},
  };
  expectErrors(std::begin(kCases), std::end(kCases));
}

TEST(JsonParse, StringsDecodeEscapesAndKeepValidUtf8) {
  static constexpr struct {
    std::string_view text;
    std::string_view decoded;
  } kCases[] = {
      {"\"h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x8E\xAE\"", "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x8E\xAE"},
      {"\"\\u00e9\\u20AC\\uD83C\\uDFAE\"", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAE"},
      {"\"\xEF\xBF\xBF \xF4\x8F\xBF\xBF\"", "\xEF\xBF\xBF \xF4\x8F\xBF\xBF"},
      {"\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t"},
      {"\"a\\u0000b\"", std::string_view("a\0b", 3)},
      {"\"\"", ""},
      {"\xEF\xBB\xBF\"bom\"", "bom"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: " + printable(c.text));
    const Node node = valueOf(c.text);
    EXPECT_EQ(node.kind, NodeKind::String);
    EXPECT_EQ(node.text, c.decoded);
  }
}

// describe shows a scalar much as it was written: -2.50e1 keeps its spelling, and a string gets
// its quotes and escapes back. Containers get the same words as kindName.
TEST(JsonParse, ScalarsAndEmptyContainers) {
  static constexpr struct {
    std::string_view text;
    NodeKind kind;
    std::string_view kindName;
    std::string_view described;
  } kCases[] = {
      {" null ", NodeKind::Null, "null", "null"},
      {"true", NodeKind::Bool, "a boolean", "true"},
      {"\n\tfalse\r\n", NodeKind::Bool, "a boolean", "false"},
      {"12", NodeKind::Number, "a number", "12"},
      {"-2.50e1", NodeKind::Number, "a number", "-2.50e1"},
      {"\"fast\"", NodeKind::String, "a string", "\"fast\""},
      {"\"say \\\"hi\\\"\\n\"", NodeKind::String, "a string", "\"say \\\"hi\\\"\\n\""},
      {"[ ]", NodeKind::Array, "an array", "an array"},
      {"{}", NodeKind::Object, "an object", "an object"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: " + printable(c.text));
    const Node node = valueOf(c.text);
    EXPECT_EQ(node.kind, c.kind);
    EXPECT_EQ(node.kindName(), c.kindName);
    EXPECT_EQ(describe(node), c.described);
  }
}

TEST(JsonParse, NestedValuesKeepLineAndColumn) {
  const Node root = valueOf(
      "{\n"
      "  \"id\": \"player\",\n"
      "  \"position\": [1, 2.5, -3],\n"
      "  \"components\": [\n"
      "    { \"type\": \"PlayerScript\", \"runSpeed\": 12 }\n"
      "  ],\n"
      "\t\"active\": true, \"parent\": null\n"
      "}\n");
  ASSERT_EQ(root.kind, NodeKind::Object);
  EXPECT_EQ(root.line, 1);
  EXPECT_EQ(root.column, 1);
  // Has to stop the test on a mismatch: the loop below runs to members.size(), while kOrder holds
  // five names.
  ASSERT_EQ(root.members.size(), 5u);
  const char* const kOrder[] = {"id", "position", "components", "active", "parent"};
  for (std::size_t i = 0; i < root.members.size(); ++i) EXPECT_EQ(root.members[i].key, kOrder[i]);

  // A member's own place is that of its key, here column 3; the value keeps a separate one, the
  // '[' at column 15.
  EXPECT_EQ(root.members[1].line, 3);
  EXPECT_EQ(root.members[1].column, 3);
  const Node* position = root.find("position");
  ASSERT_NE(position, nullptr);
  EXPECT_EQ(position->line, 3);
  EXPECT_EQ(position->column, 15);
  ASSERT_EQ(position->items.size(), 3u);
  EXPECT_EQ(position->items[1].number, 2.5);
  EXPECT_FALSE(position->items[1].integral);
  EXPECT_EQ(position->items[1].column, 19);
  EXPECT_EQ(position->items[2].integer, -3);
  EXPECT_EQ(position->items[2].column, 24);

  const Node& script = root.find("components")->items.at(0);
  EXPECT_EQ(script.line, 5);
  EXPECT_EQ(script.column, 5);
  ASSERT_EQ(script.members.size(), 2u);
  EXPECT_EQ(script.members[1].key, "runSpeed");
  EXPECT_EQ(script.members[1].line, 5);
  EXPECT_EQ(script.members[1].column, 31);
  const Node* runSpeed = script.find("runSpeed");
  ASSERT_NE(runSpeed, nullptr);
  EXPECT_EQ(runSpeed->column, 43);
  EXPECT_TRUE(runSpeed->integral);
  EXPECT_EQ(runSpeed->integer, 12);
  EXPECT_EQ(script.find("type")->text, "PlayerScript");

  // A tab is one byte wide.
  EXPECT_EQ(root.members[3].line, 7);
  EXPECT_EQ(root.members[3].column, 2);
  EXPECT_TRUE(root.find("active")->boolean);
  EXPECT_EQ(root.find("parent")->kind, NodeKind::Null);
  EXPECT_EQ(root.find("parent")->column, 28);

  EXPECT_EQ(root.find("missing"), nullptr);
  // position is an array, so find answers null there as well instead of failing.
  EXPECT_EQ(position->find("id"), nullptr);
}

TEST(JsonParse, ColumnsOnTheFirstLineCountFromAfterTheByteOrderMark) {
  const Node root = valueOf("\xEF\xBB\xBF{\"a\": 1}");
  EXPECT_EQ(root.column, 1);
  // The mark's three bytes are not counted: the brace is column 1, the key spans 2 to 4, and the
  // value comes at 7.
  EXPECT_EQ(root.members.at(0).value.column, 7);
}

// integral depends on the spelling and on the range: 1E2 equals 100 but has an exponent, so it is
// not integral, and 9223372036854775808, one past the 64-bit maximum, is kept as a double. Values
// too small for a double become a zero with their sign, unlike too large ones, which are errors.
TEST(JsonParse, NumbersKeepTheirTextAndStayFinite) {
  constexpr double kMax = std::numeric_limits<double>::max();
  constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
  static constexpr struct {
    std::string_view text;
    double number;
    bool integral;
    std::int64_t integer;
  } kCases[] = {
      {"0", 0.0, true, 0},
      {"-0", -0.0, true, 0},
      {"-0.0", -0.0, false, 0},
      {"1.0", 1.0, false, 0},
      {"1E2", 100.0, false, 0},
      {"1e+2", 100.0, false, 0},
      {"2.5e-3", 0.0025, false, 0},
      {"0.1", 0.1, false, 0},
      {"1e308", 1e308, false, 0},
      {"1.7976931348623157e308", kMax, false, 0},
      {"1e-400", 0.0, false, 0},
      {"-0.00001e-400", -0.0, false, 0},
      {"0e999999999999999999999", 0.0, false, 0},
      {"9223372036854775807", 9223372036854775807.0, true, kInt64Max},
      {"-9223372036854775808", -9223372036854775808.0, true, kInt64Min},
      {"9223372036854775808", 9223372036854775808.0, false, 0},
      {"-9223372036854775809", -9223372036854775809.0, false, 0},
      {"123456789012345678901234567890", 123456789012345678901234567890.0, false, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE("input: " + std::string(c.text));
    const Node node = valueOf(c.text);
    EXPECT_EQ(node.kind, NodeKind::Number);
    EXPECT_EQ(node.text, c.text);
    EXPECT_EQ(node.number, c.number);
    // -0.0 == 0.0 is true, so the comparison above cannot see a lost sign.
    EXPECT_EQ(std::signbit(node.number), std::signbit(c.number));
    EXPECT_EQ(node.integral, c.integral);
    // The 0 given as integer in the non-integral rows is a filler and is not checked.
    if (c.integral) {
      EXPECT_EQ(node.integer, c.integer);
    }
  }
}

TEST(JsonParse, DuplicateKeyIsReportedAtTheSecondKey) {
  static constexpr BadInput kCases[] = {
      {"{\n  \"name\": \"a\",\n  \"id\": 1,\n  \"id\": 2\n}", 4, 3, "duplicate key \"id\" (first at line 3)"},
      // Keys compare after decoding.
      {"{\"id\": 1, \"\\u0069d\": 2}", 1, 11, "duplicate key \"id\" (first at line 1)"},
      {"[{\"a\": {\"b\": 1, \"b\": 2}}]", 1, 17, "duplicate key \"b\""},
  };
  expectErrors(std::begin(kCases), std::end(kCases));

  // The table matches fragments; this compares the whole message, so extra words would show.
  const ParseError exact = errorOf("{\"x\": 0,\n\"id\": 1,\n\"y\": 2,\n\"id\": 3}");
  EXPECT_EQ(exact.message, "duplicate key \"id\" (first at line 2)");

  // The same key in different objects is fine.
  const Node root = valueOf("{\"a\": {\"id\": 1}, \"b\": {\"id\": 2}, \"id\": 3}");
  EXPECT_EQ(root.find("b")->find("id")->integer, 2);
  EXPECT_EQ(root.find("id")->integer, 3);
}

TEST(JsonParse, DuplicateKeyInALargeObject) {
  // One member a line, enough of them that duplicates are no longer found by scanning.
  std::string text = "{\n";
  for (int i = 0; i < 1000; ++i) text += "\"key" + std::to_string(i) + "\": " + std::to_string(i) + ",\n";
  std::string unique = text + "\"last\": 0\n}";
  const Node root = valueOf(unique);
  ASSERT_EQ(root.members.size(), 1001u);
  EXPECT_EQ(root.find("key777")->integer, 777);
  EXPECT_EQ(root.members[777].line, 779);

  text += "\"key500\": 0\n}";
  const ParseError error = errorOf(text);
  EXPECT_EQ(error.line, 1002);
  EXPECT_EQ(error.column, 1);
  EXPECT_EQ(error.message, "duplicate key \"key500\" (first at line 502)");
}

TEST(JsonParse, NestingIsBoundedByMaxDepth) {
  const auto nested = [](std::string_view open, std::string_view close, int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "0";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
  };
  // 64 levels is the default limit and is itself allowed; the innermost 0 does not count as a
  // level.
  EXPECT_EQ(valueOf(nested("[", "]", 64)).kind, NodeKind::Array);
  EXPECT_EQ(valueOf(nested("{\"a\":", "}", 64)).kind, NodeKind::Object);

  ParseError error = errorOf(nested("[", "]", 65));
  EXPECT_EQ(error.column, 65);
  EXPECT_EQ(error.message, "nesting deeper than 64 levels");

  error = errorOf(nested("{\"a\":", "}", 65));
  // Each level is the five bytes {"a": so the 65th brace follows 320 bytes.
  EXPECT_EQ(error.column, 64 * 5 + 1);
  EXPECT_EQ(error.message, "nesting deeper than 64 levels");

  // An untrusted file cannot exhaust the stack.
  error = errorOf(std::string(100000, '['));
  EXPECT_EQ(error.line, 1);
  // None of these brackets is closed, yet the error is about depth: parsing stops at the 65th
  // instead of reading on to the end.
  EXPECT_EQ(error.column, 65);

  ParseLimits shallow;
  shallow.maxDepth = 2;
  // Two containers side by side share level 2, so depth must drop again when one closes.
  EXPECT_EQ(valueOf("[[1], {\"a\": 2}]", shallow).items.size(), 2u);
  error = errorOf("[{\"a\": [[]]}]", shallow);
  EXPECT_EQ(error.column, 8);
  EXPECT_EQ(error.message, "nesting deeper than 2 levels");
}

TEST(JsonParse, SizeLimitsAreErrors) {
  ParseLimits limits;
  limits.maxBytes = 9;
  // Exactly 9 bytes: the limit is inclusive.
  EXPECT_EQ(valueOf("[1,2,3,4]", limits).items.size(), 4u);
  ParseError error = errorOf("[1,2,3,45]", limits);
  EXPECT_EQ(error.line, 1);
  EXPECT_EQ(error.column, 1);
  EXPECT_EQ(error.message, "input is larger than 9 bytes");

  // Back to the defaults, so that each limit is tried alone.
  limits = {};
  limits.maxNodes = 3;
  // Containers count as values too: the array, the 1 and the {} make three. In the next input the
  // 3 is the fourth value, and the error stands there.
  EXPECT_EQ(valueOf("[1,{}]", limits).items.size(), 2u);
  error = errorOf("[1,\n 2,3]", limits);
  EXPECT_EQ(error.line, 2);
  EXPECT_EQ(error.column, 4);
  EXPECT_EQ(error.message, "more than 3 values");

  limits = {};
  limits.maxStringBytes = 4;
  EXPECT_EQ(valueOf("[\"abcd\", \"\\u00e9\\u00e9\"]", limits).items[1].text, "\xC3\xA9\xC3\xA9");
  static constexpr struct {
    std::string_view text;
    int column;
  } kTooLong[] = {{"[\"abcde\"]", 2}, {"\"ab\\u00e9x\"", 1}, {"[\"a\xC3\xA9\xC3\xA9\"]", 2}, {"{\"abcde\": 1}", 2}};
  for (const auto& c : kTooLong) {
    SCOPED_TRACE("input: " + printable(c.text));
    error = errorOf(c.text, limits);
    EXPECT_EQ(error.column, c.column);
    EXPECT_EQ(error.message, "string longer than 4 bytes");
  }
}

TEST(JsonDescribe, LongValuesAreCutWithoutSplittingACharacter) {
  const std::string longString = "\"" + std::string(100, 'a') + "\"";
  const std::string shown = describe(valueOf(longString));
  // The cut keeps 40 bytes of content, and the dots go inside the closing quote.
  EXPECT_EQ(shown, "\"" + std::string(40, 'a') + "...\"");

  // 60 bytes of two-byte characters: the cut falls on a character boundary and the result is
  // still a valid JSON string.
  std::string accents = "\"";
  for (int i = 0; i < 30; ++i) accents += "\xC3\xA9";
  accents += "\"";
  const std::string cut = describe(valueOf(accents));
  EXPECT_EQ(cut.size(), 1 + 40 + 3 + 1u);
  // Parsing the shortened text again gives the 40 bytes kept plus three dots.
  EXPECT_EQ(valueOf(cut).text.size(), 43u);

  const std::string escaped = describe(valueOf("\"tab\\there\\u0001\""));
  EXPECT_EQ(escaped, "\"tab\\there\\u0001\"");

  const std::string digits(60, '7');
  // Numbers are cut at 40 characters as well, but without quotes.
  EXPECT_EQ(describe(valueOf(digits)), std::string(40, '7') + "...");

  // A node filled in by hand has no source text, so describe has to write out the number itself.
  Node built;
  built.kind = NodeKind::Number;
  built.number = 0.25;
  EXPECT_EQ(describe(built), "0.25");
}

}  // namespace
}  // namespace runner::data
