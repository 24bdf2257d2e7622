// runner: the game's command line. `runner` plays (with no display, the autopilot plays headless);
// `runner sim` runs a scene headless and writes a trace; `runner autopilot` records the
// autopilot's input; `runner check` validates scene files.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "app/autopilot.hpp"
#include "app/balance/balance_command.hpp"
#include "app/cli/options.hpp"
#include "app/game_types.hpp"
#include "app/headless_play.hpp"
#include "app/warning_echo.hpp"
#include "backends/attribution/http_transport.hpp"
#include "host/core/attribution_delivery.hpp"
#include "host/core/data_folder.hpp"
#include "host/core/host.hpp"
#include "host/core/output_file.hpp"
#include "host/core/trace.hpp"
#if RUNNER_HAS_WINDOW
#include "host/window/window_host.hpp"
#endif

namespace {

using namespace runner;

struct Common {
  std::string assets;
  std::string data;
  bool wait = false;  // for a data folder another program holds
  std::string attributionEndpoint;
  std::string attributionProxy;
};

int reportFailure(const std::string& line) {
  std::fprintf(stderr, "runner: %s\n", line.c_str());
  return 1;
}


// The assets and data folders a run needs; a problem with either is one line and a failure.
// Replays (`sim`, `shot`) use a data folder only when one is named: replaying must not record
// the user's installs and sessions.
[[nodiscard]] bool hostOptions(const Common& common, const char* argv0, HostOptions& options, bool userData = true) {
  options.assets = cli::findAssets(common.assets, argv0);
  options.attributionEndpoint = common.attributionEndpoint;
  options.attributionProxy = common.attributionProxy;
  if (!std::filesystem::is_directory(options.assets / "scenes")) {
    reportFailure(options.assets.string() + ": not an assets folder (it has no scenes folder)");
    return false;
  }
  if (!userData && common.data.empty()) return true;
  options.dataFolder = cli::findDataFolder(common.data);
  if (auto usable = ensureFolder(options.dataFolder); !usable) {
    // A replay that saves nothing can read a folder it cannot write.
    if (!userData && std::filesystem::is_directory(options.dataFolder)) {
      std::fprintf(stderr, "runner: warning: %s; nothing will be saved there\n", usable.message().c_str());
      return true;
    }
    reportFailure(usable.message());
    return false;
  }
  // One program at a time on a data folder, held until the program ends; a second one says so
  // and plays on without one (or waits its turn, with --wait).
  static DataFolderLock lock;
  if (auto held = lock.acquire(options.dataFolder, common.wait); !held) {
    std::fprintf(stderr, "runner: %s; running without a data folder\n", held.message().c_str());
    options.dataFolder.clear();
  } else if (held->heldElsewhere) {
    std::fprintf(stderr, "runner: %s; running without a data folder (nothing is saved; --wait waits for it)\n",
                 held->heldElsewhere->c_str());
    options.dataFolder.clear();
  }
  return true;
}

// Every scene of the assets folder, for the watches on objects that a later scene brings.
std::vector<std::shared_ptr<SceneBlueprint>> allScenes(SceneLoader& loader) {
  std::vector<std::shared_ptr<SceneBlueprint>> scenes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(loader.fileOf("x").parent_path(), ec))
    if (entry.path().extension() == ".json")
      if (auto scene = loader.loadFile(entry.path())) scenes.push_back(std::move(*scene));
  return scenes;
}

