/*
 * Looks up component descriptions by name and writes the fields they describe as JSON text. A
 * field is reached through its FieldInfo: `address` gives an untyped pointer into the component
 * and `kind` picks the type it is cast back to, so the two must agree. formatField builds on the
 * append functions, which add to the end of the caller's string and keep what it holds. The
 * registry stores pointers, not copies, so each added TypeInfo must outlive it.
 */
#include "engine/reflect.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>

#include "engine/assets.hpp"
#include "engine/binding.hpp"
#include "engine/gradient.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/charconv.hpp"

namespace runner {

// The 1e15 limit keeps the cast within long long and sends infinities to "%g"; NaN goes there too,
// as it equals nothing. Whole numbers avoid "%g" because it keeps six significant digits: 1048576
// would read "1.04858e+06".
std::string numberInWords(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// An end that is not finite counts as open. Both ends are tested first, since either later test
// would also match and drop one of them.
std::string rangeInWords(const FieldRange& r) {
  const bool low = std::isfinite(r.least), high = std::isfinite(r.most);
  if (low && high) return "between " + numberInWords(r.least) + " and " + numberInWords(r.most);
  if (high) return "at most " + numberInWords(r.most);
  if (low) return "at least " + numberInWords(r.least);
  return "";
}

// The first match in description order wins. The result points into `fields`, so adding a field
// may leave it dangling.
const FieldInfo* TypeInfo::findField(std::string_view fieldName) const {
  for (const FieldInfo& f : fields)
    if (fieldName == f.name) return &f;
  return nullptr;
}

const MethodInfo* TypeInfo::findMethod(std::string_view methodName) const {
  for (const MethodInfo& m : methods)
    if (methodName == m.name) return &m;
  return nullptr;
}

// Keeps `types_` sorted by name, which find() relies on. A second type with a name already present
// is ignored.
void TypeRegistry::add(const TypeInfo& info) {
  auto at = std::lower_bound(types_.begin(), types_.end(), info.name,
                             [](const TypeInfo* t, const std::string& n) { return t->name < n; });
  if (at != types_.end() && (*at)->name == info.name) return;
  types_.insert(at, &info);
}

const TypeInfo* TypeRegistry::find(std::string_view name) const {
  auto at = std::lower_bound(types_.begin(), types_.end(), name,
                             [](const TypeInfo* t, std::string_view n) { return t->name < n; });
  // lower_bound gives the first name not less than the one sought, so equality must still be
  // checked: "B" among "A" and "C" lands on "C" and gives null.
  return (at != types_.end() && (*at)->name == name) ? *at : nullptr;
}

void appendFloat(std::string& out, float value) {
  // JSON has no way to write NaN or an infinity.
  if (!std::isfinite(value)) {
    out += "null";
    return;
  }
  char buf[32];
  auto r = toChars(buf, buf + sizeof buf, value);
  out.append(buf, r.ptr);
}

namespace {
// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 if it is not one (a stray
// continuation byte, a truncated or overlong sequence, a surrogate, past U+10FFFF).
std::size_t utf8Length(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  // Reads the first byte unchecked, so `s` must not be empty.
  const unsigned char b = byte(0);
  std::size_t n = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  // The narrowed second-byte ranges shut out overlong forms (after E0 and F0), surrogates (after
  // ED) and values past U+10FFFF (after F4). ED A0 80 would be U+D800; A0 is above 9F, so the
  // result is 0.
  if (b >= 0xC2 && b <= 0xDF) n = 2;
  else if (b >= 0xE0 && b <= 0xEF) n = 3, low = b == 0xE0 ? 0xA0 : 0x80, high = b == 0xED ? 0x9F : 0xBF;
  else if (b >= 0xF0 && b <= 0xF4) n = 4, low = b == 0xF0 ? 0x90 : 0x80, high = b == 0xF4 ? 0x8F : 0xBF;
  else return 0;
  // The size test must come first: it keeps byte(1) and the loop below inside `s`.
  if (s.size() < n || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < n; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return n;
}
}  // namespace

void appendJsonString(std::string& out, std::string_view s) {
  out += '"';
  while (!s.empty()) {
    // Plain characters, most of any text, go in as one run.
    const auto special = std::find_if(s.begin(), s.end(), [](char ch) {
      // Plain char may be signed, which would make bytes from 0x80 up negative and put them below
      // 0x20.
      const auto u = static_cast<unsigned char>(ch);
      return ch == '"' || ch == '\\' || u < 0x20 || u >= 0x80;
    });
    const auto plain = static_cast<std::size_t>(special - s.begin());
    out.append(s.data(), plain);
    s.remove_prefix(plain);
    if (s.empty()) break;
    const char c = s.front();
    std::size_t used = 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += buf;
    } else if (const std::size_t n = utf8Length(s); n > 0) {
      out.append(s.substr(0, n));
      used = n;
    } else {
      // Names come from files and the command line and may be any bytes; JSON text is UTF-8, so a
      // byte that starts no character is written as the replacement character.
      out += "\\ufffd";
    }
    // At least one byte goes each pass, so the loop ends. A bad byte takes only itself: C3 41
    // gives the replacement character, then "A".
    s.remove_prefix(used);
  }
  out += '"';
}

namespace {
void appendFloats(std::string& out, std::initializer_list<float> values) {
  out += '[';
  bool first = true;
  for (float v : values) {
    if (!first) out += ',';
    first = false;
    appendFloat(out, v);
  }
  out += ']';
}
void appendTarget(std::string& out, const SceneObject* o) {
  if (o == nullptr) out += "null";
  else appendJsonString(out, o->id());
}
}  // namespace

std::string formatField(const FieldInfo& f, const Component& component) {
  // `address` takes a mutable component; the value is only read here.
  void* at = f.address(const_cast<Component&>(component));
  std::string out;
  switch (f.kind) {
    case FieldKind::Bool: out = *static_cast<bool*>(at) ? "true" : "false"; break;
    case FieldKind::Int: out = std::to_string(*static_cast<std::int32_t*>(at)); break;
    case FieldKind::Enum: {
      const auto v = *static_cast<std::int32_t*>(at);
      // A value without a name is written as a bare number, so it stays visible and never indexes
      // past the list.
      if (v >= 0 && static_cast<std::size_t>(v) < f.enumNames.size()) appendJsonString(out, f.enumNames[static_cast<std::size_t>(v)]);
      else out = std::to_string(v);
      break;
    }
    case FieldKind::Float: appendFloat(out, *static_cast<float*>(at)); break;
    case FieldKind::String: appendJsonString(out, *static_cast<std::string*>(at)); break;
    case FieldKind::Vector2: {
      const Vec2 v = *static_cast<Vec2*>(at);
      appendFloats(out, {v.x, v.y});
      break;
    }
    case FieldKind::Vector3: {
      const Vec3 v = *static_cast<Vec3*>(at);
      appendFloats(out, {v.x, v.y, v.z});
      break;
    }
    case FieldKind::Rgba: {
      const Color c = *static_cast<Color*>(at);
      appendFloats(out, {c.r, c.g, c.b, c.a});
      break;
    }
    case FieldKind::Layers: out = std::to_string(static_cast<LayerMask*>(at)->bits); break;
    case FieldKind::ObjectRef: appendTarget(out, static_cast<Ref<SceneObject>*>(at)->get()); break;
    case FieldKind::ComponentRef: {
      // Ref<T> differs for each T, so the typed read goes through the description. The text is the
      // id of the owning object, so two components of one object read alike.
      const Component* c = f.readComponent(at);
      appendTarget(out, c ? &c->object() : nullptr);
      break;
    }
    case FieldKind::TemplateRef: {
      const auto* t = static_cast<AssetRef<ObjectTemplate>*>(at)->get();
      if (t == nullptr) out = "null";
      else appendJsonString(out, t->id);
      break;
    }
    // Assets are written by path, templates by id.
    case FieldKind::SoundRef: {
      const auto* a = static_cast<AssetRef<AudioClip>*>(at)->get();
      if (a == nullptr) out = "null";
      else appendJsonString(out, a->path);
      break;
    }
    case FieldKind::MaterialRef: {
      const auto* a = static_cast<AssetRef<Material>*>(at)->get();
      if (a == nullptr) out = "null";
      else appendJsonString(out, a->path);
      break;
    }
    case FieldKind::SpriteRef: {
      const auto* a = static_cast<AssetRef<Sprite>*>(at)->get();
      if (a == nullptr) out = "null";
      else appendJsonString(out, a->path);
      break;
    }
    case FieldKind::ModelRef: {
      const auto* a = static_cast<AssetRef<Model>*>(at)->get();
      if (a == nullptr) out = "null";
      else appendJsonString(out, a->path);
      break;
    }
    // The text is fixed, so a changed gradient does not show; a binding list likewise shows only
    // its length.
    case FieldKind::GradientValue: out = "\"gradient\""; break;
    case FieldKind::BindingList: out = std::to_string(static_cast<std::vector<Binding>*>(at)->size()); break;
    case FieldKind::Custom: out = f.formatCustom(at); break;
  }
  return out;
}

void labelReferences(Component& component) {
  // Only reference kinds have `setLabel`. The reference keeps the name's pointer, not a copy, and
  // assigning a new target leaves it in place, so labelling once is enough.
  for (const FieldInfo& f : component.type().fields)
    if (f.setLabel != nullptr) f.setLabel(f.address(component), f.name);
}

}  // namespace runner
