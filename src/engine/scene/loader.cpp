#include "engine/scene/loader.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "engine/binding.hpp"
#include "engine/check.hpp"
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

ComponentBlueprint* componentOfType(ObjectBlueprint& o, const TypeInfo* type) {
  auto it = std::find_if(o.components.begin(), o.components.end(),
                         [&](const ComponentBlueprint& c) { return c.type == type; });
  return it == o.components.end() ? nullptr : &*it;
}

// The ids declared in one scope (the scene, or one template), each with the component kinds of
// its object, for references to check against.
using KindsById = std::map<std::string, std::vector<const TypeInfo*>>;

// Where a value is read, as its messages name it: the object ("" in the scene's settings) and
// the field ("PlayerScript.runSpeed", "settings.gravity", "layer").
struct Site {
  std::string_view object;
  std::string_view where;
};

// A component's field being read: where, its description, and inside a template that template's
// own ids, which the field's references search before the scene's.
struct FieldSite : Site {
  const FieldInfo& field;
  const KindsById* localIds = nullptr;
};

// What reading one field's value came to. A failure has its message recorded already; an unset
// value (null for a reference or an asset) leaves the field at its default.
enum class FieldRead : std::uint8_t { Set, Unset, Failed };

// A template is read on its first use, so that templates may use each other in any order.
enum class TemplateState : std::uint8_t { Unread, Reading, Read };

// How an object made from a template came out: copied, refused (the rest of the object is still
// read, for its own messages), or abandoned (a limit is past and nothing more is read).
enum class TemplateUse : std::uint8_t { Copied, Refused, Abandoned };

// A reference found while reading, checked once every object of the scene is known.
struct PendingRef {
  int line = 0;
  std::string objectId;
  std::string where;                    // "PlayerScript.hpSlider"
  std::string target;                   // the id named
  const TypeInfo* component = nullptr;  // the component kind it must have, or null for an object
  const KindsById* localIds = nullptr;  // a template's own ids, searched first
};

class Reader {
 public:
  Reader(const TypeRegistry& types, AssetStore& assets, std::string file)
      : types_(types), assets_(assets), file_(std::move(file)) {}

  Result<std::shared_ptr<SceneBlueprint>> read(std::string_view text, std::string defaultName);

 private:
  // Messages: "file:line: object "id": where: what", each part left out when empty.
  void error(int line, std::string_view object, std::string_view where, const std::string& what) {
    std::string m = file_ + ":" + std::to_string(line) + ": ";
    if (!object.empty()) m += "object " + inQuotes(object) + ": ";
    if (!where.empty()) m += std::string(where) + ": ";
    m += what;
    errors_.push_back(std::move(m));
  }
  void error(const Node& at, std::string_view object, std::string_view where, const std::string& what) {
    error(at.line, object, where, what);
  }
  void error(const Node& at, const Site& site, const std::string& what) {
    error(at.line, site.object, site.where, what);
  }
  FieldRead failed(const Node& at, const Site& site, const std::string& what) {
    error(at, site, what);
    return FieldRead::Failed;
  }
  template <class T>
  static FieldRead set(FieldValueData& out, T value) {
    out = std::move(value);
    return FieldRead::Set;
  }
  static std::string got(const Node& n) { return ", got " + data::describe(n); }

  // Values: each is read into `out`, or false with the message recorded.
  bool readFloat(const Node& n, float& out, const Site& at);
  bool readFloats(const Node& n, float* out, std::size_t minCount, std::size_t maxCount, const Site& at,
                  const char* shape);
  bool readVec3(const Node& n, Vec3& out, const Site& at);
  bool readColor(const Node& n, Color& out, const Site& at);
  bool readLayer(const Node& n, int& out, const Site& at);
  bool readText(const Node& n, std::string& out, const Site& at);
  bool readFlag(const Node& n, bool& out, const Site& at);

  // Component fields: a dispatch on the field's kind to one reader per kind, each of this shape.
  // A reader writes `out` only when it returns Set.
  using FieldReader = FieldRead(const Node& n, const FieldSite& at, FieldValueData& out);
  FieldReader readField;
  FieldReader readBool, readInt, readNumber, readString, readVector2, readVector3, readColour, readLayerMask,
      readEnum, readObjectRef, readComponentRef, readTemplateRef, readGradient, readBindings, readCustom;
  template <class Asset>
  FieldRead readAsset(const Node& n, const FieldSite& at, FieldValueData& out,
                      const Asset* (AssetStore::*find)(std::string_view, std::string&));
  // Pieces of those readers.
  bool readGradientKeys(const data::Member& keys, const FieldSite& at, Gradient& out);
  bool readCall(const Node& item, const FieldSite& at, BindingsValue& out);
  /// The node naming the object of {"object": id, "component": type}, or null with the message.
  const Node* componentRefObject(const Node& n, const TypeInfo& want, const FieldSite& at);
  /// Files a reference to the object `idNode` names (with a component of kind `kind`, unless
  /// null), to be checked once the scene is read; false, with the message, if it names none.
  bool noteRef(const Node& idNode, const TypeInfo* kind, const FieldSite& at);
  FieldRead refField(const Node& idNode, const TypeInfo* kind, const FieldSite& at, FieldValueData& out);
  /// The field's rule (FieldRule) for the value read from `n`; false, with the error, on a breach.
  bool checkRule(const Node& n, const FieldSite& at);

