/*
 * Turns a run into a trace of one JSON object per line and handles the values watched in it. A
 * watch's text is parsed into a path, which can be checked against scenes and component types
 * before the run and is read from the live engine at each frame's end. The writer listens to the
 * engine and its log, gathering events as JSON fragments in one string per kind; ending a frame
 * joins them into a line and empties them for the next.
 */
#include "host/core/trace.hpp"

#include <algorithm>

#include "engine/assets.hpp"

namespace runner {

// Only the first two dots split the text. "Ball.position" gives object Ball, no component and key
// position; "Ball.Renderer.material.tint" gives component Renderer and key "material.tint", which
// keeps its own dot. An empty component is how the other functions recognise one of the object's
// own values.
Result<WatchPath> WatchPath::parse(const std::string& text) {
  WatchPath out;
  out.text = text;
  const auto dot = text.find('.');
  // Also refuses an empty object (".position") or nothing after the dot ("Ball.").
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    return fail("watch \"" + text + "\": expected OBJECT.position, OBJECT.active or OBJECT.Component.field");
  }
  out.object = text.substr(0, dot);
  const std::string rest = text.substr(dot + 1);
  if (rest == "position" || rest == "active" || rest == "localPosition" || rest == "localScale") {
    out.key = rest;
    return out;
  }
  const auto dot2 = rest.find('.');
  if (dot2 == std::string::npos || dot2 == 0 || dot2 + 1 == rest.size()) {
    return fail("watch \"" + text + "\": expected OBJECT.Component.field after the object");
  }
  out.component = rest.substr(0, dot2);
  out.key = rest.substr(dot2 + 1);
  return out;
}

namespace {
void appendVec3(std::string& out, Vec3 v) {
  out += '[';
  appendFloat(out, v.x);
  out += ',';
  appendFloat(out, v.y);
  out += ',';
  appendFloat(out, v.z);
  out += ']';
}
}  // namespace

namespace {

// Values components offer to watches beside their described fields (Component::watchValue);
// a key ending in '.' takes any name after it.
struct OfferedValues {
  const char* type;
  std::initializer_list<const char*> keys;
};
const OfferedValues kOffered[] = {
    {"Animator", {"state", "param."}},
    {"AudioSource", {"playing"}},
    {"ParticleSystem", {"stopped", "playing", "emitting", "liveCount"}},
    {"Renderer", {"material."}},
    {"Slider", {"fillFraction"}},
};

// Searches the whole tree below the object, depth first, and accepts a match on either id or name.
bool namesObject(const ObjectBlueprint& o, std::string_view idOrName) {
  if (o.id == idOrName || o.name == idOrName) return true;
  return std::any_of(o.children.begin(), o.children.end(),
                     [&](const ObjectBlueprint& c) { return namesObject(c, idOrName); });
}

// The object a copy made from a template at run time has: "ID#N" for each object ID of the
// template's tree (its root's id, a child's, or "INSTANCE/ID" inside an instance it holds), N the
// engine's count of objects made so far. "" when `id` has no such form.
std::string_view copiedId(std::string_view id) {
  // The last '#' is the one that counts, so "Coin#12" gives "Coin" and "a#1#2" gives "a#1".
  // "Coin#" and "#12" are refused here, which also guarantees that the count has a first character
  // to test below.
  const auto hash = id.rfind('#');
  if (hash == std::string_view::npos || hash == 0 || hash + 1 == id.size()) return {};
  const std::string_view count = id.substr(hash + 1);
  // The count must be all digits without a leading zero: "Coin#0" and "Coin#012" are not copies.
  if (count[0] == '0' || !std::all_of(count.begin(), count.end(), [](char c) { return c >= '0' && c <= '9'; })) return {};
  return id.substr(0, hash);
}

// Whether an object of `scene`, or a copy of one of its templates, has `idOrName` as its id or name.
bool sceneNames(const SceneBlueprint& scene, std::string_view idOrName) {
  const std::string_view copied = copiedId(idOrName);
  return std::any_of(scene.objects.begin(), scene.objects.end(), [&](const ObjectBlueprint& o) { return namesObject(o, idOrName); }) ||
         std::any_of(scene.templates.begin(), scene.templates.end(), [&](const auto& t) {
           // The stripped id is tried only against templates, since only their copies carry a
           // count; a scene's own objects must match the full text.
           return namesObject(t.second->root, idOrName) || (!copied.empty() && namesObject(t.second->root, copied));
         });
}

}  // namespace

