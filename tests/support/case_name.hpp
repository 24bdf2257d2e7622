#pragma once
// Names for the cases of parameterised tests, so a failure and ctest's list say which case it
// is. gtest allows only letters, digits and '_' in a name, unique within its suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace runner::test {

/// Names each case after its `name` field (any string-like member).
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

/// A number as part of a name: -0.25 reads "Minus0_25", 12.5 "12_5", 1e-05 "1e_05".
inline std::string numberName(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", std::fabs(value));
  std::string name = std::signbit(value) ? "Minus" : "";
  for (const char* c = text; *c != '\0'; ++c) name += (*c == '.' || *c == '-' || *c == '+') ? '_' : *c;
  return name;
}

}  // namespace runner::test