  // Objects ----------------------------------------------------------------------------------
  struct Scope {
    KindsById* ids = nullptr;  // ids declared in this scope
    bool inTemplate = false;
  };
  bool readObject(const Node& n, ObjectBlueprint& out, Scope& scope, bool topLevel, int depth);
  /// The node of an object's id, once the object is known to be one, not too deep; else null.
  const Node* objectIdNode(const Node& n, int depth);
  TemplateUse copyTemplate(const Node& name, const std::string& id, ObjectBlueprint& out, Scope& scope,
                           int depth);
  bool readScale(const Node& v, Vec3& out, std::string_view obj);
  bool readParent(const Node& v, ObjectBlueprint& out, bool mayNameParent);
  bool readChildren(const Node& v, ObjectBlueprint& out, Scope& scope, int depth);
  bool readComponents(const Node& list, ObjectBlueprint& out, std::string_view obj, Scope& scope,
                      bool overriding);
  bool readComponent(const Node& c, ObjectBlueprint& out, std::string_view obj, Scope& scope, bool overriding);
  /// The type a component's "type" names, or null with the message.
  const TypeInfo* componentType(const Node& c, std::string_view obj);
  bool readComponentField(const data::Member& m, ComponentBlueprint& into, std::string_view obj,
                          const Scope& scope);
  bool declareId(const Node& at, const std::string& id, Scope& scope);
  /// Every Required field of the component is set; false, with an error for each one missing.
  bool checkRequired(const Node& component, const ComponentBlueprint& read, std::string_view obj);
  /// Counts `n` more objects made; false (reported once) past kMaxObjects.
  bool countObjects(const Node& at, const std::string& id, std::size_t n);
  const ObjectTemplate* templateById(const std::string& id, const Node& at, std::string_view obj);
  void expandInstance(const ObjectBlueprint& tmpl, const std::string& tmplId, ObjectBlueprint& out,
                      const std::string& instanceId, Scope& scope);

  // The scene ------------------------------------------------------------------------------
  void readScene(const Node& root);
  void readSettings(const Node& n);
  void readLayerNames(const Node& n);
  void readSetting(const data::Member& m, SceneSettings& s);
  void readTemplates(const Node& list);
  void readObjects(const Node& list);
  /// The component kinds of the object a reference names, its template's own ids first; null
  /// for an id that names none.
  const std::vector<const TypeInfo*>* kindsOf(const PendingRef& r) const;
  void checkRefs();
  void checkParents();
  /// Refuses a scene whose colliders start piled up (see kMaxStartOverlaps).
  void checkStartOverlaps();

  const TypeRegistry& types_;
  AssetStore& assets_;
  std::string file_;
  std::vector<std::string> errors_;
  std::shared_ptr<SceneBlueprint> scene_;
  std::array<std::string, 32> layers_{};
  std::map<std::string, const Node*> templateNodes_;
  std::map<std::string, TemplateState> templateState_;
  int templatesReading_ = 0;       // templates now being read, one inside another
  bool templatesTooDeep_ = false;  // reported once; no further template is read
  std::size_t objectCount_ = 0;    // objects made so far, template copies included
  bool tooManyObjects_ = false;    // reported once; no further copy is made
  std::map<std::string, KindsById> templateIds_;
  KindsById sceneIds_;
  std::vector<PendingRef> refs_;
  std::vector<std::pair<const Node*, std::string>> parentRefs_;  // (object node, object id)
  std::map<std::string, int, std::less<>> objectLines_;           // scene objects by id: their line
};

// Values ---------------------------------------------------------------------------------------

bool Reader::readFloat(const Node& n, float& out, const Site& at) {
  if (n.kind != NodeKind::Number) {
    error(n, at, "expected a number" + got(n));
    return false;
  }
  if (!(std::fabs(n.number) <= static_cast<double>(FLT_MAX))) {
    error(n, at, "number " + n.text + " is out of range for a single float");
    return false;
  }
  out = static_cast<float>(n.number);
  return true;
}

bool Reader::readFloats(const Node& n, float* out, std::size_t minCount, std::size_t maxCount, const Site& at,
                        const char* shape) {
  if (n.kind != NodeKind::Array || n.items.size() < minCount || n.items.size() > maxCount) {
    error(n, at, std::string("expected ") + shape + got(n));
    return false;
  }
  for (std::size_t i = 0; i < n.items.size(); ++i)
    if (!readFloat(n.items[i], out[i], at)) return false;
  return true;
}

bool Reader::readVec3(const Node& n, Vec3& out, const Site& at) {
  float v[3];
  if (!readFloats(n, v, 3, 3, at, "[x, y, z]")) return false;
  out = Vec3(v[0], v[1], v[2]);
  return true;
}

