// Scene files: a bad file is rejected whole, each problem naming file, line, object and field.
#include <gtest/gtest.h>

#include "engine/scene/loader.hpp"
#include "support/case_name.hpp"
#include "support/scene_fixture.hpp"

namespace runner::test {
namespace {

// Feeds the scene loader JSON it must refuse and checks the errors it reports, then loads a few
// good scenes to check how templates and null references come out. Two tables drive most of it:
// small scenes written out by hand, matched by message, and huge ones built by helper functions
// when their case runs. Each test fills a type registry, passes it to a loader and reads the
// errors from the result; the last two go through a fixture and inspect live objects instead.
// Target is the component these scenes use, with one field for each kind of value the loader must
// check, and it has to be registered before a scene that names it is loaded.
class Target : public Behaviour {
 public:
  // A single float, so 1e39 is refused although it parses as a double: the largest float is about
  // 3.4e38.
  float speed = 1.5f;
  // The template test relies on the default of 3 to show that an instance left this field alone.
  // 3000000000 is refused because the largest 32-bit value is 2147483647.
  std::int32_t count = 3;
  bool flag = false;
  // Takes the id of any object in the scene; a component is not asked for.
  Ref<SceneObject> other;
  // Also written as an object id, but that object must carry a Target. The longer form with
  // "object" and "component" keys is held to the same type.
  Ref<Target> peer;
  AssetRef<ObjectTemplate> spawn;
  float hidden = 0;
  // The strings given here are the keys a scene uses and the names error messages quote, as in
  // "Target.speed", so renaming one means changing the expected messages too.
  static void describe(Describe<Target>& d) {
    d.type("Target");
    d.field<&Target::speed>("speed");
    d.field<&Target::count>("count");
    d.field<&Target::flag>("flag");
    d.field<&Target::other>("other");
    d.field<&Target::peer>("peer");
    d.field<&Target::spawn>("spawn");
    // Described as state and not as a field, so a scene that sets it is told that it is private,
    // where an undescribed key such as "sped" is reported as an unknown field.
    d.state<&Target::hidden>("hidden");
    // The one method described. The scene in many.json asks a Button to call "Stop", which is not
    // among Target's described names.
    d.method<&Target::Go>("Go");
  }
  void Go() {}
};

// One row of the table of small scenes: the text to load and an error it must produce.
struct BadScene {
  // Becomes the end of the test's name once other characters are turned into underscores, so two
  // rows must still differ after that change.
  const char* name;
  // Line breaks inside a raw string are part of the JSON. Rewrapping a row moves its objects to
  // other lines and breaks the line number in its message.
  const char* json;
  const char* message;  // one of the reported lines, exactly
};

// Holds no state: each case builds its own registry and loader, so rows cannot affect each other.
class LoaderTest : public ::testing::TestWithParam<BadScene> {};

// Errors in the JSON text itself carry line and column, both counted from 1; errors in what it
// means carry the line and, where there is one, the object. In the "syntax" row, 2:14 is the
// opening bracket of the array: two spaces, nine characters of "objects" in quotes, a colon and a
// space come before it. A duplicate key is reported at its second appearance: in the one-line
// "speed" row the first value stands at column 69 and the repeated key at 72.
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
    // null leaves a reference unset; for a value it is no value at all.
    {"null number", R"({"objects": [{"id": "a", "components": [{"type": "Target", "speed": null}]}]})",
     "bad.json:1: object \"a\": Target.speed: expected a number, got null"},
    {"null flag", R"({"objects": [{"id": "a", "components": [{"type": "Target", "flag": null}]}]})",
     "bad.json:1: object \"a\": Target.flag: expected true or false, got null"},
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
    // Numbers past what the fields hold.
    {"number past a double", R"({"objects": [{"id": "a", "components": [{"type": "Target", "speed": 1e400}]}]})",
     "bad.json:1:69: number out of range"},
    {"huge position", R"({"objects": [{"id": "a", "position": [0, -1e300, 0]}]})",
     "bad.json:1: object \"a\": position: number -1e300 is out of range for a single float"},
    {"whole number past 32 bits", R"({"objects": [{"id": "a", "components": [{"type": "Target", "count": 3000000000}]}]})",
     "bad.json:1: object \"a\": Target.count: expected a whole number (32-bit), got 3000000000"},
    {"whole number past 64 bits",
     R"({"objects": [{"id": "a", "components": [{"type": "Target", "count": 123456789012345678901234567890}]}]})",
     "bad.json:1: object \"a\": Target.count: expected a whole number (32-bit), got 123456789012345678901234567890"},
    {"seed past 32 bits", R"({"settings": {"seed": 4294967296}, "objects": []})",
     "bad.json:1: settings.seed: expected a whole number from 0 to 4294967295, got 4294967296"},
    // Literals JSON does not have.
    {"NaN", R"({"objects": [{"id": "a", "components": [{"type": "Target", "speed": NaN}]}]})",
     "bad.json:1:69: NaN is not a JSON number"},
    {"Infinity", R"({"objects": [{"id": "a", "position": [Infinity, 0, 0]}]})",
     "bad.json:1:39: Infinity is not a JSON number"},
    {"minus Infinity", R"({"objects": [{"id": "a", "position": [0, -Infinity, 0]}]})",
     "bad.json:1:42: -Infinity is not a JSON number"},
    // Bytes that are not UTF-8, in a value, in a key and between tokens.
    {"byte never in UTF-8", "{\"objects\": [{\"id\": \"a\", \"name\": \"Pl\xff\"}]}",
     "bad.json:1:37: invalid UTF-8 (byte never used in UTF-8)"},
    {"overlong UTF-8", "{\"objects\": [{\"id\": \"a\xc0\xaf\"}]}", "bad.json:1:23: invalid UTF-8 (overlong encoding)"},
    {"truncated UTF-8 in a key", "{\"objects\": [{\"i\xe2\x82\": \"a\"}]}",
     "bad.json:1:17: invalid UTF-8 (truncated sequence)"},
    {"UTF-8 outside strings", "{\"objects\": [\xc3\xa9]}", "bad.json:1:14: expected a value, got '\xc3\xa9'"},
    {"lone surrogate escape", R"({"objects": [{"id": "\ud800"}]})", "bad.json:1:22: lone surrogate \\uD800"},
    // The same key twice: never one of them silently.
    {"duplicate key in an object", R"({"objects": [{"id": "a",
  "id": "b"}]})",
     "bad.json:2:3: duplicate key \"id\" (first at line 1)"},
    {"duplicate field in a component", R"({"objects": [{"id": "a", "components": [{"type": "Target", "speed": 1, "speed": 2}]}]})",
     "bad.json:1:72: duplicate key \"speed\" (first at line 1)"},
    {"duplicate top-level key", "{\"objects\": [],\n \"objects\": []}",
     "bad.json:2:2: duplicate key \"objects\" (first at line 1)"},
    // Parent chains that come back to where they began.
    {"own parent", R"({"objects": [{"id": "a", "parent": "a"}]})",
     "bad.json:1: object \"a\": parent: the parent chain loops back to this object"},
    {"parent cycle of three", R"({"objects": [{"id": "a", "parent": "b"}, {"id": "b", "parent": "c"},
  {"id": "c", "parent": "a"}]})",
     "bad.json:2: object \"c\": parent: the parent chain loops back to this object"},
    {"parent cycle beside a chain", R"({"objects": [{"id": "root"}, {"id": "a", "parent": "b"},
  {"id": "b", "parent": "a"}, {"id": "c", "parent": "a"}]})",
     "bad.json:2: object \"b\": parent: the parent chain loops back to this object"},
    // Templates that contain themselves, directly, through another or as their own root.
    {"templates containing each other", R"({"templates": [
  {"id": "t1", "children": [{"id": "c", "template": "t2"}]},
  {"id": "t2", "children": [{"id": "d", "template": "t1"}]}],
  "objects": [{"id": "a", "template": "t1"}]})",
     "bad.json:3: object \"d\": template: template \"t1\" contains itself"},
    {"template made of itself", R"({"templates": [{"id": "t", "template": "t"}], "objects": []})",
     "bad.json:1: object \"t\": template: template \"t\" contains itself"},
    // References reach the objects of this scene only.
    {"reference to another scene's object", R"({"scene": "Tiny", "objects": [
  {"id": "a", "components": [{"type": "Target", "other": "player"}]}]})",
     "bad.json:2: object \"a\": Target.other: no object with id \"player\" in this scene"},
    {"reference naming a scene", R"({"objects": [{"id": "a", "components": [{"type": "Target",
  "peer": {"object": "a", "component": "Target", "scene": "Proposal3"}}]}]})",
     "bad.json:2: object \"a\": Target.peer: unknown key \"scene\" in a reference"},
    {"reference into a template's own objects", R"({"templates": [{"id": "t", "children": [{"id": "inner"}]}],
  "objects": [{"id": "p", "template": "t"},
    {"id": "a", "components": [{"type": "Target", "other": "inner"}]}]})",
     "bad.json:3: object \"a\": Target.other: no object with id \"inner\" in this scene"},
};

