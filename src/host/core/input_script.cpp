/*
 * Keeps a list of input events in frame order and plays it back one frame at a time. The list
 * comes from parsed text, from single events added by a host, or from recording the input of
 * frames as they run. Playback moves a cursor forward through the list and never back, so frames
 * must be asked for in ascending order. Pointer position, frame time and screen size carry over
 * from one frame to the next. The list can be written out again in the form the parser reads.
 */
#include "host/core/input_script.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "engine/charconv.hpp"
#include "engine/reflect.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

namespace {

// The whole word must be used up, so "12px" fails although it starts with a number; infinities and
// NaN are refused too.
bool parseNumber(std::string_view word, float& out) {
  const char* end = word.data() + word.size();
  auto r = fromChars(word.data(), end, out);
  return r.ec == std::errc() && r.ptr == end && std::isfinite(out);
}

// The words are views into `line` and last only as long as its text. Counting '\r' as a blank lets
// files with CRLF line ends parse the same.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

}  // namespace

Result<InputScript> InputScript::parse(std::string_view text, const std::string& name) {
  InputScript out;
  constexpr std::int64_t kMaxFrame = 1'000'000'000;
  constexpr std::size_t kMaxEvents = 10'000'000;
  std::int64_t lastFrame = 0;
  int lineNo = 0;
  std::size_t at = 0;
  // `at` may equal the size: empty text, or text ending in a newline, gives one last empty line,
  // which ends the loop below.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNo;
    // The comment is cut before the ASCII check further down, so comments may hold any characters.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const auto w = words(line);
    if (w.empty()) {
      if (end == text.size()) break;
      continue;
    }
    // Hides runner::fail within the loop, so that each message starts with the name and line
    // number.
    auto fail = [&](const std::string& why) { return runner::fail(name + ":" + std::to_string(lineNo) + ": " + why); };
    for (char c : line)
      if (static_cast<unsigned char>(c) < 0x09 || static_cast<unsigned char>(c) >= 0x7f)
        return fail("unexpected character (input files are plain ASCII)");
    std::int64_t frame = 0;
    auto r = fromChars(w[0].data(), w[0].data() + w[0].size(), frame);
    if (r.ec != std::errc() || r.ptr != w[0].data() + w[0].size() || frame < 1 || frame > kMaxFrame)
      return fail("expected a frame number from 1 to " + std::to_string(kMaxFrame) + ", got \"" + std::string(w[0]) + "\"");
    // Equal frames are fine and keep their file order. add() and fill() rely on the list never
    // stepping back.
    if (frame < lastFrame) return fail("frame " + std::to_string(frame) + " comes before frame " + std::to_string(lastFrame));
    if (w.size() < 2) return fail("expected an event after the frame number: down, move, up, pause or resume");
    ScriptEvent e;
    e.frame = frame;
    const std::string_view kind = w[1];
    bool needsPosition = false, allowsPosition = false;
    if (kind == "down") e.kind = ScriptEvent::Kind::Down, needsPosition = true;
    else if (kind == "move") e.kind = ScriptEvent::Kind::Move, needsPosition = true;
    else if (kind == "up") e.kind = ScriptEvent::Kind::Up, allowsPosition = true;
    else if (kind == "pause") e.kind = ScriptEvent::Kind::Pause;
    else if (kind == "resume") e.kind = ScriptEvent::Kind::Resume;
    else if (kind == "dt") e.kind = ScriptEvent::Kind::FrameTime;
    else if (kind == "screen") e.kind = ScriptEvent::Kind::Screen;
    else return fail("unknown event \"" + std::string(kind) + "\" (down, move, up, pause, resume, dt or screen)");
    if (e.kind == ScriptEvent::Kind::FrameTime) {
      if (w.size() != 3 || !parseNumber(w[2], e.seconds) || !(e.seconds >= 0.0001f && e.seconds <= 1.0f))
        return fail("dt takes a frame time from 0.0001 to 1 second");
      // Set as soon as a dt line is parsed, whereas variableRate_ waits until playback reaches
      // one.
      out.hasFrameTimes_ = true;
    } else if (e.kind == ScriptEvent::Kind::Screen) {
      // Only whole sizes pass, so the casts to int in fill() lose nothing.
      if (w.size() != 4 || !parseNumber(w[2], e.position.x) || !parseNumber(w[3], e.position.y) ||
          e.position.x < 1 || e.position.y < 1 || e.position.x > 16384 || e.position.y > 16384 ||
          e.position.x != std::floor(e.position.x) || e.position.y != std::floor(e.position.y))
        return fail("screen takes a width and a height in whole pixels from 1 to 16384");
      // An "up" may stand alone or carry both coordinates: "40 up" skips this branch, while "40 up
      // 10" enters it and fails for having three words.
      e.hasPosition = true;
    } else if (needsPosition || (allowsPosition && w.size() > 2)) {
      if (w.size() != 4) return fail(std::string(kind) + " takes x and y in screen pixels");
      if (!parseNumber(w[2], e.position.x) || !parseNumber(w[3], e.position.y))
        return fail("x and y must be finite numbers");
      if (std::fabs(e.position.x) > 1e6f || std::fabs(e.position.y) > 1e6f)
        return fail("x and y must lie within a million pixels");
      e.hasPosition = true;
    } else if (w.size() != 2) {
      return fail(std::string(kind) + " takes nothing after it");
    }
    if (out.events_.size() >= kMaxEvents) return fail("too many events");
    out.events_.push_back(e);
    lastFrame = frame;
    if (end == text.size()) break;
  }
  return out;
}

