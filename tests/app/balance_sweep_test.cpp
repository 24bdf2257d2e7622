// Balance sweeps: a field of the stage played at several values, set through the scene data the
// way the scene file itself sets it, so that any described field of any object can be swept and
// each value is checked as a scene's value is, before any run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "app/balance/scene_edit.hpp"
#include "app/balance/sweep.hpp"
#include "engine/reflect.hpp"
#include "engine/scene/loader.hpp"
#include "support/game.hpp"
#include "support/program.hpp"
#include "support/temp_folder.hpp"

namespace runner {
namespace {

using test::gameTypes;
using test::runProgram;

const std::string kAssets = RUNNER_SOURCE_DIR "/assets";

// An object that sets the field, one that lists the component without it, one whose component
// comes from its template, one with no components of its own, and the template itself.
constexpr const char* kScene = R"({
  "scene": "Sweep",
  "templates": [
    { "id": "crate", "components": [ { "type": "BoxCollider", "size": [1, 1, 1] } ] }
  ],
  "objects": [
    { "id": "a", "name": "Alpha", "components": [ { "type": "BoxCollider", "size": [2, 2, 2], "isTrigger": true } ] },
    { "id": "b", "components": [ { "type": "BoxCollider" } ] },
    { "id": "c", "template": "crate", "components": [ { "type": "Renderer", "mesh": "Box" } ] },
    { "id": "d", "template": "crate", "position": [0, 0, 5],
      "children": [ { "id": "e", "components": [ { "type": "SphereCollider", "radius": 0.5 } ] } ] }
  ]
})";

/// The field as the loaded scene's object reads it (JSON), after `sets` (OBJECT.Component.field
/// and its value), or the loader's first message.
std::string loadedWith(const std::vector<std::pair<std::string, std::string>>& sets, const std::string& object,
                       const std::string& field) {
  auto text = SceneText::parse(kScene, "Sweep.json");
  if (!text) return text.message();
  std::vector<FieldPlace> places;
  std::vector<FieldSetting> settings;
  places.reserve(sets.size());
  for (const auto& [path, value] : sets) {
    auto f = readSweptField(path + "=" + value);
    if (!f) return f.message();
    auto place = text->find(f->object, f->component, f->field);
    if (!place) return place.message();
    places.push_back(*place);
    settings.push_back({&places.back(), f->values.front()});
  }
  SceneLoader loader(gameTypes(), kAssets);
  auto scene = loader.loadText(text->with(settings), "Sweep.json");
  if (!scene) return scene.errors().front();
  HostCore host(gameTypes(), test::shippedAssets());
  host.engine().loadSceneNow(*scene);
  const std::size_t dot = field.find('.');
  for (const auto& c : host.engine().findObject(object)->components())
    if (c->type().name == field.substr(0, dot)) return formatField(*c->type().findField(field.substr(dot + 1)), *c);
  return "no such component";
}

TEST(SweepScene, AValueGoesWhereTheSceneWouldSetIt) {
  struct Case {
    std::vector<std::pair<std::string, std::string>> sets;
    std::string object, field, expected;
  };
  const Case cases[] = {
      {{}, "a", "BoxCollider.size", "[2,2,2]"},
      {{{"a.BoxCollider.size", "[3,4,5]"}}, "a", "BoxCollider.size", "[3,4,5]"},      // over the file's value
      {{{"Alpha.BoxCollider.size", "[3,4,5]"}}, "a", "BoxCollider.size", "[3,4,5]"},  // by its name
      {{{"a.BoxCollider.isTrigger", "false"}}, "a", "BoxCollider.isTrigger", "false"},
      {{{"b.BoxCollider.size", "[6,6,6]"}}, "b", "BoxCollider.size", "[6,6,6]"},      // added to the component
      {{{"c.BoxCollider.size", "[7,7,7]"}}, "c", "BoxCollider.size", "[7,7,7]"},      // over the template's
      {{{"d.BoxCollider.size", "[8,8,8]"}}, "d", "BoxCollider.size", "[8,8,8]"},      // no components of its own
      {{{"crate.BoxCollider.size", "[9,9,9]"}}, "d", "BoxCollider.size", "[9,9,9]"},  // the template itself
      {{{"e.SphereCollider.radius", "2"}}, "e", "SphereCollider.radius", "2"},        // a child
      // Two fields of one component its template brings make one entry, and both hold.
      {{{"d.BoxCollider.size", "[8,8,8]"}, {"d.BoxCollider.isTrigger", "true"}}, "d", "BoxCollider.isTrigger", "true"},
      {{{"d.BoxCollider.size", "[8,8,8]"}, {"d.BoxCollider.isTrigger", "true"}}, "d", "BoxCollider.size", "[8,8,8]"},
      // What does not fit the field is the loader's message, at the file's own line.
      {{{"a.BoxCollider.size", "big"}}, "a", "BoxCollider.size",
       "Sweep.json:7: object \"a\": BoxCollider.size: expected [x, y, z], got \"big\""},
      {{{"e.SphereCollider.radius", "-1"}}, "e", "SphereCollider.radius",
       "Sweep.json:11: object \"e\": SphereCollider.radius: must lie between 0 and 100000, got -1"},
      {{{"zz.BoxCollider.size", "1"}}, "", "", "no object or template \"zz\" in the scene"},
  };
  for (const Case& c : cases) {
    const std::string got = loadedWith(c.sets, c.object, c.field);
    EXPECT_EQ(got, c.expected) << (c.sets.empty() ? "(no set)" : c.sets.front().first);
  }
}