// Loads one row and looks for its message among all the errors. Other errors may stand beside it,
// since a bad scene can have more than one problem.
TEST_P(LoaderTest, RejectsWithTheExactMessage) {
  const BadScene& c = GetParam();
  TypeRegistry types;
  registerEngineTypes(types);
  // Without this, rows about Target's fields would end in an unknown component type instead of the
  // error they expect.
  types.add<Target>();
  // The path is made by joining adjacent string literals, so RUNNER_SOURCE_DIR must expand to a
  // literal.
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  // The second argument is the file name the messages begin with; the scene itself comes from the
  // string.
  auto r = loader.loadText(c.json, "bad.json");
  EXPECT_FALSE(r.ok());
  std::string all;
  for (const auto& e : r.errors()) all += e + "\n";
  // Each error was joined with a newline after it, so searching for the message plus a newline
  // fails if the reported line goes on past the expected text.
  EXPECT_NE(all.find(std::string(c.message) + "\n"), std::string::npos) << "got:\n" << all;
}

// Makes one test per row. googletest accepts only letters, digits and underscores here and needs
// the names to be unique, so "reference to another scene's object" becomes
// "reference_to_another_scene_s_object".
INSTANTIATE_TEST_SUITE_P(BadScenes, LoaderTest, ::testing::ValuesIn(kBadScenes),
                         [](const auto& p) {
                           std::string n = p.param.name;
                           // The cast matters where char is signed: isalnum is undefined for
                           // negative values other than EOF.
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// Scenes too big or too deep to write out by hand; each is refused with one clear line, never a
// crash and never after building it.
struct BigBadScene {
  // Written with letters only, which googletest accepts in a test name.
  const char* name;
  // A plain function pointer, so the lambdas in the table must capture nothing.
  std::string (*json)();  // made when the case runs, not when the tests are listed
  // May be just part of the error: some rows leave out the position, which is tedious to work out
  // in generated text.
  const char* message;
};

// Joins copies of a piece of text; a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// An object "<id>0" with `levels` levels of one child each below it, the deepest ("<id><levels>")
// starting with `deepest` (more keys).
std::string objectTree(const std::string& id, int levels, const std::string& deepest = "") {
  // For id "o" and one level the result is {"id": "o0", "children": [{"id": "o1", "children":
  // []}]}.
  std::string json;
  // Counts up to and including levels, so 40 levels make 41 objects. The extra keys go directly
  // before "children" and must therefore end in a comma.
  for (int i = 0; i <= levels; ++i)
    json += R"({"id": ")" + id + std::to_string(i) + R"(", )" + (i == levels ? deepest : "") + R"("children": [)";
  // Closes one array and one object for each object opened, hence levels + 1.
  return json + repeated("]}", levels + 1);
}

// Templates t0 … tN, each holding one object made from the next.
std::string templateChain(int count, const std::string& objects) {
  // A count of 2 gives t0 holding a child made from t1, t1 holding one made from t2, and a plain
  // t2: count + 1 templates in all.
  std::string json = R"({"templates": [)";
  // Every entry written here ends in a comma, which JSON allows only because another template
  // follows the loop.
  for (int i = 0; i < count; ++i)
    json += R"({"id": "t)" + std::to_string(i) + R"(", "children": [{"id": "c", "template": "t)" +
            std::to_string(i + 1) + R"("}]}, )";
  // The last template uses no other, so every name in the chain exists and its depth is the only
  // thing wrong with it.
  return json + R"({"id": "t)" + std::to_string(count) + R"("}], "objects": [)" + objects + "]}";
}

