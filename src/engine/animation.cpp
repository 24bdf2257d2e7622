/*
 * Reads an animator's parameters and states from JSON and picks the state whose conditions hold.
 * The two read functions stop at the first error with a message. Animator::resolve() then flattens
 * both lists once into arrays: values by parameter index, conditions in state order. Ids from
 * param() index the values, the setters change them, and updateState() tests the conditions
 * against them. Enabled animators are listed in the AnimationSystem, which passes them the frame
 * time.
 */
#include "engine/animation.hpp"

#include <algorithm>
#include <cmath>

#include "engine/data/json.hpp"

namespace runner {

namespace {
using data::Node;
using data::NodeKind;
using ParamType = AnimatorParameterList::Type;

const char* typeName(ParamType t) { return t == ParamType::Bool ? "bool" : "float"; }
}  // namespace

// --- Scene data ---------------------------------------------------------------------------------

Result<AnimatorParameterList> AnimatorParameterList::read(const Node& json) {
  AnimatorParameterList out;
  if (json.kind != NodeKind::Array) {
    return fail("expected a list of parameters [{\"name\": ..., \"type\": \"bool\" or \"float\"}, ...]");
  }
  for (const Node& item : json.items) {
    const Node* name = item.find("name");
    const Node* type = item.find("type");
    if (item.kind != NodeKind::Object || name == nullptr || name->kind != NodeKind::String ||
        name->text.empty() || type == nullptr || type->kind != NodeKind::String) {
      return fail("a parameter is {\"name\": text, \"type\": \"bool\" or \"float\", \"default\": value}");
    }
    Declaration d;
    d.name = name->text;
    if (type->text == "bool") {
      d.type = Type::Bool;
    } else if (type->text == "float") {
      d.type = Type::Float;
    } else {
      return fail("parameter \"" + d.name + "\": type must be \"bool\" or \"float\", got " + data::describe(*type));
    }
    // The type is settled before this loop, so "default" may stand before "type" in the text.
    // Walking all members, instead of looking up "default" alone, lets a misspelt key be refused.
    for (const data::Member& m : item.members) {
      if (m.key == "name" || m.key == "type") continue;
      if (m.key != "default") {
        return fail("parameter \"" + d.name + "\": unknown key \"" + m.key + "\"");
      }
      if (d.type == Type::Bool && m.value.kind == NodeKind::Bool) {
        // A bool is kept as 1 or 0, so one float array can hold the values of both types.
        d.defaultValue = m.value.boolean ? 1.0f : 0.0f;
      } else if (d.type == Type::Float && m.value.kind == NodeKind::Number) {
        d.defaultValue = static_cast<float>(m.value.number);
      } else {
        return fail("parameter \"" + d.name + "\": default must be a " +
                (d.type == Type::Bool ? std::string("boolean") : std::string("number")));
      }
    }
    // Names must be unique because conditions and param() find a parameter by its name alone.
    for (const Declaration& other : out.items)
      if (other.name == d.name) {
        return fail("parameter \"" + d.name + "\" is declared twice");
      }
    out.items.push_back(std::move(d));
  }
  return out;
}

// Writes the default of every parameter, also where the source left it out.
std::string AnimatorParameterList::format(const AnimatorParameterList& list) {
  std::string s = "[";
  for (const Declaration& d : list.items) {
    // A length above 1 means an entry already follows the opening bracket.
    if (s.size() > 1) s += ',';
    s += "{\"name\":";
    appendJsonString(s, d.name);
    s += ",\"type\":\"";
    s += typeName(d.type);
    s += "\",\"default\":";
    if (d.type == Type::Bool) {
      s += d.defaultValue != 0.0f ? "true" : "false";
    } else {
      appendFloat(s, d.defaultValue);
    }
    s += '}';
  }
  s += ']';
  return s;
}

namespace {

using State = AnimatorStateList::State;

// Both bounds are allowed values. The message cuts the low bound to three characters and the high
// one to a whole number, so 0 and 60 read "from 0.0 to 60".
Result<float> number(const data::Member& m, const State& st, float low, float high) {
  if (m.value.kind != NodeKind::Number || m.value.number < low || m.value.number > high) {
    return fail("state \"" + st.name + "\": " + m.key + ": expected a number from " + std::to_string(low).substr(0, 3) +
                " to " + std::to_string(static_cast<int>(high)));
  }
  return static_cast<float>(m.value.number);
}

// Both "weight" and "at" may be left out, which keeps the defaults of ClipUse. "at" may be
// negative; only its order among the clips matters, and that is tested once the whole state is
// read.
Result<AnimatorStateList::ClipUse> readClipUse(const Node& n, const State& st) {
  AnimatorStateList::ClipUse use;
  const Node* clip = n.find("clip");
  if (n.kind != NodeKind::Object || clip == nullptr || clip->kind != NodeKind::String || clip->text.empty()) {
    return fail("state \"" + st.name + "\": a clip is {\"clip\": name, \"weight\": number} or {\"clip\": name, \"at\": number}");
  }
  use.clip = clip->text;
  for (const data::Member& m : n.members) {
    if (m.key == "clip") continue;
    if ((m.key != "weight" && m.key != "at") || m.value.kind != NodeKind::Number || !std::isfinite(m.value.number)) {
      return fail("state \"" + st.name + "\": clip \"" + use.clip + "\": expected \"weight\" or \"at\" (a number)");
    }
    if (m.key == "weight" && (m.value.number < 0 || m.value.number > 1000)) {
      return fail("state \"" + st.name + "\": clip \"" + use.clip + "\": weight is from 0 to 1000");
    }
    (m.key == "weight" ? use.weight : use.at) = static_cast<float>(m.value.number);
  }
  return use;
}

// The animation table's columns of one state: its clips and how they play.
Result<void> readPlayback(const data::Member& m, State& st) {
  // Shared by the keys whose value is a name; an empty text is refused like a missing one.
  auto name = [&]() -> Result<std::string> {
    if (m.value.kind != NodeKind::String || m.value.text.empty())
      return fail("state \"" + st.name + "\": " + m.key + ": expected a name");
    return m.value.text;
  };
  if (m.key == "clip") {
    auto clip = name();
    if (!clip) return clip.failure();
    // A single clip becomes a list of one, so later code has only the list to deal with.
    st.clips.push_back({*clip, 1.0f, 0.0f});
  } else if (m.key == "clips") {
    if (m.value.kind != NodeKind::Array || m.value.items.empty() || m.value.items.size() > 8)
      return fail("state \"" + st.name + "\": clips: expected a list of one to eight clips");
    for (const Node& item : m.value.items) {
      auto use = readClipUse(item, st);
      if (!use) return use.failure();
      st.clips.push_back(std::move(*use));
    }
  } else if (m.key == "blendBy" || m.key == "speedBy") {
    auto parameter = name();
    if (!parameter) return parameter.failure();
    (m.key == "blendBy" ? st.blendBy : st.speedBy) = *parameter;
  } else if (m.key == "fade") {
    auto fade = number(m, st, 0.0f, 60.0f);
    if (!fade) return fade.failure();
    st.fade = *fade;
  } else if (m.key == "speed") {
    auto speed = number(m, st, 0.0f, 100.0f);
    if (!speed) return speed.failure();
    st.speed = *speed;
  } else if (m.key == "loop") {
    if (m.value.kind != NodeKind::Bool) return fail("state \"" + st.name + "\": loop: expected true or false");
    st.loop = m.value.boolean;
  } else {
    // The caller takes "name" and "when" itself, so a key that gets this far is a mistake in the
    // data and is reported instead of ignored.
    return fail("state \"" + st.name + "\": unknown key \"" + m.key +
                "\" (a state has name, when, clip or clips, blendBy, speed, speedBy, fade and loop)");
  }
  return ok();
}

}  // namespace

// Keeps the states in the order of the text, which is also their priority in updateState().
Result<AnimatorStateList> AnimatorStateList::read(const Node& json) {
  AnimatorStateList out;
  if (json.kind != NodeKind::Array) {
    return fail("expected a list of states [{\"name\": ..., \"when\": {...}}, ...]");
  }
  for (const Node& item : json.items) {
    const Node* name = item.find("name");
    if (item.kind != NodeKind::Object || name == nullptr || name->kind != NodeKind::String) {
      return fail("a state is {\"name\": text, \"when\": {\"parameter\": value, ...}}");
    }
    State st;
    st.name = name->text;
    st.line = item.line;
    for (const data::Member& m : item.members) {
      if (m.key == "name") continue;
      if (m.key != "when") {
        if (auto played = readPlayback(m, st); !played) return played.failure();
        continue;
      }
      if (m.value.kind != NodeKind::Object) {
        return fail("state \"" + st.name + "\": \"when\" is an object of conditions");
      }
      // Parameter names are taken as they come, since the parameter list is not known here;
      // resolve() checks them and warns. Several conditions of one state must all hold.
      for (const data::Member& c : m.value.members) {
        Condition cond;
        cond.parameter = c.key;
        if (c.value.kind == NodeKind::Bool) {
          cond.isBool = true;
          cond.value = c.value.boolean;
        } else if (c.value.kind == NodeKind::Object && !c.value.members.empty()) {
          cond.isBool = false;
          // An object may give one bound or both. The has flags record which were given, so that a
          // bound of 0 differs from no bound.
          for (const data::Member& bound : c.value.members) {
            const bool above = bound.key == ">";
            if ((!above && bound.key != "<") || bound.value.kind != NodeKind::Number) {
              return fail("state \"" + st.name + "\": " + c.key + ": a float condition is {\">\": number, \"<\": number}");
            }
            (above ? cond.hasAbove : cond.hasBelow) = true;
            (above ? cond.above : cond.below) = static_cast<float>(bound.value.number);
          }
        } else {
          return fail("state \"" + st.name + "\": " + c.key + ": expected true, false or {\">\": number, \"<\": number}");
        }
        st.when.push_back(std::move(cond));
      }
    }
    // These two checks wait until all members are read, because keys may come in any order.
    if (item.find("clip") != nullptr && item.find("clips") != nullptr) {
      return fail("state \"" + st.name + "\": \"clip\" or \"clips\", not both");
    }
    if (!st.blendBy.empty()) {
      for (std::size_t i = 1; i < st.clips.size(); ++i)
        if (!(st.clips[i].at > st.clips[i - 1].at)) {
          return fail("state \"" + st.name + "\": blended by \"" + st.blendBy + "\", its clips' \"at\" values rise in order");
        }
    }
    out.items.push_back(std::move(st));
  }
  return out;
}

// The states as the game chooses them: names and conditions. The table's clip columns change
// only what is drawn, so a trace of the states reads the same with or without a model (the clips
// playing are the Animator's "layers" value).
std::string AnimatorStateList::format(const AnimatorStateList& list) {
  std::string s = "[";
  for (const State& st : list.items) {
    if (s.size() > 1) s += ',';
    s += "{\"name\":";
    appendJsonString(s, st.name);
    // A state without conditions is written without "when", which reads back as the same empty
    // list.
    if (!st.when.empty()) {
      s += ",\"when\":{";
      for (std::size_t i = 0; i < st.when.size(); ++i) {
        const Condition& c = st.when[i];
        if (i > 0) s += ',';
        appendJsonString(s, c.parameter);
        s += ':';
        if (c.isBool) {
          s += c.value ? "true" : "false";
          continue;
        }
        s += '{';
        if (c.hasAbove) {
          s += "\">\":";
          appendFloat(s, c.above);
        }
        if (c.hasBelow) {
          if (c.hasAbove) s += ',';
          s += "\"<\":";
          appendFloat(s, c.below);
        }
        s += '}';
      }
      s += '}';
    }
    s += '}';
  }
  s += ']';
  return s;
}

// --- Animator -----------------------------------------------------------------------------------

void Animator::describe(Describe<Animator>& d) {
  d.type("Animator");
  d.custom<&Animator::parameters_, AnimatorParameterList>("parameters");
  d.custom<&Animator::states_, AnimatorStateList>("states");
}

// Runs once, whichever of creation, param() or updateState() comes first. After it the state list
// must not change, because the resolved conditions point into it.
void Animator::resolve() {
  if (resolved_) return;
  resolved_ = true;
  const std::size_t n = parameters_.items.size();
  values_.resize(n);
  warned_.assign(n, 0);
  for (std::size_t i = 0; i < n; ++i) values_[i] = parameters_.items[i].defaultValue;
  for (const AnimatorStateList::State& st : states_.items) {
    for (const AnimatorStateList::Condition& c : st.when) {
      ResolvedCondition rc;
      rc.condition = &c;
      for (std::size_t i = 0; i < n; ++i)
        if (parameters_.items[i].name == c.parameter) rc.index = static_cast<std::int32_t>(i);
      const ParamType wanted = c.isBool ? ParamType::Bool : ParamType::Float;
      if (rc.index < 0) {
        engine().log().warning("Animator on \"" + object().name() + "\": state \"" + st.name +
                               "\" tests undeclared parameter \"" + c.parameter + "\"; it never holds");
      } else if (parameters_.items[static_cast<std::size_t>(rc.index)].type != wanted) {
        engine().log().warning("Animator on \"" + object().name() + "\": state \"" + st.name +
                               "\" tests parameter \"" + c.parameter + "\" as a " + typeName(wanted) +
                               "; it never holds");
        // A wrong type is treated like an undeclared name, so holds() refuses it and does not
        // compare a float as a bool.
        rc.index = -1;
      }
      // A condition that cannot be resolved is still added: dropping it would make its state
      // easier to enter.
      conditions_.push_back(rc);
    }
    // Marks where this state's conditions end; they begin where the previous state's end. States
    // with 2, 0 and 1 conditions give 2, 2, 3, so the second has an empty range.
    stateEnds_.push_back(static_cast<std::uint32_t>(conditions_.size()));
  }
  resolvePlayback();
}

// The state has to be chosen before startLayer() can be given it. With no state holding, no layer
// is started here.
void Animator::onCreate() {
  system_ = engine().system<AnimationSystem>();
  resolve();
  updateState();
  if (current_ >= 0) startLayer(current_);
}

void Animator::onEnable() {
  // The system keeps a plain pointer, so onDisable() has to take it out again before the animator
  // goes away.
  if (system_ != nullptr) system_->animators_.push_back(this);
}

void Animator::onDisable() {
  if (system_ == nullptr) return;
  auto& list = system_->animators_;
  // Closes the gap and keeps the others in their order.
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// A declared name gives its index, 0 or above. An undeclared one is remembered and gets -2, -3 and
// so on, the same id each time it is asked for, so its warning appears once. -1 is not handed out.
AnimatorParam Animator::param(std::string_view name) {
  resolve();
  for (std::size_t i = 0; i < parameters_.items.size(); ++i)
    if (parameters_.items[i].name == name) return {static_cast<std::int32_t>(i)};
  for (std::size_t i = 0; i < unknown_.size(); ++i)
    if (unknown_[i].name == name) return {-2 - static_cast<std::int32_t>(i)};
  unknown_.push_back({std::string(name), false});
  // The list has grown by now: the first unknown name makes its size 1 and gives -2, matching the
  // -2 - i of the search above.
  return {-1 - static_cast<std::int32_t>(unknown_.size())};
}

// The caller owns the flag, so each parameter or unknown name has a warning of its own.
void Animator::warnOnce(std::string_view name, bool& warned, const char* why) const {
  if (warned) return;
  warned = true;
  std::string line = "Animator on \"" + object().name() + "\": parameter \"";
  line += name;
  line += "\" ";
  line += why;
  engine().log().warning(line);
}

// The gate of all setters and getters. On false a setter changes nothing and a getter returns
// false or 0.
bool Animator::usable(AnimatorParam id, ParamType type) const {
  if (id.index >= 0 && static_cast<std::size_t>(id.index) < parameters_.items.size() && resolved_) {
    const auto& d = parameters_.items[static_cast<std::size_t>(id.index)];
    if (d.type == type) return true;
    // warnOnce() needs a bool to refer to, so the stored flag goes through a local one and is set
    // afterwards.
    bool warned = warned_[static_cast<std::size_t>(id.index)] != 0;
    warnOnce(d.name, warned, type == ParamType::Bool ? "is a float, not a bool" : "is a bool, not a float");
    warned_[static_cast<std::size_t>(id.index)] = 1;
    return false;
  }
  // Undoes the numbering of param(): -2 becomes 0 and -3 becomes 1. An id of -1, or an index past
  // the declared parameters, comes out negative and takes the last branch.
  const std::int32_t k = -2 - id.index;
  if (k >= 0 && static_cast<std::size_t>(k) < unknown_.size()) {
    Unknown& u = unknown_[static_cast<std::size_t>(k)];
    warnOnce(u.name, u.warned, "is not declared");
  } else if (!unresolvedWarned_) {
    // An id never resolved (or from another animator) has no name to report.
    unresolvedWarned_ = true;
    engine().log().warning("Animator on \"" + object().name() + "\": a parameter id was not resolved with param()");
  }
  return false;
}

// Only the value changes; the current state stays as it is until updateState() runs.
void Animator::setBool(AnimatorParam id, bool value) {
  if (usable(id, ParamType::Bool)) values_[static_cast<std::size_t>(id.index)] = value ? 1.0f : 0.0f;
}

void Animator::setFloat(AnimatorParam id, float value) {
  if (usable(id, ParamType::Float)) values_[static_cast<std::size_t>(id.index)] = value;
}

bool Animator::getBool(AnimatorParam id) const {
  return usable(id, ParamType::Bool) && values_[static_cast<std::size_t>(id.index)] != 0.0f;
}

float Animator::getFloat(AnimatorParam id) const {
  return usable(id, ParamType::Float) ? values_[static_cast<std::size_t>(id.index)] : 0.0f;
}

// Bounds are exclusive: with above 1 and below 3, a value of 2 holds while 1 and 3 do not. A bound
// that was not given does not restrict.
bool Animator::holds(const ResolvedCondition& rc) const {
  if (rc.index < 0) return false;
  const float v = values_[static_cast<std::size_t>(rc.index)];
  const AnimatorStateList::Condition& c = *rc.condition;
  if (c.isBool) return (v != 0.0f) == c.value;
  return (!c.hasAbove || v > c.above) && (!c.hasBelow || v < c.below);
}

// The first state in list order whose conditions all hold wins. One without conditions holds at
// once and hides those after it, so a fallback belongs at the end. If none holds, current_ stays
// -1.
void Animator::updateState() {
  resolve();
  current_ = -1;
  std::uint32_t begin = 0;
  for (std::size_t s = 0; s < stateEnds_.size(); ++s) {
    const std::uint32_t end = stateEnds_[s];
    bool all = true;
    for (std::uint32_t i = begin; i < end && all; ++i) all = holds(conditions_[i]);
    if (all) {
      current_ = static_cast<std::int32_t>(s);
      return;
    }
    // Moves on to the next state's range, also when the test above stopped early.
    begin = end;
  }
}

const std::string& Animator::state() const {
  // The result is a reference, so the empty name returned for no state has to outlive the call.
  static const std::string kNone;
  if (current_ < 0) return kNone;
  return states_.items[static_cast<std::size_t>(current_)].name;
}

// Appends the value to out without clearing it, and returns false for a key it does not know.
bool Animator::watchValue(std::string_view key, std::string& out) const {
  if (key == "state") {
    appendJsonString(out, state());
    return true;
  }
  if (key == "layers") {
    watchLayers(out);
    return true;
  }
  // Before resolve() the value array has not been filled, so parameters cannot be read yet.
  if (!key.starts_with("param.") || !resolved_) return false;
  // Skips the six characters of "param.", so "param.speed" looks for "speed".
  const std::string_view name = key.substr(6);
  for (std::size_t i = 0; i < parameters_.items.size(); ++i) {
    if (parameters_.items[i].name != name) continue;
    if (parameters_.items[i].type == ParamType::Bool) {
      out += values_[i] != 0.0f ? "true" : "false";
    } else {
      appendFloat(out, values_[i]);
    }
    return true;
  }
  return false;
}

// --- AnimationSystem ----------------------------------------------------------------------------

void AnimationSystem::advance(Engine& /*engine*/, float deltaTime) {
  // Goes in the order of enabling. An animator must not be enabled or disabled from within this
  // loop, since both change the list it walks.
  for (Animator* a : animators_) a->advance(deltaTime);
}

}  // namespace runner
