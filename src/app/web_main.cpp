// runner in the browser: the page's module. main opens WebGL 2 on the canvas and mounts the data
// folder; runner_web_begin starts the game on the browser's animation frames. The page's test
// hooks (runnerState, the replay, the benchmark, a scene from text) call the exported functions
// below.
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game_types.hpp"
#include "engine/object.hpp"
#include "engine/sequence.hpp"
#include "engine/store/key_value_store.hpp"
#include "engine/ui.hpp"
#include "host/core/trace.hpp"
#include "host/web/page_delivery.hpp"
#include "host/web/web_game.hpp"
#include "host/web/web_page.hpp"

namespace runner {
namespace {

constexpr const char* kCanvas = "#canvas";
constexpr const char* kAssets = "/assets";
constexpr const char* kDataFolder = "/data";
constexpr float kFrameTime = 1.0f / 60.0f;

const TypeRegistry& types() {
  static const TypeRegistry registry = [] {
    TypeRegistry r;
    registerAllTypes(r);
    return r;
  }();
  return registry;
}

std::unique_ptr<WebPlatform> platform;
std::unique_ptr<WebGame> game;
std::string answer;  // the last exported call's text, valid until the next such call
std::string attributionEndpoint;  // the page's ?attribution-endpoint=, for every game it makes

EM_BOOL animationFrame(double milliseconds, void*) {
  if (game) game->animationFrame(milliseconds / 1000.0);
  return EM_TRUE;
}

void showFailure(const std::string& message) {
  std::fprintf(stderr, "runner: %s\n", message.c_str());
  runner_web_show_message(message.c_str());
}

HostOptions hostOptions(const char* dataFolder) {
  HostOptions options;
  options.assets = kAssets;
  options.dataFolder = dataFolder;
  options.frameTime = kFrameTime;
  options.attributionEndpoint = attributionEndpoint;
  return options;
}

// Sequences that end at once, nested in one another or awaited one after another (the page's
// sequence-chain hook below).
struct SequenceChain {
  int ended = 0;
  Sequence Leaf() {
    ++ended;
    co_return;
  }
  Sequence OneAfterAnother(int count) {
    for (int i = 0; i < count; ++i) co_await Leaf();
    ++ended;
  }
  Sequence Nested(int depth) {
    if (depth > 0) co_await Nested(depth - 1);
    ++ended;
  }
  // Runs a root sequence to its end, as the engine's scheduler starts one (it waits on nothing).
  void run(Sequence root) {
    Sequence::Handle h = root.release();
    h.resume();
    h.destroy();
  }
};

}  // namespace
}  // namespace runner

using namespace runner;

int main() {
  auto opened = makeWebPlatform(kCanvas);
  if (!opened) {
    showFailure(opened.message());
    return 0;
  }
  platform = std::move(*opened);
  runner_web_start(kDataFolder);
  return 0;
}

