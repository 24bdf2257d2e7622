/*
 * Loads audio clips, sprites, materials and models on first request and hands out pointers to the
 * copies the store owns. Each loader looks in its own map under the path as given, then checks the
 * path with resolve(), reads a bounded number of bytes, parses them and adds the result to the
 * map. A failure returns before that last step, so nothing half read is kept and the next request
 * tries again. Materials hold their float properties under PropertyId, an index into one table of
 * names shared by the whole program.
 */
#include "engine/assets.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/data/json.hpp"
#include "engine/store/atomic_file.hpp"

namespace runner {

// --- PropertyId -------------------------------------------------------------------------------

namespace {
// A static inside the function is built on first use, so PropertyId::of also works while other
// statics are being initialised.
std::vector<std::string>& propertyNames() {
  static std::vector<std::string> names;
  return names;
}
}  // namespace

// Equal names give equal ids: the first name asked for gets 0, the next new one 1. The search is
// linear, so frame code should keep the id rather than look it up again.
PropertyId PropertyId::of(std::string_view name) {
  auto& names = propertyNames();
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return PropertyId(static_cast<int>(i));
  names.emplace_back(name);
  return PropertyId(static_cast<int>(names.size() - 1));
}

std::string_view PropertyId::name() const {
  if (index_ < 0) return "";
  // The view points into the table, and a later of() that adds a name may move the strings.
  return propertyNames()[static_cast<std::size_t>(index_)];
}

// --- Material ---------------------------------------------------------------------------------

Material::Material(const Material& other)
    : Pooled(), count_(other.count_), spilled_(other.spilled_), path(other.path), shader(other.shader), color(other.color) {
  std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
  // floats_ must point into this object's own storage; copying the other's pointer would leave
  // both materials sharing one array, and this one dangling once the other is gone.
  floats_ = count_ <= kInlineFloats ? inline_ : spilled_.data();
}

Material& Material::operator=(const Material& other) {
  if (this == &other) return *this;
  path = other.path;
  shader = other.shader;
  color = other.color;
  spilled_ = other.spilled_;
  std::copy(std::begin(other.inline_), std::end(other.inline_), inline_);
  count_ = other.count_;
  // Set last, because both the choice and the address depend on the count_ and spilled_ just
  // copied.
  floats_ = count_ <= kInlineFloats ? inline_ : spilled_.data();
  return *this;
}

bool Material::hasFloat(PropertyId id) const {
  for (const FloatProperty& p : floats())
    if (p.id == id) return true;
  return false;
}

float Material::getFloat(PropertyId id) const {
  for (const FloatProperty& p : floats())
    if (p.id == id) return p.value;
  // An absent property also reads as 0; hasFloat tells the two apart.
  return 0.0f;
}

// Returns the index in floats_ of the property, adding it with value 0 when it is new. The values
// live in inline_ up to kInlineFloats; one more moves them all to spilled_, where they stay
// contiguous.
std::uint32_t Material::floatSlot(PropertyId id) {
  for (std::uint32_t i = 0; i < count_; ++i)
    if (floats_[i].id == id) return i;
  if (count_ < kInlineFloats) {
    inline_[count_] = {id, 0.0f};
  } else {
    // Only the first property past the limit copies the inline ones; after that spilled_ already
    // holds everything.
    if (count_ == kInlineFloats) spilled_.assign(inline_, inline_ + kInlineFloats);
    spilled_.push_back({id, 0.0f});
    // Needed after each push_back, since the vector may have moved its memory.
    floats_ = spilled_.data();
  }
  return count_++;
}

// --- Files --------------------------------------------------------------------------------------

namespace {

// Asset files are regular files of bounded size: a folder, a device or a pipe named as an asset
// is an error naming it, never a wait or a crash.
Result<std::vector<std::uint8_t>> readBytes(const std::filesystem::path& file,
                                            std::size_t maxBytes = kMaxReadBytes) {
  Result<std::string> text = readWholeFile(file, maxBytes);
  if (!text) return text.failure();
  return std::vector<std::uint8_t>(text->begin(), text->end());
}

std::uint32_t le32(const std::uint8_t* p) {
  // Each byte is widened to unsigned 32 bits before the shift, because a high byte of 0x80 or more
  // would not fit a signed int. The bytes 10 27 00 00 (hex) give 0x2710, or 10000.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
std::uint32_t be32(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

}  // namespace

// Walks the chunks after the 12-byte header and remembers where the format and the samples are.
// Both are judged only after the walk, so their order does not matter; unknown chunks are skipped,
// and of repeated ones the last counts.
Result<AudioClip> parseWav(std::span<const std::uint8_t> b) {
  if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
    return fail("not a WAV file");
  }
  int format = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t at = 12;
  while (at + 8 <= b.size()) {
    const std::uint8_t* chunk = b.data() + at;
    const std::uint32_t size = le32(chunk + 4);
    const std::size_t body = at + 8;
    // The loop condition guarantees body is within the file, so the subtraction cannot wrap,
    // whereas adding a huge size to body might on a 32-bit build.
    if (size > b.size() - body) {
      return fail("WAV chunk runs past the end of the file");
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) {
      format = le16(chunk + 8);
      channels = le16(chunk + 10);
      rate = le32(chunk + 12);
      bits = le16(chunk + 22);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = size;
    }
    // RIFF pads a chunk of odd size with one byte: a size of 5 moves on by 6.
    at = body + size + (size & 1u);
  }
  // Without a "fmt " chunk of at least 16 bytes, format is still 0 and fails here. The checks also
  // keep the divisions below from dividing by zero.
  if (format != 1 || (bits != 8 && bits != 16) || channels < 1 || channels > 2 || rate == 0 ||
      rate > 384000) {
    return fail("WAV must be PCM, 8 or 16 bit, mono or stereo");
  }
  if (data == nullptr) {
    return fail("WAV has no data chunk");
  }
  const std::size_t bytesPerSample = static_cast<std::size_t>(bits / 8);
  // A trailing partial sample is dropped: 7 bytes of 16-bit data make 3 samples.
  const std::size_t count = dataSize / bytesPerSample;
  AudioClip clip;
  clip.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (bits == 16) {
      clip.samples[i] = static_cast<std::int16_t>(le16(data + i * 2));
    } else {
      // 8-bit WAV samples are unsigned with silence at 128: 0 becomes -32768, 128 becomes 0 and
      // 255 becomes 32512.
      clip.samples[i] = static_cast<std::int16_t>((static_cast<int>(data[i]) - 128) * 256);
    }
  }
  clip.sampleRate = static_cast<int>(rate);
  clip.channels = channels;
  // count covers all channels, so 88200 stereo samples at 44100 Hz last 1 second.
  clip.duration = static_cast<float>(static_cast<double>(count / static_cast<std::size_t>(channels)) /
                                     static_cast<double>(rate));
  return clip;
}

// --- Store ------------------------------------------------------------------------------------

AssetStore::AssetStore(std::filesystem::path root) : root_(std::move(root)) {}

// Turns an asset path into a file path under root_ without touching the disk. Any ".." part is
// refused, even in "a/../b", which would stay inside.
Result<std::filesystem::path> AssetStore::resolve(std::string_view path) const {
  const std::filesystem::path rel(path);
  // has_root_name catches a Windows path such as "C:x", which has a drive but is not absolute.
  if (path.empty() || rel.is_absolute() || rel.has_root_name()) {
    return fail("asset path \"" + std::string(path) + "\" must be relative to the assets folder");
  }
  for (const auto& part : rel)
    if (part == "..") return fail("asset path \"" + std::string(path) + "\" may not leave the assets folder");
  return root_ / rel;
}

Result<const AudioClip*> AssetStore::audio(std::string_view path) {
  if (auto it = audio_.find(path); it != audio_.end()) return it->second.get();
  auto file = resolve(path);
  if (!file) return file.failure();
  auto bytes = readBytes(*file);
  if (!bytes) return bytes.failure();
  auto clip = parseWav(*bytes);
  if (!clip) return fail(file->string() + ": " + clip.message());
  clip->path = std::string(path);
  // The map holds unique_ptrs, so the returned pointer stays valid as more clips are added.
  return audio_.emplace(std::string(path), std::make_unique<AudioClip>(std::move(*clip))).first->second.get();
}

// Reads only the size from the PNG header; the image stays encoded in bytes.
Result<const Sprite*> AssetStore::sprite(std::string_view path) {
  if (auto it = sprites_.find(path); it != sprites_.end()) return it->second.get();
  auto file = resolve(path);
  if (!file) return file.failure();
  auto bytes = readBytes(*file);
  if (!bytes) return bytes.failure();
  auto sprite = std::make_unique<Sprite>();
  sprite->bytes = std::move(*bytes);
  static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  const auto& b = sprite->bytes;
  // 24 bytes reach the end of the height: 8 of signature, 4 of chunk length, 4 of chunk type and 4
  // each for width and height.
  if (b.size() < 24 || std::memcmp(b.data(), kSignature, 8) != 0 || std::memcmp(b.data() + 12, "IHDR", 4) != 0) {
    return fail(file->string() + ": not a PNG file");
  }
  sprite->width = static_cast<int>(be32(b.data() + 16));
  sprite->height = static_cast<int>(be32(b.data() + 20));
  // A width or height of 2^31 or more turns negative in the cast and is refused here too.
  if (sprite->width <= 0 || sprite->height <= 0 || sprite->width > 8192 || sprite->height > 8192) {
    return fail(file->string() + ": PNG size out of range");
  }
  sprite->path = std::string(path);
  return sprites_.emplace(std::string(path), std::move(sprite)).first->second.get();
}

Result<const Material*> AssetStore::material(std::string_view path) {
  if (auto it = materials_.find(path); it != materials_.end()) return it->second.get();
  auto resolved = resolve(path);
  if (!resolved) return resolved.failure();
  const std::filesystem::path& file = *resolved;
  auto bytes = readBytes(file);
  if (!bytes) return bytes.failure();
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto parsed = data::parse(text);
  if (auto* e = std::get_if<data::ParseError>(&parsed)) {
    return fail(file.string() + ":" + std::to_string(e->line) + ": " + e->message);
  }
  const data::Node& root = std::get<data::Node>(parsed);
  // Hides runner::fail for the rest of the function, so that each message carries the file and the
  // line of the node at fault.
  auto fail = [&](const data::Node& at, const std::string& why) {
    return runner::fail(file.string() + ":" + std::to_string(at.line) + ": " + why);
  };
  if (root.kind != data::NodeKind::Object) return fail(root, "a material is an object");
  auto m = std::make_unique<Material>();
  m->path = std::string(path);
  for (const data::Member& member : root.members) {
    const data::Node& v = member.value;
    if (member.key == "shader") {
      if (v.kind != data::NodeKind::String) return fail(v, "shader: expected a string");
      m->shader = v.text;
    } else if (member.key == "color") {
      if (v.kind != data::NodeKind::Array || (v.items.size() != 3 && v.items.size() != 4))
        return fail(v, "color: expected [r, g, b] or [r, g, b, a]");
      // Alpha stays 1 when the array has only three numbers.
      float c[4] = {1, 1, 1, 1};
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (v.items[i].kind != data::NodeKind::Number) return fail(v.items[i], "color: expected numbers");
        c[i] = static_cast<float>(v.items[i].number);
      }
      m->color = {c[0], c[1], c[2], c[3]};
    } else if (member.key == "floats") {
      if (v.kind != data::NodeKind::Object) return fail(v, "floats: expected an object of numbers");
      for (const data::Member& f : v.members) {
        if (f.value.kind != data::NodeKind::Number) return fail(f.value, "floats." + f.key + ": expected a number");
        m->setFloat(PropertyId::of(f.key), static_cast<float>(f.value.number));
      }
    } else {
      // An unknown key is an error, so a misspelt field does not pass unnoticed.
      return fail(v, "unknown material field \"" + member.key + "\"");
    }
  }
  return materials_.emplace(std::string(path), std::move(m)).first->second.get();
}

