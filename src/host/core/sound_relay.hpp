#pragma once
/// The sounds and vibrations of a real-time host (a window, a browser page) on their way out.
#include "engine/app_control.hpp"
#include "engine/audio.hpp"
#include "engine/engine.hpp"
#include "engine/object.hpp"

namespace runner {

/// Sends each sound the engine reports to `Out` (a platform with playSound(clip, volume) and
/// vibrate(seconds)), at the volume of the playing object's AudioSource, or full volume without
/// one, and each vibration to its vibrate. Both only while the sound setting (in the game's store)
/// is on. Observe the engine with it for as long as `out` lives.
template <class Out>
class SoundRelay final : public EngineObserver {
 public:
  explicit SoundRelay(Out& out) : out_(out) {}
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    if (!soundSettingOn(source.engine().store())) return;
    const AudioSource* audio = source.getComponent<AudioSource>();
    out_.playSound(clip, audio != nullptr ? audio->volume() : 1.0f);
  }
  void vibrated(const SceneObject& source, float seconds) override {
    if (soundSettingOn(source.engine().store())) out_.vibrate(seconds);
  }

 private:
  Out& out_;
};

}  // namespace runner
