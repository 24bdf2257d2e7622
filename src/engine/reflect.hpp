#pragma once
/// One description of each component type: its name, how to make it, its fields and the methods
/// that scene data and delayed calls reach by name. Loading, validation, traces and watches all
/// read this description.
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/component.hpp"
#include "engine/math.hpp"
#include "engine/model.hpp"
#include "engine/ref.hpp"
#include "engine/result.hpp"

namespace runner {

namespace data {
struct Node;
}
struct ObjectTemplate;
class AudioClip;
class Material;
class Sprite;
struct Gradient;
struct Binding;

/// A set of physics layers (bit i: layer i).
struct LayerMask {
  std::uint32_t bits = 0;
  bool contains(int layer) const { return layer >= 0 && layer < 32 && ((bits >> layer) & 1u) != 0; }
  friend bool operator==(const LayerMask&, const LayerMask&) = default;
};

/// The kinds of value a described field can hold.
enum class FieldKind : std::uint8_t {
  Bool,
  Int,
  Float,
  String,
  Vector2,
  Vector3,
  Rgba,          // Color
  Layers,        // LayerMask
  Enum,          // an int chosen by name from a list
  ObjectRef,     // Ref<SceneObject>
  ComponentRef,  // Ref<T> for a component type T
  TemplateRef,   // AssetRef<ObjectTemplate>
  SoundRef,      // AssetRef<AudioClip>
  MaterialRef,   // AssetRef<Material>
  SpriteRef,     // AssetRef<Sprite>
  ModelRef,      // AssetRef<Model>
  GradientValue, // Gradient
  BindingList,   // std::vector<Binding>
  Custom,        // any type, with its own reader of the scene's JSON value
};

struct TypeInfo;

/// What scene data must hold in a field beyond its kind; the loader reports a breach at the
/// field's line. For [x, y, z] values the rule holds for each part.
enum class FieldRule : std::uint8_t {
  Any,
  Required,  ///< must be set in the scene, and not to an empty or blank text
  /// A reference the behaviour uses in every frame without testing it: a scene may leave it
  /// unset (each frame then logs the missing reference), and `runner check` warns that it does.
  ReadEveryFrame,
};

/// The numbers scene data may give a field: whole numbers, floats, and each part of [x, y] and
/// [x, y, z] values. The loader refuses anything outside at the field's line. Counts, sizes and
/// capacities carry one, so that no file can ask for more memory or time than a game has, and so
/// do the values the physics multiplies, so that no file makes it compute infinities.
struct FieldRange {
  double least = -std::numeric_limits<double>::infinity();
  double most = std::numeric_limits<double>::infinity();
  bool holds(double v) const { return v >= least && v <= most; }
};

/// One described field.
struct FieldInfo {
  const char* name = "";
  FieldKind kind = FieldKind::Bool;
  /// Settable from scene data; false for private state, which always starts at its default.
  bool fromScene = true;
  FieldRule rule = FieldRule::Any;
  /// For numbers: the values scene data may give.
  FieldRange range;
  /// Changes only how the object is drawn (the model a renderer shows), never what the game
  /// computes: a trace of every field of an object leaves it out; a watch naming it reads it.
  bool drawingOnly = false;
  /// The address of the field in a component of the described type.
  void* (*address)(Component&) = nullptr;
  /// For ComponentRef: the type the reference must point at (resolved lazily).
  const TypeInfo& (*refType)() = nullptr;
  /// For Enum: the names of the values 0, 1, 2, …
  std::span<const char* const> enumNames;
  /// For references (Ref, AssetRef): names the field in the reference, for error lines.
  void (*setLabel)(void* field, const char* label) = nullptr;
  /// For ComponentRef: writes a target (already checked to be of refType) / reads it.
  void (*assignComponent)(void* field, Component* target) = nullptr;
  Component* (*readComponent)(const void* field) = nullptr;
  /// For Custom: reads the JSON value into a new value (or the reason there is none), copies a
  /// read value into a field, and writes a field as JSON.
  Result<std::shared_ptr<const void>> (*readCustom)(const data::Node& json) = nullptr;
  void (*assignCustom)(void* field, const void* value) = nullptr;
  std::string (*formatCustom)(const void* field) = nullptr;
};

/// One method reachable by name (UI bindings, delayed calls).
struct MethodInfo {
  const char* name = "";
  void (*call)(Component&) = nullptr;
};

/// The description of one component type.
struct TypeInfo {
  std::string name;
  std::unique_ptr<Component> (*create)() = nullptr;
  /// A Behaviour: the engine calls its frame steps.
  bool isBehaviour = false;
  /// An object may carry at most one component of this type (a second rigid body would leave
  /// the object with two bodies in the physics world).
  bool onePerObject = false;
  /// Every described type this one derives from (Describe::inherit; a base's describe adds its
  /// own bases here too, so the list holds them all).
  std::vector<const TypeInfo*> bases;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  /// The animator parameters a behaviour of this type sets on its object's Animator, for the
  /// checks of a scene's animation table (a row testing a parameter nothing sets).
  std::vector<const char*> animatorParameters;

