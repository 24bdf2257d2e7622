#pragma once
// Marks a walk over a list as under way while it lives (walks may nest), so that the list's
// owner can refuse changes to it meanwhile.

namespace runner::detail {

class WalkGuard {
 public:
  explicit WalkGuard(int& depth) : depth_(depth) { ++depth_; }
  ~WalkGuard() { --depth_; }
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

 private:
  int& depth_;
};

}  // namespace runner::detail
