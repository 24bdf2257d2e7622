// The test fixtures' lookups fail a test cleanly on a missing id instead of handing back null.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/rendering.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

TEST(SceneFixtureLookup, MissingObjectOrComponentThrowsWithTheId) {
  SceneFixture fx;
  EXPECT_THROW(fx.object("nobody"), std::logic_error);  // nothing loaded yet
  fx.load(R"({ "objects": [ { "id": "somebody" } ] })");
  EXPECT_EQ(fx.object("somebody").id(), "somebody");
  try {
    fx.object("nobody");
    ADD_FAILURE() << "no throw";
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "no object \"nobody\" in the scene");
  }
  EXPECT_THROW(fx.component<Renderer>("somebody"), std::out_of_range);
}

}  // namespace
}  // namespace runner::test
