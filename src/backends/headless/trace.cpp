/*
 * Turns a running engine into one line of JSON per frame. While a frame runs, the observer and log
 * callbacks append finished JSON fragments to comma-separated strings. endFrame wraps the strings
 * that hold something in arrays, adds the watched values as they stand at that moment, writes the
 * line and empties the strings. A watch is split into its parts once, by WatchPath::parse, but
 * readWatch looks its object up by name on every call, so objects may come and go during a run.
 */
#include "backends/headless/trace.hpp"

#include "engine/assets.hpp"

namespace runner {

// The first dot ends the object's name and the second the component's:
// "player.PlayerScript.playerHelth" gives "player", "PlayerScript" and "playerHelth". An object
// whose name holds a dot cannot be watched, while a key may hold more dots.
bool WatchPath::parse(const std::string& text, WatchPath& out, std::string& error) {
  out = WatchPath{};
  out.text = text;
  const auto dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) {
    error = "watch \"" + text + "\": expected OBJECT.position, OBJECT.active or OBJECT.Component.field";
    return false;
  }
  out.object = text.substr(0, dot);
  const std::string rest = text.substr(dot + 1);
  // These words leave the component empty, and that is how readWatch tells an object's own value
  // from a component's field.
  if (rest == "position" || rest == "active" || rest == "localPosition" || rest == "localScale") {
    out.key = rest;
    return true;
  }
  const auto dot2 = rest.find('.');
  if (dot2 == std::string::npos || dot2 == 0 || dot2 + 1 == rest.size()) {
    error = "watch \"" + text + "\": expected OBJECT.Component.field after the object";
    return false;
  }
  out.component = rest.substr(0, dot2);
  out.key = rest.substr(dot2 + 1);
  return true;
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
  // Only the first component of the named type is asked, and a declared field wins over
  // watchValue.
  for (const auto& c : o->components()) {
    if (c->type().name != w.component) continue;
    if (const FieldInfo* f = c->type().findField(w.key)) return formatField(*f, *c);
    if (c->watchValue(w.key, out)) return out;
    return "null";
  }
  return "null";
}

TraceWriter::TraceWriter(Engine& engine, std::ostream& out, std::vector<WatchPath> watches)
    : engine_(engine), out_(out), watches_(std::move(watches)) {
  engine_.addObserver(this);
  engine_.log().addSink(this);
}

// Both registrations are undone through the engine, so it must still be alive here.
TraceWriter::~TraceWriter() {
  engine_.removeObserver(this);
  engine_.log().removeSink(this);
}

namespace {
// The comma goes in only between items, so an empty string means that nothing happened and
// endFrame can leave the key out.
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
  std::string s = "{\"level\":\"";
  s += levelName(line.level);
  s += "\",\"text\":";
  appendJsonString(s, line.text);
  s += '}';
  addItem(log_, s);
}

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
  // Without this, every later line would repeat the frame's events.
  created_.clear();
  destroyed_.clear();
  log_.clear();
  sounds_.clear();
  scenes_.clear();
}

}  // namespace runner
