/*
 * Turns each play into an end time on the game clock, from which the playing state is read.
 */
#include "engine/audio.hpp"

#include <algorithm>

#include "engine/assets.hpp"
#include "engine/engine.hpp"

namespace runner {

void AudioSource::describe(Describe<AudioSource>& d) {
  d.type("AudioSource");
  d.field<&AudioSource::volume_>("volume");
}

void AudioSource::playOneShot(const AudioClip& clip) {
  const double now = engine().time().timeAsDouble;
  // The later end wins: a 1 s clip started at 2.5 while another runs to 5 leaves 5, not 3.5.
  soundingUntil_ = std::max(soundingUntil_, now + static_cast<double>(clip.duration));
  engine().reportSound(object(), clip);
}

bool AudioSource::isPlaying() const { return engine().time().timeAsDouble < soundingUntil_; }

bool AudioSource::watchValue(std::string_view key, std::string& out) const {
  if (key != "playing") return false;
  out += isPlaying() ? "true" : "false";
  return true;
}

}  // namespace runner
