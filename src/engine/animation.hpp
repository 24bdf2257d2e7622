#pragma once
/// The animation controller: bool and float parameters declared in scene data, and a list of
/// named states chosen from the parameters once per frame.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.hpp"
#include "engine/engine.hpp"
#include "engine/model.hpp"
#include "engine/reflect.hpp"

namespace runner {

class AnimationSystem;

/// A parameter of one animator, resolved once (Animator::param) so that frame code never looks
/// names up. An id for an undeclared name stays usable: setting through it warns and does nothing.
struct AnimatorParam {
  std::int32_t index = -1;
};

/// The declared parameters: [{"name": "Start", "type": "bool"}, {"name": "run", "type": "float",
/// "default": 0}, …].
struct AnimatorParameterList {
  enum class Type : std::uint8_t { Bool, Float };
  struct Declaration {
    std::string name;
    Type type = Type::Bool;
    float defaultValue = 0.0f;  // a bool's default is true when this is not 0
  };
  std::vector<Declaration> items;

  static Result<AnimatorParameterList> read(const data::Node& json);
  static std::string format(const AnimatorParameterList& list);
};

/// The states, in priority order: [{"name": "goal", "when": {"Goal": true}}, {"name": "running",
/// "when": {"Start": true, "run": {">": 0.1}}}, {"name": "idle"}]. A bool condition asks for that
/// value; a float condition for a value above (">") and/or below ("<") a bound. The first state
/// whose conditions all hold is the current one; a state without "when" always holds.
///
/// The animation table: a state may also name the clips of the object's model that play while
/// it is current, and how:
///   "clip": "Run"                            one clip (weight 1), or
///   "clips": [{"clip": "Jog", "weight": 0.4}, {"clip": "Run", "weight": 0.6}]   fixed weights, or
///   "clips": [{"clip": "Jog", "at": 0.3}, {"clip": "Run", "at": 0.9}], "blendBy": "run"
///                                            weights from a float parameter, each clip full at its
///                                            "at" and fading linearly to its neighbours';
///   "fade": 0.2                              seconds of cross-fade from the clips before (0.2);
///   "speed": 1, "speedBy": "run"             playback rate, times a float parameter if named;
///   "loop": true                             wrap the clips (else each holds its last frame).
/// A state without clips leaves the clips before it playing.
struct AnimatorStateList {
  struct Condition {
    std::string parameter;
    bool isBool = true;
    bool value = true;  // for a bool
    bool hasAbove = false, hasBelow = false;
    float above = 0.0f, below = 0.0f;  // for a float: value > above, value < below
  };
  struct ClipUse {
    std::string clip;
    float weight = 1.0f;  // without blendBy
    float at = 0.0f;      // with blendBy: the parameter's value at which this clip is all
  };
  struct State {
    std::string name;
    std::vector<Condition> when;
    std::vector<ClipUse> clips;
    std::string blendBy;
    std::string speedBy;
    float speed = 1.0f;
    float fade = 0.2f;
    bool loop = true;
    int line = 0;  // in the scene file, for its messages
  };
  std::vector<State> items;

  static Result<AnimatorStateList> read(const data::Node& json);
  /// The states' names and conditions as JSON; the clip columns, which change only what is
  /// drawn, are left out, so that traces of a run are the same with a model or without one.
  static std::string format(const AnimatorStateList& list);
};

/// Holds the parameter values of an animated object and its current state. Values start at their
/// declared defaults; the state is chosen when the object is created and again at the end of
/// every frame in which the object is shown. Setting or reading an undeclared parameter (or one of
/// the other type) logs one warning per name and animator and changes nothing.
class Animator : public Component {
 public:
  /// The id of a parameter, for the setters below; call it once, at set-up.
  AnimatorParam param(std::string_view name);
  void setBool(AnimatorParam id, bool value);
  void setFloat(AnimatorParam id, float value);
  /// The value, or false / 0 (with the warning) for an undeclared parameter.
  bool getBool(AnimatorParam id) const;
  float getFloat(AnimatorParam id) const;
  /// The same by name: a lookup per call, for code outside the steady frame.
  void setBool(std::string_view name, bool value) { setBool(param(name), value); }
  void setFloat(std::string_view name, float value) { setFloat(param(name), value); }
  bool getBool(std::string_view name) { return getBool(param(name)); }
  float getFloat(std::string_view name) { return getFloat(param(name)); }

