/*
 * Moves one field's value between a component's memory and a variant, with the field's kind
 * choosing the C++ type that the raw address is cast to, on the read and the write side alike.
 */
#include "host/window/inspector/field_edit.hpp"

namespace runner {
namespace {

// Demands the exact alternative and converts nothing: a float offered to an Int field gives false
// and leaves the memory at `at` as it was.
template <class T>
bool write(void* at, const FieldEditValue& value) {
  const T* v = std::get_if<T>(&value);
  if (v == nullptr) return false;
  *static_cast<T*>(at) = *v;
  return true;
}

}  // namespace

std::optional<FieldEditValue> readFieldValue(Component& component, const FieldInfo& field) {
  void* at = field.address(component);
  switch (field.kind) {
    case FieldKind::Bool: return *static_cast<bool*>(at);
    case FieldKind::Int:
    case FieldKind::Enum: return *static_cast<std::int32_t*>(at);
    case FieldKind::Float: return *static_cast<float*>(at);
    case FieldKind::String: return *static_cast<std::string*>(at);
    case FieldKind::Vector2: return *static_cast<Vec2*>(at);
    case FieldKind::Vector3: return *static_cast<Vec3*>(at);
    case FieldKind::Rgba: return *static_cast<Color*>(at);
    default: return std::nullopt;
  }
}

bool writeFieldValue(Component& component, const FieldInfo& field, const FieldEditValue& value) {
  void* at = field.address(component);
  switch (field.kind) {
    case FieldKind::Bool: return write<bool>(at, value);
    case FieldKind::Int: return write<std::int32_t>(at, value);
    case FieldKind::Enum: {
      const std::int32_t* v = std::get_if<std::int32_t>(&value);
      // The value is an index into enumNames, so with three names 0 to 2 are written, while -1 and
      // 3 are refused.
      if (v == nullptr || *v < 0 || static_cast<std::size_t>(*v) >= field.enumNames.size()) return false;
      return write<std::int32_t>(at, value);
    }
    case FieldKind::Float: return write<float>(at, value);
    case FieldKind::String: return write<std::string>(at, value);
    case FieldKind::Vector2: return write<Vec2>(at, value);
    case FieldKind::Vector3: return write<Vec3>(at, value);
    case FieldKind::Rgba: return write<Color>(at, value);
    default: return false;
  }
}

}  // namespace runner
