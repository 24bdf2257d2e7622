// Single values and component fields: one reader per kind of field.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "engine/binding.hpp"
#include "engine/check.hpp"
#include "engine/gradient.hpp"
#include "engine/scene/scene_reader.hpp"

namespace runner::scene_reading {

// Values ---------------------------------------------------------------------------------------

bool Reader::readFloat(const Node& n, float& out, const Site& at) {
  if (n.kind != NodeKind::Number) {
    error(n, at, "expected a number" + got(n));
    return false;
  }
  // Written as a negated comparison so that NaN is refused as well. It must precede the cast,
  // which is undefined for a double beyond float's range, such as 1e39.
  if (!(std::fabs(n.number) <= static_cast<double>(FLT_MAX))) {
    error(n, at, "number " + n.text + " is out of range for a single float");
    return false;
  }
  out = static_cast<float>(n.number);
  return true;
}

// `out` needs room for `maxCount` floats. Places past the end of a shorter list keep what the
// caller put there, and a failure part way leaves the earlier parts written, so callers read into
// a local array and copy it only on success.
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
  // Alpha starts at 1 and stays there when only three parts are given: [1, 0, 0] reads as opaque
  // red.
  float v[4] = {1, 1, 1, 1};
  if (!readFloats(n, v, 3, 4, at, "[r, g, b] or [r, g, b, a]")) return false;
  out = {v[0], v[1], v[2], v[3]};
  return true;
}

bool Reader::readLayer(const Node& n, int& out, const Site& at) {
  // A whole number from 0 to 31 is taken as it is, whether or not the scene names that layer.
  // Other numbers, such as 32 or 1.5, fall through to the kind check below and are refused there.
  if (n.kind == NodeKind::Number && n.integral && n.integer >= 0 && n.integer < 32) {
    out = static_cast<int>(n.integer);
    return true;
  }
  if (n.kind != NodeKind::String) {
    error(n, at, "expected a layer name or a number from 0 to 31" + got(n));
    return false;
  }
  // Unnamed layers have empty names, which are skipped so that "" can't match one of them. When
  // two layers share a name, the lower number wins.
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
  // Each reader reports its own error before it returns Failed, so the caller needs no message of
  // its own. Null gives Unset for object, component, template and asset references; the other
  // readers here leave null to their own kind checks. There is no default label, so a compiler
  // that warns about unhandled enum values can point here when a kind is added.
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
    case FieldKind::ModelRef: return readAsset(n, at, out, &AssetStore::model);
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
  // The range is checked on the wider integer before it is narrowed: 2147483647 passes and
  // 2147483648 is refused.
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
    // readLayer has kept `layer` within 0 to 31, so the shift is defined, and the unsigned 1 lets
    // it reach bit 31. Layers 0 and 3 add the bits 1 and 8; naming a layer twice changes nothing.
    mask.bits |= 1u << layer;
  }
  return set(out, mask);
}

// The value stored is the name's position in the field's list, so the order of that list must
// match the enum's numbering: "Capsule" in the renderer's mesh names is stored as 2. The match is
// exact, letter case included. A node that is no string skips the search and gets the same error
// as an unknown name.
FieldRead Reader::readEnum(const Node& n, const FieldSite& at, FieldValueData& out) {
  const auto& names = at.field.enumNames;
  if (n.kind == NodeKind::String)
    for (std::size_t i = 0; i < names.size(); ++i)
      if (n.text == names[i]) return set(out, static_cast<std::int32_t>(i));
  std::string list;
  for (const char* e : names) list += (list.empty() ? "" : ", ") + inQuotes(e);
  return failed(n, at, "expected one of " + list + got(n));
}

// Checks only that the node is a non-empty string; whether such an object exists is not decided
// here. The entry in `refs_` carries what a later check needs to report in the same words: line,
// object, place, id and the component type wanted, null when any object will do. The site's texts
// are copied into strings, so the entry does not depend on them after the call.
bool Reader::noteRef(const Node& idNode, const TypeInfo* kind, const FieldSite& at) {
  if (idNode.kind != NodeKind::String || idNode.text.empty()) {
    error(idNode, at, "expected an object id" + got(idNode));
    return false;
  }
  refs_.push_back({idNode.line, std::string(at.object), std::string(at.where), idNode.text, kind, at.localIds});
  return true;
}

// The field's value holds the id alone; the type wanted goes only into the noted reference.
FieldRead Reader::refField(const Node& idNode, const TypeInfo* kind, const FieldSite& at, FieldValueData& out) {
  return noteRef(idNode, kind, at) ? set(out, ObjectIdValue{idNode.text}) : FieldRead::Failed;
}

FieldRead Reader::readObjectRef(const Node& n, const FieldSite& at, FieldValueData& out) {
  // Null is a deliberate "no object": nothing is noted and no error is given.
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  return refField(n, nullptr, at, out);
}

// A component reference is the object's id, or {"object": id, "component": type} to say which
// kind of component it means (one that stands for the field's type).
FieldRead Reader::readComponentRef(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  const TypeInfo& want = at.field.refType();
  // The short form passes the node itself on, and noteRef refuses it if it is not a string. The
  // long form passes on the node under "object", so a bad id is reported at its own line.
  const Node* id = n.kind == NodeKind::Object ? componentRefObject(n, want, at) : &n;
  if (id == nullptr) return FieldRead::Failed;
  return refField(*id, &want, at, out);
}

