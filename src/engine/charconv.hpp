#pragma once
/// Number text, as std::to_chars and std::from_chars give it (shortest text that reads back the
/// same value; parsing without locale, leading '+' or spaces), for integers and floats alike.
/// The browser build's C++ library lacks the floating-point overloads: there the functions of
/// `portable` stand in, with the same results (a test holds them to the standard library's).
#include <charconv>
#include <concepts>

namespace runner {

template <std::integral T>
std::to_chars_result toChars(char* first, char* last, T value) {
  return std::to_chars(first, last, value);
}
template <std::integral T>
std::from_chars_result fromChars(const char* first, const char* last, T& value) {
  return std::from_chars(first, last, value);
}

std::to_chars_result toChars(char* first, char* last, float value);
std::to_chars_result toChars(char* first, char* last, double value);
std::from_chars_result fromChars(const char* first, const char* last, float& value);
std::from_chars_result fromChars(const char* first, const char* last, double& value);
/// `value` as printf's "%.<precision>g" writes it (std::to_chars's general form with a precision),
/// at a fraction of printf's cost where the library has the overload.
std::to_chars_result toCharsGeneral(char* first, char* last, double value, int precision);

/// The standard library's floating-point conversions (named as there), built on the C library's
/// printf and strtod, which round correctly.
namespace portable {
std::to_chars_result to_chars(char* first, char* last, float value);
std::to_chars_result to_chars(char* first, char* last, double value);
std::from_chars_result from_chars(const char* first, const char* last, float& value);
std::from_chars_result from_chars(const char* first, const char* last, double& value);
}  // namespace portable

}  // namespace runner
