// The scene reader's checks of what a scene names inside its models, made once every object is
// read: each a line naming the file, the line of the field, the object and the field.
//
//   scenes/Proposal3.json:102: object "player": Renderer.modelMesh: "Cape" is not a mesh of models/character.glb (its meshes: Body)
//   scenes/Proposal3.json:119: object "player": Animator.states: state "run": clip "Sprint" is not in models/character.glb (its clips: Idle, Run, ...)
//   scenes/Proposal3.json:119: object "player": Animator.states: state "run": parameter "Speed" is never set (PlayerScript sets Start, Clim, ...)
//
// A model that does not load (a missing or unreadable file, more joints than a skin may have) is
// refused where its field is read, with the reader's reason.
#include <algorithm>
#include <string_view>

#include "engine/animation.hpp"
#include "engine/mesh_collider.hpp"
#include "engine/rendering.hpp"
#include "engine/scene/scene_reader.hpp"

namespace runner::scene_reading {

namespace {

const FieldValue* valueOf(const ComponentBlueprint& c, std::string_view field) {
  for (const FieldValue& v : c.values)
    if (std::string_view(v.field->name) == field) return &v;
  return nullptr;
}

const Model* modelOf(const ComponentBlueprint& c) {
  const FieldValue* v = valueOf(c, "model");
  const Model* const* model = v != nullptr ? std::get_if<const Model*>(&v->data) : nullptr;
  return model != nullptr ? *model : nullptr;
}

const std::string* textOf(const ComponentBlueprint& c, std::string_view field) {
  const FieldValue* v = valueOf(c, field);
  return v != nullptr ? std::get_if<std::string>(&v->data) : nullptr;
}

const AnimatorStateList* statesOf(const ComponentBlueprint& c) {
  const FieldValue* v = valueOf(c, "states");
  const auto* held = v != nullptr ? std::get_if<std::shared_ptr<const void>>(&v->data) : nullptr;
  return held != nullptr ? static_cast<const AnimatorStateList*>(held->get()) : nullptr;
}

std::string joined(const std::vector<const char*>& names) {
  std::string s;
  for (const char* n : names) s += (s.empty() ? "" : ", ") + std::string(n);
  return s;
}

}  // namespace

void Reader::checkModels() {
  for (const auto& [id, t] : scene_->templates) checkModelsOf(t->root);
  for (const ObjectBlueprint& o : scene_->objects) checkModelsOf(o);
}

void Reader::checkModelsOf(const ObjectBlueprint& o) {
  // A template's problem shows again in each copy of it: it is said once, at its line.
  auto report = [&](int line, const std::string& where, const std::string& what) {
    if (modelProblems_.insert({line, where + what}).second) error(line, o.id, where, what);
  };

  const Model* drawn = nullptr;
  std::vector<const char*> setters;  // parameters the object's behaviours set
  std::string setBy;
  for (const ComponentBlueprint& c : o.components) {
    if (!c.type->animatorParameters.empty()) {
      setters.insert(setters.end(), c.type->animatorParameters.begin(), c.type->animatorParameters.end());
      setBy += (setBy.empty() ? "" : ", ") + c.type->name;
    }
    const bool renderer = c.type == &typeInfo<Renderer>();
    const bool collider = c.type->standsFor(typeInfo<MeshCollider>());
    if (!renderer && !collider) continue;
    const Model* model = modelOf(c);
    if (renderer && model != nullptr) drawn = model;
    const char* meshField = renderer ? "modelMesh" : "mesh";
    const std::string* mesh = textOf(c, meshField);
    if (mesh == nullptr || mesh->empty()) continue;
    const std::string where = c.type->name + "." + meshField;
    const int line = valueOf(c, meshField)->line;
    if (model == nullptr) report(line, where, "names a mesh, and no model is named");
    else if (model->findMesh(*mesh) < 0)
      report(line, where, inQuotes(*mesh) + " is not a mesh of " + model->path + " (its meshes: " + model->meshNames() + ")");
  }

  for (const ComponentBlueprint& c : o.components) {
    if (c.type != &typeInfo<Animator>()) continue;
    const AnimatorStateList* states = statesOf(c);
    if (states == nullptr) continue;
    const std::string where = "Animator.states";
    for (const AnimatorStateList::State& st : states->items) {
      const std::string row = "state " + inQuotes(st.name) + ": ";
      const int line = st.line > 0 ? st.line : valueOf(c, "states")->line;
      for (const AnimatorStateList::ClipUse& use : st.clips) {
        if (drawn == nullptr) {
          report(line, where, row + "names clips, and no Renderer on this object names a model");
          break;
        }
        if (drawn->findClip(use.clip) < 0)
          report(line, where,
                 row + "clip " + inQuotes(use.clip) + " is not in " + drawn->path + " (its clips: " + drawn->clipNames() + ")");
      }
      if (setters.empty()) continue;
      std::vector<std::string_view> tested;
      for (const AnimatorStateList::Condition& cond : st.when) tested.push_back(cond.parameter);
      if (!st.blendBy.empty()) tested.push_back(st.blendBy);
      if (!st.speedBy.empty()) tested.push_back(st.speedBy);
      for (std::string_view p : tested)
        if (std::none_of(setters.begin(), setters.end(), [&](const char* s) { return p == s; }))
          report(line, where,
                 row + "parameter " + inQuotes(p) + " is never set (" + setBy + " sets " + joined(setters) + ")");
    }
  }
  for (const ObjectBlueprint& child : o.children) checkModelsOf(child);
}

}  // namespace runner::scene_reading