int runSim(const Common& common, const char* argv0, const std::string& scene, std::int64_t frames,
           float dt, const std::string& inputFile, const std::vector<std::string>& watchTexts,
           const std::string& traceFile) {
  TypeRegistry types;
  registerAllTypes(types);
  HostOptions options;
  if (!hostOptions(common, argv0, options, false)) return 1;
  options.frameTime = dt;
  std::vector<WatchPath> watches;
  for (const std::string& w : watchTexts) {
    auto path = WatchPath::parse(w);
    if (!path) return reportFailure(path.message());
    watches.push_back(*path);
  }
  // Before the host reads (and may move aside) anything.
  if (auto apart = cli::refuseOutputOverInput(traceFile, "the trace",
                                              cli::runInputs(scene, options.assets, inputFile, options.dataFolder));
      !apart)
    return reportFailure(apart.message());
  HostCore host(types, options);
  cli::WarningEcho warnings(host.engine().log(), host.logLines());
  if (!inputFile.empty()) {
    auto script = InputScript::load(inputFile);
    if (!script) return reportFailure(script.message());
    host.script() = std::move(*script);
  }
  const bool toFile = !traceFile.empty() && traceFile != "-";
  OutputFile traceOut;
  if (toFile)
    if (auto opened = traceOut.open(traceFile); !opened) return reportFailure(opened.message());
  std::ostream& out = toFile ? traceOut.stream() : std::cout;
  // Attached before the load, so that the first line holds the scene loaded and the objects it
  // made; what the host logged before (storage problems) opens that line too.
  TraceWriter trace(host.engine(), out);
  for (const LogLine& line : host.logLines().lines) trace.write(line);
  if (auto loaded = host.loadScene(scene); !loaded) return cli::reportSceneNotLoaded(scene, loaded.errors());
  // A watch that can never read anything is a mistake in the command, not a trace of nulls.
  if (!watches.empty()) {
    std::vector<std::shared_ptr<SceneBlueprint>> scenes;
    std::vector<const SceneBlueprint*> views;
    for (const WatchPath& w : watches) {
      auto readable = checkWatch(w, host.engine(), types, views);
      if (!readable && scenes.empty()) {
        scenes = allScenes(host.loader());
        for (const auto& s : scenes) views.push_back(s.get());
        readable = checkWatch(w, host.engine(), types, views);
      }
      if (!readable) return reportFailure(readable.message());
    }
  }
  trace.setWatches(std::move(watches));
  bool sceneLoadFailed = false;
  for (std::int64_t i = 0; i < frames && out; ++i) {
    host.runFrame();
    sceneLoadFailed = sceneLoadFailed || !host.engine().sceneLoad();
    trace.endFrame();
  }
  if (toFile) {
    if (auto written = traceOut.commit(); !written) return reportFailure(written.message());
  }
  // After the last frame, so that delivery never touches the run or its trace.
  deliverAttribution(host);
  // Standard output is checked once the command is done, as for every command.
  if (const int logged = host.logLines().count(LogLevel::Error); logged > 0)
    std::fprintf(stderr, "runner: %d error line%s in the log\n", logged, logged == 1 ? "" : "s");
  return sceneLoadFailed ? cli::kSceneLoadFailed : 0;
}

int runCheck(const Common& common, const char* argv0, const std::vector<std::string>& files) {
  TypeRegistry types;
  registerAllTypes(types);
  SceneLoader loader(types, cli::findAssets(common.assets, argv0));
  loader.checkEndpointsWith(&HttpTransport::checkEndpoint);
  int problems = 0;
  for (const std::string& f : files) {
    const auto scene = loader.loadFile(f);
    for (const std::string& e : scene.errors()) std::printf("%s\n", e.c_str());
    problems += static_cast<int>(scene.errors().size());
    // Warnings do not fail the file: the scene plays, logging what it lacks.
    if (scene) {
      for (const std::string& w : (*scene)->warnings) std::printf("%s\n", w.c_str());
      std::printf("%s: ok\n", f.c_str());
    }
  }
  return problems == 0 ? 0 : 1;
}

std::string_view kindName(FieldKind k) {
  switch (k) {
    case FieldKind::Bool: return "bool";
    case FieldKind::Int: return "whole number";
    case FieldKind::Float: return "float";
    case FieldKind::String: return "string";
    case FieldKind::Vector2: return "[x, y]";
    case FieldKind::Vector3: return "[x, y, z]";
    case FieldKind::Rgba: return "colour";
    case FieldKind::Layers: return "layer names";
    case FieldKind::Enum: return "choice";
    case FieldKind::ObjectRef: return "object id";
    case FieldKind::ComponentRef: return "component";
    case FieldKind::TemplateRef: return "template id";
    case FieldKind::SoundRef: return "sound path";
    case FieldKind::MaterialRef: return "material path";
    case FieldKind::SpriteRef: return "sprite path";
    case FieldKind::ModelRef: return "model path";
    case FieldKind::GradientValue: return "gradient";
    case FieldKind::BindingList: return "calls";
    case FieldKind::Custom: return "list";
  }
  return "";
}

