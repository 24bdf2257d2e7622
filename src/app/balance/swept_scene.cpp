/*
 * Builds the scene for a grid point by writing the point's values into the scene's text and
 * passing the result to the loader. open() must run once before load(): it reads and hashes the
 * file and resolves each swept field to a place in the text. load() then pairs places and values
 * by index and, when loading fails, tries each value alone to find the culprit. Without swept
 * fields the loader reads the file directly.
 */
#include "app/balance/swept_scene.hpp"

#include <algorithm>

#include "app/balance/content_hash.hpp"
#include "engine/data/json.hpp"
#include "engine/reflect.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/scene/loader.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

namespace {

/// The object of that id in scene data, at any depth, or a template's root.
const ObjectBlueprint* findBlueprint(const std::vector<ObjectBlueprint>& objects, std::string_view id) {
  // Searches depth first, each object before its children, and returns a pointer into the given
  // blueprints, which must outlive its use.
  for (const ObjectBlueprint& o : objects) {
    if (o.id == id) return &o;
    if (const ObjectBlueprint* child = findBlueprint(o.children, id)) return child;
  }
  return nullptr;
}

/// The loader's message without the file, line, object and field it names (the option does).
std::string reason(const std::vector<std::string>& errors, const SweptField& f) {
  // Needs at least one error. Keeps what follows "Component.field: ", or the whole message when
  // that text is not in it.
  const std::string& first = errors.front();
  const std::string at = f.name() + ": ";
  const std::size_t found = first.find(at);
  return found == std::string::npos ? first : first.substr(found + at.size());
}

}  // namespace

Result<void> SweptScene::open(const TypeRegistry& types, const SceneBlueprint& scene) {
  Result<std::string> text = readWholeFile(file_, data::ParseLimits{}.maxBytes);
  if (!text) return text.failure();
  // The hash has to be taken before the text is moved into the parser.
  hash_ = contentHash(*text);
  if (grid_.fields.empty()) return ok();
  auto parsed = SceneText::parse(std::move(*text), file_.string());
  if (!parsed) return parsed.failure();
  text_ = std::move(*parsed);
  for (const SweptField& f : grid_.fields) {
    // Places are added in the order of the grid's fields, which load() relies on. Adding each one
    // only after its own check also means that findField compares a field with the earlier ones,
    // not with itself.
    auto place = findField(types, scene, f);
    if (!place) return place.failure();
    places_.push_back(std::move(*place));
  }
  return ok();
}

Result<std::shared_ptr<SceneBlueprint>> SweptScene::load(std::size_t point) {
  if (grid_.fields.empty()) return loader_.loadFile(file_);
  std::vector<FieldSetting> settings;
  // The settings point into places_, so it must not change while they are in use.
  for (std::size_t f = 0; f < grid_.fields.size(); ++f) settings.push_back({&places_[f], grid_.value(point, f)});
  auto loaded = loader_.loadText(text_.with(settings), file_.string());
  if (loaded) return loaded;
  // Each value alone, to name the one that does not fit; else the combination.
  for (std::size_t f = 0; f < settings.size(); ++f) {
    auto alone = loader_.loadText(text_.with(std::span(settings).subspan(f, 1)), file_.string());
    if (!alone)
      return fail("--set " + grid_.fields[f].path() + ": " + settings[f].json + ": " + reason(alone.errors(), grid_.fields[f]));
  }
  return fail("--set: " + grid_.describe(point) + " together: " + loaded.errors().front());
}

// Checks from the general to the particular, so that the error names the first thing that is
// wrong: the component type, the field, its place in the text, the loaded object's component, and
// last a repeat.
Result<FieldPlace> SweptScene::findField(const TypeRegistry& types, const SceneBlueprint& scene,
                                         const SweptField& f) const {
  const std::string head = "--set " + f.path() + ": ";
  const TypeInfo* type = types.find(f.component);
  if (type == nullptr) return fail(head + "no component type \"" + f.component + "\" (runner types lists them)");
  const FieldInfo* field = type->findField(f.field);
  // A field that exists but cannot be set from a scene is reported like a missing one, with the
  // list of those that can.
  if (field == nullptr || !field->fromScene) {
    std::string known;
    for (const FieldInfo& i : type->fields)
      if (i.fromScene) known += (known.empty() ? "" : ", ") + std::string(i.name);
    return fail(head + f.component + " has no field \"" + f.field + "\" that a scene sets; it has: " + known);
  }
  if (f.component == "PlayerScript" && f.field == "difficultLevel") return fail(head + "--difficulty sets it");
  auto place = text_.find(f.object, f.component, f.field);
  if (!place) return fail(head + place.message());
  // Looks up the object named by the place found in the text, not the typed one, which may be a
  // name rather than an id. Templates are tried only when no scene object matches.
  const ObjectBlueprint* o = findBlueprint(scene.objects, place->object);
  if (o == nullptr)
    if (const auto t = scene.templates.find(place->object); t != scene.templates.end()) o = &t->second->root;
  // Compares type pointers, so `types` must hand out the same TypeInfo objects that the scene's
  // components refer to.
  const auto has = [&](const ComponentBlueprint& c) { return c.type == type; };
  if (o == nullptr || std::none_of(o->components.begin(), o->components.end(), has))
    return fail(head + "object \"" + place->object + "\" has no " + f.component);
  // Comparing resolved places also catches one field reached by two spellings, such as an object's
  // id and its name.
  for (const FieldPlace& earlier : places_)
    if (earlier.object == place->object && earlier.component == place->component && earlier.field == place->field)
      return fail(head + "the field is set twice");
  return place;
}


}  // namespace runner
