#pragma once
/// The sounds of a real-time host (a window, a browser page) on their way out.
#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"

namespace runner {

/// Sends each sound the engine reports to `Out` (a platform with playSound(clip, volume)), at
/// the volume of the playing object's AudioSource, or full volume without one. Observe the engine
/// with it for as long as `out` lives.
template <class Out>
class SoundRelay final : public EngineObserver {
 public:
  explicit SoundRelay(Out& out) : out_(out) {}
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    const AudioSource* audio = source.getComponent<AudioSource>();
    out_.playSound(clip, audio != nullptr ? audio->volume() : 1.0f);
  }

 private:
  Out& out_;
};

}  // namespace runner