TEST(SweepScene, ValuesAsTyped) {
  struct Case {
    std::string typed;
    std::vector<std::string> values;  // or the error line, alone
  };
  const Case cases[] = {
      {"p.C.f=0.6:1:0.2", {"0.6", "0.8", "1"}},
      {"p.C.f=1:3:1,10", {"1", "2", "3", "10"}},
      {"p.C.f=-0.2:0.2:0.1", {"-0.2", "-0.1", "0", "0.1", "0.2"}},
      {"p.C.f=[1,2,3],[4,5,6]", {"[1,2,3]", "[4,5,6]"}},
      {"p.C.f=Cone,\"a,b\",true", {"\"Cone\"", "\"a,b\"", "true"}},
      {"p.C.f=1:2", {"--set p.C.f: \"1:2\": expected a range FROM:TO:STEP of three numbers"}},
      {"p.C.f=2:1:0.5", {"--set p.C.f: \"2:1:0.5\": a range goes up from FROM to TO by a STEP above 0"}},
      {"p.C.f=1:2:0", {"--set p.C.f: \"1:2:0\": a range goes up from FROM to TO by a STEP above 0"}},
      {"p.C.f=0:1:1e-9", {"--set p.C.f: \"0:1:1e-9\": more than 1000 values"}},
      {"p.C.f=0,1,0", {"--set p.C.f: 0 is listed twice"}},
      {"p.C.f=", {"--set \"p.C.f=\": expected OBJECT.Component.field=VALUES (V1,V2,… or FROM:TO:STEP)"}},
      {"p.C=1", {"--set \"p.C=1\": expected OBJECT.Component.field=VALUES (V1,V2,… or FROM:TO:STEP)"}},
      {"p.C.f.g=1", {"--set \"p.C.f.g=1\": expected OBJECT.Component.field=VALUES (V1,V2,… or FROM:TO:STEP)"}},
  };
  for (const Case& c : cases) {
    auto field = readSweptField(c.typed);
    EXPECT_EQ(field ? field->values : std::vector<std::string>{field.message()}, c.values) << c.typed;
  }
}

// The command as a user runs it, in a folder of its own.
class BalanceSweep : public test::TempFolderTest {
 protected:
  static std::string balance(const std::string& args) {
    return "--assets " + kAssets + " balance --difficulty 1 --skill sharp,clumsy " + args;
  }
  /// The rows of a Markdown table whose first cells are `start`.
  static std::vector<std::string> rowsStarting(const std::string& page, const std::string& start) {
    std::vector<std::string> rows;
    for (std::size_t at = page.find("\n" + start); at != std::string::npos; at = page.find("\n" + start, at + 1))
      rows.push_back(page.substr(at + 1, page.find('\n', at + 1) - at - 1));
    return rows;
  }
};

