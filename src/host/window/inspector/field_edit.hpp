#pragma once
/// Reading and writing a component's described fields by their description alone, so that an
/// editor covers every component without code of its own. Fields of plain values (true/false,
/// numbers, choices, strings, vectors, colours) are editable; references, assets, gradients and
/// lists are shown as their JSON form.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "engine/math.hpp"
#include "engine/reflect.hpp"

namespace runner {

/// A plain field value: Bool, Int and Enum (the index of the choice), Float, String, Vector2,
/// Vector3, Rgba.
using FieldEditValue = std::variant<bool, std::int32_t, float, std::string, Vec2, Vec3, Color>;

/// The field's value now, or nothing when its kind holds no plain value.
std::optional<FieldEditValue> readFieldValue(Component& component, const FieldInfo& field);
/// Writes a value of the field's kind into the field (a choice must be one of its names); false,
/// writing nothing, otherwise.
[[nodiscard]] bool writeFieldValue(Component& component, const FieldInfo& field, const FieldEditValue& value);

}  // namespace runner