// In "JsonNesting" three levels are open before the first extra bracket at column 38, so the 62nd
// bracket, at column 99, is level 65. In "ObjectNesting" object o31 would open level 65 too, as
// two levels surround the objects and each object adds two. "OverTheSizeLimit" pads with 8 ×
// 1048576 = 8388608 characters, the whole limit, and the JSON around them takes it over.
const BigBadScene kBigBadScenes[] = {
    {"JsonNesting",
     [] { return R"({"objects": [{"id": "a", "position": )" + repeated("[", 70) + repeated("]", 70) + "}]}"; },
     "big.json:1:99: nesting deeper than 64 levels"},
    // Objects stop at the JSON depth first: each level of children is two levels of JSON.
    {"ObjectNesting", [] { return R"({"objects": [)" + objectTree("o", 40) + "]}"; }, "nesting deeper than 64 levels"},
    // Thirty levels of objects, the deepest made from a template five levels tall.
    {"ObjectNestingThroughATemplate",
     [] {
       return R"({"templates": [)" + objectTree("tall", 5) + "],\n" + R"("objects": [)" +
              objectTree("o", 29, R"("template": "tall0", )") + "]}";
     },
     "big.json:2: object \"o29\": template: objects nested more than 32 deep with the objects of template \"tall0\""},
    // Reading one template reads the next, and so on down: thousands deep would overflow the stack.
    {"TemplateChain", [] { return templateChain(5000, R"({"id": "a", "template": "t0"})"); },
     "template: templates used inside templates more than 32 deep"},
    {"TemplateRootChain",
     [] {
       // Unlike templateChain, each template is itself made from the next and holds no child, so
       // the chain has to be caught without any children to descend through.
       std::string json = R"({"templates": [)";
       for (int i = 0; i < 5000; ++i)
         json += R"({"id": "t)" + std::to_string(i) + R"(", "template": "t)" + std::to_string(i + 1) + R"("}, )";
       return json + R"({"id": "t5000"}], "objects": [{"id": "a", "template": "t0"}]})";
     },
     "template: templates used inside templates more than 32 deep"},
    // Thirty templates, each using the next twice: two thousand million objects once expanded.
    {"TemplateExpansion",
     [] {
       std::string json = R"({"templates": [)";
       // Counting up from t30, which is one object, t29 expands to 3 and t28 to 7; t13 gives
       // 262143, just under the limit, and t0 gives 2147483647. The chain is 31 templates long, so
       // a few more would meet the depth limit of 32 before the object count is tested.
       for (int i = 0; i < 30; ++i) {
         const std::string next = "t" + std::to_string(i + 1);
         json += R"({"id": "t)" + std::to_string(i) + R"(", "children": [{"id": "x", "template": ")" + next +
                 R"("}, {"id": "y", "template": ")" + next + R"("}]}, )";
       }
       return json + R"({"id": "t30"}], "objects": [{"id": "a", "template": "t0"}]})";
     },
     "more than 262144 objects in the file, templates expanded"},
    {"OverTheSizeLimit",
     [] { return R"({"objects": [], "padding": ")" + std::string(8u << 20, 'x') + R"("})"; },
     "big.json:1:1: input is larger than 8388608 bytes"},
};

