// Scene files: a bad file is rejected whole, each problem naming file, line, object and field.
#include <gtest/gtest.h>

#include "engine/scene/loader.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

class Target : public Behaviour {
 public:
  float speed = 1.5f;
  std::int32_t count = 3;
  bool flag = false;
  Ref<SceneObject> other;
  Ref<Target> peer;
  Handle<ObjectTemplate> spawn;
  float hidden = 0;
  static void describe(Describe<Target>& d) {
    d.type("Target");
    d.field<&Target::speed>("speed");
    d.field<&Target::count>("count");
    d.field<&Target::flag>("flag");
    d.field<&Target::other>("other");
    d.field<&Target::peer>("peer");
    d.field<&Target::spawn>("spawn");
    d.state<&Target::hidden>("hidden");
    d.method<&Target::Go>("Go");
  }
  void Go() {}
};

struct BadScene {
  const char* name;
  const char* json;
  const char* message;  // one of the reported lines, exactly
};

class LoaderTest : public ::testing::TestWithParam<BadScene> {};

const BadScene kBadScenes[] = {
    {"syntax", "{\n  \"objects\": [\n    { \"id\": \"a\" }\n  \n", "bad.json:2:14: unterminated array"},
    {"unknown component", R"({"objects": [
  {"id": "a", "components": [{"type": "Nope"}]}]})",
     "bad.json:2: object \"a\": unknown component type \"Nope\""},
    {"unknown field", R"({"objects": [
  {"id": "a", "components": [{"type": "Target",
     "sped": 2}]}]})",
     "bad.json:3: object \"a\": Target.sped: unknown field"},
    {"wrong type", R"({"objects": [
  {"id": "player", "components": [{"type": "Target", "speed": "fast"}]}]})",
     "bad.json:2: object \"player\": Target.speed: expected a number, got \"fast\""},
    {"whole number", R"({"objects": [{"id": "a", "components": [{"type": "Target", "count": 2.5}]}]})",
     "bad.json:1: object \"a\": Target.count: expected a whole number (32-bit), got 2.5"},
    {"private state", R"({"objects": [{"id": "a", "components": [{"type": "Target", "hidden": 1}]}]})",
     "bad.json:1: object \"a\": Target.hidden: is private state and cannot be set in a scene"},
    {"duplicate id", R"({"objects": [{"id": "a"},
  {"id": "a"}]})",
     "bad.json:2: object \"a\": duplicate id \"a\" in this scene"},
    {"dangling reference", R"({"objects": [{"id": "a", "components": [{"type": "Target", "other": "ghost"}]}]})",
     "bad.json:1: object \"a\": Target.other: no object with id \"ghost\" in this scene"},
    {"wrong kind of component", R"({"objects": [{"id": "a", "components": [{"type": "Target", "peer": "b"}]},
  {"id": "b", "components": [{"type": "BoxCollider"}]}]})",
     "bad.json:1: object \"a\": Target.peer: object \"b\" has no Target component"},
    {"explicit wrong kind", R"({"objects": [{"id": "a", "components": [{"type": "Target",
   "peer": {"object": "a", "component": "BoxCollider"}}]}]})",
     "bad.json:2: object \"a\": Target.peer: expects a Target, not a BoxCollider"},
    {"unknown template", R"({"objects": [{"id": "a", "components": [{"type": "Target", "spawn": "nope"}]}]})",
     "bad.json:1: object \"a\": Target.spawn: no template with id \"nope\""},
    {"template contains itself", R"({"templates": [{"id": "t", "children": [{"id": "c", "template": "t"}]}],
  "objects": []})",
     "bad.json:1: object \"c\": template: template \"t\" contains itself"},
    {"parent cycle", R"({"objects": [{"id": "a", "parent": "b"},
  {"id": "b", "parent": "a"}]})",
     "bad.json:1: object \"a\": parent: the parent chain loops back to this object"},
    {"out of range float", R"({"objects": [{"id": "a", "components": [{"type": "Target", "speed": 1e39}]}]})",
     "bad.json:1: object \"a\": Target.speed: number 1e39 is out of range for a single float"},
    {"unknown layer", R"({"objects": [{"id": "a", "layer": "Ground"}]})",
     "bad.json:1: object \"a\": layer: no layer named \"Ground\" in the scene's settings"},
};