// Every component type a scene may name, with its settable fields, their kinds and defaults,
// and the methods controls and delayed calls may name.
int runTypes(const std::string& only) {
  TypeRegistry types;
  registerAllTypes(types);
  bool found = false;
  for (const TypeInfo* t : types.all()) {
    if (!only.empty() && t->name != only) continue;
    found = true;
    std::printf("%s\n", t->name.c_str());
    std::unique_ptr<Component> sample = t->create ? t->create() : nullptr;
    for (const FieldInfo& f : t->fields) {
      if (!f.fromScene) continue;
      std::string kind(kindName(f.kind));
      if (f.kind == FieldKind::ComponentRef) kind = f.refType().name;
      if (f.kind == FieldKind::Enum) {
        kind.clear();
        for (const char* e : f.enumNames) kind += (kind.empty() ? "" : " | ") + std::string(e);
      }
      const std::string value = sample ? formatField(f, *sample) : "";
      const std::string range = rangeInWords(f.range);
      std::printf("  %-24s %-20s %s%s\n", f.name, kind.c_str(), value.c_str(),
                  range.empty() ? "" : ("  (" + range + ")").c_str());
    }
    std::string methods;
    for (const MethodInfo& m : t->methods) methods += (methods.empty() ? "" : ", ") + std::string(m.name);
    if (!methods.empty()) std::printf("  methods: %s\n", methods.c_str());
  }
  if (!found) return reportFailure("no component type named \"" + only + "\"");
  return 0;
}

// With no display, the autopilot plays the start-up scene headless and says how it went.
int runDefault(const Common& common, const char* argv0) {
  TypeRegistry types;
  registerAllTypes(types);
  HostOptions options;
  if (!hostOptions(common, argv0, options)) return 1;
  return playHeadless(types, options, stdout);
}

// `runner autopilot`: the autopilot's run of a scene, with its input written as a script.
int runAutopilot(const Common& common, const char* argv0, const std::string& scene, std::int64_t frames,
                 const std::string& recordFile) {
  TypeRegistry types;
  registerAllTypes(types);
  HostOptions options;
  if (!hostOptions(common, argv0, options)) return 1;
  if (auto apart = cli::refuseOutputOverInput(recordFile, "the recording",
                                              cli::runInputs(scene, options.assets, "", options.dataFolder));
      !apart)
    return reportFailure(apart.message());
  HostCore host(types, options);
  Autopilot pilot(host.engine());
  HeadlessPlayOptions play;
  play.scene = scene;
  play.maxFrames = frames;
  // Without a file the script is the output, and the progress goes to the side.
  const bool scriptToStdout = recordFile.empty() || recordFile == "-";
  play.out = scriptToStdout ? stderr : stdout;
  Result<StageReport> played = playStage(host, pilot, play);
  if (!played) return cli::reportSceneNotLoaded(scene, played.errors());
  const StageReport& report = *played;
  // The game could not go on, and says so as `sim` does; there is no run to record.
  if (!report.unloadedScene.empty()) {
    cli::reportSceneNotLoaded(report.unloadedScene, report.loadErrors);
    return cli::kSceneLoadFailed;
  }
  const std::string outcome =
      report.outcome == StageReport::Outcome::Unfinished
          ? "the run had not ended when its " + std::to_string(report.frames) + " frames ran out"
          : (report.outcome == StageReport::Outcome::GoalReached ? "goal reached" : "lost") + std::string(" at frame ") +
                std::to_string(report.outcomeFrame) + ", done at frame " + std::to_string(report.frames);
  std::string text = "# The autopilot's run of " + scene + ": " + outcome + ".\n# Replay: runner sim --scene " + scene +
                     " --frames " + std::to_string(report.frames) + " --input " +
                     (scriptToStdout ? std::string("FILE") : recordFile) + "\n";
  text += pilot.recording().text();
  if (scriptToStdout) {
    std::fwrite(text.data(), 1, text.size(), stdout);
  } else if (auto written = writeOutputFile(recordFile, text); !written) {
    return reportFailure(written.message());
  }
  if (report.outcome == StageReport::Outcome::Unfinished) std::fprintf(stderr, "runner: %s\n", outcome.c_str());
  return report.outcome == StageReport::Outcome::GoalReached ? 0 : 1;
}

