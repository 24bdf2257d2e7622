// Particle systems through small scenes at 0.25 s frames (exact in binary, so lifetimes end on
// known frames): one-shot bursts that end by themselves, stopping with children, and the same
// particles in every run.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/particles.hpp"
#include "host/core/trace.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

HostOptions quarterSecondFrames() {
  HostOptions o = SceneFixture::withoutPhysics();
  o.frameTime = 0.25f;
  return o;
}

// The watched state of a system, as a trace writes it.
std::string watched(const Engine& engine, const std::string& object) {
  std::string out;
  for (const char* key : {"playing", "emitting", "stopped", "liveCount"}) {
    auto w = WatchPath::parse(object + ".ParticleSystem." + key);
    EXPECT_TRUE(w) << w.message();
    out += std::string(key) + "=" + (w ? readWatch(engine, *w) : "") + " ";
  }
  return out;
}

TEST(Particles, OneShotBurstStopsAfterItsDurationAndItsLastParticle) {
  SceneFixture fx(quarterSecondFrames());
  auto& host = fx.load(R"({ "objects": [ { "id": "pop", "components": [ { "type": "ParticleSystem",
      "duration": 1, "looping": false, "rateOverTime": 0, "bursts": [ { "time": 0, "count": 5 }, { "time": 0.5, "count": 2 } ],
      "startLifetime": 1.5 } ] } ] })");
  struct Case {
    int frame;
    const char* state;
  };
  // Frame k simulates [0.25 (k − 1), 0.25 k); a particle emitted in frame k dies in frame k + 6.
  const Case cases[] = {
      {1, "playing=true emitting=true stopped=false liveCount=5 "},
      {3, "playing=true emitting=true stopped=false liveCount=7 "},   // the 0.5 s burst
      {4, "playing=true emitting=false stopped=false liveCount=7 "},  // the cycle ends at 1 s
      {7, "playing=true emitting=false stopped=false liveCount=2 "},  // the first burst dies
      {9, "playing=false emitting=false stopped=true liveCount=0 "},  // and the second
      {12, "playing=false emitting=false stopped=true liveCount=0 "},
  };
  int frame = 0;
  for (const Case& c : cases) {
    while (frame < c.frame) {
      host.runFrame();
      ++frame;
    }
    EXPECT_EQ(watched(fx.engine(), "pop"), c.state) << "frame " << c.frame;
  }
}

TEST(Particles, StopEndsEmissionOfChildrenTooAndLetsParticlesLiveOn) {
  SceneFixture fx(quarterSecondFrames());
  // Four per second is one per frame; each lives 1 s, so four are alive in the steady state.
  const std::string system = R"({ "type": "ParticleSystem", "rateOverTime": 4, "startLifetime": 1 })";
  auto& host = fx.load(R"({ "objects": [ { "id": "wind", "components": [ )" + system +
                       R"( ], "children": [ { "id": "gust", "components": [ )" + system + " ] } ] } ] }");
  host.run(8);
  ParticleSystem& wind = fx.component<ParticleSystem>("wind");
  ParticleSystem& gust = fx.component<ParticleSystem>("gust");
  EXPECT_EQ(watched(fx.engine(), "wind"), "playing=true emitting=true stopped=false liveCount=4 ");
  wind.stop();
  for (ParticleSystem* ps : {&wind, &gust}) {
    EXPECT_FALSE(ps->isPlaying());
    EXPECT_FALSE(ps->isEmitting());
    EXPECT_FALSE(ps->isStopped());  // its particles are still out
  }
  std::vector<int> live;
  for (int i = 0; i < 5; ++i) {
    host.runFrame();
    live.push_back(gust.liveCount());
  }
  EXPECT_EQ(live, (std::vector<int>{3, 2, 1, 0, 0}));
  EXPECT_TRUE(wind.isStopped());
  wind.setRateOverTime(0.0f);  // as a fading effect does: playing again emits nothing
  wind.play(false);
  host.run(2);
  EXPECT_EQ(watched(fx.engine(), "wind"), "playing=true emitting=true stopped=false liveCount=0 ");
  EXPECT_FALSE(gust.isPlaying());  // not included this time
}

TEST(Particles, SameSceneGivesTheSameParticlesAndSystemsDiffer) {
  const std::string scene = R"({ "settings": { "seed": 7 }, "objects": [
    { "id": "a", "rotation": [0, 90, 0], "components": [ { "type": "ParticleSystem", "rateOverTime": 20, "gravityModifier": 1 } ] },
    { "id": "b", "components": [ { "type": "ParticleSystem", "rateOverTime": 20, "shape": "Sphere" } ] } ] })";
  auto positions = [&](const std::string& id) {
    SceneFixture fx(quarterSecondFrames());
    fx.load(scene).run(6);
    std::vector<float> out;
    for (const Particle& p : fx.component<ParticleSystem>(id).particles())
      out.insert(out.end(), {p.position.x, p.position.y, p.position.z});
    return out;
  };
  const std::vector<float> a = positions("a");
  EXPECT_EQ(a.size(), 30u * 3u);
  EXPECT_EQ(a, positions("a"));
  EXPECT_NE(a, positions("b"));
}

// The world velocity is not turned with the object: a cone facing +x (yaw 90) still sends its
// particles back along -z at the world velocity, with its own start speed along its axis on top.
TEST(Particles, WorldVelocityIsAddedInWorldSpaceWhateverTheRotation) {
  SceneFixture fx(quarterSecondFrames());
  fx.load(R"({ "objects": [ { "id": "wind", "rotation": [0, 90, 0], "components": [ { "type": "ParticleSystem",
      "rateOverTime": 8, "startLifetime": 10, "startSpeed": 2, "shapeAngle": 25, "worldVelocity": [0, 0, -20] } ] } ] })")
      .run(2);
  const auto particles = fx.component<ParticleSystem>("wind").particles();
  ASSERT_EQ(particles.size(), 4u);
  for (const Particle& p : particles) {
    const Vec3 own = p.velocity - Vec3(0, 0, -20);
    EXPECT_NEAR(glm::length(own), 2.0f, 1e-4f);
    EXPECT_GE(own.x, 2.0f * std::cos(glm::radians(25.0f)) - 1e-4f) << "along the cone's axis, world +x";
  }
}

}  // namespace
}  // namespace runner::test
