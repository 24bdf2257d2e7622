#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runner::data {

/// The six kinds of JSON value.
enum class NodeKind { Null, Bool, Number, String, Array, Object };

struct Member;

/// One JSON value with the place it starts in the text (1-based line and column, columns in bytes).
/// Only the fields of its kind are meaningful; the others keep their defaults.
struct Node {
  NodeKind kind = NodeKind::Null;
  int line = 0, column = 0;
  bool boolean = false;
  /// The value of a number, always finite; a magnitude too small for a double reads as a signed zero.
  double number = 0;
  /// True when the number was written without fraction or exponent and fits std::int64_t.
  bool integral = false;
  /// The number as an integer; valid when integral.
  std::int64_t integer = 0;
  /// The decoded value of a string (valid UTF-8), or a number exactly as written.
  std::string text;
  /// Array elements in file order.
  std::vector<Node> items;
  /// Object members in file order; keys are unique within one object.
  std::vector<Member> members;

  /// The value of the member named key, or nullptr when absent or when this is not an object.
  /// Linear in the number of members.
  const Node* find(std::string_view key) const;
  /// The kind as a message names it: "null", "a boolean", "a number", "a string", "an array", "an object".
  std::string_view kindName() const;
};

/// One object member; line and column are those of its key's opening quote.
struct Member {
  std::string key;
  int line = 0, column = 0;
  Node value;
};

/// Bounds on untrusted input; going past any of them is a parse error, never a crash.
/// Nesting costs one stack frame of the parser per level, so keep maxDepth in the hundreds at most.
struct ParseLimits {
  int maxDepth = 64;                          ///< arrays and objects nested inside each other, the root counting 1
  std::size_t maxBytes = 8u << 20;            ///< size of the whole text, byte order mark included
  std::size_t maxNodes = 1u << 20;            ///< values of any kind in the document, the root included
  std::size_t maxStringBytes = 1u << 20;      ///< decoded size of one string or key
};

/// Where and why a text is not accepted; the place is 1-based (line 1, column 1 when the whole text is refused).
struct ParseError {
  int line = 0, column = 0;
  std::string message;
};

/// Parses the whole text as one strict RFC 8259 document (a leading UTF-8 byte order mark is skipped,
/// and first-line columns count from after it); returns either the root value or the first error
/// in text order, never both. Linear in the size of the text.
std::variant<Node, ParseError> parse(std::string_view text, const ParseLimits& limits = {});

/// Short rendering of a value for messages: "fast" (quoted and escaped), 12, true, null, an array,
/// an object; strings and numbers longer than about 40 bytes are cut and end with "...".
std::string describe(const Node& node);

}  // namespace runner::data