// A fixture of its own, because a parameterized fixture takes one type of parameter.
class BigBadSceneTest : public ::testing::TestWithParam<BigBadScene> {};

// Stricter than the small scenes: exactly one error is allowed, so a problem repeated thousands of
// times in the text must not be reported each time. Target is not registered because none of these
// scenes has a component.
TEST_P(BigBadSceneTest, RejectsWithOneClearLine) {
  const BigBadScene& c = GetParam();
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  auto r = loader.loadText(c.json(), "big.json");
  EXPECT_FALSE(r.ok());
  std::string all;
  for (const auto& e : r.errors()) all += e + "\n";
  // Asserted, not just expected, because the next check reads the first error and must not run on
  // an empty list.
  ASSERT_EQ(r.errors().size(), 1u) << all;
  EXPECT_NE(r.errors()[0].find(c.message), std::string::npos) << "got: " << r.errors()[0];
}

INSTANTIATE_TEST_SUITE_P(BigBadScenes, BigBadSceneTest, ::testing::ValuesIn(kBigBadScenes),
                         CaseName());

// Only a regular file is read: an endless device is refused before a byte is read.
TEST(Loader, EndlessFileIsRefusedAsNoRegularFile) {
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  // Reading this device gives zeros without end, so a loader that read to the end of the file
  // would not return.
  auto r = loader.loadFile("/dev/zero");
  EXPECT_FALSE(r.ok());
  ASSERT_EQ(r.errors().size(), 1u);
  // No line number follows the name, as no text was read.
  EXPECT_EQ(r.errors()[0], "/dev/zero: not a regular file");
}

