#pragma once
/// Assets that scenes name by path under the assets folder: sound clips, sprites, materials.
/// Loaded once per run and shared; a scene's blueprint points at them.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math.hpp"
#include "engine/model.hpp"
#include "engine/pooled.hpp"
#include "engine/result.hpp"

namespace runner {

/// A material property name, interned once so that frame code never compares strings.
class PropertyId {
 public:
  PropertyId() = default;
  /// The id of a name; the same name always gives the same id.
  static PropertyId of(std::string_view name);
  std::string_view name() const;
  int index() const { return index_; }
  friend bool operator==(PropertyId, PropertyId) = default;

 private:
  explicit PropertyId(int index) : index_(index) {}
  int index_ = -1;
};

/// A material: a shader name, a main colour and float properties by name (such as "_Cutoff").
/// Assets are shared; a renderer makes its own copy on first request (Renderer::material()), from
/// the engine's pools, beside the other pieces' copies.
class Material : public Pooled {
 public:
  struct FloatProperty {
    PropertyId id;
    float value = 0;
  };

 private:
  // The properties in the material itself while there are few (a material usually has one or
  // two), so that a piece's material is one block of memory; past that, on the heap. First in
  // the class: a frame's property write touches one cache line.
  static constexpr std::uint32_t kInlineFloats = 4;
  FloatProperty* floats_ = inline_;
  std::uint32_t count_ = 0;
  FloatProperty inline_[kInlineFloats];
  std::vector<FloatProperty> spilled_;

 public:
  std::string path;
  std::string shader = "standard";
  Color color{1, 1, 1, 1};

  Material() = default;
  Material(const Material& other);
  Material& operator=(const Material& other);

  bool hasFloat(PropertyId id) const;
  /// The property's value, or 0 when the material has none.
  float getFloat(PropertyId id) const;
  /// Sets (or adds) a float property.
  void setFloat(PropertyId id, float value) { setFloatAt(floatSlot(id), value); }
  std::span<const FloatProperty> floats() const { return {floats_, count_}; }

  /// Where the property lives in this material, added (as 0) when the material has none: frame
  /// code resolves it once and writes through setFloatAt. A slot stays valid for the material's
  /// life (properties are never removed).
  std::uint32_t floatSlot(PropertyId id);
  /// Writes the property in a slot from floatSlot; a value the slot already holds, bit for bit,
  /// is not written again.
  void setFloatAt(std::uint32_t slot, float value) {
    float& at = floats_[slot].value;
    if (std::memcmp(&at, &value, sizeof value) != 0) at = value;  // (the browser's library has no bit_cast)
  }
};

/// A sound clip from a WAV file (PCM, 8 or 16 bit, any rate, mono or stereo).
class AudioClip {
 public:
  std::string path;
  int sampleRate = 0;
  int channels = 0;
  /// Samples as signed 16-bit, interleaved.
  std::vector<std::int16_t> samples;
  /// Length in seconds.
  float duration = 0;
};

/// A sprite from a PNG file. The file's bytes are kept for a renderer to decode.
class Sprite {
 public:
  std::string path;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
};

/// Loads assets by path relative to the assets folder, once each.
class AssetStore {
 public:
  explicit AssetStore(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  /// The reader of model files (glTF); without one, every model is refused.
  void setModelReader(ModelReader reader) { modelReader_ = reader; }

  /// The asset at `path` (loaded once, then kept for the store's life), or a one-line reason
  /// (missing file, not a WAV…). Paths are relative to the root and may not leave it.
  Result<const AudioClip*> audio(std::string_view path);
  Result<const Material*> material(std::string_view path);
  Result<const Sprite*> sprite(std::string_view path);
  /// A model (".glb" or ".gltf"), read by the model reader; the files it names are read from
  /// beside it, within the assets folder and the byte budget of kMaxModelBesideBytes.
  Result<const Model*> model(std::string_view path);

  /// The full path of a file under the root, or a reason when the path is absolute or climbs out
  /// of the root.
  Result<std::filesystem::path> resolve(std::string_view path) const;

 private:
  std::filesystem::path root_;
  std::map<std::string, std::unique_ptr<AudioClip>, std::less<>> audio_;
  std::map<std::string, std::unique_ptr<Material>, std::less<>> materials_;
  std::map<std::string, std::unique_ptr<Sprite>, std::less<>> sprites_;
  std::map<std::string, std::unique_ptr<Model>, std::less<>> models_;
  ModelReader modelReader_ = nullptr;
};

/// The clip in a WAV file's bytes (its path left empty), or the reason it is not one.
Result<AudioClip> parseWav(std::span<const std::uint8_t> bytes);

}  // namespace runner
