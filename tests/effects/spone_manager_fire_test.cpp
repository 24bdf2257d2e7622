// SponeManagerFire: a copy at once, then one every spawnInterval, at the spawn point, turned
// half a turn about x.
#include <gtest/gtest.h>

#include <vector>

#include "effects/register.hpp"
#include "effects/spone_manager_fire.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

class CreationLog : public EngineObserver {
 public:
  void objectCreated(const SceneObject& o) override {
    if (o.name() == "Spark") created.push_back({o.engine().time().frameCount, o.position(), o.rotation(), o.parent() == nullptr});
  }
  struct Entry {
    std::int64_t frame;
    Vec3 position;
    Quat rotation;
    bool atRoot;
  };
  std::vector<Entry> created;
};

TEST(SponeManagerFireTest, SpawnsAtStartThenEveryIntervalAtTheSpawnPointsCurrentPosition) {
  HostOptions o = SceneFixture::withoutPhysics();
  o.frameTime = 0.5f;
  SceneFixture fx(o);
  registerEffectTypes(fx.types);
  auto& host = fx.load(R"({
    "templates": [ { "id": "spark", "name": "Spark" } ],
    "objects": [
      { "id": "point", "position": [1, 2, 3] },
      { "id": "spawner", "components": [ { "type": "SponeManagerFire", "prefabToSpawn": "spark",
                                           "spawnPoint": "point", "spawnInterval": 2 } ] } ] })");
  CreationLog log;
  fx.engine().addObserver(&log);
  host.runFrame();                                   // frame 1, t = 0.5: the start step spawns
  fx.object("point").setPosition(Vec3(5, 0, 0));
  host.run(8);                                       // t = 1 … 4.5
  fx.engine().removeObserver(&log);

  ASSERT_EQ(log.created.size(), 3u);
  const std::vector<std::int64_t> frames = {1, 5, 9};  // t = 0.5, 2.5, 4.5
  const Quat halfTurnX = eulerDegrees(180, 0, 0);
  for (std::size_t i = 0; i < log.created.size(); ++i) {
    EXPECT_EQ(log.created[i].frame, frames[i]) << i;
    const Vec3 expected = i == 0 ? Vec3(1, 2, 3) : Vec3(5, 0, 0);
    EXPECT_EQ(log.created[i].position, expected) << i;
    EXPECT_NEAR(std::abs(glm::dot(log.created[i].rotation, halfTurnX)), 1.0f, 1e-6f) << i;
    EXPECT_TRUE(log.created[i].atRoot) << i;
  }
  // Half a turn about x: the copy's forward points backwards and its up points down.
  const SceneObject& last = *fx.engine().objects().back();
  EXPECT_NEAR(last.forward().z, -1.0f, 1e-6f);
  EXPECT_NEAR(last.up().y, -1.0f, 1e-6f);
}

}  // namespace
}  // namespace runner::test
