#pragma once
/// Sound sources: one-shot clips played on a scene object.
#include <string>
#include <string_view>

#include "engine/component.hpp"
#include "engine/reflect.hpp"

namespace runner {

class AudioClip;

/// Plays one-shot clips for its object. The engine only keeps time: each play is reported to the
/// engine's observers (traces record it, the windowed host mixes it), and the source counts as
/// playing until the last clip it started has run its length in game time.
class AudioSource : public Component {
 public:
  /// Starts `clip` now, over whatever is already sounding.
  void playOneShot(const AudioClip& clip);
  /// Some clip this source started is still sounding (game time, from the frame it was played).
  bool isPlaying() const;
  /// Loudness from 0 to 1, for the host's mixer.
  float volume() const { return volume_; }

  static void describe(Describe<AudioSource>& d);
  /// "playing": isPlaying().
  bool watchValue(std::string_view key, std::string& out) const override;

 private:
  float volume_ = 1.0f;
  double soundingUntil_ = 0.0;  // game time at which the last started clip ends
};

}  // namespace runner