  const FieldInfo* findField(std::string_view name) const;
  /// This type is `other` or derives from it (as far as the descriptions say): it may stand in
  /// for `other` in a reference, and a lookup of `other`'s components finds it.
  bool standsFor(const TypeInfo& other) const {
    if (this == &other) return true;
    for (const TypeInfo* b : bases)
      if (b == &other) return true;
    return false;
  }
  const MethodInfo* findMethod(std::string_view name) const;
};

namespace detail {
template <class M>
struct FieldKindOf;
template <> struct FieldKindOf<bool> { static constexpr FieldKind kind = FieldKind::Bool; };
template <> struct FieldKindOf<std::int32_t> { static constexpr FieldKind kind = FieldKind::Int; };
template <> struct FieldKindOf<float> { static constexpr FieldKind kind = FieldKind::Float; };
template <> struct FieldKindOf<std::string> { static constexpr FieldKind kind = FieldKind::String; };
template <> struct FieldKindOf<Vec2> { static constexpr FieldKind kind = FieldKind::Vector2; };
template <> struct FieldKindOf<Vec3> { static constexpr FieldKind kind = FieldKind::Vector3; };
template <> struct FieldKindOf<Color> { static constexpr FieldKind kind = FieldKind::Rgba; };
template <> struct FieldKindOf<LayerMask> { static constexpr FieldKind kind = FieldKind::Layers; };
template <> struct FieldKindOf<Ref<SceneObject>> { static constexpr FieldKind kind = FieldKind::ObjectRef; };
template <> struct FieldKindOf<AssetRef<ObjectTemplate>> { static constexpr FieldKind kind = FieldKind::TemplateRef; };
template <> struct FieldKindOf<AssetRef<AudioClip>> { static constexpr FieldKind kind = FieldKind::SoundRef; };
template <> struct FieldKindOf<AssetRef<Material>> { static constexpr FieldKind kind = FieldKind::MaterialRef; };
template <> struct FieldKindOf<AssetRef<Sprite>> { static constexpr FieldKind kind = FieldKind::SpriteRef; };
template <> struct FieldKindOf<AssetRef<Model>> { static constexpr FieldKind kind = FieldKind::ModelRef; };
template <> struct FieldKindOf<Gradient> { static constexpr FieldKind kind = FieldKind::GradientValue; };
template <> struct FieldKindOf<std::vector<Binding>> { static constexpr FieldKind kind = FieldKind::BindingList; };
template <class T> struct FieldKindOf<Ref<T>> { static constexpr FieldKind kind = FieldKind::ComponentRef; };

template <class M> struct MemberTraits;
template <class C, class F> struct MemberTraits<F C::*> { using Class = C; using Field = F; };
template <class M> struct MethodTraits;
template <class C> struct MethodTraits<void (C::*)()> { using Class = C; };

template <class T> struct RefTarget { using type = void; };
template <class T> struct RefTarget<Ref<T>> { using type = T; };
}  // namespace detail

template <class T>
const TypeInfo& typeInfo();

/// Builds a TypeInfo; handed to each component type's static `describe` function:
///
///   static void describe(Describe<PlayerScript>& d) {
///     d.type("PlayerScript");
///     d.field<&PlayerScript::runSpeed>("runSpeed");
///     d.state<&PlayerScript::lastTapTime>("lastTapTime");
///     d.method<&PlayerScript::startMove>("startMove");
///   }
template <class T>
class Describe {
 public:
  explicit Describe(TypeInfo& info) : info_(info) {}

