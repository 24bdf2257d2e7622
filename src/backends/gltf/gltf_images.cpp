// Images of a model, decoded here with stb_image compiled into this file alone (static
// functions), PNG and JPEG only, so that the glTF backend carries the decoder it bounds.
#include "backends/gltf/gltf_detail.hpp"
#include "backends/gltf/gltf_limits.hpp"

#include <cstdint>
#include <cstring>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 2048
#include <stb_image.h>

namespace runner::gltf {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

namespace {

std::uint32_t be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// stb_image copies a PNG's first image data chunk into a buffer it has not made yet when that
// chunk is empty (a copy of no bytes to a null pointer, undefined behaviour): such a PNG is
// refused before it is decoded. The walk stops where the chunks run out; stb_image refuses what
// is truncated.
bool emptyPngData(const unsigned char* bytes, int size) {
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto n = static_cast<std::size_t>(size);
  if (n < 8 || std::memcmp(bytes, kSignature, 8) != 0) return false;
  for (std::size_t at = 8; at + 8 <= n;) {
    const std::uint32_t length = be32(bytes + at);
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0 && length == 0) return true;
    if (std::memcmp(bytes + at + 4, "IEND", 4) == 0 || length > n - at - 8) return false;
    at += 12 + std::size_t{length};
  }
  return false;
}

}  // namespace

bool loadImage(tinygltf::Image* image, int index, std::string* err, std::string* /*warn*/, int /*wantWidth*/,
               int /*wantHeight*/, const unsigned char* bytes, int size, void* user) {
  auto& budget = *static_cast<ImageBudget*>(user);
  auto refuse = [&](const std::string& why) {
    const std::string line = "image " + std::to_string(index) + ": " + why;
    if (budget.refusal.empty()) budget.refusal = line;
    if (err != nullptr) *err += line + "\n";
    return false;
  };
  if (bytes == nullptr || size <= 0) return refuse("has no data");
  if (emptyPngData(bytes, size)) return refuse("is a PNG with an empty image data chunk");
  int width = 0, height = 0, channels = 0;
  // The size first, from the header alone: nothing is decoded past the limits.
  if (stbi_info_from_memory(bytes, size, &width, &height, &channels) == 0) {
    return refuse("is not a PNG or JPEG image that can be read");
  }
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) {
    return refuse(std::to_string(width) + " x " + std::to_string(height) + " pixels; at most " +
                  std::to_string(kMaxImageSide) + " on a side");
  }
  const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (pixels > budget.pixelsLeft) {
    return refuse("the model's images pass " + std::to_string(kMaxImagePixels) + " pixels in all");
  }
  int w = 0, h = 0, n = 0;
  stbi_uc* rgba = stbi_load_from_memory(bytes, size, &w, &h, &n, 4);
  if (rgba == nullptr) return refuse(std::string("does not decode: ") + stbi_failure_reason());
  if (w != width || h != height) {
    stbi_image_free(rgba);
    return refuse("does not decode to the size its header gives");
  }
  budget.pixelsLeft -= pixels;
  image->width = w;
  image->height = h;
  image->component = 4;
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  image->image.assign(rgba, rgba + pixels * 4);
  stbi_image_free(rgba);
  return true;
}

}  // namespace runner::gltf