// The runs at the scene's own value are the runs of the stage unswept, person for person; another
// value plays another game; the report has the field's table and plot, and names the value
// nearest the target share.
TEST_F(BalanceSweep, EachValueIsPlayedByTheSamePlayers) {
  const test::ProgramRun plain = runProgram(balance("--runs 6 --out " + path("plain")), "2>/dev/null");
  ASSERT_EQ(plain.status, 0) << plain.output;
  const test::ProgramRun swept = runProgram(
      balance("--runs 6 --set player.PlayerScript.runSpeed=0.8:1:0.2 --target-share 90 --out " + path("swept")),
      "2>/dev/null");
  ASSERT_EQ(swept.status, 0) << swept.output;

  for (const std::string skill : {"sharp", "clumsy"}) {
    const auto plainRows = rowsStarting(plain.output, "| 1 (the scene's) | " + skill + " | 6 |");
    const auto ownRows = rowsStarting(swept.output, "| 1 (the scene's) | 0.8 (the scene's) | " + skill + " | 6 |");
    const auto otherRows = rowsStarting(swept.output, "| 1 (the scene's) | 1 | " + skill + " | 6 |");
    ASSERT_EQ(plainRows.size(), 1u) << plain.output;
    ASSERT_EQ(ownRows.size(), 1u) << swept.output;
    ASSERT_EQ(otherRows.size(), 1u) << swept.output;
    EXPECT_EQ(ownRows[0].substr(ownRows[0].find(skill)), plainRows[0].substr(plainRows[0].find(skill)));
    EXPECT_NE(otherRows[0].substr(otherRows[0].find(skill)), plainRows[0].substr(plainRows[0].find(skill)));
  }
  EXPECT_NE(swept.output.find("--set player.PlayerScript.runSpeed=0.8:1:0.2 --target-share 90\n"), std::string::npos);
  EXPECT_NE(swept.output.find("## Swept: player.PlayerScript.runSpeed\n"), std::string::npos);
  EXPECT_NE(swept.output.find("](sweep-1-runSpeed.svg)"), std::string::npos);
  EXPECT_EQ(rowsStarting(swept.output, "| 1 (the scene's) | sharp | ").size(), 2u + 1u) << "two values, one nearest";
  const std::string plot = read(path("swept/sweep-1-runSpeed.svg"));
  EXPECT_TRUE(plot.starts_with("<svg ") && plot.ends_with("</svg>\n"));
  for (const std::string label : {">runs reaching the goal<", ">time to the goal (median), s<",
                                  ">health at the goal (median)<", ">0.8 (the scene's)<", ">1<", ">sharp<", ">clumsy<"})
    EXPECT_NE(plot.find(label), std::string::npos) << label;
}

// What a sweep asks of the stage is checked before any run, each with one line.
TEST_F(BalanceSweep, BadSweepsAreRefusedBeforeAnyRun) {
  struct Case {
    std::string args;
    std::string line;
  };
  const Case cases[] = {
      {"--set player.PlayerScript.runSpeed=fast", "runner: --set player.PlayerScript.runSpeed: \"fast\": expected a number, got \"fast\""},
      {"--set player.PlayerScript.runSpeed=1:0:1", "runner: --set player.PlayerScript.runSpeed: \"1:0:1\": a range goes up"},
      {"--set player.PlayerScript.runSped=1", "runner: --set player.PlayerScript.runSped: PlayerScript has no field \"runSped\" that a scene sets; it has: "},
      {"--set player.PlayerScript.isLaunching=1", "runner: --set player.PlayerScript.isLaunching: PlayerScript has no field \"isLaunching\" that a scene sets"},
      {"--set player.Playerscript.runSpeed=1", "runner: --set player.Playerscript.runSpeed: no component type \"Playerscript\" (runner types lists them)"},
      {"--set nobody.PlayerScript.runSpeed=1", "runner: --set nobody.PlayerScript.runSpeed: no object or template \"nobody\" in the scene"},
      {"--set mainCamera.PlayerScript.runSpeed=1", "runner: --set mainCamera.PlayerScript.runSpeed: object \"mainCamera\" has no PlayerScript"},
      {"--set player.PlayerScript.difficultLevel=2", "runner: --set player.PlayerScript.difficultLevel: --difficulty sets it"},
      {"--set player.PlayerScript.goal=nowhere", "runner: --set player.PlayerScript.goal: \"nowhere\": no object with id \"nowhere\""},
      {"--set player.PlayerScript.runSpeed=1 --set Player.PlayerScript.runSpeed=2", "runner: --set Player.PlayerScript.runSpeed: the field is set twice"},
      {"--set player.PlayerScript.runSpeed=1 --set player.PlayerScript.runSpeed=2", "runner: --set: player.PlayerScript.runSpeed is set twice"},
      {"--set player.PlayerScript.runSpeed=0:99:1 --set player.PlayerScript.damage=0:10:1",
       "runner: --set: 1100 stages (difficulties × swept values) is more than 1000"},
      {"--set player.PlayerScript.runSpeed=1 --target-share 101", "runner: --target-share: expected a number from 0 to 100, got \"101\""},
      {"--target-share 60", "runner: --target-share: names the swept value nearest a goal share; give --set too"},
  };
  for (const Case& c : cases) {
    // 200,000 runs in one process: a refusal after the runs would meet the time limit instead.
    const test::ProgramRun o = runProgram(balance("--runs 100000 --jobs 1 " + c.args + " --out " + path("out")),
                                          "2>&1 >/dev/null", "timeout 120");
    EXPECT_EQ(o.status, 1) << c.args << "\n" << o.output;
    EXPECT_TRUE(o.output.starts_with(c.line)) << c.args << "\n" << o.output;
    EXPECT_EQ(lineCount(o.output), 1) << c.args << "\n" << o.output;
  }
}

}  // namespace
}  // namespace runner