  /// The type's name as scene data writes it.
  void type(const char* name) { info_.name = name; }

  /// A field that scene data may set, with what its value must hold.
  template <auto Member>
  void field(const char* name, FieldRule rule = FieldRule::Any) {
    add<Member>(name, true, {});
    info_.fields.back().rule = rule;
  }
  /// A number field that scene data may set within `range` (each part of a vector).
  template <auto Member>
  void field(const char* name, FieldRange range) {
    add<Member>(name, true, {});
    info_.fields.back().range = range;
  }
  /// A field that scene data may set and that changes only what is drawn (FieldInfo::drawingOnly).
  template <auto Member>
  void drawingField(const char* name) {
    add<Member>(name, true, {});
    info_.fields.back().drawingOnly = true;
  }
  /// An object may carry at most one component of this type.
  void onePerObject() { info_.onePerObject = true; }
  /// The animator parameters the behaviour sets on its object's Animator.
  void setsAnimatorParameters(std::span<const char* const> names) {
    info_.animatorParameters.assign(names.begin(), names.end());
  }
  /// A field that always starts at its default (private state); traces still read it.
  template <auto Member>
  void state(const char* name) {
    add<Member>(name, false, {});
  }
  /// An int field chosen by name in scene data: names[i] stands for i.
  template <auto Member>
  void enumField(const char* name, std::span<const char* const> names) {
    add<Member>(name, true, names);
  }
  /// A field of any type F that reads its own JSON form. `Codec` has
  ///   static Result<F> read(const data::Node&);
  ///   static std::string format(const F&);   // JSON
  template <auto Member, class Codec>
  void custom(const char* name, FieldRule rule = FieldRule::Any) {
    using F = typename detail::MemberTraits<decltype(Member)>::Field;
    FieldInfo f;
    f.name = name;
    f.kind = FieldKind::Custom;
    f.address = [](Component& c) -> void* { return &(static_cast<T&>(c).*Member); };
    f.readCustom = [](const data::Node& json) -> Result<std::shared_ptr<const void>> {
      Result<F> value = Codec::read(json);
      if (!value) return value.failure();
      return std::shared_ptr<const void>(std::make_shared<const F>(std::move(*value)));
    };
    f.assignCustom = [](void* field, const void* value) { *static_cast<F*>(field) = *static_cast<const F*>(value); };
    f.formatCustom = [](const void* field) { return Codec::format(*static_cast<const F*>(field)); };
    f.rule = rule;
    info_.fields.push_back(f);
  }
  /// A method reachable by name: void T::method().
  template <auto Method>
  void method(const char* name) {
    info_.methods.push_back(MethodInfo{name, [](Component& c) { (static_cast<T&>(c).*Method)(); }});
  }
  /// Takes the fields and methods of a described base type.
  template <class Base>
  void inherit() {
    Describe<Base> base(info_);
    std::string keep = info_.name;
    Base::describe(base);
    info_.name = keep;
    info_.bases.push_back(&typeInfo<Base>());
  }

 private:
  template <auto Member>
  void add(const char* name, bool fromScene, std::span<const char* const> names) {
    using Traits = detail::MemberTraits<decltype(Member)>;
    using F = typename Traits::Field;
    FieldInfo f;
    f.name = name;
    f.fromScene = fromScene;
    if constexpr (std::is_same_v<F, std::int32_t>) {
      f.kind = names.empty() ? FieldKind::Int : FieldKind::Enum;
    } else {
      f.kind = detail::FieldKindOf<F>::kind;
    }
    f.enumNames = names;
    f.address = [](Component& c) -> void* { return &(static_cast<T&>(c).*Member); };
    if constexpr (requires(F& v) { v.setLabel(""); }) {
      f.setLabel = [](void* p, const char* label) { static_cast<F*>(p)->setLabel(label); };
    }
    if constexpr (detail::FieldKindOf<F>::kind == FieldKind::ComponentRef) {
      using Target = typename detail::RefTarget<F>::type;
      f.refType = []() -> const TypeInfo& { return typeInfo<Target>(); };
      f.assignComponent = [](void* p, Component* c) {
        *static_cast<F*>(p) = static_cast<Target*>(c);
      };
      f.readComponent = [](const void* p) -> Component* { return static_cast<const F*>(p)->get(); };
    }
    info_.fields.push_back(f);
  }

