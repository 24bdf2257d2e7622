#pragma once
/// The one way that code which can fail on outside input (files, command lines, scene data,
/// stored records, the platform) says so: a `Result<T>` holds either the value or the messages
/// that say why there is none. Each message is one line a person can act on, naming what was
/// read and where ("input.txt:3: expected a number").
///
///   Result<InputScript> parse(std::string_view text);
///   if (auto script = parse(text); !script) log(script.message()); else use(*script);
///
/// A function returns `fail("...")` (or `failAll(messages)`) to fail; `Result<void>` carries no
/// value. The type is `[[nodiscard]]`: a failure can't be dropped by accident.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/check.hpp"

namespace runner {

/// The messages of a failure, convertible to any `Result<T>`.
struct Failure {
  std::vector<std::string> messages;
};

/// One message.
inline Failure fail(std::string message) { return Failure{{std::move(message)}}; }
/// Several messages (a list that is empty still means failure, with no message to show).
inline Failure failAll(std::vector<std::string> messages) { return Failure{std::move(messages)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure.messages)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; only when `ok()` (reading a failure's value is a broken invariant: RUNNER_CHECK).
  T& value() & { return *held(); }
  const T& value() const& { return *const_cast<Result*>(this)->held(); }
  T&& value() && { return std::move(*held()); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  /// The messages; empty when `ok()`.
  const std::vector<std::string>& errors() const { return ok() ? none() : std::get<1>(state_); }
  /// The messages joined by line breaks.
  std::string message() const { return join(errors()); }
  /// The failure, to pass on from a function of another result type.
  Failure failure() const { return Failure{errors()}; }

  static std::string join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
      if (!out.empty()) out += '\n';
      out += line;
    }
    return out;
  }

 private:
  T* held() {
    T* value = std::get_if<0>(&state_);
    RUNNER_CHECK(value != nullptr, "a result's value is read only when it holds one");
    return value;
  }
  static const std::vector<std::string>& none() {
    static const std::vector<std::string> empty;
    return empty;
  }
  std::variant<T, std::vector<std::string>> state_;
};

/// Success with nothing to carry, or the messages of a failure.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Failure failure) : errors_(std::move(failure.messages)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::vector<std::string>& errors() const { return errors_; }
  std::string message() const { return Result<int>::join(errors_); }
  Failure failure() const { return Failure{errors_}; }

 private:
  std::vector<std::string> errors_;
  bool failed_ = false;
};

/// Success of a `Result<void>` function: `return ok();`.
inline Result<void> ok() { return {}; }

}  // namespace runner