// Puts problems in three separate objects, two of them in the same component, so that stopping at
// the first bad field, component or object would fail the test.
TEST(Loader, ReportsEveryProblemNotJustTheFirst) {
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Target>();
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  auto r = loader.loadText(R"({"objects": [
    {"id": "a", "components": [{"type": "Target", "speed": "x", "count": "y"}]},
    {"id": "b", "components": [{"type": "Missing"}]},
    {"id": "c", "components": [{"type": "Button", "onClick": [{"object": "a", "component": "Target", "method": "Stop"}]}]}]})",
                                      "many.json");
  EXPECT_FALSE(r.ok());
  // At least three, which leaves room for an error about the method "Stop" on the third object.
  ASSERT_GE(r.errors().size(), 3u);
  // The indexes fix the order as well: errors come out in the order of the text, "speed" before
  // "count" and object "a" before "b".
  EXPECT_NE(r.errors()[0].find("Target.speed"), std::string::npos);
  EXPECT_NE(r.errors()[1].find("Target.count"), std::string::npos);
  EXPECT_NE(r.errors()[2].find("unknown component type \"Missing\""), std::string::npos);
}

TEST(Loader, MissingAssetNamesTheFile) {
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  auto r = loader.loadText(R"({"settings": {"sky": "materials/none.json"}, "objects": []})", "sky.json");
  ASSERT_EQ(r.errors().size(), 1u);
  // Both places are needed to mend such a scene: where it names the asset, and which asset that
  // is.
  EXPECT_NE(r.errors()[0].find("sky.json:1:"), std::string::npos);
  EXPECT_NE(r.errors()[0].find("materials/none.json"), std::string::npos);
}

TEST(Loader, PathsMayNotLeaveTheAssetsFolder) {
  TypeRegistry types;
  registerEngineTypes(types);
  SceneLoader loader(types, RUNNER_SOURCE_DIR "/assets");
  // An absolute path, a step up at the start, and one hidden further in: the last goes down into
  // materials and then up twice, ending beside the assets folder.
  for (const char* path : {"/etc/passwd", "../README.md", "materials/../../x.json"}) {
    auto r = loader.loadText(std::string(R"({"settings": {"sky": ")") + path + R"("}, "objects": []})", "p.json");
    ASSERT_EQ(r.errors().size(), 1u) << path;
    // The wording shows that the path was refused for where it leads, not because nothing was
    // found there.
    EXPECT_NE(r.errors()[0].find("assets folder"), std::string::npos) << r.errors()[0];
  }
  // Loading by name is tried as well, since a name with ".." in it could also lead out of the
  // folder.
  auto named = loader.load("../scenes/Demo");
  EXPECT_FALSE(named.ok());
  ASSERT_EQ(named.errors().size(), 1u);
}

TEST(Loader, TemplateInstancesCopyAndOverride) {
  TypeRegistry types;
  registerEngineTypes(types);
  types.add<Target>();
  SceneFixture fx;
  // The fixture has a registry of its own, which needs Target before the scene is read.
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
  // The instance's Target entry is merged into the template's Target: speed 2 comes from the
  // template and count 7 from the instance.
  Target& t1 = fx.component<Target>("p1");
  EXPECT_EQ(t1.speed, 2.0f);
  EXPECT_EQ(t1.count, 7);
  EXPECT_EQ(t1.other.get(), &fx.object("p1/mark"));  // the copy's own child
  // p2 gives no count and gets the default, so the 7 set on p1 has not changed the template.
  EXPECT_EQ(fx.component<Target>("p2").count, 3);
  EXPECT_EQ(fx.object("p2").tag(), "Ground");
  EXPECT_EQ(fx.object("p2").name(), "Piece");
  EXPECT_EQ(fx.object("p2").parent(), &fx.object("course"));
  // The template's child has no position of its own, so it stands where its parent p2 does: this
  // is a position in the world, not relative to the parent.
  EXPECT_EQ(fx.object("p2/mark").position(), Vec3(0, 0, 20));
}

// A null reference of any kind is left unset: the field keeps its default, and the rest of the
// component is read as usual.
TEST(Loader, NullReferencesAreLeftUnset) {
  SceneFixture fx;
  fx.types.add<Target>();
  fx.load(R"({ "objects": [ { "id": "a", "components": [
    { "type": "Target", "other": null, "peer": null, "spawn": null, "count": 9 } ] } ] })");
  const Target& t = fx.component<Target>("a");
  // All three kinds of reference are checked: to an object, to a component and to a template.
  EXPECT_TRUE(t.other.isMissing());
  EXPECT_TRUE(t.peer.isMissing());
  EXPECT_TRUE(t.spawn.isMissing());
  // The count comes after the nulls in the text, so reading 9 shows that they did not end the
  // component early.
  EXPECT_EQ(t.count, 9);
}

}  // namespace
}  // namespace runner::test
