// The pause panel in a window session: the top bar's pause control, the pause key and a lost
// focus stop the game behind the panel; nothing runs until its Resume control (or the key) is
// pressed; its sound control turns the sound setting over at once, with no frame run; the
// recording holds the pause and the resume and replays to the same frames.
#include <gtest/gtest.h>

#include <string>

#include "host/core/sound_relay.hpp"
#include "engine/app_control.hpp"
#include "engine/store/key_value_store.hpp"
#include "host/window/session_fixture.hpp"

namespace runner::testing {
namespace {

constexpr float kFrame = 1.0f / 60.0f;

class PausePanelTest : public SessionFixture {
 protected:
  /// The middle of a UI element, from its rectangle as the scene lays it out.
  Vec2 middleOf(const char* id) {
    const SceneObject& o = test::objectIn(engine(), id);
    const RectTransform* rect = o.getComponent<RectTransform>();
    return Vec2(o.localToWorld() * Vec4(rect->rectMin() + 0.5f * rect->size(), 0, 1));
  }
  bool panelShown() { return test::objectIn(engine(), "pausePanel").activeInHierarchy(); }
  std::string soundLabel() { return test::objectIn(engine(), "soundLabel").getComponent<Text>()->text(); }
  std::int64_t frame() { return engine().time().frameCount; }
};

TEST_F(PausePanelTest, ThePauseControlStopsTheGameBehindThePanelUntilResumeIsPressed) {
  platform_->drawTime = 0.010;
  pressStartAndDrag(0.1);
  playUntil(1.0);
  ASSERT_FALSE(panelShown());
  const Vec2 pause = middleOf("pauseButton");
  platform_->tapAt(1.0, pause);
  playUntil(1.2);
  const std::int64_t atPause = frame();
  const float zAtPause = playerZ();
  EXPECT_TRUE(panelShown()) << "the pause frame shows the panel";
  EXPECT_TRUE(session_->loop().appPaused());

  // Presses beside the panel's controls, and the pause control's place, do nothing.
  platform_->tapAt(1.3, {100, 200});
  platform_->tapAt(1.5, pause);
  // The sound control turns the setting over at once, while no frame runs.
  platform_->tapAt(1.7, middleOf("soundButton"));
  playUntil(2.5);
  EXPECT_EQ(frame(), atPause) << "nothing runs while paused";
  EXPECT_EQ(playerZ(), zAtPause);
  EXPECT_EQ(engine().store()->getString(kSoundSettingKey), "off");
  EXPECT_EQ(soundLabel(), "Sound: off");
  EXPECT_FALSE(platform_->soundOn);

  platform_->tapAt(2.5, middleOf("resumeButton"));
  playUntil(3.0);
  EXPECT_FALSE(panelShown());
  EXPECT_FALSE(session_->loop().appPaused());
  EXPECT_GT(frame(), atPause + 20);
  EXPECT_GT(playerZ(), zAtPause);
  // The game's clock counts frames: the paused time is never simulated.
  EXPECT_EQ(engine().time().timeAsDouble, static_cast<double>(frame()) * static_cast<double>(kFrame));

  // The recording holds the pause and the resume, and none of the presses on the controls.
  const std::string recorded = session_->recorded().text();
  EXPECT_NE(recorded.find("\n" + std::to_string(atPause) + " pause\n" + std::to_string(atPause + 1) + " resume\n"),
            std::string::npos)
      << recorded;
  float replayedZ = 0.0f;
  EXPECT_EQ(traced_.str(), replay(frame(), replayedZ));
  EXPECT_EQ(playerZ(), replayedZ);
}

TEST_F(PausePanelTest, ThePauseKeyPausesAndResumes) {
  platform_->drawTime = 0.010;
  pressStartAndDrag(0.1);
  platform_->pauseKeyAt(1.0);
  playUntil(1.5);
  const std::int64_t atPause = frame();
  EXPECT_TRUE(panelShown());
  platform_->pauseKeyAt(1.5);
  playUntil(2.0);
  EXPECT_FALSE(panelShown());
  EXPECT_GT(frame(), atPause + 20);
}

TEST_F(PausePanelTest, ALostFocusPausesAndTheGameWaitsForResume) {
  platform_->drawTime = 0.010;
  pressStartAndDrag(0.1);
  platform_->appAt(1.0, AppEvent::Pause);
  // A second loss while paused is dropped; coming back does not resume (platforms never say so).
  platform_->appAt(1.2, AppEvent::Pause);
  playUntil(2.0);
  const std::int64_t atPause = frame();
  EXPECT_TRUE(panelShown());
  playUntil(3.0);
  EXPECT_EQ(frame(), atPause);
  platform_->tapAt(3.0, middleOf("resumeButton"));
  playUntil(3.5);
  EXPECT_FALSE(panelShown());
  EXPECT_GT(frame(), atPause + 20);
  const std::string recorded = session_->recorded().text();
  EXPECT_EQ(recorded.find(" pause\n"), recorded.rfind(" pause\n")) << "one pause: " << recorded;
}

// The real-time hosts' relay: the goal run's sounds and vibrations (hits, landings, the goal)
// go out with the sound on, and none with it off.
struct CountingOut {
  int sounds = 0, vibrations = 0;
  void playSound(const AudioClip&, float) { ++sounds; }
  void vibrate(float) { ++vibrations; }
};

TEST(SoundRelayTest, SoundsAndVibrationsGoOutOnlyWithTheSoundOn) {
  for (const bool on : {true, false}) {
    HostCore host(test::gameTypes(), test::shippedAssets());
    auto script = InputScript::load(test::shippedAssets().assets.string() + "/inputs/goal_run.txt");
    ASSERT_TRUE(script) << script.message();
    host.script() = std::move(*script);
    if (!on) host.engine().store()->setString(kSoundSettingKey, "off");
    CountingOut out;
    SoundRelay<CountingOut> relay(out);
    host.engine().addObserver(&relay);
    ASSERT_TRUE(host.loadScene("Proposal3"));
    host.run(680);
    host.engine().removeObserver(&relay);
    if (on) {
      EXPECT_GT(out.sounds, 0);
      // At least the goal's and a landing's.
      EXPECT_GE(out.vibrations, 2);
    } else {
      EXPECT_EQ(out.sounds, 0);
      EXPECT_EQ(out.vibrations, 0);
    }
  }
}

}  // namespace
}  // namespace runner::testing
