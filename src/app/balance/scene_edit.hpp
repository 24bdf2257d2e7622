#pragma once
/// A scene file's text with some component fields set to other values, for sweeps. Each value is
/// written into the file's own text (over the value the file gives, or beside what the file sets),
/// so that the loader reads and checks it as it reads every value of a scene file, through the
/// component's field descriptions, and the lines its messages name stay the file's own.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/data/json.hpp"
#include "engine/result.hpp"

namespace runner {

/// Where a component field is written in a scene file's text, or where it would be added.
struct FieldPlace {
  enum class Kind : std::uint8_t {
    Replace,        ///< the file gives the field a value: [at, end) is that value's text
    AddField,       ///< the file lists the component without the field: added at `at`
    AddComponent,   ///< the object has the component from its template: listed at `at`
    AddComponents,  ///< ... and lists no components of its own: a list added at `at`
  };
  Kind kind = Kind::Replace;
  std::size_t at = 0;
  std::size_t end = 0;
  /// AddComponent: the object's list already has items (the new one is followed by a comma).
  bool listHasItems = false;
  /// The object's id as the file writes it, and the component type's and field's names.
  std::string object;
  std::string component;
  std::string field;
};

/// A field set to a value: the value as JSON text, on one line.
struct FieldSetting {
  const FieldPlace* place = nullptr;
  std::string json;
};

/// The text of a scene file, read once, that gives copies of itself with fields set.
class SceneText {
 public:
  /// The parsed text; fails with one line when it is not JSON (the loader has more to say).
  static Result<SceneText> parse(std::string text, const std::string& file);

  /// Where OBJECT.component.field goes. OBJECT is the id of an object (at any depth) or of a
  /// template, or a name that only one object of the file has. Says nothing of whether the
  /// object has that component (through a template, say): the loaded scene tells.
  Result<FieldPlace> find(const std::string& object, const std::string& component, const std::string& field) const;

  /// The text with each setting's value written in; settings of one component added to an object
  /// together make one component entry. At most one setting per field.
  std::string with(std::span<const FieldSetting> settings) const;

  const std::string& text() const { return text_; }

 private:
  std::size_t offsetOf(int line, int column) const;
  const data::Node* findObject(const std::string& object, std::string& why) const;

  std::string text_;
  data::Node root_;
  std::vector<std::size_t> lineStarts_;
  std::size_t byteOrderMark_ = 0;
};

/// A value typed on the command line as JSON text: itself when it reads as JSON, else the text as
/// a JSON string (so that `Cone` stands for `"Cone"`).
std::string jsonValueOf(const std::string& typed);

}  // namespace runner
