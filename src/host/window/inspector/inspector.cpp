/*
 * Builds an ImGui frame over the game's picture, reading the scene afresh each time so that no
 * copy of it has to be kept in step. After a successful init, draw switches the platform's UI on
 * or off, starts the frame and lets the window methods fill it. Field and position edits take
 * effect at once from inside the widgets, while activation changes and the timing buttons are only
 * noted there and carried out after rendering. The tree sets the selection and the field window
 * reads it.
 */
#include "host/window/inspector/inspector.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <cstdio>
#include <utility>

#include "engine/engine.hpp"
#include "engine/object.hpp"
#include "host/core/platform.hpp"
#include "host/core/real_time_loop.hpp"

namespace runner {
namespace {

/// One of the inspector's windows, where it first opens (the user may move it after).
void beginWindow(const char* title, float x, float y, float width, float height) {
  ImGui::SetNextWindowPos(ImVec2(x, y), ImGuiCond_FirstUseEver);
  ImGui::SetNextWindowSize(ImVec2(width, height), ImGuiCond_FirstUseEver);
  // Begin's result is left aside because ImGui wants a matching End even for a collapsed window;
  // each caller ends the window itself.
  ImGui::Begin(title);
}

}  // namespace

Inspector::Inspector(Platform& platform, HostCore& host, RealTimeLoop& loop)
    : platform_(platform), host_(host), loop_(loop) {}

Inspector::~Inspector() {
  // When init failed it has already destroyed the context, so nothing is left to undo. Otherwise
  // the platform's side and the GL side go first, as both ImGui backends need the ImGui context
  // alive to shut down.
  if (!ready_) return;
  platform_.setUiActive(false);
  platform_.detachUi();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
}

Result<void> Inspector::init() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // no layout file written beside the game
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().Alpha = 0.92f;
  if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
    ImGui::DestroyContext();
    return fail("the inspector's GL side could not start");
  }
  // Set only once both the context and the GL side exist; draw and the destructor rely on it. The
  // platform's side is not attached here but asked for by draw, through setUiActive.
  ready_ = true;
  return ok();
}

void Inspector::toggle() { shown_ = !shown_; }

void Inspector::select(SceneObject* object) { selected_ = object; }

bool Inspector::edit(Component& component, const FieldInfo& field, const FieldEditValue& value) {
  // A refused value returns before fieldEdited, so the component is told only of writes that
  // happened.
  if (!writeFieldValue(component, field, value)) return false;
  // What a component keeps from its fields follows: a shape's box for culling (which follows its
  // object's moves, not its mesh, size or centre), a ground piece's dissolve schedule.
  component.fieldEdited(field);
  return true;
}

void Inspector::pause(double now) { loop_.hold(now, true); }
void Inspector::step() { loop_.stepHeld(); }
void Inspector::resume(double now) { loop_.hold(now, false); }

// A ring of kGraphFrames slots, kept in milliseconds: 0.016 s is stored as 16. After slot 299
// `next` wraps to 0 and overwrites the oldest entry, while `count` stays at 300.
void Inspector::Graph::add(double seconds) {
  ms[static_cast<std::size_t>(next)] = static_cast<float>(seconds * 1000.0);
  next = (next + 1) % kGraphFrames;
  count = std::min(count + 1, kGraphFrames);
}
void Inspector::recordSimulation(double seconds) { simulation_.add(seconds); }
void Inspector::recordDrawing(double seconds) { drawing_.add(seconds); }