  TypeInfo& info_;
};

namespace detail {
/// T's description, from T::describe. Kept out of line, so that typeInfo stays small enough to
/// inline where components are looked up by kind.
template <class T>
[[gnu::noinline]] TypeInfo describeType() {
  TypeInfo i;
  Describe<T> d(i);
  T::describe(d);
  if constexpr (!std::is_abstract_v<T>) {
    i.create = []() -> std::unique_ptr<Component> { return std::make_unique<T>(); };
  }
  i.isBehaviour = std::is_base_of_v<Behaviour, T>;
  return i;
}
}  // namespace detail

/// The one description of T, built on first use from T::describe.
template <class T>
const TypeInfo& typeInfo() {
  static const TypeInfo info = detail::describeType<T>();
  return info;
}

/// `component` as a T, or null when it is none: told by its described type (TypeInfo::standsFor),
/// not by the C++ runtime's cast, whose failures compare type names.
template <class T>
T* componentAs(Component* component) {
  if (component == nullptr) return nullptr;
  if constexpr (std::is_same_v<T, Behaviour>) {
    return component->type().isBehaviour ? static_cast<Behaviour*>(component) : nullptr;
  } else {
    return component->type().standsFor(typeInfo<T>()) ? static_cast<T*>(component) : nullptr;
  }
}
template <class T>
const T* componentAs(const Component* component) {
  return componentAs<T>(const_cast<Component*>(component));
}

/// Calls `fn(T&)` for each component of `object` that is a T, in order; `fn` must not add or
/// remove components of `object`.
template <class T, class Fn>
void forEachComponent(const SceneObject& object, Fn fn) {
  const TypeInfo& kind = typeInfo<T>();
  for (const auto& c : object.components())
    if (c->type().standsFor(kind)) fn(static_cast<T&>(*c));
}

/// The component types a scene may name, by name.
class TypeRegistry {
 public:
  template <class T>
  void add() {
    add(typeInfo<T>());
  }
  void add(const TypeInfo& info);
  /// The type of that name, or null.
  const TypeInfo* find(std::string_view name) const;
  std::span<const TypeInfo* const> all() const { return types_; }

  /// The reader of the model files that scenes name (a backend's: the engine reads no model
  /// format itself); scene loaders made with this registry use it. Without one, a scene naming a
  /// model is refused.
  void setModelReader(ModelReader reader) { modelReader_ = reader; }
  ModelReader modelReader() const { return modelReader_; }

 private:
  std::vector<const TypeInfo*> types_;  // sorted by name
  ModelReader modelReader_ = nullptr;
};

/// A field's value as JSON (floats in shortest round-trip form; references as the target's id
/// or null).
std::string formatField(const FieldInfo& field, const Component& component);
/// `s` as a quoted JSON string.
void appendJsonString(std::string& out, std::string_view s);
/// A range in words, as messages and listings give it: "between 0 and 10000", "at most 1024",
/// "at least 0", or "" for a field that takes any number.
std::string rangeInWords(const FieldRange& range);
/// A bound or a value as messages write it: whole numbers in full, others in their shortest form.
std::string numberInWords(double value);
/// A float in shortest form that reads back bit for bit ("0.1", "1e+30", "nan" as null).
void appendFloat(std::string& out, float value);

/// Sets the labels of a component's reference fields to the field names, so that error lines can
/// name the reference. The engine does this for every component it creates.
void labelReferences(Component& component);

}  // namespace runner