// Checks in the order object, component type, key, so the error names the first part that is
// wrong. A component type only has to exist: whether the object carries such a component is not
// checked, and reading gives null if it does not.
Result<void> checkWatch(const WatchPath& w, const Engine& engine, const TypeRegistry& types,
                        std::span<const SceneBlueprint* const> scenes) {
  const std::string head = "watch \"" + w.text + "\": ";
  const SceneBlueprint* running = engine.activeScene();
  // An object passes if it is live now, named in the running scene's blueprint, or named in one of
  // the given scenes, so a watch may name something that does not exist yet.
  if (engine.findObject(w.object) == nullptr && (running == nullptr || !sceneNames(*running, w.object)) &&
      std::none_of(scenes.begin(), scenes.end(), [&](const SceneBlueprint* s) { return sceneNames(*s, w.object); }))
    return fail(head + "no object \"" + w.object + "\" in the scene or in any scene it may load");
  if (w.component.empty()) return ok();
  const TypeInfo* type = types.find(w.component);
  if (type == nullptr) return fail(head + "no component type \"" + w.component + "\" (runner types lists them)");
  if (type->findField(w.key) != nullptr) return ok();
  std::string known;
  for (const FieldInfo& f : type->fields) known += (known.empty() ? "" : ", ") + std::string(f.name);
  for (const OfferedValues& offered : kOffered) {
    const TypeInfo* base = types.find(offered.type);
    // Offered values also apply to types that stand for the listed one; a listed type that is not
    // registered is skipped.
    if (base == nullptr || !type->standsFor(*base)) continue;
    for (const std::string_view key : offered.keys) {
      // A key ending in '.' is a prefix that needs a name after it: "param.speed" passes for an
      // Animator, "param." alone does not. Other keys must match exactly.
      if (key.ends_with('.') ? w.key.starts_with(key) && w.key.size() > key.size() : w.key == key) return ok();
      known += (known.empty() ? "" : ", ") + std::string(key) + (key.ends_with('.') ? "NAME" : "");
    }
  }
  return fail(head + w.component + " has no field \"" + w.key + "\"; it has: " +
              (known.empty() ? "nothing to watch" : known));
}

// Returns text that goes into the JSON line unquoted. Anything that cannot be found reads as null,
// so a watched object may come and go during the run.
std::string readWatch(const Engine& engine, const WatchPath& w) {
  const SceneObject* o = engine.findObject(w.object);
  if (o == nullptr) return "null";
  std::string out;
  if (w.component.empty()) {
    if (w.key == "active") return o->activeSelf() ? "true" : "false";
    if (w.key == "position") appendVec3(out, o->position());
    else if (w.key == "localPosition") appendVec3(out, o->localPosition());
    else appendVec3(out, o->localScale());
    return out;
  }
  for (const auto& c : o->components()) {
    // The first component whose type name matches exactly decides the result; a second of the same
    // type is not tried.
    if (c->type().name != w.component) continue;
    if (const FieldInfo* f = c->type().findField(w.key)) return formatField(*f, *c);
    if (c->watchValue(w.key, out)) return out;
    return "null";
  }
  return "null";
}

// Registers its own address with the engine and the log, and the destructor takes both back, so
// the engine must outlive the writer.
TraceWriter::TraceWriter(Engine& engine, std::ostream& out, std::vector<WatchPath> watches)
    : engine_(engine), out_(out), watches_(std::move(watches)) {
  engine_.addObserver(this);
  engine_.log().addSink(this);
}

TraceWriter::~TraceWriter() {
  engine_.removeObserver(this);
  engine_.log().removeSink(this);
}

namespace {
// Items must already be valid JSON, as they are joined by commas without escaping; the brackets
// are added when the frame's line is built.
void addItem(std::string& list, const std::string& item) {
  if (!list.empty()) list += ',';
  list += item;
}
std::string objectItem(const SceneObject& o) {
  std::string s = "{\"id\":";
  appendJsonString(s, o.id());
  s += ",\"name\":";
  appendJsonString(s, o.name());
  s += '}';
  return s;
}
}  // namespace

void TraceWriter::objectCreated(const SceneObject& o) { addItem(created_, objectItem(o)); }
void TraceWriter::objectDestroyed(const SceneObject& o) { addItem(destroyed_, objectItem(o)); }

void TraceWriter::sceneLoaded(const SceneBlueprint& scene) {
  std::string s;
  appendJsonString(s, scene.name);
  addItem(scenes_, s);
}

void TraceWriter::soundPlayed(const SceneObject& source, const AudioClip& clip) {
  std::string s = "{\"source\":";
  appendJsonString(s, source.id());
  s += ",\"clip\":";
  appendJsonString(s, clip.path);
  s += '}';
  addItem(sounds_, s);
}

void TraceWriter::write(const LogLine& line) {
  // Written in place: a line a frame, without a string of its own.
  if (!log_.empty()) log_ += ',';
  log_ += "{\"level\":\"";
  log_ += levelName(line.level);
  log_ += "\",\"text\":";
  appendJsonString(log_, line.text);
  log_ += '}';
}

// Watches are read at this moment, while the event lists hold what has happened since the previous
// call. Lists with no events are left out of the line altogether.
void TraceWriter::endFrame() {
  const Time& t = engine_.time();
  line_ = "{\"frame\":" + std::to_string(t.frameCount) + ",\"time\":";
  appendFloat(line_, t.time);
  if (!scenes_.empty()) line_ += ",\"sceneLoaded\":[" + scenes_ + "]";
  if (!watches_.empty()) {
    line_ += ",\"watch\":{";
    for (std::size_t i = 0; i < watches_.size(); ++i) {
      if (i) line_ += ',';
      appendJsonString(line_, watches_[i].text);
      line_ += ':';
      line_ += readWatch(engine_, watches_[i]);
    }
    line_ += '}';
  }
  if (!log_.empty()) line_ += ",\"log\":[" + log_ + "]";
  if (!sounds_.empty()) line_ += ",\"sounds\":[" + sounds_ + "]";
  if (!created_.empty()) line_ += ",\"created\":[" + created_ + "]";
  if (!destroyed_.empty()) line_ += ",\"destroyed\":[" + destroyed_ + "]";
  line_ += "}\n";
  out_ << line_;
  // Emptied only after the line is written; an event that arrives from here on belongs to the next
  // line.
  created_.clear();
  destroyed_.clear();
  log_.clear();
  sounds_.clear();
  scenes_.clear();
}

}  // namespace runner