#if RUNNER_HAS_WINDOW
/// `fallBack`: the window was not asked for by name, so where none can be opened (a display
/// variable with no reachable display) the game plays headless instead of failing.
int runPlay(const Common& common, const char* argv0, const std::string& scene, const std::string& recordFile,
            bool fallBack, bool live = false) {
  TypeRegistry types;
  registerAllTypes(types);
  PlayOptions options;
  if (!hostOptions(common, argv0, options.host)) return 1;
  if (auto apart = cli::refuseOutputOverInput(
          recordFile, "the recording", cli::runInputs(scene.empty() ? "Startup" : scene, options.host.assets, "", options.host.dataFolder));
      !apart)
    return reportFailure(apart.message());
  options.scene = scene;
  options.recordFile = recordFile;
  options.live = live;
  cli::WarningEcho warnings(stderr, true);
  options.log = &warnings;
  const auto played = playInWindow(types, options);
  if (!played) return reportFailure(played.message());
  if (played->noWindow) {
    if (!fallBack) return reportFailure(*played->noWindow);
    std::fprintf(stderr, "runner: %s; playing headless instead\n", played->noWindow->c_str());
    return runDefault(common, argv0);
  }
  if (!played->unloadedScene.empty()) {
    std::fprintf(stderr, "runner: scene \"%s\" could not be loaded\n", played->unloadedScene.c_str());
    return cli::kSceneLoadFailed;
  }
  return 0;
}

int runShot(const Common& common, const char* argv0, ShotOptions options) {
  TypeRegistry types;
  registerAllTypes(types);
  if (!hostOptions(common, argv0, options.host, false)) return 1;
  if (auto apart = cli::refuseOutputOverInput(
          options.outFile, "the picture", cli::runInputs(options.scene, options.host.assets, options.inputFile, options.host.dataFolder));
      !apart)
    return reportFailure(apart.message());
  const auto shot = renderShot(types, options);
  return shot ? 0 : reportFailure(shot.message());
}

bool hasDisplay() { return std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr; }
#endif

// Every command and option of the command line, bound to where CLI11 writes what it reads; made
// once in main and never moved (CLI11 holds references into it).
struct CommandLine {
  Common common;
  bool headless = false;

  CLI::App* sim = nullptr;
  std::string scene, inputFile, traceFile;
  std::int64_t frames = 600;
  float dt = 1.0f / 60.0f;
  std::vector<std::string> watches;
  // Numbers are taken as text and read by our own rules (decimal and finite only): CLI11 would
  // read 010 as octal, 0x10 as hex and accept nan.
  std::string framesText, dtText, pilotFramesText, shotFramesText, shotWidthText, shotHeightText;
  // An option given with an empty value is read (and refused) like any other, not taken as absent.
  CLI::Option* simFrames = nullptr;
  CLI::Option* simDt = nullptr;

  CLI::App* autopilot = nullptr;
  std::string pilotScene = "Proposal3", recordScript;
  std::int64_t pilotFrames = 60 * 180;
  CLI::Option* pilotFramesOption = nullptr;

  CLI::App* check = nullptr;
  std::vector<std::string> files;

#if RUNNER_HAS_WINDOW
  CLI::App* play = nullptr;
  std::string playScene, recordFile;
  bool live = false;

  CLI::App* shot = nullptr;
  ShotOptions shotOptions;
  std::int64_t shotWidth = shotOptions.host.screenWidth, shotHeight = shotOptions.host.screenHeight;
  CLI::Option* shotFramesOption = nullptr;
  CLI::Option* shotWidthOption = nullptr;
  CLI::Option* shotHeightOption = nullptr;
#endif

  BalanceArgs balanceArgs;
  CLI::App* balance = nullptr;

  CLI::App* types = nullptr;
  std::string onlyType;
};

// The folders and the attribution options, before a command or after one ("runner sim --data D").
void describeCommonOptions(CLI::App& app, Common& common) {
  app.add_option("--assets", common.assets, "Assets folder (default: found beside the program)");
  app.add_option("--data", common.data, "Data folder for the saved store (default: the user's data folder)");
  app.add_flag("--wait", common.wait, "Wait for a data folder another runner holds, rather than run without it");
  app.add_option("--attribution-endpoint", common.attributionEndpoint,
                 "Where attribution events are delivered after a run (https://, or http:// to this machine); "
                 "default: the start scene's attribution settings");
  app.add_option("--attribution-proxy", common.attributionProxy,
                 "Proxy for an https attribution endpoint (default: none; proxy variables of the environment are "
                 "not used)");
}