extern "C" {

EMSCRIPTEN_KEEPALIVE void runner_web_begin(const char* endpoint) {
  attributionEndpoint = endpoint;
  game = std::make_unique<WebGame>(types(), *platform, hostOptions(kDataFolder));
  if (auto started = game->start("Startup"); !started) {
    showFailure(started.message());
    game.reset();
    return;
  }
  emscripten_request_animation_frame_loop(&animationFrame, nullptr);
}

/// Test hook: the game's frame count now (read by the page's hooks from inside a frame too).
EMSCRIPTEN_KEEPALIVE double runner_web_frame() {
  return game ? static_cast<double>(game->host().engine().time().frameCount) : -1.0;
}

/// Test hook: replaces the game by a fresh one (the page's data folder, the same platform) that
/// plays `inputFile` over `scene` live, on the page's animation frames, sounds and all, at the
/// host's default screen size as `runner sim` plays it; "" or the reason it cannot.
EMSCRIPTEN_KEEPALIVE const char* runner_web_play_script(const char* scene, const char* inputFile) {
  answer.clear();
  auto script = InputScript::load(inputFile);
  if (!script) return (answer = script.message()).c_str();
  game.reset();
  game = std::make_unique<WebGame>(types(), *platform, hostOptions(kDataFolder));
  game->host().script() = std::move(*script);
  game->playScript();
  if (auto started = game->start(scene); !started) answer = started.message();
  return answer.c_str();
}

/// Test hook: where the UI element of that scene id (or name) lies on the game's screen, as
/// JSON [left, bottom, width, height] in screen pixels from the bottom-left, with whether it is
/// shown: {"box":[…],"shown":true}; null when there is no such element.
EMSCRIPTEN_KEEPALIVE const char* runner_web_element(const char* id) {
  SceneObject* o = game ? game->host().engine().findObject(id) : nullptr;
  const RectTransform* rect = o != nullptr ? o->getComponent<RectTransform>() : nullptr;
  if (rect == nullptr) return "null";
  const Vec2 a = Vec2(o->localToWorld() * Vec4(rect->rectMin(), 0, 1));
  const Vec2 b = Vec2(o->localToWorld() * Vec4(rect->rectMin() + rect->size(), 0, 1));
  const Vec2 lo = glm::min(a, b), hi = glm::max(a, b);
  answer = "{\"box\":[";
  appendFloat(answer, lo.x);
  answer += ',';
  appendFloat(answer, lo.y);
  answer += ',';
  appendFloat(answer, hi.x - lo.x);
  answer += ',';
  appendFloat(answer, hi.y - lo.y);
  answer += std::string("],\"shown\":") + (o->activeInHierarchy() ? "true" : "false") + "}";
  return answer.c_str();
}

/// The page's attribution delivery (runner_web.js): the oldest `limit` pending events and the
/// endpoint (see outboxJson); "null" before the game has started.
EMSCRIPTEN_KEEPALIVE const char* runner_web_outbox(int limit) {
  answer = game ? outboxJson(game->host(), static_cast<std::size_t>(std::max(limit, 0))) : "null";
  return answer.c_str();
}

/// The endpoint acknowledged the event of that sequence: 1 when it left the outbox.
EMSCRIPTEN_KEEPALIVE int runner_web_outbox_acknowledge(double sequence) {
  return game && acknowledgeEvent(game->host(), static_cast<std::uint64_t>(sequence)) ? 1 : 0;
}

/// The game's state as JSON (see WebGame::stateJson); "null" before the game has started.
EMSCRIPTEN_KEEPALIVE const char* runner_web_state() {
  answer = game ? game->stateJson() : "null";
  return answer.c_str();
}

/// Test hook: stores a string at `key` in the game's key-value store and saves it, as the game
/// would; "" on success, else the store's one-line error.
EMSCRIPTEN_KEEPALIVE const char* runner_web_store_set(const char* key, const char* value) {
  answer.clear();
  KeyValueStore* store = game ? game->host().engine().store() : nullptr;
  if (store == nullptr) return "no store";
  store->setString(key, value);
  if (auto saved = store->save(); !saved) answer = saved.message();
  return answer.c_str();
}

/// Test hook: replaces the running scene by scene data (as a scene file holds it), given in parts
/// (a call's text goes on the stack, too small for a long course): each call adds `part`; the one
/// with `last` set loads the whole at once, and the page's frames go on with it. "" on success
/// (and for every part but the last), else the loader's lines.
EMSCRIPTEN_KEEPALIVE const char* runner_web_load_scene_text(const char* part, int last) {
  static std::string text;
  answer.clear();
  text += part;
  if (last == 0) return "";
  const std::string whole = std::move(text);
  text.clear();
  if (!game) return "the game has not started";
  if (auto loaded = game->host().loadSceneText(whole, "page.json"); !loaded) answer = loaded.message();
  return answer.c_str();
}

/// Test hook: the string stored at `key` as JSON, or null when the store has no such key.
EMSCRIPTEN_KEEPALIVE const char* runner_web_store_get(const char* key) {
  KeyValueStore* store = game ? game->host().engine().store() : nullptr;
  if (store == nullptr || !store->hasKey(key)) return "null";
  answer.clear();
  appendJsonString(answer, store->getString(key));
  return answer.c_str();
}

/// Replays an input file over a scene in a headless host of its own, at a fixed frame time of
/// `dt` seconds, and returns its trace (the same JSON lines `runner sim` writes) for the watches
/// given one per line. A problem gives one line starting with "error: ".
EMSCRIPTEN_KEEPALIVE const char* runner_web_replay(const char* scene, int frames, float dt, const char* inputFile,
                                                   const char* watchLines) {
  std::vector<WatchPath> watches;
  std::istringstream lines(watchLines);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto w = WatchPath::parse(line);
    if (!w) return (answer = "error: " + w.message()).c_str();
    watches.push_back(*w);
  }
  HostOptions options = hostOptions("");
  options.frameTime = dt;
  HostCore host(types(), options);
  if (inputFile[0] != '\0') {
    auto script = InputScript::load(inputFile);
    if (!script) return (answer = "error: " + script.message()).c_str();
    host.script() = std::move(*script);
  }
  // As runner sim: the trace is attached before the load, which its first line holds.
  std::ostringstream out;
  TraceWriter trace(host.engine(), out, watches);
  if (!host.loadScene(scene)) return (answer = "error: scene \"" + std::string(scene) + "\" could not be loaded").c_str();
  for (int i = 0; i < frames; ++i) {
    host.runFrame();
    trace.endFrame();
  }
  answer = out.str();
  return answer.c_str();
}

/// Test hook: one sequence awaiting `links` sequences one after another, and a chain of `links`
/// sequences each awaiting the next, all ending at once; returns how many ran to their end
/// (2 × links + 2). Each hand-over between a sequence and the one awaiting it is a tail call, so
/// neither grows the call stack however long (without them a long chain overflows it).
EMSCRIPTEN_KEEPALIVE int runner_web_sequence_chain(int links) {
  SequenceChain chain;
  chain.run(chain.OneAfterAnother(links));
  chain.run(chain.Nested(links));
  return chain.ended;
}

/// Benchmark: the shipped stage replaying `inputFile` for `frames` frames at 1/60 s, `runs`
/// times, each in a fresh host (set up outside the timing); the median over the runs of the
/// microseconds one frame took on average (with `frames` 0, the set-up alone is run).
EMSCRIPTEN_KEEPALIVE double runner_web_bench_stage(const char* inputFile, int frames, int runs) {
  std::vector<double> perFrame;
  for (int run = 0; run < runs; ++run) {
    HostCore host(types(), hostOptions(""));
    auto script = InputScript::load(inputFile);
    if (!script) return -1.0;
    host.script() = std::move(*script);
    if (!host.loadScene("Proposal3")) return -1.0;
    const double begin = emscripten_get_now();
    for (int i = 0; i < frames; ++i) {
      host.runFrame();
      // As the native benchmark does: the host's log of the stage's per-frame line stays short.
      if ((i & 255) == 0) host.logLines().lines.clear();
    }
    perFrame.push_back((emscripten_get_now() - begin) * 1000.0 / std::max(frames, 1));
  }
  std::sort(perFrame.begin(), perFrame.end());
  return perFrame.empty() ? -1.0 : perFrame[perFrame.size() / 2];
}
}
