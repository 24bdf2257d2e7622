// One-shot sounds through a small scene: the playing state over game time, and every play
// reported to the engine's observers.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/assets.hpp"
#include "engine/audio.hpp"
#include "support/scene_fixture.hpp"
#include "support/temp_folder.hpp"

namespace runner::test {
namespace {

// Plays `clip` at start, and `again` (if set) in frame `againAtFrame` of the run.
class Shooter : public Behaviour {
 public:
  AssetRef<AudioClip> clip, again;
  std::int32_t againAtFrame = 0;
  static void describe(Describe<Shooter>& d) {
    d.type("Shooter");
    d.field<&Shooter::clip>("clip");
    d.field<&Shooter::again>("again");
    d.field<&Shooter::againAtFrame>("againAtFrame");
  }
  void onStart() override { getComponent<AudioSource>()->playOneShot(*clip); }
  void onUpdate() override {
    if (time().frameCount == againAtFrame) getComponent<AudioSource>()->playOneShot(*again);
  }
};

class Ears : public EngineObserver {
 public:
  void soundPlayed(const SceneObject& source, const AudioClip& clip) override {
    heard.push_back(source.id() + ":" + clip.path);
  }
  std::vector<std::string> heard;
};

// A mono 8-bit WAV of `samples` samples at 1000 Hz: samples / 1000 seconds long.
void writeWav(const std::filesystem::path& file, std::uint32_t samples) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(static_cast<char>((v >> (8 * i)) & 0xff)); };
  auto u16 = [&](std::uint16_t v) { out.put(static_cast<char>(v & 0xff)); out.put(static_cast<char>(v >> 8)); };
  out << "RIFF";
  u32(36 + samples);
  out << "WAVEfmt ";
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(1000);  // rate
  u32(1000);  // bytes per second
  u16(1);     // block align
  u16(8);     // bits
  out << "data";
  u32(samples);
  for (std::uint32_t i = 0; i < samples; ++i) out.put(static_cast<char>(128));
}

TEST(Audio, OneShotPlaysForItsLengthInGameTime) {
  const TempFolder folder;
  const std::filesystem::path& assets = folder.path();
  writeWav(assets / "sounds/blip.wav", 125);  // 0.125 s, exact in binary
  writeWav(assets / "sounds/tick.wav", 25);
  HostOptions options = SceneFixture::defaultOptions();
  options.assets = assets;
  options.frameTime = 1.0f / 40.0f;  // 0.025 s frames
  SceneFixture fx(options);
  fx.types.add<Shooter>();

  struct Case {
    const char* again;
    std::int32_t againAtFrame;
    std::vector<bool> playing;  // after frames 1, 2, …
    std::vector<std::string> heard;
  };
  const std::string blip = "speaker:sounds/blip.wav", tick = "speaker:sounds/tick.wav";
  const Case cases[] = {
      // Played at t = 0.025: sounding until 0.15, so frames 1 to 5 (t = 0.125) hear it.
      {"null", 0, {true, true, true, true, true, false, false, false, false}, {blip}},
      // A second play at frame 4 (t = 0.1) runs until 0.225, past the first one's end.
      {"\"sounds/blip.wav\"", 4, {true, true, true, true, true, true, true, true, false}, {blip, blip}},
      // A short clip played while the long one sounds ends first and changes nothing.
      {"\"sounds/tick.wav\"", 2, {true, true, true, true, true, false, false, false, false}, {blip, tick}},
  };
  for (const Case& c : cases) {
    auto& host = fx.load(R"({ "objects": [ { "id": "speaker", "components": [ { "type": "AudioSource" },
        { "type": "Shooter", "clip": "sounds/blip.wav", "again": )" +
                         std::string(c.again) + R"(, "againAtFrame": )" + std::to_string(c.againAtFrame) + " } ] } ] }");
    Ears ears;
    host.engine().addObserver(&ears);
    AudioSource& source = fx.component<AudioSource>("speaker");
    std::vector<bool> playing;
    for (std::size_t f = 0; f < c.playing.size(); ++f) {
      host.runFrame();
      playing.push_back(source.isPlaying());
    }
    EXPECT_EQ(playing, c.playing) << "again at " << c.againAtFrame;
    EXPECT_EQ(ears.heard, c.heard);
    host.engine().removeObserver(&ears);
  }
}

}  // namespace
}  // namespace runner::test
