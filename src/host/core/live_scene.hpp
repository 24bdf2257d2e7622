#pragma once
/// Live editing of the running scene (`runner play --live`): when the scene's file, or a
/// material, sprite or sound it names, changes on disk, the scene is loaded again from the files
/// with the main camera kept where it was; a file with a problem leaves the running scene as it
/// is, and the problems are kept for the host to show and written to the log as errors.
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/scene_watcher.hpp"

namespace runner {

class HostCore;

class LiveScene {
 public:
  /// Looks at the files every `period` seconds of the caller's clock.
  explicit LiveScene(HostCore& host, double period = 0.25);
  enum class Outcome : std::uint8_t { Unchanged, Reloaded, Refused };
  /// Call between frames with the platform's clock: follows the scene now running (a scene the
  /// game loads is watched from then on) and reloads it when a poll is due and its files
  /// changed. Refused: the files have problems (see errors()), the scene runs on as it was.
  Outcome poll(double now);
  /// The problems of the last reload, one line each naming file, line, object and field; empty
  /// once a reload succeeds.
  const std::vector<std::string>& errors() const { return errors_; }
  const SceneWatcher& watcher() const { return watcher_; }

 private:
  HostCore& host_;
  SceneWatcher watcher_;
  std::uint64_t watchedScene_ = 0;  // the serial of the scene whose files are watched
  std::vector<std::string> errors_;
};

}  // namespace runner