bool Reader::readColor(const Node& n, Color& out, const Site& at) {
  float v[4] = {1, 1, 1, 1};
  if (!readFloats(n, v, 3, 4, at, "[r, g, b] or [r, g, b, a]")) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool Reader::readLayer(const Node& n, int& out, const Site& at) {
  if (n.kind == NodeKind::Number && n.integral && n.integer >= 0 && n.integer < 32) {
    out = static_cast<int>(n.integer);
    return true;
  }
  if (n.kind != NodeKind::String) {
    error(n, at, "expected a layer name or a number from 0 to 31" + got(n));
    return false;
  }
  for (std::size_t i = 0; i < layers_.size(); ++i)
    if (!layers_[i].empty() && layers_[i] == n.text) {
      out = static_cast<int>(i);
      return true;
    }
  error(n, at, "no layer named " + inQuotes(n.text) + " in the scene's settings");
  return false;
}

bool Reader::readText(const Node& n, std::string& out, const Site& at) {
  if (n.kind != NodeKind::String) {
    error(n, at, "expected a string" + got(n));
    return false;
  }
  out = n.text;
  return true;
}

bool Reader::readFlag(const Node& n, bool& out, const Site& at) {
  if (n.kind != NodeKind::Bool) {
    error(n, at, "expected true or false" + got(n));
    return false;
  }
  out = n.boolean;
  return true;
}

// Component fields -----------------------------------------------------------------------------

FieldRead Reader::readField(const Node& n, const FieldSite& at, FieldValueData& out) {
  switch (at.field.kind) {
    case FieldKind::Bool: return readBool(n, at, out);
    case FieldKind::Int: return readInt(n, at, out);
    case FieldKind::Float: return readNumber(n, at, out);
    case FieldKind::String: return readString(n, at, out);
    case FieldKind::Vector2: return readVector2(n, at, out);
    case FieldKind::Vector3: return readVector3(n, at, out);
    case FieldKind::Rgba: return readColour(n, at, out);
    case FieldKind::Layers: return readLayerMask(n, at, out);
    case FieldKind::Enum: return readEnum(n, at, out);
    case FieldKind::ObjectRef: return readObjectRef(n, at, out);
    case FieldKind::ComponentRef: return readComponentRef(n, at, out);
    case FieldKind::TemplateRef: return readTemplateRef(n, at, out);
    case FieldKind::SoundRef: return readAsset(n, at, out, &AssetStore::audio);
    case FieldKind::MaterialRef: return readAsset(n, at, out, &AssetStore::material);
    case FieldKind::SpriteRef: return readAsset(n, at, out, &AssetStore::sprite);
    case FieldKind::GradientValue: return readGradient(n, at, out);
    case FieldKind::BindingList: return readBindings(n, at, out);
    case FieldKind::Custom: return readCustom(n, at, out);
  }
  RUNNER_CHECK(false, "a field of a kind the loader has no reader for");
  return FieldRead::Failed;
}

FieldRead Reader::readBool(const Node& n, const FieldSite& at, FieldValueData& out) {
  bool b = false;
  return readFlag(n, b, at) ? set(out, b) : FieldRead::Failed;
}

FieldRead Reader::readInt(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::Number || !n.integral || n.integer < INT32_MIN || n.integer > INT32_MAX)
    return failed(n, at, "expected a whole number (32-bit)" + got(n));
  return set(out, static_cast<std::int32_t>(n.integer));
}

FieldRead Reader::readNumber(const Node& n, const FieldSite& at, FieldValueData& out) {
  float v = 0;
  return readFloat(n, v, at) ? set(out, v) : FieldRead::Failed;
}

FieldRead Reader::readString(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::String) return failed(n, at, "expected a string" + got(n));
  return set(out, n.text);
}

FieldRead Reader::readVector2(const Node& n, const FieldSite& at, FieldValueData& out) {
  float v[2];
  return readFloats(n, v, 2, 2, at, "[x, y]") ? set(out, Vec2(v[0], v[1])) : FieldRead::Failed;
}

FieldRead Reader::readVector3(const Node& n, const FieldSite& at, FieldValueData& out) {
  Vec3 v;
  return readVec3(n, v, at) ? set(out, v) : FieldRead::Failed;
}

FieldRead Reader::readColour(const Node& n, const FieldSite& at, FieldValueData& out) {
  Color c;
  return readColor(n, c, at) ? set(out, c) : FieldRead::Failed;
}

FieldRead Reader::readLayerMask(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::Array) return failed(n, at, "expected a list of layer names" + got(n));
  LayerMask mask;
  for (const Node& item : n.items) {
    int layer = 0;
    if (!readLayer(item, layer, at)) return FieldRead::Failed;
    mask.bits |= 1u << layer;
  }
  return set(out, mask);
}

FieldRead Reader::readEnum(const Node& n, const FieldSite& at, FieldValueData& out) {
  const auto& names = at.field.enumNames;
  if (n.kind == NodeKind::String)
    for (std::size_t i = 0; i < names.size(); ++i)
      if (n.text == names[i]) return set(out, static_cast<std::int32_t>(i));
  std::string list;
  for (const char* e : names) list += (list.empty() ? "" : ", ") + inQuotes(e);
  return failed(n, at, "expected one of " + list + got(n));
}

