// SelfDestrou: the object goes in the frame its particle system is first seen stopped.
#include <gtest/gtest.h>

#include "effects/register.hpp"
#include "engine/particles.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

TEST(SelfDestrouTest, WaitsForTheLastParticleThenRemovesItsObject) {
  HostOptions o = SceneFixture::withoutPhysics();
  SceneFixture fx(o);
  registerEffectTypes(fx.types);
  // One burst of particles living 0.5 s in a 0.1 s cycle that does not repeat.
  auto& host = fx.load(R"({ "objects": [ { "id": "puff", "components": [
    { "type": "ParticleSystem", "looping": false, "duration": 0.1, "rateOverTime": 0,
      "startLifetime": 0.5, "bursts": [ { "time": 0, "count": 3 } ] },
    { "type": "SelfDestrou" } ] } ] })");
  host.runFrame();
  const ParticleSystem& ps = fx.component<ParticleSystem>("puff");
  ASSERT_GT(ps.liveCount(), 0);
  int frames = 1;
  while (!ps.isStopped() && frames < 120) {
    host.runFrame();
    ++frames;
    ASSERT_NE(fx.engine().findObject("puff"), nullptr) << "gone while still playing, frame " << frames;
  }
  ASSERT_TRUE(ps.isStopped());
  EXPECT_GE(frames, 30);  // the particles lived their half second
  host.runFrame();        // the frame step sees it stopped
  EXPECT_EQ(fx.engine().findObject("puff"), nullptr);
}

TEST(SelfDestrouTest, WithoutAParticleSystemEachFrameEndsWithAnError) {
  HostOptions o = SceneFixture::withoutPhysics();
  SceneFixture fx(o);
  registerEffectTypes(fx.types);
  auto& host = fx.load(R"({ "objects": [ { "id": "bare", "components": [ { "type": "SelfDestrou" } ] } ] })");
  host.run(3);
  EXPECT_NE(fx.engine().findObject("bare"), nullptr);
  EXPECT_EQ(host.logLines().count("SelfDestrou on \"bare\": reference \"particle\" is missing"), 3);
}

}  // namespace
}  // namespace runner::test
