#pragma once
// The glTF reader's steps (private to backends/gltf): the container, a first look at the JSON,
// tinygltf's load, then the conversion to a Model with every index and range checked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "backends/gltf/tinygltf_config.hpp"
#include "engine/model.hpp"
#include "engine/result.hpp"

namespace runner::gltf {

/// The JSON text of a .glb (its chunks checked to lie within the file) or of a .gltf (the whole
/// file); `binary` says which it was.
Result<std::string_view> jsonOf(std::span<const std::uint8_t> bytes, bool& binary);

/// Reads the JSON with the engine's bounded parser before tinygltf sees it (tinygltf's own reader
/// of "extras" recurses without bound, and it reads images from buffer views it has not checked):
/// nesting, size and value count within the limits, and every buffer view inside the buffer it
/// names, by the byte lengths the file declares (which tinygltf then holds the buffers to).
Result<void> precheckJson(std::string_view json);

/// What images may still take: pixels left in the model's budget, and the first refusal.
struct ImageBudget {
  std::size_t pixelsLeft = 0;
  std::string refusal;
};
/// tinygltf's image callback: decodes a PNG or JPEG to RGBA8 within the budget (user data).
bool loadImage(tinygltf::Image* image, int index, std::string* err, std::string* warn, int wantWidth,
               int wantHeight, const unsigned char* bytes, int size, void* budget);

/// The Model of a loaded tinygltf model, or why it is not one.
Result<std::unique_ptr<Model>> convert(const tinygltf::Model& in);

}  // namespace runner::gltf
