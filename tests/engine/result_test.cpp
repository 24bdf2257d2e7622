// Results and checks: a failure keeps its messages and passes on; a broken invariant reaches the
// installed hook instead of running on.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/check.hpp"
#include "engine/result.hpp"

namespace runner {
namespace {

// A negative odd number leaves a remainder of -1 rather than 1, so comparing with zero rejects it
// too.
Result<int> half(int n) {
  if (n % 2 != 0) return fail(std::to_string(n) + " is odd");
  return n / 2;
}

// The first failure is passed on as it came, while the second gains a line naming the number that
// was asked for. `out` is written only after both halvings succeed: 12 goes to 6 and then 3, but 7
// and 6 leave it as it was.
Result<void> quarter(int n, int& out) {
  auto h = half(n);
  if (!h) return h.failure();
  auto q = half(*h);
  if (!q) return failAll({"of " + std::to_string(n) + ":", q.message()});
  out = *q;
  return ok();
}

TEST(Result, CarriesTheValueOrEveryMessage) {
  int out = 0;
  EXPECT_TRUE(quarter(12, out));
  EXPECT_EQ(out, 3);
  auto odd = quarter(7, out);
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.message(), "7 is odd");
  // 6 passes the first halving and fails on the 3 it gives, so the result holds two messages,
  // which message() joins with a line break.
  auto late = quarter(6, out);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.errors().size(), 2u);
  EXPECT_EQ(late.message(), "of 6:\n3 is odd");
  EXPECT_TRUE(half(4).errors().empty());
}

struct CheckFired : std::runtime_error {
  using std::runtime_error::runtime_error;
};

TEST(Check, ABrokenInvariantReachesTheHook) {
  // Throwing takes control out of the failed check, so the statement after it is skipped and the
  // test can compare what the hook was given.
  CheckHook previous = setCheckHook([](const char*, int, const char* condition, const char* message) {
    throw CheckFired(std::string(message) + " / " + condition);
  });
  int slots = 3;
  EXPECT_NO_THROW(RUNNER_CHECK(slots == 3, "three slots"));
  try {
    RUNNER_CHECK(slots > 4, "more than four slots");
    ADD_FAILURE() << "the check did not fire";
  } catch (const CheckFired& e) {
    EXPECT_STREQ(e.what(), "more than four slots / slots > 4");
  }
  setCheckHook(previous);
}

// A value read from a failure stops at the check, naming it, rather than in the library's
// variant access.
TEST(Check, ReadingTheValueOfAFailureIsABrokenInvariant) {
  CheckHook previous = setCheckHook([](const char*, int, const char*, const char* message) { throw CheckFired(message); });
  Result<std::string> failed = fail("no text");
  const Result<std::string>& shown = failed;
  // Each read takes another way in: value() on a named result, `*` on a const one, `->`, and
  // value() on an rvalue. A check left out of one of them shows up here.
  const std::function<void()> reads[] = {[&] { (void)failed.value(); }, [&] { (void)*shown; },
                                         [&] { (void)failed->size(); }, [&] { (void)std::move(failed).value(); }};
  for (const auto& read : reads) {
    try {
      read();
      ADD_FAILURE() << "the check did not fire";
    } catch (const CheckFired& e) {
      EXPECT_STREQ(e.what(), "a result's value is read only when it holds one");
    }
  }
  setCheckHook(previous);
  EXPECT_EQ(*Result<std::string>(std::string("text")), "text");
}

}  // namespace
}  // namespace runner
