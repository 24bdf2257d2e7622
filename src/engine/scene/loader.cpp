#include "engine/scene/loader.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "engine/binding.hpp"
#include "engine/data/json.hpp"
#include "engine/gradient.hpp"
#include "engine/scene/start_overlaps.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

namespace {

using data::Node;
using data::NodeKind;

std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Bounds on what a file may build, templates expanded: objects nest at most this deep (the
// engine builds and walks trees recursively), a template's objects may use templates this many
// deep (reading them recurses too), and the file makes at most this many objects in all (a few
// templates that each use the next twice would otherwise make billions).
constexpr int kMaxObjectDepth = 32;
constexpr int kMaxTemplateNesting = 32;
constexpr std::size_t kMaxObjects = 1u << 18;
// Pairs of colliders that overlap where the scene starts, a moving body among each pair. The
// physics step's cost grows with such pairs (3,000 boxes piled in one place make 4.5 million and
// take seconds a step), so a scene with more is refused; a course of touching pieces with a few
// bodies on it stays far below.
constexpr std::size_t kMaxStartOverlaps = 4096;

// Levels of objects below the root of a tree (0 for a single object).
int heightOf(const ObjectBlueprint& o) {
  int h = 0;
  for (const ObjectBlueprint& c : o.children) h = std::max(h, 1 + heightOf(c));
  return h;
}
std::size_t sizeOf(const ObjectBlueprint& o) {
  std::size_t n = 1;
  for (const ObjectBlueprint& c : o.children) n += sizeOf(c);
  return n;
}

// A reference found while reading, checked once every object of the scene is known.
struct PendingRef {
  int line = 0;
  std::string objectId;
  std::string where;                    // "PlayerScript.hpSlider"
  std::string target;                   // the id named
  const TypeInfo* component = nullptr;  // the component kind it must have, or null for an object
  const std::set<std::string>* localIds = nullptr;  // a template's own ids, searched first
  const std::map<std::string, std::vector<const TypeInfo*>>* localTypes = nullptr;
};

class Reader {
 public:
  Reader(const TypeRegistry& types, AssetStore& assets, std::string file)
      : types_(types), assets_(assets), file_(std::move(file)) {}

  SceneLoadResult read(std::string_view text, std::string defaultName);

 private:
  // Messages ---------------------------------------------------------------------------------
  void error(int line, const std::string& object, const std::string& where, const std::string& what) {
    std::string m = file_ + ":" + std::to_string(line) + ": ";
    if (!object.empty()) m += "object " + inQuotes(object) + ": ";
    if (!where.empty()) m += where + ": ";
    m += what;
    errors_.push_back(std::move(m));
  }
  void error(const Node& at, const std::string& object, const std::string& where, const std::string& what) {
    error(at.line, object, where, what);
  }
  static std::string got(const Node& n) { return ", got " + data::describe(n); }

  // Values -----------------------------------------------------------------------------------
  bool readFloat(const Node& n, float& out, const std::string& obj, const std::string& where) {
    if (n.kind != NodeKind::Number) {
      error(n, obj, where, "expected a number" + got(n));
      return false;
    }
    if (!(std::fabs(n.number) <= static_cast<double>(FLT_MAX))) {
      error(n, obj, where, "number " + n.text + " is out of range for a single float");
      return false;
    }
    out = static_cast<float>(n.number);
    return true;
  }
  bool readFloats(const Node& n, float* out, std::size_t minCount, std::size_t maxCount,
                  const std::string& obj, const std::string& where, const char* shape) {
    if (n.kind != NodeKind::Array || n.items.size() < minCount || n.items.size() > maxCount) {
      error(n, obj, where, std::string("expected ") + shape + got(n));
      return false;
    }
    for (std::size_t i = 0; i < n.items.size(); ++i)
      if (!readFloat(n.items[i], out[i], obj, where)) return false;
    return true;
  }
  bool readVec3(const Node& n, Vec3& out, const std::string& obj, const std::string& where) {
    float v[3];
    if (!readFloats(n, v, 3, 3, obj, where, "[x, y, z]")) return false;
    out = Vec3(v[0], v[1], v[2]);
    return true;
  }
  bool readColor(const Node& n, Color& out, const std::string& obj, const std::string& where) {
    float v[4] = {1, 1, 1, 1};
    if (!readFloats(n, v, 3, 4, obj, where, "[r, g, b] or [r, g, b, a]")) return false;
    out = {v[0], v[1], v[2], v[3]};
    return true;
  }
  bool readLayer(const Node& n, int& out, const std::string& obj, const std::string& where) {
    if (n.kind == NodeKind::Number && n.integral && n.integer >= 0 && n.integer < 32) {
      out = static_cast<int>(n.integer);
      return true;
    }
    if (n.kind == NodeKind::String) {
      for (int i = 0; i < 32; ++i)
        if (!layers_[static_cast<std::size_t>(i)].empty() && layers_[static_cast<std::size_t>(i)] == n.text) {
          out = i;
          return true;
        }
      error(n, obj, where, "no layer named " + inQuotes(n.text) + " in the scene's settings");
      return false;
    }
    error(n, obj, where, "expected a layer name or a number from 0 to 31" + got(n));
    return false;
  }

  bool readField(const Node& n, const FieldInfo& f, FieldValue& out, const std::string& obj,
                 const std::string& where, const std::set<std::string>* localIds,
                 const std::map<std::string, std::vector<const TypeInfo*>>* localTypes);

  // Objects ----------------------------------------------------------------------------------
  struct Scope {
    std::set<std::string>* ids = nullptr;  // ids declared in this scope
    std::map<std::string, std::vector<const TypeInfo*>>* types = nullptr;
    bool inTemplate = false;
    std::string prefix;  // template instances: ids of copied children get "<instance>/"
  };
  bool readObject(const Node& n, ObjectBlueprint& out, Scope& scope, bool topLevel, int depth);
  bool readComponents(const Node& list, ObjectBlueprint& out, const std::string& obj, Scope& scope,
                      bool overriding);
  bool declareId(const Node& at, const std::string& id, Scope& scope);
  /// The field's rule (FieldRule) for the value read from `n`; false, with the error, on a breach.
  bool checkRule(const Node& n, const FieldInfo& f, const std::string& obj, const std::string& where);
  /// Every Required field of the component is set; false, with an error for each one missing.
  bool checkRequired(const Node& component, const ComponentBlueprint& read, const std::string& obj);
  /// Refuses a scene whose colliders start piled up (see kMaxStartOverlaps).
  void checkStartOverlaps();
  /// Counts `n` more objects made; false (reported once) past kMaxObjects.
  bool countObjects(const Node& at, const std::string& id, std::size_t n);
  const ObjectTemplate* templateById(const std::string& id, const Node& at, const std::string& obj);
  void expandInstance(const ObjectBlueprint& tmpl, const std::string& tmplId, ObjectBlueprint& out,
                      const std::string& instanceId, Scope& scope);
  void readSettings(const Node& n);
  void checkRefs();
  void checkParents();

  const TypeRegistry& types_;
  AssetStore& assets_;
  std::string file_;
  std::vector<std::string> errors_;
  std::shared_ptr<SceneBlueprint> scene_;
  std::array<std::string, 32> layers_{};
  std::map<std::string, const Node*> templateNodes_;
  std::map<std::string, int> templateState_;  // 1 reading, 2 read
  int templatesReading_ = 0;                    // templates now being read, one inside another
  bool templatesTooDeep_ = false;               // reported once; no further template is read
  std::size_t objectCount_ = 0;                 // objects made so far, template copies included
  bool tooManyObjects_ = false;                 // reported once; no further copy is made
  std::map<std::string, std::set<std::string>> templateIds_;
  std::map<std::string, std::map<std::string, std::vector<const TypeInfo*>>> templateTypes_;
  std::set<std::string> sceneIds_;
  std::map<std::string, std::vector<const TypeInfo*>> sceneTypes_;
  std::vector<PendingRef> refs_;
  std::vector<std::pair<const Node*, std::string>> parentRefs_;  // (object node, object id)
  std::map<std::string, int, std::less<>> objectLines_;           // scene objects by id: their line
};

bool Reader::declareId(const Node& at, const std::string& id, Scope& scope) {
  if (!scope.ids->insert(id).second) {
    error(at, id, "", "duplicate id " + inQuotes(id) + (scope.inTemplate ? " in this template" : " in this scene"));
    return false;
  }
  (*scope.types)[id];
  return true;
}

bool Reader::countObjects(const Node& at, const std::string& id, std::size_t n) {
  objectCount_ += n;
  if (objectCount_ <= kMaxObjects) return true;
  if (!tooManyObjects_)
    error(at, id, "", "more than " + std::to_string(kMaxObjects) + " objects in the file, templates expanded");
  tooManyObjects_ = true;
  return false;
}

bool Reader::readField(const Node& n, const FieldInfo& f, FieldValue& out, const std::string& obj,
                       const std::string& where, const std::set<std::string>* localIds,
                       const std::map<std::string, std::vector<const TypeInfo*>>* localTypes) {
  out.field = &f;
  auto refTo = [&](const Node& idNode, const TypeInfo* kind) -> bool {
    if (idNode.kind != NodeKind::String || idNode.text.empty()) {
      error(idNode, obj, where, "expected an object id" + got(idNode));
      return false;
    }
    refs_.push_back({idNode.line, obj, where, idNode.text, kind, localIds, localTypes});
    return true;
  };
  switch (f.kind) {
    case FieldKind::Bool:
      if (n.kind != NodeKind::Bool) return error(n, obj, where, "expected true or false" + got(n)), false;
      out.data = n.boolean;
      return true;
    case FieldKind::Int:
      if (n.kind != NodeKind::Number || !n.integral || n.integer < INT32_MIN || n.integer > INT32_MAX)
        return error(n, obj, where, "expected a whole number (32-bit)" + got(n)), false;
      out.data = static_cast<std::int32_t>(n.integer);
      return true;
    case FieldKind::Enum: {
      if (n.kind == NodeKind::String)
        for (std::size_t i = 0; i < f.enumNames.size(); ++i)
          if (n.text == f.enumNames[i]) {
            out.data = static_cast<std::int32_t>(i);
            return true;
          }
      std::string names;
      for (const char* e : f.enumNames) names += (names.empty() ? "" : ", ") + inQuotes(e);
      return error(n, obj, where, "expected one of " + names + got(n)), false;
    }
    case FieldKind::Float: {
      float v = 0;
      if (!readFloat(n, v, obj, where)) return false;
      out.data = v;
      return true;
    }
    case FieldKind::String:
      if (n.kind != NodeKind::String) return error(n, obj, where, "expected a string" + got(n)), false;
      out.data = n.text;
      return true;
    case FieldKind::Vector2: {
      float v[2];
      if (!readFloats(n, v, 2, 2, obj, where, "[x, y]")) return false;
      out.data = Vec2(v[0], v[1]);
      return true;
    }
    case FieldKind::Vector3: {
      Vec3 v;
      if (!readVec3(n, v, obj, where)) return false;
      out.data = v;
      return true;
    }
    case FieldKind::Rgba: {
      Color c;
      if (!readColor(n, c, obj, where)) return false;
      out.data = c;
      return true;
    }
    case FieldKind::Layers: {
      if (n.kind != NodeKind::Array) return error(n, obj, where, "expected a list of layer names" + got(n)), false;
      LayerMask mask;
      for (const Node& item : n.items) {
        int layer = 0;
        if (!readLayer(item, layer, obj, where)) return false;
        mask.bits |= 1u << layer;
      }
      out.data = mask;
      return true;
    }
    case FieldKind::ObjectRef:
      if (n.kind == NodeKind::Null) return false;  // left unset
      if (!refTo(n, nullptr)) return false;
      out.data = ObjectIdValue{n.text};
      return true;
    case FieldKind::ComponentRef: {
      if (n.kind == NodeKind::Null) return false;
      const TypeInfo& want = f.refType();
      if (n.kind == NodeKind::Object) {
        const Node* id = n.find("object");
        const Node* type = n.find("component");
        for (const data::Member& m : n.members)
          if (m.key != "object" && m.key != "component")
            return error(m.value, obj, where, "unknown key " + inQuotes(m.key) + " in a reference"), false;
        if (id == nullptr) return error(n, obj, where, "a reference needs \"object\""), false;
        if (type != nullptr) {
          const TypeInfo* t = type->kind == NodeKind::String ? types_.find(type->text) : nullptr;
          if (t == nullptr) return error(*type, obj, where, "unknown component type " + data::describe(*type)), false;
          if (!t->standsFor(want))
            return error(*type, obj, where, "expects a " + want.name + ", not a " + t->name), false;
        }
        if (!refTo(*id, &want)) return false;
        out.data = ObjectIdValue{id->text};
        return true;
      }
      if (!refTo(n, &want)) return false;
      out.data = ObjectIdValue{n.text};
      return true;
    }
    case FieldKind::TemplateRef: {
      if (n.kind == NodeKind::Null) return false;
      if (n.kind != NodeKind::String) return error(n, obj, where, "expected a template id" + got(n)), false;
      auto it = scene_->templates.find(n.text);
      if (it == scene_->templates.end())
        return error(n, obj, where, "no template with id " + inQuotes(n.text)), false;
      out.data = static_cast<const ObjectTemplate*>(it->second.get());
      return true;
    }
    case FieldKind::SoundRef:
    case FieldKind::MaterialRef:
    case FieldKind::SpriteRef: {
      if (n.kind == NodeKind::Null) return false;
      if (n.kind != NodeKind::String) return error(n, obj, where, "expected an asset path" + got(n)), false;
      std::string why;
      if (f.kind == FieldKind::SoundRef) {
        if (const AudioClip* a = assets_.audio(n.text, why)) return out.data = a, true;
      } else if (f.kind == FieldKind::MaterialRef) {
        if (const Material* a = assets_.material(n.text, why)) return out.data = a, true;
      } else if (const Sprite* a = assets_.sprite(n.text, why)) {
        return out.data = a, true;
      }
      return error(n, obj, where, why), false;
    }
    case FieldKind::GradientValue: {
      if (n.kind != NodeKind::Object)
        return error(n, obj, where, "expected {\"colorKeys\": [[t, r, g, b], ...], \"alphaKeys\": [[t, a], ...]}"), false;
      auto g = std::make_shared<Gradient>();
      for (const data::Member& m : n.members) {
        const bool colors = m.key == "colorKeys";
        if (!colors && m.key != "alphaKeys")
          return error(m.value, obj, where, "unknown key " + inQuotes(m.key) + " in a gradient"), false;
        if (m.value.kind != NodeKind::Array || m.value.items.size() > 8)
          return error(m.value, obj, where, m.key + ": expected a list of at most 8 keys"), false;
        for (const Node& k : m.value.items) {
          float v[4] = {0, 1, 1, 1};
          if (!readFloats(k, v, colors ? 4 : 2, colors ? 4 : 2, obj, where + "." + m.key,
                          colors ? "[time, r, g, b]" : "[time, alpha]"))
            return false;
          if (colors) g->colorKeys.push_back({v[0], v[1], v[2], v[3]});
          else g->alphaKeys.push_back({v[0], v[1]});
        }
      }
      std::stable_sort(g->colorKeys.begin(), g->colorKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
      std::stable_sort(g->alphaKeys.begin(), g->alphaKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
      out.data = std::shared_ptr<const Gradient>(std::move(g));
      return true;
    }
    case FieldKind::Custom: {
      std::string why;
      std::shared_ptr<const void> value = f.readCustom(n, why);
      if (!value) return error(n, obj, where, why), false;
      out.data = std::move(value);
      return true;
    }
    case FieldKind::BindingList: {
      if (n.kind != NodeKind::Array) return error(n, obj, where, "expected a list of calls" + got(n)), false;
      BindingsValue list;
      for (const Node& item : n.items) {
        const Node* id = item.find("object");
        const Node* type = item.find("component");
        const Node* method = item.find("method");
        if (item.kind != NodeKind::Object || id == nullptr || type == nullptr || method == nullptr ||
            item.members.size() != 3)
          return error(item, obj, where, "a call is {\"object\": id, \"component\": type, \"method\": name}"), false;
        const TypeInfo* t = type->kind == NodeKind::String ? types_.find(type->text) : nullptr;
        if (t == nullptr) return error(*type, obj, where, "unknown component type " + data::describe(*type)), false;
        const MethodInfo* mi = method->kind == NodeKind::String ? t->findMethod(method->text) : nullptr;
        if (mi == nullptr)
          return error(*method, obj, where, t->name + " has no method " + data::describe(*method) + " to call"), false;
        if (!refTo(*id, t)) return false;
        list.items.push_back({id->text, t, mi});
      }
      out.data = std::move(list);
      return true;
    }
  }
  return false;
}

const ObjectTemplate* Reader::templateById(const std::string& id, const Node& at, const std::string& obj) {
  auto it = scene_->templates.find(id);
  if (it == scene_->templates.end()) {
    error(at, obj, "template", "no template with id " + inQuotes(id));
    return nullptr;
  }
  int& state = templateState_[id];
  if (state == 1) {
    error(at, obj, "template", "template " + inQuotes(id) + " contains itself");
    return nullptr;
  }
  if (state == 0) {
    if (templatesTooDeep_) return nullptr;  // the file is rejected already
    if (templatesReading_ >= kMaxTemplateNesting) {
      templatesTooDeep_ = true;
      error(at, obj, "template", "templates used inside templates more than " +
                                     std::to_string(kMaxTemplateNesting) + " deep");
      return nullptr;
    }
    state = 1;
    ++templatesReading_;
    Scope scope;
    scope.ids = &templateIds_[id];
    scope.types = &templateTypes_[id];
    scope.inTemplate = true;
    const Node& node = *templateNodes_[id];
    if (!readObject(node, it->second->root, scope, false, 0)) it->second->root = {};
    --templatesReading_;
    state = 2;
  }
  return it->second.get();
}

// Copies a template's tree under a new id, renaming the copied ids and the references among them.
void Reader::expandInstance(const ObjectBlueprint& tmpl, const std::string& tmplId, ObjectBlueprint& out,
                            const std::string& instanceId, Scope& scope) {
  const std::set<std::string>& local = templateIds_[tmplId];
  const std::string rootId = tmpl.id;
  auto rename = [&](const std::string& id) {
    if (!local.count(id)) return id;
    return id == rootId ? instanceId : instanceId + "/" + id;
  };
  std::function<void(ObjectBlueprint&, bool)> walk = [&](ObjectBlueprint& o, bool isRoot) {
    if (!isRoot) {
      o.id = rename(o.id);
      scope.ids->insert(o.id);
    }
    auto& kinds = (*scope.types)[o.id];
    for (ComponentBlueprint& c : o.components) {
      kinds.push_back(c.type);
      for (FieldValue& v : c.values) {
        if (auto* ref = std::get_if<ObjectIdValue>(&v.data)) ref->id = rename(ref->id);
        if (auto* list = std::get_if<BindingsValue>(&v.data))
          for (BindingValue& b : list->items) b.id = rename(b.id);
      }
    }
    for (ObjectBlueprint& child : o.children) walk(child, false);
  };
  const std::string keepId = out.id;
  out = tmpl;
  out.id = keepId;
  walk(out, true);
}

bool Reader::readComponents(const Node& list, ObjectBlueprint& out, const std::string& obj, Scope& scope,
                            bool overriding) {
  if (list.kind != NodeKind::Array) {
    error(list, obj, "components", "expected a list of components" + got(list));
    return false;
  }
  bool ok = true;
  const std::set<std::string>* localIds = scope.inTemplate ? scope.ids : nullptr;
  const auto* localTypes = scope.inTemplate ? scope.types : nullptr;
  for (const Node& c : list.items) {
    if (c.kind != NodeKind::Object) {
      error(c, obj, "components", "a component is an object with a \"type\"" + got(c));
      ok = false;
      continue;
    }
    const Node* typeNode = c.find("type");
    if (typeNode == nullptr || typeNode->kind != NodeKind::String) {
      error(c, obj, "", "a component needs \"type\" (a string)");
      ok = false;
      continue;
    }
    const TypeInfo* type = types_.find(typeNode->text);
    if (type == nullptr || type->create == nullptr) {
      error(*typeNode, obj, "", "unknown component type " + inQuotes(typeNode->text));
      ok = false;
      continue;
    }
    ComponentBlueprint* target = nullptr;
    if (overriding)
      for (ComponentBlueprint& existing : out.components)
        if (existing.type == type) {
          target = &existing;
          break;
        }
    if (target == nullptr && type->onePerObject &&
        std::any_of(out.components.begin(), out.components.end(),
                    [&](const ComponentBlueprint& e) { return e.type == type; })) {
      error(*typeNode, obj, "", "a second " + type->name + " on one object (an object has at most one)");
      ok = false;
    }
    if (target == nullptr) {
      out.components.push_back({type, {}});
      target = &out.components.back();
      (*scope.types)[out.id].push_back(type);
    }
    for (const data::Member& m : c.members) {
      if (m.key == "type") continue;
      const std::string where = type->name + "." + m.key;
      const FieldInfo* f = type->findField(m.key);
      if (f == nullptr) {
        error(m.line, obj, where, "unknown field");
        ok = false;
        continue;
      }
      if (!f->fromScene) {
        error(m.line, obj, where, "is private state and cannot be set in a scene");
        ok = false;
        continue;
      }
      FieldValue v;
      const std::size_t before = errors_.size();
      if (readField(m.value, *f, v, obj, where, localIds, localTypes) && checkRule(m.value, *f, obj, where)) {
        auto same = std::find_if(target->values.begin(), target->values.end(),
                                 [&](const FieldValue& e) { return e.field == f; });
        if (same != target->values.end()) *same = std::move(v);
        else target->values.push_back(std::move(v));
      } else if (errors_.size() != before) {
        ok = false;
      }
    }
    // A template may leave a required field to the objects made from it.
    if (!scope.inTemplate) ok = checkRequired(c, *target, obj) && ok;
  }
  return ok;
}

bool Reader::checkRule(const Node& n, const FieldInfo& f, const std::string& obj, const std::string& where) {
  switch (f.rule) {
    case FieldRule::Any: return true;
    case FieldRule::NotNegative: {
      const bool negative = n.kind == NodeKind::Number
                                ? n.number < 0
                                : std::any_of(n.items.begin(), n.items.end(),
                                              [](const Node& i) { return i.kind == NodeKind::Number && i.number < 0; });
      if (negative) error(n, obj, where, "must not be negative" + got(n));
      return !negative;
    }
    case FieldRule::Required:
      if (n.kind == NodeKind::String && n.text.empty()) {
        error(n, obj, where, "must not be empty");
        return false;
      }
      return true;
  }
  return true;
}

bool Reader::checkRequired(const Node& component, const ComponentBlueprint& read, const std::string& obj) {
  bool ok = true;
  for (const FieldInfo& f : read.type->fields) {
    if (f.rule != FieldRule::Required) continue;
    const bool set = std::any_of(read.values.begin(), read.values.end(),
                                 [&](const FieldValue& v) { return v.field == &f; });
    // A field given but refused has its own error line already.
    if (!set && component.find(f.name) == nullptr) {
      error(component, obj, read.type->name + "." + f.name, "must be set");
      ok = false;
    }
  }
  return ok;
}

bool Reader::readObject(const Node& n, ObjectBlueprint& out, Scope& scope, bool topLevel, int depth) {
  if (n.kind != NodeKind::Object) {
    error(n, "", "", "an object is a JSON object with an \"id\"" + got(n));
    return false;
  }
  if (depth > kMaxObjectDepth) {
    error(n, "", "", "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
    return false;
  }
  const Node* idNode = n.find("id");
  if (idNode == nullptr || idNode->kind != NodeKind::String || idNode->text.empty()) {
    error(n, "", "", "an object needs an \"id\" (a non-empty string)");
    return false;
  }
  const std::string id = idNode->text;
  // A duplicate id or a template that cannot be used rejects the object, but the rest of it is
  // still read so that every problem of the file is reported at once.
  bool ok = declareId(*idNode, id, scope);
  if (!countObjects(n, id, 1)) return false;
  out.id = id;
  out.name = id;
  if (ok && !scope.inTemplate) objectLines_[id] = idNode->line;

  // A template instance starts as a copy of its template; the keys below then override.
  if (const Node* t = n.find("template")) {
    const ObjectTemplate* tmpl = nullptr;
    if (t->kind != NodeKind::String) {
      error(*t, id, "template", "expected a template id" + got(*t));
    } else if ((tmpl = templateById(t->text, *t, id)) != nullptr &&
               depth + heightOf(tmpl->root) > kMaxObjectDepth) {
      error(*t, id, "template", "objects nested more than " + std::to_string(kMaxObjectDepth) +
                                    " deep with the objects of template " + inQuotes(t->text));
      return false;
    }
    if (tmpl == nullptr) {
      ok = false;
    } else {
      // The copy's root is this object, counted already.
      if (!countObjects(*t, id, sizeOf(tmpl->root) - 1)) return false;
      expandInstance(tmpl->root, t->text, out, id, scope);
      if (n.find("name") == nullptr) out.name = tmpl->root.name;
    }
  }

  for (const data::Member& m : n.members) {
    const Node& v = m.value;
    const std::string& k = m.key;
    if (k == "id" || k == "template") continue;
    if (k == "name") {
      if (v.kind != NodeKind::String) error(v, id, "name", "expected a string" + got(v)), ok = false;
      else out.name = v.text;
    } else if (k == "tag") {
      if (v.kind != NodeKind::String) error(v, id, "tag", "expected a string" + got(v)), ok = false;
      else out.tag = v.text;
    } else if (k == "layer") {
      ok = readLayer(v, out.layer, id, "layer") && ok;
    } else if (k == "active") {
      if (v.kind != NodeKind::Bool) error(v, id, "active", "expected true or false" + got(v)), ok = false;
      else out.active = v.boolean;
    } else if (k == "position") {
      ok = readVec3(v, out.position, id, "position") && ok;
    } else if (k == "rotation") {
      ok = readVec3(v, out.rotation, id, "rotation") && ok;
    } else if (k == "scale") {
      if (!readVec3(v, out.scale, id, "scale")) {
        ok = false;
      } else if (out.scale.x == 0.0f || out.scale.y == 0.0f || out.scale.z == 0.0f) {
        // A zero part flattens the object to nothing: its colliders and its world transform
        // cannot be inverted.
        error(v, id, "scale", "no part of the scale may be 0" + got(v));
        ok = false;
      }
    } else if (k == "parent") {
      if (!topLevel || scope.inTemplate) {
        error(v, id, "parent", "only objects at the top of the scene's list name a parent; nest children instead");
        ok = false;
      } else if (v.kind != NodeKind::String || v.text.empty()) {
        error(v, id, "parent", "expected an object id" + got(v));
        ok = false;
      } else {
        out.parent = v.text;
        parentRefs_.emplace_back(&v, id);
      }
    } else if (k == "components") {
      ok = readComponents(v, out, id, scope, n.find("template") != nullptr) && ok;
    } else if (k == "children") {
      if (v.kind != NodeKind::Array) {
        error(v, id, "children", "expected a list of objects" + got(v));
        ok = false;
        continue;
      }
      for (const Node& c : v.items) {
        ObjectBlueprint child;
        if (readObject(c, child, scope, false, depth + 1)) out.children.push_back(std::move(child));
        else ok = false;
      }
    } else {
      error(m.line, id, "", "unknown field " + inQuotes(k));
      ok = false;
    }
  }
  return ok;
}

void Reader::readSettings(const Node& n) {
  if (n.kind != NodeKind::Object) {
    error(n, "", "settings", "expected an object" + got(n));
    return;
  }
  SceneSettings& s = scene_->settings;
  // Layers first: other settings and objects name them.
  if (const Node* l = n.find("layers")) {
    if (l->kind != NodeKind::Object) {
      error(*l, "", "settings.layers", "expected an object of layer number to name, such as {\"8\": \"Ground\"}");
    } else {
      for (const data::Member& m : l->members) {
        int index = -1;
        if (m.key.size() <= 2 && !m.key.empty() && std::all_of(m.key.begin(), m.key.end(), ::isdigit))
          index = std::stoi(m.key);
        if (index < 0 || index > 31 || m.value.kind != NodeKind::String || m.value.text.empty()) {
          error(m.line, "", "settings.layers", "expected \"0\" to \"31\" mapped to a layer name");
          continue;
        }
        layers_[static_cast<std::size_t>(index)] = m.value.text;
      }
    }
  }
  if (layers_[0].empty()) layers_[0] = "Default";
  s.layers = layers_;
  for (const data::Member& m : n.members) {
    const Node& v = m.value;
    const std::string where = "settings." + m.key;
    if (m.key == "layers") continue;
    if (m.key == "fixedStep") {
      float f = 0;
      if (readFloat(v, f, "", where)) {
        if (f < 0.001f || f > 0.1f) error(v, "", where, "must lie between 0.001 and 0.1 seconds");
        else s.fixedStep = f;
      }
    } else if (m.key == "maxStepsPerFrame") {
      if (v.kind != NodeKind::Number || !v.integral || v.integer < 1 || v.integer > 64)
        error(v, "", where, "expected a whole number from 1 to 64" + got(v));
      else s.maxStepsPerFrame = static_cast<int>(v.integer);
    } else if (m.key == "gravity") {
      readVec3(v, s.gravity, "", where);
    } else if (m.key == "seed") {
      if (v.kind != NodeKind::Number || !v.integral || v.integer < 0 || v.integer > UINT32_MAX)
        error(v, "", where, "expected a whole number from 0 to 4294967295" + got(v));
      else s.seed = static_cast<std::uint32_t>(v.integer);
    } else if (m.key == "sky") {
      std::string why;
      if (v.kind != NodeKind::String) error(v, "", where, "expected a material path" + got(v));
      else if (const Material* sky = assets_.material(v.text, why)) s.sky = sky;
      else error(v, "", where, why);
    } else if (m.key == "attribution") {
      const Node* endpoint = v.kind == NodeKind::Object && v.members.size() == 1 ? v.find("endpoint") : nullptr;
      if (endpoint == nullptr || endpoint->kind != NodeKind::String ||
          !(endpoint->text.starts_with("https://") || endpoint->text.starts_with("http://")))
        error(v, "", where, "expected {\"endpoint\": \"https://...\"}" + got(v));
      else s.attributionEndpoint = endpoint->text;
    } else {
      error(m.line, "", "settings", "unknown setting " + inQuotes(m.key));
    }
  }
}

void Reader::checkRefs() {
  for (const PendingRef& r : refs_) {
    const std::vector<const TypeInfo*>* kinds = nullptr;
    if (r.localIds != nullptr && r.localIds->count(r.target)) {
      auto it = r.localTypes->find(r.target);
      if (it != r.localTypes->end()) kinds = &it->second;
    } else if (sceneIds_.count(r.target)) {
      kinds = &sceneTypes_[r.target];
    } else {
      error(r.line, r.objectId, r.where, "no object with id " + inQuotes(r.target) + " in this scene");
      continue;
    }
    if (r.component == nullptr || kinds == nullptr) continue;
    const bool found = std::any_of(kinds->begin(), kinds->end(),
                                   [&](const TypeInfo* t) { return t->standsFor(*r.component); });
    if (!found)
      error(r.line, r.objectId, r.where,
            "object " + inQuotes(r.target) + " has no " + r.component->name + " component");
  }
}

void Reader::checkParents() {
  std::map<std::string, std::string> parentOf;
  for (const ObjectBlueprint& o : scene_->objects)
    if (!o.parent.empty()) parentOf[o.id] = o.parent;
  for (const auto& [node, id] : parentRefs_) {
    if (!sceneIds_.count(node->text)) {
      error(*node, id, "parent", "no object with id " + inQuotes(node->text) + " in this scene");
      continue;
    }
    // Follow the chain; coming back to the start is a cycle.
    std::string at = node->text;
    for (std::size_t steps = 0; steps <= parentOf.size(); ++steps) {
      if (at == id) {
        error(*node, id, "parent", "the parent chain loops back to this object");
        break;
      }
      auto it = parentOf.find(at);
      if (it == parentOf.end()) break;
      at = it->second;
    }
  }
}

void Reader::checkStartOverlaps() {
  StartOverlap found;
  if (!findStartOverlaps(*scene_, objectLines_, kMaxStartOverlaps, found)) return;
  error(found.line, found.object, "",
        "more than " + std::to_string(kMaxStartOverlaps) +
            " pairs of colliders overlap where the scene starts, with a moving body in each pair (here with "
            "object " + inQuotes(found.other) + "); spread the bodies out");
}

SceneLoadResult Reader::read(std::string_view text, std::string defaultName) {
  SceneLoadResult result;
  auto parsed = data::parse(text);
  if (auto* e = std::get_if<data::ParseError>(&parsed)) {
    result.errors.push_back(file_ + ":" + std::to_string(e->line) + ":" + std::to_string(e->column) +
                            ": " + e->message);
    return result;
  }
  const Node& root = std::get<Node>(parsed);
  scene_ = std::make_shared<SceneBlueprint>();
  scene_->file = file_;
  scene_->name = std::move(defaultName);
  if (root.kind != NodeKind::Object) {
    error(root, "", "", "a scene file is an object with \"objects\"");
    result.errors = std::move(errors_);
    return result;
  }
  for (const data::Member& m : root.members)
    if (m.key != "scene" && m.key != "settings" && m.key != "templates" && m.key != "objects")
      error(m.line, "", "", "unknown top-level key " + inQuotes(m.key));
  if (const Node* name = root.find("scene")) {
    if (name->kind != NodeKind::String || name->text.empty()) error(*name, "", "scene", "expected the scene's name");
    else scene_->name = name->text;
  }
  if (const Node* settings = root.find("settings")) readSettings(*settings);
  else scene_->settings.layers[0] = layers_[0] = "Default";

  // Templates: every id is known before any is read, so templates may name each other.
  if (const Node* templates = root.find("templates")) {
    if (templates->kind != NodeKind::Array) {
      error(*templates, "", "templates", "expected a list of objects" + got(*templates));
    } else {
      for (const Node& t : templates->items) {
        const Node* id = t.kind == NodeKind::Object ? t.find("id") : nullptr;
        if (id == nullptr || id->kind != NodeKind::String || id->text.empty()) {
          error(t, "", "templates", "a template needs an \"id\" (a non-empty string)");
          continue;
        }
        if (scene_->templates.count(id->text)) {
          error(*id, id->text, "", "duplicate template id " + inQuotes(id->text));
          continue;
        }
        auto tmpl = std::make_unique<ObjectTemplate>();
        tmpl->id = id->text;
        scene_->templates.emplace(id->text, std::move(tmpl));
        templateNodes_[id->text] = &t;
      }
      for (const auto& [id, node] : templateNodes_) templateById(id, *node, id);
    }
  }

  const Node* objects = root.find("objects");
  if (objects == nullptr) {
    error(root, "", "", "a scene needs \"objects\" (a list)");
  } else if (objects->kind != NodeKind::Array) {
    error(*objects, "", "objects", "expected a list of objects" + got(*objects));
  } else {
    Scope scope;
    scope.ids = &sceneIds_;
    scope.types = &sceneTypes_;
    for (const Node& o : objects->items) {
      ObjectBlueprint bp;
      if (readObject(o, bp, scope, true, 0)) scene_->objects.push_back(std::move(bp));
    }
  }
  checkRefs();
  checkParents();
  if (errors_.empty()) checkStartOverlaps();
  result.errors = std::move(errors_);
  if (result.errors.empty()) result.scene = std::move(scene_);
  return result;
}

}  // namespace

SceneLoader::SceneLoader(const TypeRegistry& types, std::filesystem::path assetsRoot)
    : types_(types), assets_(std::move(assetsRoot)) {}

std::filesystem::path SceneLoader::fileOf(std::string_view name) const {
  return assets_.root() / "scenes" / (std::string(name) + ".json");
}

SceneLoadResult SceneLoader::loadText(std::string_view text, const std::string& displayName) {
  std::string stem = std::filesystem::path(displayName).stem().string();
  Reader reader(types_, assets_, displayName);
  return reader.read(text, stem);
}

SceneLoadResult SceneLoader::loadFile(const std::filesystem::path& file) {
  // Only a regular file within the parser's limit is read: a folder, a device such as /dev/zero
  // or a pipe is refused at once, and a larger file is never read whole.
  std::string text;
  if (auto error = readWholeFile(file, text, data::ParseLimits{}.maxBytes)) {
    SceneLoadResult r;
    r.errors.push_back(*error);
    return r;
  }
  SceneLoadResult r = loadText(text, file.string());
  // Scenes are loaded by the name of their file, so a file that names its scene otherwise could
  // never be loaded by that name.
  const std::string stem = file.stem().string();
  if (r.scene && r.scene->name != stem) {
    const std::size_t at = text.find("\"scene\"");
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n');
    r.errors.push_back(file.string() + ":" + std::to_string(line) + ": scene: the file names the scene " +
                       inQuotes(r.scene->name) + ", but scenes load by file name (" + inQuotes(stem) + ")");
    r.scene = nullptr;
  }
  return r;
}

std::shared_ptr<const SceneBlueprint> SceneLoader::load(std::string_view name,
                                                        std::vector<std::string>& errors) {
  // Scene names come from data and from the command line: they name a file in the scenes folder
  // and nothing else.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name == "." || name == "..") {
    errors.push_back("\"" + std::string(name) + "\" is not a scene name");
    return nullptr;
  }
  const std::filesystem::path file = fileOf(name);
  if (!std::filesystem::exists(file)) {
    errors.push_back(file.string() + ": no such scene file");
    return nullptr;
  }
  SceneLoadResult r = loadFile(file);
  if (!r.scene) {
    errors.insert(errors.end(), r.errors.begin(), r.errors.end());
    return nullptr;
  }
  if (r.scene->name != name) {
    errors.push_back(file.string() + ": the file names the scene \"" + r.scene->name + "\", not \"" +
                     std::string(name) + "\"");
    return nullptr;
  }
  return r.scene;
}

}  // namespace runner
