// Objects, templates, settings and the checks made once the whole scene is read.
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "engine/particles.hpp"
#include "engine/scene/scene_reader.hpp"
#include "engine/scene/start_overlaps.hpp"
#include "engine/world_bounds.hpp"

namespace runner::scene_reading {

namespace {

// Bounds on what a file may build, templates expanded: objects nest at most this deep (the
// engine builds and walks trees recursively), a template's objects may use templates this many
// deep (reading them recurses too), and the file makes at most this many objects in all (a few
// templates that each use the next twice would otherwise make billions).
constexpr int kMaxObjectDepth = 32;
constexpr int kMaxTemplateNesting = 32;
constexpr std::size_t kMaxObjects = 1u << 18;
// Pairs of colliders that overlap where the scene starts, or in one copy of a template, a moving
// body among each pair. The physics step's cost grows with such pairs (3,000 boxes piled in one
// place make 4.5 million and take seconds a step), so a scene with more is refused; a course of
// touching pieces with a few bodies on it stays far below. Copies that pile up while the game
// runs meet the physics world's own budget of pairs.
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

// A scale's parts keep their size within the bounds, of either sign; a product of scales read as
// single floats may miss a bound by their rounding (0.01 × 0.01), which does not count.
bool scaleHolds(glm::dvec3 s) {
  constexpr double kRounding = 1e-5;
  for (int i = 0; i < 3; ++i)
    if (!(std::fabs(s[i]) >= kSmallestScale * (1 - kRounding) && std::fabs(s[i]) <= kLargestScale * (1 + kRounding)))
      return false;
  return true;
}

ComponentBlueprint* componentOfType(ObjectBlueprint& o, const TypeInfo* type) {
  auto it = std::find_if(o.components.begin(), o.components.end(),
                         [&](const ComponentBlueprint& c) { return c.type == type; });
  return it == o.components.end() ? nullptr : &*it;
}

}  // namespace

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
    else if (k == "position") ok = readVec3(v, out.position, {id, "position"}) && checkRange(v, kOffsetRange, {id, "position"}) && ok;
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
  if (!scaleHolds(glm::dvec3(out))) {
    const auto bad = std::find_if(v.items.begin(), v.items.end(), [](const Node& i) {
      return !(std::fabs(i.number) >= kSmallestScale && std::fabs(i.number) <= kLargestScale);
    });
    error(v, obj, "scale", scaleRule() + got(*bad));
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
  FieldValue v{f, {}, m.line};
  const auto same = [&] { return std::find_if(into.values.begin(), into.values.end(), [&](const FieldValue& e) { return e.field == f; }); };
  switch (readField(m.value, at, v.data)) {
    // An explicit null leaves the field at its default (a reference: missing), also on an object
    // made from a template that sets it.
    case FieldRead::Unset:
      if (const auto given = same(); given != into.values.end()) into.values.erase(given);
      return true;
    case FieldRead::Failed: return false;
    case FieldRead::Set: break;
  }
  if (!checkRule(m.value, at)) return false;
  if (const auto given = same(); given != into.values.end()) *given = std::move(v);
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
    if (readVec3(v, s.gravity, at)) checkRange(v, {-kStrongestGravity, kStrongestGravity}, at);
  } else if (m.key == "seed") {
    if (v.kind != NodeKind::Number || !v.integral || v.integer < 0 || v.integer > UINT32_MAX)
      error(v, at, "expected a whole number from 0 to 4294967295" + got(v));
    else s.seed = static_cast<std::uint32_t>(v.integer);
  } else if (m.key == "sky") {
    if (v.kind != NodeKind::String) {
      error(v, at, "expected a material path" + got(v));
    } else if (Result<const Material*> sky = assets_.material(v.text)) {
      s.sky = *sky;
    } else {
      error(v, at, sky.message());
    }
  } else if (m.key == "attribution") {
    const Node* endpoint = v.kind == NodeKind::Object && v.members.size() == 1 ? v.find("endpoint") : nullptr;
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (endpoint == nullptr || endpoint->kind != NodeKind::String ||
        !(endpoint->text.starts_with("https://") || endpoint->text.starts_with("http://"))) {
      error(v, at, "expected {\"endpoint\": \"https://...\"}" + got(v));
    } else if (std::any_of(endpoint->text.begin(), endpoint->text.end(), control)) {
      // A NUL would cut the address where the network library reads it, past the part checked.
      error(*endpoint, at, "the endpoint holds a control character");
    } else if (Result<void> usable = endpointCheck_ ? endpointCheck_(endpoint->text) : ok(); !usable) {
      error(*endpoint, at, usable.message() + "; no delivery would use it");
    } else {
      s.attributionEndpoint = endpoint->text;
    }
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

std::string Reader::scaleRule() {
  return "each part must lie between " + numberInWords(kSmallestScale) + " and " + numberInWords(kLargestScale) +
         " in size (either sign)";
}

// An object's scale with its parents' applied: each part is the product down the chain, and a
// chain of small or large scales would reach 0 or infinity, where the world transform cannot be
// inverted and the physics' shapes have no size.
void Reader::checkWorldScales() {
  std::map<std::string, const ObjectBlueprint*, std::less<>> topById;
  for (const ObjectBlueprint& o : scene_->objects) topById[o.id] = &o;
  // World scales by id, of the objects placed so far, in double: the bound is checked on the exact
  // product, not on its rounding.
  std::map<std::string, glm::dvec3, std::less<>> placed;
  std::set<std::string, std::less<>> visited;
  // The first object of a tree whose world scale breaks the bounds is named; its subtree is not
  // looked at further.
  using Place = std::function<void(const ObjectBlueprint&, glm::dvec3, int)>;
  Place place = [&](const ObjectBlueprint& o, glm::dvec3 above, int line) {
    if (auto it = objectLines_.find(o.id); it != objectLines_.end()) line = it->second;
    const glm::dvec3 world = above * glm::dvec3(o.scale);
    if (!scaleHolds(world)) {
      error(line, o.id, "scale", "with its parents' scales applied, " + scaleRule() + ", got [" + numberInWords(world.x) +
                                     ", " + numberInWords(world.y) + ", " + numberInWords(world.z) + "]");
      return;
    }
    placed[o.id] = world;
    for (const ObjectBlueprint& child : o.children) place(child, world, line);
  };
  std::function<void(const ObjectBlueprint&)> visit = [&](const ObjectBlueprint& o) {
    if (!visited.insert(o.id).second) return;
    glm::dvec3 above(1.0);
    if (!o.parent.empty()) {
      if (auto p = topById.find(o.parent); p != topById.end()) visit(*p->second);
      // A parent found nowhere is a tree that breaks the bounds further up, named already.
      auto p = placed.find(o.parent);
      if (p == placed.end()) return;
      above = p->second;
    }
    place(o, above, 1);
  };
  for (const ObjectBlueprint& o : scene_->objects) visit(o);
  for (const auto& [id, tmpl] : scene_->templates) place(tmpl->root, glm::dvec3(1.0), templateNodes_[id]->line);
}

// The particles of every system the file makes are made room for when its objects are created.
void Reader::checkParticleRoom() {
  const TypeInfo& type = typeInfo<ParticleSystem>();
  const FieldInfo* field = type.findField("maxParticles");
  const std::unique_ptr<Component> sample = type.create();
  const std::int32_t byDefault = *static_cast<const std::int32_t*>(field->address(*sample));
  std::int64_t total = 0;
  std::function<bool(const ObjectBlueprint&, int)> count = [&](const ObjectBlueprint& o, int line) {
    if (auto it = objectLines_.find(o.id); it != objectLines_.end()) line = it->second;
    for (const ComponentBlueprint& c : o.components) {
      if (c.type != &type) continue;
      std::int32_t room = byDefault;
      for (const FieldValue& v : c.values)
        if (v.field == field) room = std::get<std::int32_t>(v.data);
      total += room;
      if (total > ParticleSystem::kMaxParticlesInFile) {
        error(line, o.id, "ParticleSystem.maxParticles",
              "the file's particle systems hold more than " + std::to_string(ParticleSystem::kMaxParticlesInFile) +
                  " particles in all (each template's counted once); make them smaller or fewer");
        return false;
      }
    }
    for (const ObjectBlueprint& child : o.children)
      if (!count(child, line)) return false;
    return true;
  };
  for (const ObjectBlueprint& o : scene_->objects)
    if (!count(o, 1)) return;
  for (const auto& [id, tmpl] : scene_->templates)
    if (!count(tmpl->root, templateNodes_[id]->line)) return;
}

void Reader::checkStartOverlaps() {
  StartOverlap found;
  if (findStartOverlaps(*scene_, objectLines_, kMaxStartOverlaps, found))
    error(found.line, found.object, "",
          "more than " + std::to_string(kMaxStartOverlaps) +
              " pairs of colliders overlap where the scene starts, with a moving body in each pair (here with "
              "object " + inQuotes(found.other) + "); spread the bodies out");
  // Each copy of a template that the game makes brings its own overlaps with it.
  for (const auto& [id, tmpl] : scene_->templates)
    if (findTemplateOverlaps(tmpl->root, templateNodes_[id]->line, kMaxStartOverlaps, found))
      error(found.line, id, "",
            "more than " + std::to_string(kMaxStartOverlaps) +
                " pairs of colliders overlap in each copy of this template, with a moving body in each pair (object " +
                inQuotes(found.object) + " with object " + inQuotes(found.other) + "); spread the bodies out");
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
  checkModels();
  if (!errors_.empty()) return;
  checkWorldScales();
  checkParticleRoom();
  if (errors_.empty()) checkStartOverlaps();
  if (errors_.empty())
    for (const ObjectBlueprint& o : scene_->objects) warnUnsetReferences(o, 0);
}

void Reader::warnUnsetReferences(const ObjectBlueprint& object, int line) {
  // An object inside a template's copy has no line of its own: its copy's is named.
  if (const auto it = objectLines_.find(object.id); it != objectLines_.end()) line = it->second;
  for (const ComponentBlueprint& c : object.components)
    for (const FieldInfo& f : c.type->fields) {
      if (f.rule != FieldRule::ReadEveryFrame) continue;
      if (std::any_of(c.values.begin(), c.values.end(), [&](const FieldValue& v) { return v.field == &f; })) continue;
      scene_->warnings.push_back(message(line, object.id, c.type->name + "." + f.name,
                                         "warning: not set; read in every frame, so each frame logs it missing"));
    }
  for (const ObjectBlueprint& child : object.children) warnUnsetReferences(child, line);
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

}  // namespace runner::scene_reading