void Inspector::draw(int width, int height, const std::vector<std::string>& errors, double now, const char* title) {
  const bool on = ready_ && active(errors);
  // The platform is told only when the state changes, and its answer, whether it feeds the UI
  // input, is kept in uiInput_ for the frames that follow.
  if (on != uiOn_) {
    uiInput_ = platform_.setUiActive(on);
    uiOn_ = on;
  }
  if (!on) {
    // Forgets the clock, so the time spent hidden does not arrive as one huge step when the UI
    // comes back.
    lastDraw_ = -1.0;
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  if (uiInput_) {
    platform_.newUiFrame();
  } else {
    // A platform that feeds the UI nothing: the picture's size and the clock are all it gets.
    io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  }
  // ImGui wants a step above zero. The first frame counts as 1/60 s, a clock going from 9.98 to
  // 10.00 gives 0.02, and two draws at the same time give 0.0001.
  io.DeltaTime = lastDraw_ < 0.0 ? 1.0f / 60.0f : std::max(static_cast<float>(now - lastDraw_), 1e-4f);
  lastDraw_ = now;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  if (!errors.empty()) drawErrors(errors, width, title);
  if (shown_) {
    drawObjects();
    drawSelected();
    drawTiming();
  }
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // A null Ref means that no box was ticked, or that the object is gone by now.
  if (SceneObject* o = activate_.get()) o->setActive(activateTo_);
  activate_ = nullptr;
  // The button is cleared as it is read, so one click acts once and not again on the next draw.
  switch (std::exchange(button_, Button::None)) {
    case Button::Pause: pause(now); break;
    case Button::Step: step(); break;
    case Button::Resume: resume(now); break;
    case Button::None: break;
  }
}

void Inspector::drawErrors(const std::vector<std::string>& errors, int width, const char* title) {
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_Always);
  // A height of 0 lets the window fit its text. The width leaves 8 pixels on each side, so 800
  // gives 784, but never drops below 100.
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(std::max(width - 16, 100)), 0), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.25f, 0.02f, 0.02f, 0.92f));
  ImGui::Begin(title, nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  // The text goes through "%s" so that a percent sign in a message is not taken for a format.
  for (const std::string& e : errors) ImGui::TextWrapped("%s", e.c_str());
  ImGui::End();
  ImGui::PopStyleColor();
}

void Inspector::drawObjects() {
  beginWindow("Objects", 10, 60, 260, 420);
  ImGui::TextDisabled("%s", host_.engine().activeSceneName().c_str());
  // Only roots are started here; drawTree reaches the rest through their children, so no child is
  // listed a second time at the top.
  for (const auto& o : host_.engine().objects())
    if (o->parent() == nullptr && !o->destroyPending()) drawTree(*o);
  ImGui::End();
}

void Inspector::drawTree(SceneObject& object) {
  // Each row uses the same labels, "##active" and "node", so the object's address is what keeps
  // their ImGui state apart, even for objects of equal name.
  ImGui::PushID(&object);
  bool active = object.activeSelf();
  if (ImGui::Checkbox("##active", &active)) {
    activate_ = &object;
    activateTo_ = active;
  }
  ImGui::SameLine();
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
  if (object.children().empty()) flags |= ImGuiTreeNodeFlags_Leaf;
  if (selected_.get() == &object) flags |= ImGuiTreeNodeFlags_Selected;
  // The push here and the pop below repeat one test and must agree; they do, because the checkbox
  // only notes its wish and the active state stays put while the row is drawn.
  if (!object.activeInHierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  const bool open = ImGui::TreeNodeEx("node", flags, "%s", object.name().c_str());
  if (!object.activeInHierarchy()) ImGui::PopStyleColor();
  // A click on the arrow opens or closes the row without changing the selection.
  if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) select(&object);
  if (open) {
    for (SceneObject* child : object.children())
      if (!child->destroyPending()) drawTree(*child);
    ImGui::TreePop();
  }
  ImGui::PopID();
}

