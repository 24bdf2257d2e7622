#pragma once
/// Sweeps: component fields of the stage played at several values each, every combination of
/// them (the grid) at every difficulty and skill.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/result.hpp"

namespace runner {

/// One field a sweep sets, with its values in the order given.
struct SweptField {
  /// As typed after --set: "player.PlayerScript.runSpeed=0.6:1:0.2".
  std::string typed;
  /// The object (an id, a template's id, or a name only one object has), the component type and
  /// the field.
  std::string object;
  std::string component;
  std::string field;
  /// Each value as JSON text, as it goes into the scene and as the report shows it.
  std::vector<std::string> values;
  /// The value that the scene itself gives the field, as the loaded field reads (JSON), or ""
  /// when it cannot be read before the stage runs (a template's field).
  std::string sceneValue;
  /// Which of `values` is the scene's own, or -1: none is (as the loaded field reads each).
  int sceneIndex = -1;

  /// "player.PlayerScript.runSpeed".
  std::string path() const { return object + "." + component + "." + field; }
  /// "PlayerScript.runSpeed".
  std::string name() const { return component + "." + field; }
};

/// The most values one --set may give (a range included).
inline constexpr std::size_t kMostSweptValues = 1000;

/// Reads `OBJECT.Component.field=V1,V2,…` as typed after --set. Each value is JSON text or a word
/// taken as a string; `FROM:TO:STEP` stands for FROM, FROM+STEP, … up to TO. Commas inside
/// brackets or quotes belong to the value ("[1,2,3]"). Fails with one line naming the option.
/// Whether the field exists and the values fit it is for the scene to say.
Result<SweptField> readSweptField(const std::string& typed);

/// The sweep's grid: every combination of the fields' values, the last field's value changing
/// fastest. A point is a number from 0 to points() - 1.
struct SweepGrid {
  std::vector<SweptField> fields;

  std::size_t points() const;
  /// points() counted in floating point, for checking it against a bound: the fields' values may
  /// multiply past any integer.
  double pointCount() const;
  /// Which value of field f point p takes.
  std::size_t valueIndex(std::size_t point, std::size_t f) const;
  /// Field f's value (JSON) at point p.
  const std::string& value(std::size_t point, std::size_t f) const { return fields[f].values[valueIndex(point, f)]; }
  /// "runSpeed=0.8, damage=20", or "" without fields.
  std::string describe(std::size_t point) const;
};

}  // namespace runner