  /// The current state's name ("" when no state holds or none are declared).
  const std::string& state() const;
  /// Chooses the state from the parameters now (the animation system does it every frame).
  void updateState();
  /// One frame of `seconds`: the clips playing advance and cross-fade, then the state is chosen
  /// again; a new state with clips starts fading in (the animation system does it every frame).
  void advance(float seconds);

  /// A clip of the model playing now: its index in the model, where in it, and its share of
  /// the pose (the shares of all playing clips sum to 1).
  struct ClipPlay {
    std::int32_t clip = -1;
    float time = 0.0f;
    float weight = 0.0f;
  };
  /// The states' clips playing now in `model` (clip names it lacks are left out), newest state
  /// first; empty when no state names a clip. Resolves the names once per model.
  std::span<const ClipPlay> playing(const Model& model) const;
  /// Cross-fades in flight at most: older ones are dropped.
  static constexpr std::size_t kMaxLayers = 4;
  static constexpr std::size_t kMaxClipsPerState = 8;

  static void describe(Describe<Animator>& d);
  /// "param.NAME" (the value), "state" (the current state's name) and "layers" (the states
  /// whose clips play, newest first, with their time and share: [["run", 0.5, 1], ...]).
  bool watchValue(std::string_view key, std::string& out) const override;

 protected:
  void onCreate() override;
  void onEnable() override;
  void onDisable() override;

 private:
  struct Unknown {
    std::string name;
    bool warned = false;
  };
  struct ResolvedCondition {
    std::int32_t index = -1;  // -1: names no declared parameter; never holds
    const AnimatorStateList::Condition* condition = nullptr;
  };
  void resolve();
  /// Checks an id for use as `type`; warns once and returns false when it does not fit.
  bool usable(AnimatorParam id, AnimatorParameterList::Type type) const;
  void warnOnce(std::string_view name, bool& warned, const char* why) const;
  bool holds(const ResolvedCondition& c) const;

  AnimatorParameterList parameters_;
  AnimatorStateList states_;
  std::vector<float> values_;                 // by declared index; a bool is 0 or 1
  mutable std::vector<std::uint8_t> warned_;  // by declared index: a type misuse was reported
  mutable std::vector<Unknown> unknown_;      // undeclared names asked for; ids −2, −3, …
  std::vector<ResolvedCondition> conditions_;
  std::vector<std::uint32_t> stateEnds_;      // per state: end of its conditions in conditions_
  std::int32_t current_ = -1;
  bool resolved_ = false;

  // The clips' playback: a state with clips that becomes current starts a layer fading in over
  // the older ones. Layer 0 is the newest; the last one is always whole (blend 1).
  struct Layer {
    std::int32_t state = -1;
    float time = 0.0f;
    float blend = 1.0f;  // how far this layer has faded in over those below it
  };
  void resolvePlayback();
  float layerSpeed(const Layer& layer) const;
  void watchLayers(std::string& out) const;
  float parameterValue(std::int32_t index) const;
  void startLayer(std::int32_t state);
  std::array<Layer, kMaxLayers> layers_{};
  std::size_t layerCount_ = 0;
  bool hasClips_ = false;
  std::vector<std::int32_t> blendBy_, speedBy_;  // per state: the parameter's index, or -1
  // Clip names resolved against one model: per state, its clips' indices from clipStart_[state].
  mutable std::uint64_t clipsOf_ = 0;  // the model's serial
  mutable std::vector<std::int32_t> clipIndex_;
  mutable std::vector<std::uint32_t> clipStart_;
  mutable std::array<ClipPlay, kMaxLayers * kMaxClipsPerState> playing_{};
  mutable bool unresolvedWarned_ = false;
  AnimationSystem* system_ = nullptr;
};

/// Updates the states of the shown animators at the end of each frame, in the order they were
/// shown.
class AnimationSystem final : public EngineSystem {
 public:
  AnimationSystem() { animators_.reserve(64); }
  void advance(Engine& engine, float deltaTime) override;

 private:
  friend class Animator;
  std::vector<Animator*> animators_;
};

}  // namespace runner