void Inspector::drawSelected() {
  beginWindow("Selected", 280, 60, 250, 520);
  SceneObject* object = selected_.get();
  if (object == nullptr) {
    ImGui::TextDisabled("Pick an object in the tree.");
    ImGui::End();
    return;
  }
  ImGui::Text("%s  (tag %s, layer %d)", object->name().c_str(), object->tag().c_str(), object->layer());
  Vec3 position = object->position();
  // The widget edits three floats starting at x, so it relies on Vec3 holding x, y and z side by
  // side.
  if (ImGui::DragFloat3("position", &position.x, 0.05f)) object->setPosition(position);
  for (const auto& c : object->components()) {
    Component& component = *c;
    const TypeInfo& type = component.type();
    ImGui::PushID(&component);
    if (ImGui::CollapsingHeader(type.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
      for (const FieldInfo& field : type.fields) {
        ImGui::PushID(&field);
        // Read anew every frame, so the widgets follow what the game does to the field; an edit
        // lives in this copy until it is written back below.
        std::optional<FieldEditValue> value = readFieldValue(component, field);
        bool changed = false;
        if (!value) {
          ImGui::TextDisabled("%s: %s", field.name, formatField(field, component).c_str());
        } else if (auto* b = std::get_if<bool>(&*value)) {
          changed = ImGui::Checkbox(field.name, b);
        } else if (auto* i = std::get_if<std::int32_t>(&*value)) {
          if (field.kind == FieldKind::Enum) {
            changed = ImGui::Combo(field.name, i, field.enumNames.data(), static_cast<int>(field.enumNames.size()));
          } else {
            changed = ImGui::InputInt(field.name, i);
          }
        } else if (auto* f = std::get_if<float>(&*value)) {
          // Equal limits of 0 and 0 mean no limits to ImGui.
          changed = ImGui::DragFloat(field.name, f, 0.01f, 0.0f, 0.0f, "%.4g");
        } else if (auto* s = std::get_if<std::string>(&*value)) {
          // Reports a change only on Enter, so half-typed text never reaches the component.
          changed = ImGui::InputText(field.name, s, ImGuiInputTextFlags_EnterReturnsTrue);
        } else if (auto* v2 = std::get_if<Vec2>(&*value)) {
          changed = ImGui::DragFloat2(field.name, &v2->x, 0.01f);
        } else if (auto* v3 = std::get_if<Vec3>(&*value)) {
          changed = ImGui::DragFloat3(field.name, &v3->x, 0.01f);
        } else if (auto* rgba = std::get_if<Color>(&*value)) {
          changed = ImGui::ColorEdit4(field.name, &rgba->r);
        }
        // Asks about the last item drawn, so it has to stay right after the field's widget.
        if (!field.fromScene && ImGui::IsItemHovered()) ImGui::SetTooltip("state: starts at its default in every run");
        // The value was read from this field and edited in a widget of its kind, so it fits.
        if (changed) static_cast<void>(edit(component, field, *value));
        ImGui::PopID();
      }
    }
    ImGui::PopID();
  }
  ImGui::End();
}

void Inspector::drawTiming() {
  beginWindow("Frames", 10, 490, 260, 230);
  const Time& time = host_.engine().time();
  ImGui::Text("frame %lld, %.2f s", static_cast<long long>(time.frameCount), time.timeAsDouble);
  if (loop_.held()) {
    ImGui::TextColored(ImVec4(1, 0.8f, 0.3f, 1), "held");
    ImGui::SameLine();
    if (ImGui::Button("step one frame")) button_ = Button::Step;
    ImGui::SameLine();
    if (ImGui::Button("resume")) button_ = Button::Resume;
  } else {
    ImGui::TextColored(ImVec4(0.5f, 1, 0.5f, 1), loop_.appPaused() ? "app paused" : "running");
    ImGui::SameLine();
    if (ImGui::Button("pause")) button_ = Button::Pause;
  }
  const auto graph = [](const char* label, const Graph& g) {
    float latest = 0.0f, worst = 0.0f;
    // Slots 0 to count - 1 are the filled ones, both while the ring is filling and once it is
    // full.
    for (int i = 0; i < g.count; ++i) worst = std::max(worst, g.ms[static_cast<std::size_t>(i)]);
    // The newest entry sits just before `next`: 5 gives slot 4, and 0 wraps to 299.
    if (g.count > 0) latest = g.ms[static_cast<std::size_t>((g.next + kGraphFrames - 1) % kGraphFrames)];
    char overlay[64];
    std::snprintf(overlay, sizeof overlay, "%.2f ms (worst %.2f)", latest, worst);
    ImGui::Text("%s", label);
    // Oldest first: the ring starts at `next` once it is full.
    ImGui::SetNextItemWidth(-1.0f);  // the window's whole width
    // The scale reaches at least 1 ms, so tiny times are not stretched to the full height.
    ImGui::PlotLines("##graph", g.ms.data(), g.count, g.count == kGraphFrames ? g.next : 0, overlay, 0.0f,
                     std::max(worst, 1.0f), ImVec2(0, 60));
  };
  // Both plots are labelled "##graph", so each needs an ID scope of its own.
  ImGui::PushID("simulation");
  graph("simulation, per frame", simulation_);
  ImGui::PopID();
  ImGui::PushID("drawing");
  graph("drawing, per drawn frame", drawing_);
  ImGui::PopID();
  ImGui::End();
}

}  // namespace runner