bool Reader::noteRef(const Node& idNode, const TypeInfo* kind, const FieldSite& at) {
  if (idNode.kind != NodeKind::String || idNode.text.empty()) {
    error(idNode, at, "expected an object id" + got(idNode));
    return false;
  }
  refs_.push_back({idNode.line, std::string(at.object), std::string(at.where), idNode.text, kind, at.localIds});
  return true;
}

FieldRead Reader::refField(const Node& idNode, const TypeInfo* kind, const FieldSite& at, FieldValueData& out) {
  return noteRef(idNode, kind, at) ? set(out, ObjectIdValue{idNode.text}) : FieldRead::Failed;
}

FieldRead Reader::readObjectRef(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  return refField(n, nullptr, at, out);
}

// A component reference is the object's id, or {"object": id, "component": type} to say which
// kind of component it means (one that stands for the field's type).
FieldRead Reader::readComponentRef(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  const TypeInfo& want = at.field.refType();
  const Node* id = n.kind == NodeKind::Object ? componentRefObject(n, want, at) : &n;
  if (id == nullptr) return FieldRead::Failed;
  return refField(*id, &want, at, out);
}

const Node* Reader::componentRefObject(const Node& n, const TypeInfo& want, const FieldSite& at) {
  for (const data::Member& m : n.members)
    if (m.key != "object" && m.key != "component") {
      error(m.value, at, "unknown key " + inQuotes(m.key) + " in a reference");
      return nullptr;
    }
  const Node* id = n.find("object");
  if (id == nullptr) {
    error(n, at, "a reference needs \"object\"");
    return nullptr;
  }
  if (const Node* type = n.find("component")) {
    const TypeInfo* t = type->kind == NodeKind::String ? types_.find(type->text) : nullptr;
    if (t == nullptr) {
      error(*type, at, "unknown component type " + data::describe(*type));
      return nullptr;
    }
    if (!t->standsFor(want)) {
      error(*type, at, "expects a " + want.name + ", not a " + t->name);
      return nullptr;
    }
  }
  return id;
}

FieldRead Reader::readTemplateRef(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  if (n.kind != NodeKind::String) return failed(n, at, "expected a template id" + got(n));
  auto it = scene_->templates.find(n.text);
  if (it == scene_->templates.end()) return failed(n, at, "no template with id " + inQuotes(n.text));
  return set(out, static_cast<const ObjectTemplate*>(it->second.get()));
}

template <class Asset>
FieldRead Reader::readAsset(const Node& n, const FieldSite& at, FieldValueData& out,
                            const Asset* (AssetStore::*find)(std::string_view, std::string&)) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  if (n.kind != NodeKind::String) return failed(n, at, "expected an asset path" + got(n));
  std::string why;
  if (const Asset* asset = (assets_.*find)(n.text, why)) return set(out, asset);
  return failed(n, at, why);
}

// {"colorKeys": [[t, r, g, b], ...], "alphaKeys": [[t, a], ...]}, each list sorted by time.
FieldRead Reader::readGradient(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::Object)
    return failed(n, at, "expected {\"colorKeys\": [[t, r, g, b], ...], \"alphaKeys\": [[t, a], ...]}");
  auto g = std::make_shared<Gradient>();
  for (const data::Member& m : n.members)
    if (!readGradientKeys(m, at, *g)) return FieldRead::Failed;
  std::stable_sort(g->colorKeys.begin(), g->colorKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
  std::stable_sort(g->alphaKeys.begin(), g->alphaKeys.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return set(out, std::shared_ptr<const Gradient>(std::move(g)));
}

bool Reader::readGradientKeys(const data::Member& keys, const FieldSite& at, Gradient& out) {
  const bool colors = keys.key == "colorKeys";
  if (!colors && keys.key != "alphaKeys") {
    error(keys.value, at, "unknown key " + inQuotes(keys.key) + " in a gradient");
    return false;
  }
  if (keys.value.kind != NodeKind::Array || keys.value.items.size() > 8) {
    error(keys.value, at, keys.key + ": expected a list of at most 8 keys");
    return false;
  }
  const std::string where = std::string(at.where) + "." + keys.key;
  const Site site{at.object, where};
  for (const Node& k : keys.value.items) {
    float v[4] = {0, 1, 1, 1};
    const std::size_t count = colors ? 4 : 2;
    if (!readFloats(k, v, count, count, site, colors ? "[time, r, g, b]" : "[time, alpha]")) return false;
    if (colors) out.colorKeys.push_back({v[0], v[1], v[2], v[3]});
    else out.alphaKeys.push_back({v[0], v[1]});
  }
  return true;
}

FieldRead Reader::readBindings(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::Array) return failed(n, at, "expected a list of calls" + got(n));
  BindingsValue list;
  for (const Node& item : n.items)
    if (!readCall(item, at, list)) return FieldRead::Failed;
  return set(out, std::move(list));
}