// Returns a node inside `n`, valid as long as `n` is, or null once the error has been reported.
const Node* Reader::componentRefObject(const Node& n, const TypeInfo& want, const FieldSite& at) {
  // Unknown keys are refused first, so a misspelt "component" is an error and not a type check
  // silently left out.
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
    // The test runs from the named type to the field's type: a more specific component may be
    // named where a general one is wanted, not the reverse.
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
  // Unlike object ids, template ids are looked up at once, so a template must be in the scene's
  // map before a field that names it is read.
  auto it = scene_->templates.find(n.text);
  if (it == scene_->templates.end()) return failed(n, at, "no template with id " + inQuotes(n.text));
  // The map keeps owning the template. The pointer stays good while the map gains entries, since
  // each template has its own allocation, but it must not outlive the scene.
  return set(out, static_cast<const ObjectTemplate*>(it->second.get()));
}

// One body serves sounds, materials, sprites and models: `find` is the store's member function for
// the kind, and the asset type is deduced from it. A failure's messages from the store are
// reported at the field's own place in the scene. The value is a bare pointer, so the blueprint
// does not own the asset.
template <class Asset>
FieldRead Reader::readAsset(const Node& n, const FieldSite& at, FieldValueData& out,
                            Result<const Asset*> (AssetStore::*find)(std::string_view)) {
  if (n.kind == NodeKind::Null) return FieldRead::Unset;
  if (n.kind != NodeKind::String) return failed(n, at, "expected an asset path" + got(n));
  Result<const Asset*> asset = (assets_.*find)(n.text);
  if (!asset) return failed(n, at, asset.message());
  return set(out, *asset);
}

// {"colorKeys": [[t, r, g, b], ...], "alphaKeys": [[t, a], ...]}, each list sorted by time.
FieldRead Reader::readGradient(const Node& n, const FieldSite& at, FieldValueData& out) {
  if (n.kind != NodeKind::Object)
    return failed(n, at, "expected {\"colorKeys\": [[t, r, g, b], ...], \"alphaKeys\": [[t, a], ...]}");
  auto g = std::make_shared<Gradient>();
  // Either list may be left out, which leaves its keys empty; one bad member fails the whole
  // gradient.
  for (const data::Member& m : n.members)
    if (!readGradientKeys(m, at, *g)) return FieldRead::Failed;
  // A stable sort keeps keys of equal time in the order written, so a hard step made of two keys
  // at 0.5 keeps its first colour first.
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
  // Adds the list's name to the place shown in errors: a field at "ramp" reports its bad keys at
  // "ramp.colorKeys".
  const std::string where = std::string(at.where) + "." + keys.key;
  const Site site{at.object, where};
  for (const Node& k : keys.value.items) {
    float v[4] = {0, 1, 1, 1};
    // The same count is passed as least and most, so each key must have exactly that many parts:
    // [0.5, 1, 0, 0] is red at time 0.5, and [0.5, 0] is alpha 0 at that time.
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
  // One bad call fails the whole list, so a field never holds only some of its calls.
  for (const Node& item : n.items)
    if (!readCall(item, at, list)) return FieldRead::Failed;
  return set(out, std::move(list));
}

// {"object": id, "component": type, "method": name}: a method the component's type describes.
bool Reader::readCall(const Node& item, const FieldSite& at, BindingsValue& out) {
  const Node* id = item.find("object");
  const Node* type = item.find("component");
  const Node* method = item.find("method");
  // With all three keys found, a member count of 3 leaves no room for an unknown one.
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
  // The type must be known first, because the method is looked up among those that type describes.
  const MethodInfo* mi = method->kind == NodeKind::String ? t->findMethod(method->text) : nullptr;
  if (mi == nullptr) {
    error(*method, at, t->name + " has no method " + data::describe(*method) + " to call");
    return false;
  }
  // Noted last, so a call with a bad type or method leaves no reference behind. The named type
  // goes with it as the component wanted on the object.
  if (!noteRef(*id, t, at)) return false;
  out.items.push_back({id->text, t, mi});
  return true;
}

FieldRead Reader::readCustom(const Node& n, const FieldSite& at, FieldValueData& out) {
  // The field brings its own reader, which gets the raw node. The result comes back with its type
  // erased; the shared pointer still destroys it properly, but only code that knows the field's
  // type can cast it back.
  Result<std::shared_ptr<const void>> value = at.field.readCustom(n);
  if (!value) return failed(n, at, value.message());
  return set(out, std::move(*value));
}

// Looks at the node and its direct items, so a single number and the parts of a vector go through
// the same check. Anything that is not a number is passed over, because its kind is the field
// reader's concern. Only the first number outside is reported: with a range of -5 to 5, [1, 9, 12]
// names 9.
bool Reader::checkRange(const Node& n, const FieldRange& range, const Site& at) {
  const auto outside = [&](const Node& i) { return i.kind == NodeKind::Number && !range.holds(i.number); };
  const Node* bad = outside(n) ? &n : nullptr;
  for (const Node& item : n.items)
    if (bad == nullptr && outside(item)) bad = &item;
  // The wording depends on whether the node itself or one of its items is outside: a camera's
  // fieldOfView of 0 "must lie" in its range, while a vector is told that "each part must lie"
  // there.
  if (bad != nullptr) error(n, at, (bad == &n ? "must lie " : "each part must lie ") + rangeInWords(range) + got(*bad));
  return bad == nullptr;
}

// Range comes before the required rule, and the first failure returns, so one node gets at most
// one error here.
bool Reader::checkRule(const Node& n, const FieldSite& at) {
  if (!checkRange(n, at.field.range, at)) return false;
  // all_of is true for an empty string, so this catches both "" and a text of spaces and tabs; the
  // message then tells them apart. Nodes that are not strings pass this rule.
  if (at.field.rule == FieldRule::Required && n.kind == NodeKind::String &&
      std::all_of(n.text.begin(), n.text.end(), [](char c) { return c == ' ' || c == '\t'; })) {
    error(n, at, n.text.empty() ? "must not be empty" : "must not be blank");
    return false;
  }
  return true;
}

}  // namespace runner::scene_reading
