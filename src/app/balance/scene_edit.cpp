/*
 * Sets chosen values inside a scene's JSON text by splicing, so all that lies outside the edits
 * stays byte for byte as it was. SceneText::parse keeps the text, its parsed tree and the start of
 * each line. From these, find walks the tree to a field and turns a node's line and column into a
 * byte offset, and with builds a copy of the text with the new values put in at such offsets. A
 * FieldPlace therefore fits only the text it was found in, and must outlive the FieldSetting that
 * points to it.
 */
#include "app/balance/scene_edit.hpp"

#include <algorithm>
#include <variant>

#include "engine/reflect.hpp"

namespace runner {

namespace {

using data::Node;
using data::NodeKind;

/// The end of the JSON value that starts at `at` in text the parser has accepted.
std::size_t endOfValue(std::string_view text, std::size_t at) {
  // A backslash makes the loop step over the next character too, so an escaped quote does not end
  // the string. In "a\"b" the quote at 3 is passed over, the one at 5 closes the string and 6 is
  // returned.
  const auto endOfString = [&](std::size_t i) {  // i: the opening quote
    for (++i; i < text.size() && text[i] != '"'; ++i)
      if (text[i] == '\\') ++i;
    return i + 1;
  };
  if (text[at] == '"') return endOfString(at);
  if (text[at] == '[' || text[at] == '{') {
    int depth = 0;
    for (std::size_t i = at; i < text.size();) {
      const char c = text[i];
      // Strings are jumped over whole, since a bracket inside one must not change the depth.
      if (c == '"') {
        i = endOfString(i);
        continue;
      }
      if (c == '[' || c == '{') ++depth;
      if ((c == ']' || c == '}') && --depth == 0) return i + 1;
      ++i;
    }
    return text.size();
  }
  // A number, true, false or null has no closing mark of its own: it runs up to a comma, a closing
  // bracket, white space or the end of the text.
  std::size_t i = at;
  while (i < text.size() && std::string_view(",]} \t\r\n").find(text[i]) == std::string_view::npos) ++i;
  return i;
}

// A missing node and one that is not a string both read as empty, so callers can pass in the
// result of find unchecked.
std::string textOf(const Node* n) { return n != nullptr && n->kind == NodeKind::String ? n->text : std::string(); }

/// Every object of a forest, children after their parent.
void collectObjects(const Node* list, std::vector<const Node*>& out) {
  if (list == nullptr || list->kind != NodeKind::Array) return;
  for (const Node& o : list->items) {
    if (o.kind != NodeKind::Object) continue;
    out.push_back(&o);
    collectObjects(o.find("children"), out);
  }
}

/// One component's entry added to an object: `{"type": "C", "a": 1, "b": 2}`.
std::string componentEntry(const std::string& type, std::span<const FieldSetting* const> settings) {
  std::string entry = "{\"type\": ";
  appendJsonString(entry, type);
  for (const FieldSetting* s : settings) {
    entry += ", ";
    appendJsonString(entry, s->place->field);
    entry += ": " + s->json;
  }
  return entry + "}";
}

}  // namespace

Result<SceneText> SceneText::parse(std::string text, const std::string& file) {
  SceneText scene;
  auto parsed = data::parse(text);
  if (const auto* error = std::get_if<data::ParseError>(&parsed))
    return fail(file + ":" + std::to_string(error->line) + ": " + error->message);
  scene.root_ = std::move(std::get<Node>(parsed));
  scene.text_ = std::move(text);
  if (scene.text_.starts_with("\xEF\xBB\xBF")) scene.byteOrderMark_ = 3;
  scene.lineStarts_.push_back(0);
  for (std::size_t i = 0; i < scene.text_.size(); ++i)
    if (scene.text_[i] == '\n') scene.lineStarts_.push_back(i + 1);
  return scene;
}

std::size_t SceneText::offsetOf(int line, int column) const {
  return lineStarts_[static_cast<std::size_t>(line - 1)] + static_cast<std::size_t>(column - 1) +
         (line == 1 ? byteOrderMark_ : 0);
}

// Ids of objects are tried first, then ids of templates, then names of objects, so an id wins over
// an equal name. `why` is set only when null is returned.
const Node* SceneText::findObject(const std::string& object, std::string& why) const {
  std::vector<const Node*> objects;
  collectObjects(root_.find("objects"), objects);
  for (const Node* o : objects)
    if (textOf(o->find("id")) == object) return o;
  if (const Node* templates = root_.find("templates"); templates != nullptr && templates->kind == NodeKind::Array)
    for (const Node& t : templates->items)
      if (t.kind == NodeKind::Object && textOf(t.find("id")) == object) return &t;
  const Node* named = nullptr;
  for (const Node* o : objects) {
    if (textOf(o->find("name")) != object) continue;
    if (named != nullptr) {
      why = "objects \"" + textOf(named->find("id")) + "\" and \"" + textOf(o->find("id")) + "\" are both named \"" +
            object + "\": give an id";
      return nullptr;
    }
    named = o;
  }
  if (named == nullptr) why = "no object or template \"" + object + "\" in the scene";
  return named;
}

Result<FieldPlace> SceneText::find(const std::string& object, const std::string& component,
                                   const std::string& field) const {
  std::string why;
  const Node* o = findObject(object, why);
  if (o == nullptr) return fail(why);
  FieldPlace place;
  // The id is stored even when the object was found by its name.
  place.object = textOf(o->find("id"));
  place.component = component;
  place.field = field;
  const Node* list = o->find("components");
  if (list == nullptr || list->kind != NodeKind::Array) {
    place.kind = FieldPlace::Kind::AddComponents;
    place.at = offsetOf(o->line, o->column) + 1;
    return place;
  }
  // The first entry of the component's type decides: with the field it gives Replace, without it
  // AddField, and later entries are not looked at.
  for (const Node& c : list->items) {
    if (c.kind != NodeKind::Object || textOf(c.find("type")) != component) continue;
    for (const data::Member& m : c.members) {
      if (m.key != field) continue;
      place.kind = FieldPlace::Kind::Replace;
      place.at = offsetOf(m.value.line, m.value.column);
      place.end = endOfValue(text_, place.at);
      return place;
    }
    place.kind = FieldPlace::Kind::AddField;
    place.at = offsetOf(c.line, c.column) + 1;
    return place;
  }
  place.kind = FieldPlace::Kind::AddComponent;
  place.at = offsetOf(list->line, list->column) + 1;
  place.listHasItems = !list->items.empty();
  return place;
}

std::string SceneText::with(std::span<const FieldSetting> settings) const {
  struct Edit {
    std::size_t at, end;
    std::string text;
  };
  // Every offset refers to the unchanged text_, so edits are gathered first and applied in one
  // pass; applying them one by one would shift the later offsets.
  std::vector<Edit> edits;
  std::vector<bool> done(settings.size(), false);
  for (std::size_t i = 0; i < settings.size(); ++i) {
    if (done[i]) continue;
    const FieldPlace& p = *settings[i].place;
    switch (p.kind) {
      case FieldPlace::Kind::Replace: edits.push_back({p.at, p.end, settings[i].json}); break;
      case FieldPlace::Kind::AddField: {
        std::string member = " ";
        appendJsonString(member, p.field);
        edits.push_back({p.at, p.at, member + ": " + settings[i].json + ","});
        break;
      }
      case FieldPlace::Kind::AddComponent:
      case FieldPlace::Kind::AddComponents: {
        // Every setting of this component of this object goes into the one entry.
        std::vector<const FieldSetting*> same;
        // Starting at i makes the setting match itself, so the entry has at least one field. An
        // equal offset and kind stand for the same object, and `done` keeps the outer loop from
        // adding the entry again.
        for (std::size_t j = i; j < settings.size(); ++j) {
          const FieldPlace& q = *settings[j].place;
          if (q.kind != p.kind || q.at != p.at || q.component != p.component) continue;
          same.push_back(&settings[j]);
          done[j] = true;
        }
        const std::string entry = componentEntry(p.component, same);
        edits.push_back({p.at, p.at,
                         p.kind == FieldPlace::Kind::AddComponent ? entry + (p.listHasItems ? ", " : "")
                                                                  : " \"components\": [" + entry + "],"});
        break;
      }
    }
  }
  // The copy below needs ascending edits that do not overlap: two Replace edits of one field would
  // make e.at - from wrap below zero. The sort is stable, so fields added at one offset keep the
  // order of their settings.
  std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  std::size_t from = 0;
  for (const Edit& e : edits) {
    out.append(text_, from, e.at - from);
    out += e.text;
    from = e.end;
  }
  out.append(text_, from, std::string::npos);
  return out;
}

std::string jsonValueOf(const std::string& typed) {
  // Typed text such as 3 or true parses and stays a number or a boolean, so the string "3" must be
  // typed with its quotes.
  if (std::holds_alternative<Node>(data::parse(typed))) return typed;
  std::string quoted;
  appendJsonString(quoted, typed);
  return quoted;
}

}  // namespace runner
