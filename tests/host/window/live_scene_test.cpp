// `runner play --live` in a window session on the fake clock, over a copy of the shipped
// assets: a scene file changed on disk is running within half a second, with the camera kept;
// a broken one leaves the running scene as it was and shows its problem on screen and in the
// log; a changed material reloads the scene too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "engine/rendering.hpp"
#include "host/core/live_scene.hpp"
#include "host/window/session_fixture.hpp"
#include "player/player_script.hpp"
#include "support/scene_lookup.hpp"
#include "support/temp_folder.hpp"

namespace runner::testing {
namespace {

namespace fs = std::filesystem;

class LiveSceneTest : public SessionFixture {
 protected:
  void configure(PlayOptions& options) override {
    fs::copy(RUNNER_SOURCE_DIR "/assets", folder_, fs::copy_options::recursive);
    options.host.assets = folder_;
    options.live = true;
  }
  void SetUp() override {
    SessionFixture::SetUp();
    if (IsSkipped()) return;
    platform_->drawTime = 0.025;
  }
  fs::path sceneFile() const { return folder_ / "scenes" / "Proposal3.json"; }
  static std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  /// Writes the file anew, its time a second on, as an editor's save would leave it.
  static void write(const fs::path& file, const std::string& text) {
    const auto written = fs::last_write_time(file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, written + std::chrono::seconds(1));
  }
  /// The shipped scene file with the player's run speed set to `value` (a JSON value).
  std::string withRunSpeed(const std::string& value) {
    return std::regex_replace(read(RUNNER_SOURCE_DIR "/assets/scenes/Proposal3.json"), std::regex("\"runSpeed\": *[-0-9.e]+"), "\"runSpeed\": " + value, std::regex_constants::format_first_only);
  }
  float runSpeed() { return test::componentIn<PlayerScript>(engine(), "player").runSpeed; }
  /// How much redder than blue the band across the top of the picture is, under the window's title
  /// bar: where the problems' dark red panel shows, or the sky.
  static long redOverBlue(const std::vector<std::uint8_t>& rgba) {
    long red = 0, blue = 0;
    for (int y = 30; y < 60; ++y)
      for (int x = 10; x < FakePlatform::kWidth - 10; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * FakePlatform::kWidth + static_cast<std::size_t>(x)) * 4;
        red += rgba[i];
        blue += rgba[i + 2];
      }
    return red - blue;
  }
  Vec3 cameraPosition() { return Camera::main(engine())->object().position(); }

  const test::TempFolder temp_;
  const fs::path& folder_ = temp_.path();
};

TEST_F(LiveSceneTest, AChangedSceneFileRunsWithinHalfASecondKeepingTheCamera) {
  pressStartAndDrag(0.1);
  playUntil(1.5);
  ASSERT_NE(runSpeed(), 1.25f);
  // Held, so that nothing but the reload moves the camera.
  session_->loop().hold(platform_->now(), true);
  const Vec3 camera = cameraPosition();
  const std::uint64_t scene = engine().sceneSerial();
  write(sceneFile(), withRunSpeed("1.25"));
  const double saved = platform_->now();
  playUntil(saved + 0.5);
  EXPECT_NE(engine().sceneSerial(), scene) << "reloaded";
  EXPECT_EQ(runSpeed(), 1.25f);
  EXPECT_EQ(cameraPosition(), camera);
  EXPECT_TRUE(session_->live()->errors().empty());
  EXPECT_EQ(session_->host().logLines().count("live reload: " + sceneFile().string() + " reloaded"), 1);
  // The reloaded scene plays from its start.
  session_->loop().hold(platform_->now(), false);
  playUntil(saved + 1.0);
  EXPECT_FALSE(test::componentIn<PlayerScript>(engine(), "player").start);

  // A material the scene names counts as one of its files.
  const fs::path material = folder_ / "materials" / "ground.json";
  ASSERT_TRUE(fs::exists(material));
  const std::uint64_t before = engine().sceneSerial();
  write(material, read(material));
  playUntil(platform_->now() + 0.5);
  EXPECT_NE(engine().sceneSerial(), before);
}

TEST_F(LiveSceneTest, ABrokenFileKeepsTheRunningSceneAndShowsItsProblem) {
  pressStartAndDrag(0.1);
  playUntil(1.0);
  const std::uint64_t scene = engine().sceneSerial();
  const std::vector<std::uint8_t> before = platform_->pixels();
  const std::string text = withRunSpeed("\"fast\"");
  write(sceneFile(), text);
  const std::int64_t frame = engine().time().frameCount;
  ::testing::internal::CaptureStderr();
  playUntil(platform_->now() + 0.5);
  const std::string console = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine().sceneSerial(), scene) << "the running scene is kept";
  EXPECT_GT(engine().time().frameCount, frame + 20) << "and keeps running";
  EXPECT_TRUE(test::componentIn<PlayerScript>(engine(), "player").start);