// {"object": id, "component": type, "method": name}: a method the component's type describes.
bool Reader::readCall(const Node& item, const FieldSite& at, BindingsValue& out) {
  const Node* id = item.find("object");
  const Node* type = item.find("component");
  const Node* method = item.find("method");
  if (item.kind != NodeKind::Object || id == nullptr || type == nullptr || method == nullptr ||
      item.members.size() != 3) {
    error(item, at, "a call is {\"object\": id, \"component\": type, \"method\": name}");
    return false;
  }
  const TypeInfo* t = type->kind == NodeKind::String ? types_.find(type->text) : nullptr;
  if (t == nullptr) {
    error(*type, at, "unknown component type " + data::describe(*type));
    return false;
  }
  const MethodInfo* mi = method->kind == NodeKind::String ? t->findMethod(method->text) : nullptr;
  if (mi == nullptr) {
    error(*method, at, t->name + " has no method " + data::describe(*method) + " to call");
    return false;
  }
  if (!noteRef(*id, t, at)) return false;
  out.items.push_back({id->text, t, mi});
  return true;
}

FieldRead Reader::readCustom(const Node& n, const FieldSite& at, FieldValueData& out) {
  std::string why;
  std::shared_ptr<const void> value = at.field.readCustom(n, why);
  if (!value) return failed(n, at, why);
  return set(out, std::move(value));
}

bool Reader::checkRule(const Node& n, const FieldSite& at) {
  switch (at.field.rule) {
    case FieldRule::Any: return true;
    case FieldRule::NotNegative: {
      const bool negative = n.kind == NodeKind::Number
                                ? n.number < 0
                                : std::any_of(n.items.begin(), n.items.end(),
                                              [](const Node& i) { return i.kind == NodeKind::Number && i.number < 0; });
      if (negative) error(n, at, "must not be negative" + got(n));
      return !negative;
    }
    case FieldRule::Required:
      if (n.kind == NodeKind::String && n.text.empty()) {
        error(n, at, "must not be empty");
        return false;
      }
      return true;
  }
  return true;
}

// Objects --------------------------------------------------------------------------------------