// The headless commands: sim, autopilot and check.
void describeHeadlessCommands(CLI::App& app, CommandLine& c) {
  c.sim = app.add_subcommand("sim", "Run a scene headless at a fixed frame time and write a JSON-lines trace");
  c.sim->add_option("--scene", c.scene, "Scene name (from the scenes folder) or scene file")->required();
  c.simFrames = c.sim->add_option("--frames", c.framesText, "Frames to run (default: 600)");
  c.simDt = c.sim->add_option("--dt", c.dtText, "Frame time in seconds (default: 1/60)");
  c.sim->add_option("--input", c.inputFile, "Scripted input file (frame, event, x, y per line)");
  c.sim->add_option("--watch", c.watches, "Value to trace: OBJECT.position, OBJECT.active or OBJECT.Component.field");
  c.sim->add_option("--trace", c.traceFile, "Trace file (default: standard output)");

  app.add_flag("--headless", c.headless, "Play headless with the autopilot even where there is a display");

  c.autopilot = app.add_subcommand("autopilot", "Let the autopilot play a scene headless and write its input script");
  c.autopilot->add_option("--scene", c.pilotScene, "Scene name or file (default: Proposal3)");
  c.autopilot->add_option("--record", c.recordScript, "Input file to write (default: standard output)");
  c.pilotFramesOption =
      c.autopilot->add_option("--frames", c.pilotFramesText, "The most frames to run (the run stops once its outcome shows)");

  c.check = app.add_subcommand("check", "Validate scene files and print every problem");
  c.check->add_option("files", c.files, "Scene files")->required();
}

#if RUNNER_HAS_WINDOW
// The commands that draw: play and shot.
void describeWindowCommands(CLI::App& app, CommandLine& c) {
  c.play = app.add_subcommand("play", "Play in a window (the default when there is a display)");
  c.play->add_option("--scene", c.playScene, "Scene to start with (default: Startup, else Demo)");
  c.play->add_option("--record", c.recordFile, "Write the run's input as an input script for sim --input");
  c.play->add_flag("--live", c.live, "Reload the scene when its file or the files it names change on disk");

  c.shot = app.add_subcommand("shot", "Run a scene headless and render one frame to a PNG, with no display");
  c.shot->add_option("--scene", c.shotOptions.scene, "Scene name (from the scenes folder) or scene file")->required();
  c.shotFramesOption = c.shot->add_option("--frames", c.shotFramesText, "Frame to render (run at 1/60 s per frame)");
  c.shot->add_option("--input", c.shotOptions.inputFile, "Scripted input file");
  c.shot->add_option("--out", c.shotOptions.outFile, "PNG file to write")->required();
  c.shotWidthOption = c.shot->add_option("--width", c.shotWidthText, "Screen width in pixels (default 540)");
  c.shotHeightOption = c.shot->add_option("--height", c.shotHeightText, "Screen height in pixels (default 960)");
}
#endif

// Every command of the program, with the main command's options taken after each of them too.
void describeCommands(CLI::App& app, CommandLine& c) {
  app.require_subcommand(0, 1);
  app.footer("Each command lists its own options: runner COMMAND --help (runner sim --help, ...).");
  describeCommonOptions(app, c.common);
  describeHeadlessCommands(app, c);
#if RUNNER_HAS_WINDOW
  describeWindowCommands(app, c);
#endif
  c.balance = addBalanceCommand(app, c.balanceArgs);
  c.types = app.add_subcommand("types", "List the component types scenes may name, with their fields and defaults");
  c.types->add_option("type", c.onlyType, "Only this type");
  for (CLI::App* sub : app.get_subcommands({})) {
    sub->add_option("--assets", c.common.assets, "Assets folder (as before the command)");
    sub->add_option("--data", c.common.data, "Data folder (as before the command)");
    sub->add_flag("--wait", c.common.wait, "Wait for a data folder another runner holds (as before the command)");
    sub->add_option("--attribution-endpoint", c.common.attributionEndpoint, "Attribution endpoint (as before the command)");
    sub->add_option("--attribution-proxy", c.common.attributionProxy, "Attribution proxy (as before the command)");
  }
}