  // The problem names the file, the line and the field.
  const std::size_t at = text.find("\"runSpeed\": \"fast\"");
  const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  const std::string expected = sceneFile().string() + ":" + std::to_string(line) + ": object \"player\": PlayerScript.runSpeed: expected a number";
  const std::vector<std::string>& errors = session_->live()->errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind(expected, 0), 0u) << errors[0];
  EXPECT_EQ(session_->host().logLines().count(expected), 1) << "in the log";
  EXPECT_NE(console.find("runner: live reload: " + expected), std::string::npos) << "on the console:\n" << console;

#if RUNNER_HAS_INSPECTOR
  // On screen: a dark red panel across the top of the picture, under its title bar, where the
  // sky was.
  EXPECT_GT(redOverBlue(platform_->pixels()), 0);
  EXPECT_LT(redOverBlue(before), 0);
#endif

  // Mended, it loads and the problem goes.
  write(sceneFile(), withRunSpeed("0.9"));
  playUntil(platform_->now() + 0.5);
  EXPECT_NE(engine().sceneSerial(), scene);
  EXPECT_TRUE(session_->live()->errors().empty());
  EXPECT_EQ(runSpeed(), 0.9f);
}

// A rewrite that every field check once let through and that could not be built (its particles'
// room past any memory) is refused like any other problem: the window and its scene play on.
TEST_F(LiveSceneTest, ARewriteTheSceneCouldNotBeBuiltFromKeepsTheRunningScene) {
  playUntil(0.3);
  const std::uint64_t scene = engine().sceneSerial();
  write(sceneFile(), read(RUNNER_SOURCE_DIR "/fuzz/corpus/scene/max_particles_past_memory.json"));
  const std::int64_t frame = engine().time().frameCount;
  ::testing::internal::CaptureStderr();
  playUntil(platform_->now() + 0.5);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(engine().sceneSerial(), scene);
  EXPECT_GT(engine().time().frameCount, frame + 20);
  const std::vector<std::string>& errors = session_->live()->errors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(":1: object \"a\": ParticleSystem.maxParticles: must lie between 0 and 10000"), std::string::npos)
      << errors[0];
}

// The start-up asks for a stage that cannot be loaded: the window says so over the picture (it
// used to show an empty sky) and names the scene for the program's exit status.
class UnloadedStageTest : public LiveSceneTest {
 protected:
  void configure(PlayOptions& options) override {
    LiveSceneTest::configure(options);
    options.live = false;
    options.scene = "Startup";
    std::ofstream(folder_ / "scenes" / "Proposal3.json", std::ios::trunc) << "{\"objects\": [ {\"id\": 3} ]}";
  }
};

TEST_F(UnloadedStageTest, TheWindowSaysTheSceneCouldNotBeLoaded) {
  const std::vector<std::uint8_t> before = platform_->pixels();
  ::testing::internal::CaptureStderr();
  playUntil(0.5);
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(session_->unloadedScene(), "Proposal3");
#if RUNNER_HAS_INSPECTOR
  EXPECT_GT(redOverBlue(platform_->pixels()), 0);
#endif
}

}  // namespace
}  // namespace runner::testing