bool Reader::declareId(const Node& at, const std::string& id, Scope& scope) {
  if (!scope.ids->try_emplace(id).second) {
    error(at, id, "", "duplicate id " + inQuotes(id) + (scope.inTemplate ? " in this template" : " in this scene"));
    return false;
  }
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

const ObjectTemplate* Reader::templateById(const std::string& id, const Node& at, std::string_view obj) {
  auto it = scene_->templates.find(id);
  if (it == scene_->templates.end()) {
    error(at, obj, "template", "no template with id " + inQuotes(id));
    return nullptr;
  }
  TemplateState& state = templateState_[id];
  if (state == TemplateState::Reading) {
    error(at, obj, "template", "template " + inQuotes(id) + " contains itself");
    return nullptr;
  }
  if (state == TemplateState::Unread) {
    if (templatesTooDeep_) return nullptr;  // the file is rejected already
    if (templatesReading_ >= kMaxTemplateNesting) {
      templatesTooDeep_ = true;
      error(at, obj, "template", "templates used inside templates more than " +
                                     std::to_string(kMaxTemplateNesting) + " deep");
      return nullptr;
    }
    state = TemplateState::Reading;
    ++templatesReading_;
    Scope scope;
    scope.ids = &templateIds_[id];
    scope.inTemplate = true;
    const Node& node = *templateNodes_[id];
    if (!readObject(node, it->second->root, scope, false, 0)) it->second->root = {};
    --templatesReading_;
    state = TemplateState::Read;
  }
  return it->second.get();
}

// Copies a template's tree under a new id, renaming the copied ids and the references among them.
void Reader::expandInstance(const ObjectBlueprint& tmpl, const std::string& tmplId, ObjectBlueprint& out,
                            const std::string& instanceId, Scope& scope) {
  const KindsById& local = templateIds_[tmplId];
  const std::string rootId = tmpl.id;
  auto rename = [&](const std::string& id) {
    if (!local.count(id)) return id;
    return id == rootId ? instanceId : instanceId + "/" + id;
  };
  std::function<void(ObjectBlueprint&, bool)> walk = [&](ObjectBlueprint& o, bool isRoot) {
    if (!isRoot) o.id = rename(o.id);
    auto& kinds = (*scope.ids)[o.id];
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

const Node* Reader::objectIdNode(const Node& n, int depth) {
  if (n.kind != NodeKind::Object) {
    error(n, "", "", "an object is a JSON object with an \"id\"" + got(n));
    return nullptr;
  }
  if (depth > kMaxObjectDepth) {
    error(n, "", "", "objects nested more than " + std::to_string(kMaxObjectDepth) + " deep");
    return nullptr;
  }
  const Node* idNode = n.find("id");
  if (idNode == nullptr || idNode->kind != NodeKind::String || idNode->text.empty()) {
    error(n, "", "", "an object needs an \"id\" (a non-empty string)");
    return nullptr;
  }
  return idNode;
}

bool Reader::readObject(const Node& n, ObjectBlueprint& out, Scope& scope, bool topLevel, int depth) {
  const Node* idNode = objectIdNode(n, depth);
  if (idNode == nullptr) return false;
  const std::string& id = idNode->text;
  // A duplicate id or a template that cannot be used rejects the object, but the rest of it is
  // still read so that every problem of the file is reported at once.
  bool ok = declareId(*idNode, id, scope);
  if (!countObjects(n, id, 1)) return false;
  out.id = id;
  out.name = id;
  if (ok && !scope.inTemplate) objectLines_[id] = idNode->line;

  // A template instance starts as a copy of its template; the keys below then override.
  const Node* tmpl = n.find("template");
  if (tmpl != nullptr) {
    const TemplateUse use = copyTemplate(*tmpl, id, out, scope, depth);
    if (use == TemplateUse::Abandoned) return false;
    if (use == TemplateUse::Refused) ok = false;
  }

  for (const data::Member& m : n.members) {
    const Node& v = m.value;
    const std::string& k = m.key;
    if (k == "id" || k == "template") continue;
    if (k == "name") ok = readText(v, out.name, {id, "name"}) && ok;
    else if (k == "tag") ok = readText(v, out.tag, {id, "tag"}) && ok;
    else if (k == "layer") ok = readLayer(v, out.layer, {id, "layer"}) && ok;
    else if (k == "active") ok = readFlag(v, out.active, {id, "active"}) && ok;
    else if (k == "position") ok = readVec3(v, out.position, {id, "position"}) && ok;
    else if (k == "rotation") ok = readVec3(v, out.rotation, {id, "rotation"}) && ok;
    else if (k == "scale") ok = readScale(v, out.scale, id) && ok;
    else if (k == "parent") ok = readParent(v, out, topLevel && !scope.inTemplate) && ok;
    else if (k == "components") ok = readComponents(v, out, id, scope, tmpl != nullptr) && ok;
    else if (k == "children") ok = readChildren(v, out, scope, depth) && ok;
    else error(m.line, id, "", "unknown field " + inQuotes(k)), ok = false;
  }
  return ok;
}

// Makes `out` a copy of the template `name` names (its own name, tag, components and children
// included), with the copied ids renamed under `id`.
TemplateUse Reader::copyTemplate(const Node& name, const std::string& id, ObjectBlueprint& out, Scope& scope,
                                 int depth) {
  if (name.kind != NodeKind::String) {
    error(name, id, "template", "expected a template id" + got(name));
    return TemplateUse::Refused;
  }
  const ObjectTemplate* tmpl = templateById(name.text, name, id);
  if (tmpl == nullptr) return TemplateUse::Refused;
  if (depth + heightOf(tmpl->root) > kMaxObjectDepth) {
    error(name, id, "template", "objects nested more than " + std::to_string(kMaxObjectDepth) +
                                    " deep with the objects of template " + inQuotes(name.text));
    return TemplateUse::Abandoned;
  }
  // The copy's root is this object, counted already.
  if (!countObjects(name, id, sizeOf(tmpl->root) - 1)) return TemplateUse::Abandoned;
  expandInstance(tmpl->root, name.text, out, id, scope);
  return TemplateUse::Copied;
}

bool Reader::readScale(const Node& v, Vec3& out, std::string_view obj) {
  if (!readVec3(v, out, {obj, "scale"})) return false;
  // A zero part flattens the object to nothing: its colliders and its world transform cannot be
  // inverted.
  if (out.x == 0.0f || out.y == 0.0f || out.z == 0.0f) {
    error(v, obj, "scale", "no part of the scale may be 0" + got(v));
    return false;
  }
  return true;
}

bool Reader::readParent(const Node& v, ObjectBlueprint& out, bool mayNameParent) {
  if (!mayNameParent) {
    error(v, out.id, "parent", "only objects at the top of the scene's list name a parent; nest children instead");
    return false;
  }
  if (v.kind != NodeKind::String || v.text.empty()) {
    error(v, out.id, "parent", "expected an object id" + got(v));
    return false;
  }
  out.parent = v.text;
  parentRefs_.emplace_back(&v, out.id);
  return true;
}

bool Reader::readChildren(const Node& v, ObjectBlueprint& out, Scope& scope, int depth) {
  if (v.kind != NodeKind::Array) {
    error(v, out.id, "children", "expected a list of objects" + got(v));
    return false;
  }
  bool ok = true;
  for (const Node& c : v.items) {
    ObjectBlueprint child;
    if (readObject(c, child, scope, false, depth + 1)) out.children.push_back(std::move(child));
    else ok = false;
  }
  return ok;
}

bool Reader::readComponents(const Node& list, ObjectBlueprint& out, std::string_view obj, Scope& scope,
                            bool overriding) {
  if (list.kind != NodeKind::Array) {
    error(list, obj, "components", "expected a list of components" + got(list));
    return false;
  }
  bool ok = true;
  for (const Node& c : list.items) ok = readComponent(c, out, obj, scope, overriding) && ok;
  return ok;
}

// One component; on an object made from a template (`overriding`), a component of a type the
// template has already takes the fields given here over the template's.
bool Reader::readComponent(const Node& c, ObjectBlueprint& out, std::string_view obj, Scope& scope,
                           bool overriding) {
  const TypeInfo* type = componentType(c, obj);
  if (type == nullptr) return false;
  bool ok = true;
  ComponentBlueprint* target = overriding ? componentOfType(out, type) : nullptr;
  if (target == nullptr && type->onePerObject && componentOfType(out, type) != nullptr) {
    error(*c.find("type"), obj, "", "a second " + type->name + " on one object (an object has at most one)");
    ok = false;
  }
  if (target == nullptr) {
    out.components.push_back({type, {}});
    target = &out.components.back();
    (*scope.ids)[out.id].push_back(type);
  }
  for (const data::Member& m : c.members) ok = readComponentField(m, *target, obj, scope) && ok;
  // A template may leave a required field to the objects made from it.
  if (!scope.inTemplate) ok = checkRequired(c, *target, obj) && ok;
  return ok;
}

const TypeInfo* Reader::componentType(const Node& c, std::string_view obj) {
  if (c.kind != NodeKind::Object) {
    error(c, obj, "components", "a component is an object with a \"type\"" + got(c));
    return nullptr;
  }
  const Node* typeNode = c.find("type");
  if (typeNode == nullptr || typeNode->kind != NodeKind::String) {
    error(c, obj, "", "a component needs \"type\" (a string)");
    return nullptr;
  }
  const TypeInfo* type = types_.find(typeNode->text);
  if (type == nullptr || type->create == nullptr) {
    error(*typeNode, obj, "", "unknown component type " + inQuotes(typeNode->text));
    return nullptr;
  }
  return type;
}

bool Reader::readComponentField(const data::Member& m, ComponentBlueprint& into, std::string_view obj,
                                const Scope& scope) {
  if (m.key == "type") return true;
  const std::string where = into.type->name + "." + m.key;
  const FieldInfo* f = into.type->findField(m.key);
  if (f == nullptr) {
    error(m.line, obj, where, "unknown field");
    return false;
  }
  if (!f->fromScene) {
    error(m.line, obj, where, "is private state and cannot be set in a scene");
    return false;
  }
  const FieldSite at{{obj, where}, *f, scope.inTemplate ? scope.ids : nullptr};
  FieldValue v{f, {}};
  switch (readField(m.value, at, v.data)) {
    case FieldRead::Unset: return true;
    case FieldRead::Failed: return false;
    case FieldRead::Set: break;
  }
  if (!checkRule(m.value, at)) return false;
  auto same = std::find_if(into.values.begin(), into.values.end(), [&](const FieldValue& e) { return e.field == f; });
  if (same != into.values.end()) *same = std::move(v);
  else into.values.push_back(std::move(v));
  return true;
}

bool Reader::checkRequired(const Node& component, const ComponentBlueprint& read, std::string_view obj) {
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

// The scene ------------------------------------------------------------------------------------

void Reader::readSettings(const Node& n) {
  if (n.kind != NodeKind::Object) {
    error(n, "", "settings", "expected an object" + got(n));
    return;
  }
  // Layers first: other settings and objects name them.
  if (const Node* l = n.find("layers")) readLayerNames(*l);
  if (layers_[0].empty()) layers_[0] = "Default";
  scene_->settings.layers = layers_;
  for (const data::Member& m : n.members)
    if (m.key != "layers") readSetting(m, scene_->settings);
}

void Reader::readLayerNames(const Node& n) {
  if (n.kind != NodeKind::Object) {
    error(n, "", "settings.layers", "expected an object of layer number to name, such as {\"8\": \"Ground\"}");
    return;
  }
  for (const data::Member& m : n.members) {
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

void Reader::readSetting(const data::Member& m, SceneSettings& s) {
  const Node& v = m.value;
  const std::string where = "settings." + m.key;
  const Site at{"", where};
  if (m.key == "fixedStep") {
    float f = 0;
    if (!readFloat(v, f, at)) return;
    if (f < 0.001f || f > 0.1f) error(v, at, "must lie between 0.001 and 0.1 seconds");
    else s.fixedStep = f;
  } else if (m.key == "maxStepsPerFrame") {
    if (v.kind != NodeKind::Number || !v.integral || v.integer < 1 || v.integer > 64)
      error(v, at, "expected a whole number from 1 to 64" + got(v));
    else s.maxStepsPerFrame = static_cast<int>(v.integer);
  } else if (m.key == "gravity") {
    readVec3(v, s.gravity, at);
  } else if (m.key == "seed") {
    if (v.kind != NodeKind::Number || !v.integral || v.integer < 0 || v.integer > UINT32_MAX)
      error(v, at, "expected a whole number from 0 to 4294967295" + got(v));
    else s.seed = static_cast<std::uint32_t>(v.integer);
  } else if (m.key == "sky") {
    std::string why;
    if (v.kind != NodeKind::String) error(v, at, "expected a material path" + got(v));
    else if (const Material* sky = assets_.material(v.text, why)) s.sky = sky;
    else error(v, at, why);
  } else if (m.key == "attribution") {
    const Node* endpoint = v.kind == NodeKind::Object && v.members.size() == 1 ? v.find("endpoint") : nullptr;
    if (endpoint == nullptr || endpoint->kind != NodeKind::String ||
        !(endpoint->text.starts_with("https://") || endpoint->text.starts_with("http://")))
      error(v, at, "expected {\"endpoint\": \"https://...\"}" + got(v));
    else s.attributionEndpoint = endpoint->text;
  } else {
    error(m.line, "", "settings", "unknown setting " + inQuotes(m.key));
  }
}

// Templates: every id is known before any is read, so templates may name each other.
void Reader::readTemplates(const Node& list) {
  if (list.kind != NodeKind::Array) {
    error(list, "", "templates", "expected a list of objects" + got(list));
    return;
  }
  for (const Node& t : list.items) {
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

void Reader::readObjects(const Node& list) {
  if (list.kind != NodeKind::Array) {
    error(list, "", "objects", "expected a list of objects" + got(list));
    return;
  }
  Scope scope;
  scope.ids = &sceneIds_;
  for (const Node& o : list.items) {
    ObjectBlueprint bp;
    if (readObject(o, bp, scope, true, 0)) scene_->objects.push_back(std::move(bp));
  }
}

const std::vector<const TypeInfo*>* Reader::kindsOf(const PendingRef& r) const {
  if (r.localIds != nullptr)
    if (auto it = r.localIds->find(r.target); it != r.localIds->end()) return &it->second;
  auto it = sceneIds_.find(r.target);
  return it == sceneIds_.end() ? nullptr : &it->second;
}

void Reader::checkRefs() {
  for (const PendingRef& r : refs_) {
    const std::vector<const TypeInfo*>* kinds = kindsOf(r);
    if (kinds == nullptr) {
      error(r.line, r.objectId, r.where, "no object with id " + inQuotes(r.target) + " in this scene");
      continue;
    }
    if (r.component == nullptr) continue;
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

void Reader::readScene(const Node& root) {
  if (root.kind != NodeKind::Object) {
    error(root, "", "", "a scene file is an object with \"objects\"");
    return;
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
  if (const Node* templates = root.find("templates")) readTemplates(*templates);
  if (const Node* objects = root.find("objects")) readObjects(*objects);
  else error(root, "", "", "a scene needs \"objects\" (a list)");
  checkRefs();
  checkParents();
  if (errors_.empty()) checkStartOverlaps();
}

Result<std::shared_ptr<SceneBlueprint>> Reader::read(std::string_view text, std::string defaultName) {
  auto parsed = data::parse(text);
  if (auto* e = std::get_if<data::ParseError>(&parsed))
    return fail(file_ + ":" + std::to_string(e->line) + ":" + std::to_string(e->column) + ": " + e->message);
  scene_ = std::make_shared<SceneBlueprint>();
  scene_->file = file_;
  scene_->name = std::move(defaultName);
  readScene(std::get<Node>(parsed));
  if (!errors_.empty()) return failAll(std::move(errors_));
  return std::move(scene_);
}

}  // namespace

SceneLoader::SceneLoader(const TypeRegistry& types, std::filesystem::path assetsRoot)
    : types_(types), assets_(std::move(assetsRoot)) {}

std::filesystem::path SceneLoader::fileOf(std::string_view name) const {
  return assets_.root() / "scenes" / (std::string(name) + ".json");
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadText(std::string_view text, const std::string& displayName) {
  std::string stem = std::filesystem::path(displayName).stem().string();
  Reader reader(types_, assets_, displayName);
  return reader.read(text, stem);
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadFile(const std::filesystem::path& file) {
  // Only a regular file within the parser's limit is read: a folder, a device such as /dev/zero
  // or a pipe is refused at once, and a larger file is never read whole.
  std::string text;
  if (auto error = readWholeFile(file, text, data::ParseLimits{}.maxBytes)) return fail(*error);
  auto scene = loadText(text, file.string());
  // Scenes are loaded by the name of their file, so a file that names its scene otherwise could
  // never be loaded by that name.
  const std::string stem = file.stem().string();
  if (scene && (*scene)->name != stem) {
    const std::size_t at = text.find("\"scene\"");
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(at, text.size())), '\n');
    return fail(file.string() + ":" + std::to_string(line) + ": scene: the file names the scene " +
                inQuotes((*scene)->name) + ", but scenes load by file name (" + inQuotes(stem) + ")");
  }
  return scene;
}

Result<std::shared_ptr<SceneBlueprint>> SceneLoader::loadNamed(std::string_view name) {
  // Scene names come from data and from the command line: they name a file in the scenes folder
  // and nothing else.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name == "." || name == "..")
    return fail("\"" + std::string(name) + "\" is not a scene name");
  const std::filesystem::path file = fileOf(name);
  if (!std::filesystem::exists(file)) return fail(file.string() + ": no such scene file");
  auto scene = loadFile(file);
  if (scene && (*scene)->name != name)
    return fail(file.string() + ": the file names the scene \"" + (*scene)->name + "\", not \"" +
                std::string(name) + "\"");
  return scene;
}

Result<std::shared_ptr<const SceneBlueprint>> SceneLoader::load(std::string_view name) {
  auto scene = loadNamed(name);
  if (!scene) return scene.failure();
  return std::shared_ptr<const SceneBlueprint>(std::move(*scene));
}

}  // namespace runner
