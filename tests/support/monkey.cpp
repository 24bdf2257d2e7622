/*
 * Generates random but plausible player input from a seed, one frame at a time. When the queued
 * steps run out, fill has plan look at the current view and queue one gesture, pause, wait or way
 * out of an ended run. It then sends the steps as their delays expire, passing pointer and app
 * events to the frame's input and a reload back to the caller. Two free functions search a live
 * engine for a button by the method it calls, and for a point where a press reaches it.
 */
#include "support/monkey.hpp"

#include <algorithm>

#include "engine/binding.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "engine/ui.hpp"

namespace runner {

Monkey::Monkey(std::uint64_t seed, int screenWidth, int screenHeight)
    : random_(seed), width_(screenWidth), height_(screenHeight) {}

Vec2 Monkey::randomPoint() {
  // Whole pixels: traces and recorded input files stay short and exact.
  return Vec2(static_cast<float>(random_.between(0, width_ - 1)),
              static_cast<float>(random_.between(0, height_ - 1)));
}

// The delay counts frames since the previous step, or since planning for the first; 0 means the
// same frame. Steps beyond the capacity of steps_ are dropped; the longest plan is a drag, with up
// to 40 moves plus its press and release.
void Monkey::push(Action action, int delay, Vec2 at) {
  if (size_ < steps_.size()) steps_[size_++] = Step{action, delay, at};
}

// The view matters only when a new plan is due. A run that ends in mid-drag therefore still gets
// the rest of the drag, release included, before the ending is handled.
MonkeyRequest Monkey::fill(const MonkeyView& view, FrameInput& input) {
  MonkeyRequest request = MonkeyRequest::None;
  if (next_ == size_) plan(view);
  while (next_ < size_) {
    // With a delay of 1 after a press, this counts down to 0 and stops the current frame, so the
    // release goes out on the next call.
    if (wait_ > 0) {
      --wait_;
      break;
    }
    const Step& s = steps_[next_++];
    switch (s.action) {
      case Action::Wait: break;
      case Action::Down: input.addPointer({PointerEvent::Kind::Down, s.at}); break;
      case Action::Move: input.addPointer({PointerEvent::Kind::Move, s.at}); break;
      case Action::Up: input.addPointer({PointerEvent::Kind::Up, s.at}); break;
      case Action::Pause: input.addApp(AppEvent::Pause); break;
      case Action::Resume: input.addApp(AppEvent::Resume); break;
      case Action::Reload: request = MonkeyRequest::Reload; break;
    }
    if (next_ < size_) wait_ = steps_[next_].delay;
  }
  return request;
}

void Monkey::plan(const MonkeyView& view) {
  size_ = next_ = 0;
  using Situation = MonkeyView::Situation;
  if (view.situation == Situation::Playing) {
    waitedAfterEnd_ = false;
    planPlaying(view);
  } else if (!waitedAfterEnd_) {
    // A player looks at a lost run for a moment, and at a cleared one for a few seconds.
    waitedAfterEnd_ = true;
    push(Action::Wait, view.situation == Situation::Lost ? random_.between(20, 90) : random_.between(120, 300));
  } else if (view.restartControl) {
    ++counts_.restartTaps;
    push(Action::Down, 0, *view.restartControl);
    push(Action::Up, random_.between(1, 4), *view.restartControl);
    // Should the press not take, the next plan waits and tries again.
    push(Action::Wait, 30);
    waitedAfterEnd_ = false;
  } else if (view.situation == Situation::Cleared) {
    ++counts_.reloads;
    push(Action::Reload, 0);
    // A delay runs before its own step, so this closing Wait is what holds back the next plan for
    // 30 frames after the reload request.
    push(Action::Wait, 30);
    waitedAfterEnd_ = false;
  } else {
    push(Action::Wait, 10);  // lost, and the restart control not shown yet
  }
  // fill loads the delay of each following step itself, but the first one has to be set here.
  wait_ = size_ > 0 ? steps_[0].delay : 0;
}

void Monkey::planPlaying(const MonkeyView& view) {
  const int gap = random_.between(0, 40);
  int roll = random_.between(0, 99);
  // Rerolling below 90 also guarantees that the last branch, which dereferences startControl, runs
  // only when there is one.
  if (roll >= 90 && !view.startControl) roll = random_.between(0, 89);  // nothing to start
  if (roll < 25) {
    ++counts_.taps;
    const Vec2 p = randomPoint();
    push(Action::Down, gap, p);
    push(Action::Up, random_.between(1, 20), p);
  } else if (roll < 55) {
    ++counts_.drags;
    const Vec2 from = randomPoint();
    const Vec2 to = randomPoint();
    const int moves = random_.between(2, 40);
    push(Action::Down, gap, from);
    // Evenly spaced points, one per frame, ending exactly on the release point: from x = 100 to
    // 200 in 4 moves gives 125, 150, 175, 200.
    for (int i = 1; i <= moves; ++i)
      push(Action::Move, 1, glm::round(from + (to - from) * (static_cast<float>(i) / static_cast<float>(moves))));
    push(Action::Up, random_.between(0, 5), to);
  } else if (roll < 70) {
    ++counts_.doubleTaps;
    const Vec2 p = randomPoint();
    // The second press lands within 8 pixels of the first on each axis; the clamp keeps it on
    // screen, so x = 3 shifted by -8 becomes 0.
    const Vec2 q = glm::clamp(p + Vec2(static_cast<float>(random_.between(-8, 8)), static_cast<float>(random_.between(-8, 8))),
                              Vec2(0.0f), Vec2(static_cast<float>(width_ - 1), static_cast<float>(height_ - 1)));
    push(Action::Down, gap, p);
    push(Action::Up, random_.between(1, 3), p);
    push(Action::Down, random_.between(1, 8), q);
    push(Action::Up, random_.between(1, 3), q);
  } else if (roll < 75) {
    // Down, move and up inside one frame.
    ++counts_.flicks;
    const Vec2 p = randomPoint();
    push(Action::Down, gap, p);
    push(Action::Move, 0, randomPoint());
    push(Action::Up, 0, randomPoint());
  } else if (roll < 80) {
    ++counts_.pauses;
    push(Action::Pause, gap);
    if (chance(20)) push(Action::Pause, random_.between(0, 3));  // reported twice
    push(Action::Resume, random_.between(1, 240));
  } else if (roll < 90) {
    ++counts_.idles;
    push(Action::Wait, gap + random_.between(1, 120));
  } else {
    ++counts_.startTaps;
    push(Action::Down, gap, *view.startControl);
    push(Action::Up, random_.between(1, 5), *view.startControl);
  }
}

// Returns the first match in the engine's object order, whether or not it is active, or null if
// there is none. pressPointOf does the check for being pressable.
SceneObject* findControlCalling(const Engine& engine, std::string_view method) {
  for (const auto& object : engine.objects()) {
    const Button* button = object->getComponent<Button>();
    if (button == nullptr) continue;
    const auto calls = button->onClick();
    if (std::any_of(calls.begin(), calls.end(), [&](const Binding& b) {
          return b.method != nullptr && std::string_view(b.method->name) == method;
        }))
      return object.get();
  }
  return nullptr;
}

std::optional<Vec2> pressPointOf(const Engine& engine, const SceneObject& control) {
  if (!control.activeInHierarchy()) return std::nullopt;
  const RectTransform* rect = control.getComponent<RectTransform>();
  const EventSystem* events = engine.system<EventSystem>();
  if (rect == nullptr || events == nullptr) return std::nullopt;
  const Vec4 centre = control.localToWorld() * Vec4(rect->rectMin() + rect->size() * 0.5f, 0.0f, 1.0f);
  const Vec2 point = glm::round(Vec2(centre.x, centre.y));
  // Tested at the rounded point, the one that will be pressed. If something else receives it, such
  // as a control lying on top, there is no press point.
  if (events->receiverAt(point) != &control) return std::nullopt;
  return point;
}

}  // namespace runner