// The numbers given as text, read by our own rules, and the endpoint and proxy checked: the first
// problem, as one line.
Result<void> readOptionValues(CommandLine& c) {
  const struct {
    CLI::Option* given;
    const char* option;
    const std::string& text;
    std::int64_t min, max;
    std::int64_t& out;
  } counts[] = {{c.simFrames, "--frames", c.framesText, 0, 100'000'000, c.frames},
                {c.pilotFramesOption, "--frames", c.pilotFramesText, 1, 100'000'000, c.pilotFrames},
#if RUNNER_HAS_WINDOW
                {c.shotFramesOption, "--frames", c.shotFramesText, 0, 10'000'000, c.shotOptions.frames},
                {c.shotWidthOption, "--width", c.shotWidthText, 16, 4096, c.shotWidth},
                {c.shotHeightOption, "--height", c.shotHeightText, 16, 4096, c.shotHeight},
#endif
  };
  for (const auto& count : counts)
    if (count.given->count() > 0) {
      auto read = cli::readWholeNumber(count.option, count.text, count.min, count.max);
      if (!read) return read.failure();
      count.out = *read;
    }
  // An endpoint or proxy that no delivery would use is a mistake in the command.
  if (!c.common.attributionEndpoint.empty())
    if (auto usable = HttpTransport::checkEndpoint(c.common.attributionEndpoint); !usable) return usable;
  if (!c.common.attributionProxy.empty())
    if (auto usable = HttpTransport::checkProxy(c.common.attributionProxy); !usable) return usable;
  if (c.simDt->count() > 0) {
    auto read = cli::readDecimal("--dt", c.dtText, 0.0001f, 1.0f);
    if (!read) return read.failure();
    c.dt = *read;
  }
  return ok();
}

// Runs the command the line named, or plays the game when it named none.
int runCommand(CommandLine& c, const char* argv0) {
  const Common& common = c.common;
  if (*c.sim) return runSim(common, argv0, c.scene, c.frames, c.dt, c.inputFile, c.watches, c.traceFile);
  if (*c.check) return runCheck(common, argv0, c.files);
  if (*c.autopilot) return runAutopilot(common, argv0, c.pilotScene, c.pilotFrames, c.recordScript);
  if (*c.types) return runTypes(c.onlyType);
  if (*c.balance) return runBalanceCommand(c.balanceArgs, cli::findAssets(common.assets, argv0));
#if RUNNER_HAS_WINDOW
  if (*c.shot) {
    c.shotOptions.host.screenWidth = static_cast<int>(c.shotWidth);
    c.shotOptions.host.screenHeight = static_cast<int>(c.shotHeight);
    return runShot(common, argv0, c.shotOptions);
  }
  if (*c.play) return runPlay(common, argv0, c.playScene, c.recordFile, false, c.live);
  if (hasDisplay() && !c.headless) return runPlay(common, argv0, c.playScene, c.recordFile, true);
#endif
  return runDefault(common, argv0);
}

// The command's status, unless its output never reached its file or pipe: that is a failure, not
// a success.
int statusAfterOutput(int status) {
  std::cout.flush();
  if (std::fflush(stdout) != 0 || std::ferror(stdout) || !std::cout) {
    const int cause = errno;
    std::fprintf(stderr, "runner: standard output: cannot write: %s\n", std::strerror(cause));
    return status == 0 ? 1 : status;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that closes its end (`runner sim | head -1`) makes the next write fail with EPIPE,
  // which is reported as any failed write is, rather than killing the program with no word.
  std::signal(SIGPIPE, SIG_IGN);
  CLI::App app{"runner: a one-stage 3D runner. With no command, plays the game."};
  CommandLine commandLine;
  describeCommands(app, commandLine);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return app.exit(e);  // --help
    // One line, as every other error.
    std::string what = e.what();
    for (char& c : what)
      if (c == '\n') c = ' ';
    return reportFailure(what), e.get_exit_code();
  }
  if (auto read = readOptionValues(commandLine); !read) return reportFailure(read.message());
  return statusAfterOutput(runCommand(commandLine, argv[0]));
}