Result<InputScript> InputScript::load(const std::string& path) {
  // A regular file of bounded size only: `--input /tmp` or `--input /dev/zero` is one line.
  Result<std::string> text = readWholeFile(path);
  if (!text) return text.failure();
  // The path serves as the name, so parse errors point at the file.
  return parse(*text, path);
}

void InputScript::add(ScriptEvent e) {
  if (e.kind == ScriptEvent::Kind::FrameTime) hasFrameTimes_ = true;
  // The search starts at next_, since an insertion before the cursor would shift the list and
  // deliver an event twice. upper_bound lands behind equal frames: with 5, 5, 8 still to come, a
  // new 5 goes in front of the 8.
  const auto after = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(), e.frame,
                                      [](std::int64_t frame, const ScriptEvent& other) { return frame < other.frame; });
  events_.insert(after, e);
}

void InputScript::record(std::int64_t frame, const FrameInput& in) {
  // recordedFrameTime_ starts at -1, so the first variable-rate frame writes its dt line; later
  // ones do so only when the time differs.
  if (!in.fixedRate && in.deltaTime != recordedFrameTime_) {
    ScriptEvent dt{frame, ScriptEvent::Kind::FrameTime, {}, false};
    dt.seconds = in.deltaTime;
    add(dt);
    recordedFrameTime_ = in.deltaTime;
  }
  // The recorded size starts at 0 by 0, so the first frame with a real size writes a screen line.
  if (in.screenWidth != recordedWidth_ || in.screenHeight != recordedHeight_) {
    add({frame, ScriptEvent::Kind::Screen,
         Vec2(static_cast<float>(in.screenWidth), static_cast<float>(in.screenHeight)), true});
    recordedWidth_ = in.screenWidth;
    recordedHeight_ = in.screenHeight;
  }
  for (std::size_t i = 0; i < in.pointerCount; ++i) {
    const PointerEvent& p = in.pointer[i];
    // Move is the default kind; the two tests below replace it for Down and Up.
    ScriptEvent e{frame, ScriptEvent::Kind::Move, p.position, true};
    if (p.kind == PointerEvent::Kind::Down) e.kind = ScriptEvent::Kind::Down;
    if (p.kind == PointerEvent::Kind::Up) e.kind = ScriptEvent::Kind::Up;
    add(e);
  }
  for (std::size_t i = 0; i < in.appCount; ++i)
    add({frame, in.app[i] == AppEvent::Pause ? ScriptEvent::Kind::Pause : ScriptEvent::Kind::Resume, {}, false});
}

void InputScript::fill(std::int64_t frame, FrameInput& input) {
  // Skipped frames lose their pointer events but not the frame time they set.
  for (; next_ < events_.size() && events_[next_].frame < frame; ++next_) {
    if (events_[next_].kind != ScriptEvent::Kind::FrameTime) continue;
    frameTime_ = events_[next_].seconds;
    variableRate_ = true;
  }
  while (next_ < events_.size() && events_[next_].frame == frame) {
    // The cursor moves past the event as it is taken, so a second call for the same frame adds no
    // events again.
    const ScriptEvent& e = events_[next_++];
    if (e.kind == ScriptEvent::Kind::FrameTime) {
      frameTime_ = e.seconds;
      variableRate_ = true;
      continue;
    }
    if (e.kind == ScriptEvent::Kind::Screen) {
      hasScreen_ = true;
      width_ = static_cast<int>(e.position.x);
      height_ = static_cast<int>(e.position.y);
      continue;
    }
    // An event without a position reuses the last one, even from an earlier frame: after "31 move
    // 300 120", a bare "40 up" releases at 300, 120.
    if (e.hasPosition) last_ = e.position;
    switch (e.kind) {
      case ScriptEvent::Kind::Down: input.addPointer({PointerEvent::Kind::Down, last_}); break;
      case ScriptEvent::Kind::Move: input.addPointer({PointerEvent::Kind::Move, last_}); break;
      case ScriptEvent::Kind::Up: input.addPointer({PointerEvent::Kind::Up, last_}); break;
      case ScriptEvent::Kind::Pause: input.addApp(AppEvent::Pause); break;
      case ScriptEvent::Kind::Resume: input.addApp(AppEvent::Resume); break;
      // Both kinds were handled above and never get here; they are listed so the switch names
      // every kind.
      case ScriptEvent::Kind::FrameTime:
      case ScriptEvent::Kind::Screen: break;
    }
  }
  // Applied after the loop, so a dt line already counts for its own frame, and on every later call
  // until another dt line replaces it.
  if (variableRate_) {
    input.deltaTime = frameTime_;
    input.fixedRate = false;
  }
  if (hasScreen_) {
    input.screenWidth = width_;
    input.screenHeight = height_;
  }
}

std::string InputScript::text() const {
  // parse() drops this heading as a comment.
  std::string out = "# frame event x y\n";
  for (const ScriptEvent& e : events_) {
    out += std::to_string(e.frame);
    switch (e.kind) {
      case ScriptEvent::Kind::Down: out += " down"; break;
      case ScriptEvent::Kind::Move: out += " move"; break;
      case ScriptEvent::Kind::Up: out += " up"; break;
      case ScriptEvent::Kind::Pause: out += " pause"; break;
      case ScriptEvent::Kind::Resume: out += " resume"; break;
      case ScriptEvent::Kind::FrameTime:
        out += " dt ";
        appendFloat(out, e.seconds);
        break;
      case ScriptEvent::Kind::Screen: out += " screen"; break;
    }
    // For a Screen event these two numbers are the width and height. An Up without a position ends
    // after its kind, which parse() accepts.
    if (e.hasPosition) {
      out += ' ';
      appendFloat(out, e.position.x);
      out += ' ';
      appendFloat(out, e.position.y);
    }
    out += '\n';
  }
  return out;
}

}  // namespace runner
