#pragma once
/// Scene data after validation: what the engine builds objects from. Every value here has been
/// checked against the component descriptions, so building never fails.
#include <array>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/math.hpp"
#include "engine/reflect.hpp"

namespace runner {

class AudioClip;
class Material;
class Sprite;
class Model;
struct Gradient;
struct Binding;

/// A reference value: an object id, resolved when objects are built.
struct ObjectIdValue {
  std::string id;
};
/// A UI binding value before resolution: call `method` of the `component` on object `id`.
struct BindingValue {
  std::string id;
  const TypeInfo* component = nullptr;
  const MethodInfo* method = nullptr;
};
struct BindingsValue {
  std::vector<BindingValue> items;
};
struct GradientValue;

using FieldValueData =
    std::variant<bool, std::int32_t, float, std::string, Vec2, Vec3, Color, LayerMask, ObjectIdValue,
                 const ObjectTemplate*, const AudioClip*, const Material*, const Sprite*, const Model*,
                 std::shared_ptr<const Gradient>, BindingsValue, std::shared_ptr<const void>>;

struct FieldValue {
  const FieldInfo* field = nullptr;
  FieldValueData data;
  int line = 0;  // where the scene file sets it, for the checks made once the scene is read
};

struct ComponentBlueprint {
  const TypeInfo* type = nullptr;
  std::vector<FieldValue> values;
};

/// One object and its children, as the data describes them.
struct ObjectBlueprint {
  std::string id;
  std::string name;
  std::string tag = "Untagged";
  int layer = 0;
  bool active = true;
  Vec3 position{0.0f};
  Vec3 rotation{0.0f};  // Euler degrees
  Vec3 scale{1.0f};
  std::vector<ComponentBlueprint> components;
  std::vector<ObjectBlueprint> children;
  /// For objects at the top of the list: the id of the object to place this one under ("" for
  /// none). The position, rotation and scale are then relative to that parent.
  std::string parent;
};

/// A template: an object tree the engine copies on request.
struct ObjectTemplate {
  std::string id;
  ObjectBlueprint root;
};

/// Settings a scene carries.
struct SceneSettings {
  float fixedStep = 0.02f;
  int maxStepsPerFrame = 8;
  Vec3 gravity{0.0f, -9.81f, 0.0f};
  std::array<std::string, 32> layers{};
  const Material* sky = nullptr;
  std::uint32_t seed = 1;
  /// Where the hosts deliver attribution events ("attribution": {"endpoint": URL}); "" for none.
  std::string attributionEndpoint;
};

/// A whole scene: settings, templates and the object forest, with the file it came from.
struct SceneBlueprint {
  std::string name;
  std::string file;
  /// What the scene may hold but probably should not ("file:line: object "id": where: what"):
  /// references read every frame that it leaves unset. `runner check` shows them.
  std::vector<std::string> warnings;
  SceneSettings settings;
  std::map<std::string, std::unique_ptr<ObjectTemplate>, std::less<>> templates;
  std::vector<ObjectBlueprint> objects;
};

}  // namespace runner
