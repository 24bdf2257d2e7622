#pragma once
/// The inspector, toggled with F1 in the window: Dear ImGui windows over the game's picture with
/// the scene's objects as a tree (with their active flags), the selected object's described
/// fields (editable live through the same descriptions that load scenes), a graph of the last
/// 300 frames' simulation and drawing times, and pause / step one frame / resume. It also shows
/// the problems of a live reload that failed. Only the desktop window has it: headless runs and
/// the browser build never do, and showing or hiding it changes nothing in the game's frames.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/ref.hpp"
#include "engine/result.hpp"
#include "host/window/inspector/field_edit.hpp"

namespace runner {

class Component;
class HostCore;
class Platform;
class RealTimeLoop;
class SceneObject;

class Inspector {
 public:
  static constexpr int kGraphFrames = 300;

  /// Needs the platform's GL context current for its whole life.
  Inspector(Platform& platform, HostCore& host, RealTimeLoop& loop);
  ~Inspector();
  Inspector(const Inspector&) = delete;
  Inspector& operator=(const Inspector&) = delete;

  /// Creates the UI's context and its GL side; fails with a reason when it cannot.
  Result<void> init();
  /// Shows or hides the inspector's windows (F1).
  void toggle();
  bool shown() const { return shown_; }

  /// The object whose fields are shown (null: none, or it is gone).
  void select(SceneObject* object);
  SceneObject* selected() const { return selected_.get(); }
  /// Writes a value into a described field of a component, as the field widgets do; the game
  /// sees it from its next frame on. False when the field holds no plain value of that kind.
  [[nodiscard]] bool edit(Component& component, const FieldInfo& field, const FieldEditValue& value);

  /// The buttons: hold the game (no frame runs, the game is not told), run one frame while
  /// held, and let it run on (its clock restarts: held time is never simulated).
  void pause(double now);
  void step();
  void resume(double now);

  /// Real seconds one simulation frame took, and one drawn frame, for the graph.
  void recordSimulation(double seconds);
  void recordDrawing(double seconds);

  /// Draws over the frame just drawn: the inspector's windows when shown, and `errors` (a live
  /// reload's problems, or a scene the game could not load) under `title` whenever there are
  /// any. `now` is the platform's clock.
  void draw(int width, int height, const std::vector<std::string>& errors, double now,
            const char* title = "The scene file has problems; the scene keeps running as it was");
  /// Draws something this frame (the host then draws every frame, to keep the UI live).
  bool active(const std::vector<std::string>& errors) const { return shown_ || !errors.empty(); }

 private:
  struct Graph {
    std::array<float, kGraphFrames> ms{};
    int next = 0;
    int count = 0;
    void add(double seconds);
  };
  void drawObjects();
  void drawTree(SceneObject& object);
  void drawSelected();
  void drawTiming();
  void drawErrors(const std::vector<std::string>& errors, int width, const char* title);

  Platform& platform_;
  HostCore& host_;
  RealTimeLoop& loop_;
  bool ready_ = false;
  bool uiInput_ = false;  // the platform feeds the UI its input
  bool uiOn_ = false;     // the UI drew last frame
  bool shown_ = false;
  Ref<SceneObject> selected_;
  Graph simulation_, drawing_;
  // What the widgets asked for that changes the scene's structure or runs frames: done once the
  // UI frame is over, never while it walks the objects.
  Ref<SceneObject> activate_;
  bool activateTo_ = false;
  enum class Button : std::uint8_t { None, Pause, Step, Resume } button_ = Button::None;
  double lastDraw_ = -1.0;
};

}  // namespace runner