TEST_P(LoaderTest, RejectsWithTheExactMessage) {
  const BadScene& c = GetParam();
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Target>();
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  SceneLoadResult r = loader.loadText(c.json, "bad.json");
  EXPECT_EQ(r.scene, nullptr);
  std::string all;
  for (const auto& e : r.errors) all += e + "\n";
  EXPECT_NE(all.find(std::string(c.message) + "\n"), std::string::npos) << "got:\n" << all;
}

INSTANTIATE_TEST_SUITE_P(BadScenes, LoaderTest, ::testing::ValuesIn(kBadScenes),
                         [](const auto& p) {
                           std::string n = p.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(Loader, ReportsEveryProblemNotJustTheFirst) {
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Target>();
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  SceneLoadResult r = loader.loadText(R"({"objects": [
    {"id": "a", "components": [{"type": "Target", "speed": "x", "count": "y"}]},
    {"id": "b", "components": [{"type": "Missing"}]},
    {"id": "c", "components": [{"type": "Button", "onClick": [{"object": "a", "component": "Target", "method": "Stop"}]}]}]})",
                                      "many.json");
  EXPECT_EQ(r.scene, nullptr);
  ASSERT_GE(r.errors.size(), 3u);
  EXPECT_NE(r.errors[0].find("Target.speed"), std::string::npos);
  EXPECT_NE(r.errors[1].find("Target.count"), std::string::npos);
  EXPECT_NE(r.errors[2].find("unknown component type \"Missing\""), std::string::npos);
}

TEST(Loader, MissingAssetNamesTheFile) {
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  SceneLoadResult r = loader.loadText(R"({"settings": {"sky": "materials/none.json"}, "objects": []})", "sky.json");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("sky.json:1:"), std::string::npos);
  EXPECT_NE(r.errors[0].find("materials/none.json"), std::string::npos);
}

TEST(Loader, PathsMayNotLeaveTheAssetsFolder) {
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  for (const char* path : {"/etc/passwd", "../README.md", "materials/../../x.json"}) {
    SceneLoadResult r = loader.loadText(std::string(R"({"settings": {"sky": ")") + path + R"("}, "objects": []})", "p.json");
    ASSERT_EQ(r.errors.size(), 1u) << path;
    EXPECT_NE(r.errors[0].find("assets folder"), std::string::npos) << r.errors[0];
  }
  std::vector<std::string> errors;
  EXPECT_EQ(loader.load("../scenes/Demo", errors), nullptr);
  ASSERT_EQ(errors.size(), 1u);
}

TEST(Loader, TemplateInstancesCopyAndOverride) {
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Target>();
  SceneFixture fx;
  fx.types.add<Target>();
  fx.load(R"({
    "templates": [ { "id": "piece", "name": "Piece", "tag": "Ground",
                     "components": [ { "type": "Target", "speed": 2, "other": "mark" } ],
                     "children": [ { "id": "mark" } ] } ],
    "objects": [
      { "id": "course" },
      { "id": "p1", "template": "piece", "position": [0, 0, 10], "parent": "course",
        "components": [ { "type": "Target", "count": 7 } ] },
      { "id": "p2", "template": "piece", "position": [0, 0, 20], "parent": "course" } ] })");
  Target& t1 = fx.component<Target>("p1");
  EXPECT_EQ(t1.speed, 2.0f);
  EXPECT_EQ(t1.count, 7);
  EXPECT_EQ(t1.other.get(), &fx.object("p1/mark"));  // the copy's own child
  EXPECT_EQ(fx.component<Target>("p2").count, 3);
  EXPECT_EQ(fx.object("p2").tag(), "Ground");
  EXPECT_EQ(fx.object("p2").name(), "Piece");
  EXPECT_EQ(fx.object("p2").parent(), &fx.object("course"));
  EXPECT_EQ(fx.object("p2/mark").position(), Vec3(0, 0, 20));
}

}  // namespace
}  // namespace runner::test