Result<const Model*> AssetStore::model(std::string_view path) {
  if (auto it = models_.find(path); it != models_.end()) return it->second.get();
  auto resolved = resolve(path);
  if (!resolved) return resolved.failure();
  const std::filesystem::path file = *resolved;
  if (file.extension() != ".glb" && file.extension() != ".gltf") {
    return fail(file.string() + ": a model is a glTF file (.glb or .gltf)");
  }
  if (modelReader_ == nullptr) return fail(file.string() + ": no model reader in this program");
  auto bytes = readBytes(file, kMaxModelFileBytes);
  if (!bytes) return bytes.failure();
  // The files the model names sit beside it (or below), inside the assets folder, and share one
  // budget of bytes.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::size_t budget = kMaxModelBesideBytes;
  std::vector<std::string> besideFiles;
  ModelFile source;
  source.path = std::string(path);
  source.bytes = *bytes;
  // The callback holds references to locals of this call, so the reader may use it only while
  // modelReader_ runs.
  source.readBeside = [this, folder, &budget, &besideFiles, &file](std::string_view uri) -> Result<std::vector<std::uint8_t>> {
    // Names are relative to the model's folder: "tex/a.png" in "models/hero.glb" becomes
    // "models/tex/a.png", which resolve() then checks like any other asset path.
    const std::string named = (folder / std::filesystem::path(uri)).generic_string();
    auto beside = resolve(named);
    if (!beside) return fail(file.string() + ": names \"" + std::string(uri) + "\": " + beside.message());
    // What remains of the budget is the limit for this read, which keeps the subtraction below
    // from wrapping.
    auto read = readBytes(*beside, budget);
    if (!read) {
      return fail(file.string() + ": " + read.message() +
                  (budget < kMaxModelBesideBytes ? " (the files a model names share a budget)" : ""));
    }
    budget -= read->size();
    besideFiles.push_back(named);
    return read;
  };
  auto model = modelReader_(source);
  if (!model) return model.failure();
  (*model)->path = std::string(path);
  (*model)->besideFiles = std::move(besideFiles);
  return models_.emplace(std::string(path), std::move(*model)).first->second.get();
}

}  // namespace runner
