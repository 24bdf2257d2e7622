#pragma once
// The scene loader's reader of one file (private to the loader): it reads the whole file, checks
// every value against the component descriptions and records a message for each problem, so that
// a file is refused with all of its problems at once. field_readers.cpp reads single values and
// component fields, scene_reader.cpp objects, templates, settings and the whole-scene checks.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets.hpp"
#include "engine/data/json.hpp"
#include "engine/reflect.hpp"
#include "engine/result.hpp"
#include "engine/scene/blueprint.hpp"

namespace runner::scene_reading {

using data::Node;
using data::NodeKind;

inline std::string inQuotes(std::string_view s) { return "\"" + std::string(s) + "\""; }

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

/// Reads one file, once. `file` names it in the messages; assets the file names are loaded
/// through `assets`.
class Reader {
 public:
  /// `endpointCheck`, when given, also judges the attribution endpoint of the settings.
  Reader(const TypeRegistry& types, AssetStore& assets, std::string file,
         Result<void> (*endpointCheck)(std::string_view) = nullptr)
      : types_(types), assets_(assets), file_(std::move(file)), endpointCheck_(endpointCheck) {}

  /// The scene (named `defaultName` unless the file names it), or every problem of the file.
  Result<std::shared_ptr<SceneBlueprint>> read(std::string_view text, std::string defaultName);

 private:
  // Messages: "file:line: object "id": where: what", each part left out when empty.
  std::string message(int line, std::string_view object, std::string_view where, const std::string& what) const {
    std::string m = file_ + ":" + std::to_string(line) + ": ";
    if (!object.empty()) m += "object " + inQuotes(object) + ": ";
    if (!where.empty()) m += std::string(where) + ": ";
    return m + what;
  }
  void error(int line, std::string_view object, std::string_view where, const std::string& what) {
    errors_.push_back(message(line, object, where, what));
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
                      Result<const Asset*> (AssetStore::*find)(std::string_view));
  // Pieces of those readers.
  bool readGradientKeys(const data::Member& keys, const FieldSite& at, Gradient& out);
  bool readCall(const Node& item, const FieldSite& at, BindingsValue& out);
  /// The node naming the object of {"object": id, "component": type}, or null with the message.
  const Node* componentRefObject(const Node& n, const TypeInfo& want, const FieldSite& at);
  /// Files a reference to the object `idNode` names (with a component of kind `kind`, unless
  /// null), to be checked once the scene is read; false, with the message, if it names none.
  bool noteRef(const Node& idNode, const TypeInfo* kind, const FieldSite& at);
  FieldRead refField(const Node& idNode, const TypeInfo* kind, const FieldSite& at, FieldValueData& out);
  /// The field's rule (FieldRule) and range for the value read from `n`; false, with the error,
  /// on a breach.
  bool checkRule(const Node& n, const FieldSite& at);
  /// Every number of `n` (a number or a list of them) lies in `range`; false, with the error.
  bool checkRange(const Node& n, const FieldRange& range, const Site& at);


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
  /// Refuses objects whose scale, their parents' applied, is too small or too large.
  void checkWorldScales();
  /// Refuses a file whose particle systems would hold more than ParticleSystem::kMaxParticlesInFile.
  void checkParticleRoom();
  static std::string scaleRule();
  /// Refuses a scene whose colliders start piled up (see kMaxStartOverlaps).
  void checkStartOverlaps();
  /// The names a scene gives into its models (model_checks.cpp): meshes the Renderers and
  /// MeshColliders draw or collide with, the clips of each Animator's table (in the model of the
  /// Renderer on its object), and the parameters the table's rows test (set by a behaviour of
  /// the object, when one says which it sets).
  void checkModels();
  void checkModelsOf(const ObjectBlueprint& o);

  const TypeRegistry& types_;
  AssetStore& assets_;
  std::string file_;
  Result<void> (*endpointCheck_)(std::string_view) = nullptr;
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
  /// Warns of the references read every frame that the scene's objects leave unset.
  void warnUnsetReferences(const ObjectBlueprint& object, int line);
  std::map<std::string, int, std::less<>> objectLines_;           // scene objects by id: their line
  std::set<std::pair<int, std::string>> modelProblems_;           // said by checkModels: (line, what)
};

}  // namespace runner::scene_reading
