#include "backends/gltf/gltf_reader.hpp"

#include <cstring>
#include <exception>

#include "backends/gltf/gltf_detail.hpp"
#include "backends/gltf/gltf_limits.hpp"
#include "engine/data/json.hpp"

namespace runner::gltf {

namespace {

std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kJsonChunk = 0x4E4F534Au;  // "JSON"
constexpr std::uint32_t kBinChunk = 0x004E4942u;   // "BIN\0"

using data::Node;
using data::NodeKind;

// A whole number the way tinygltf reads one (an unsigned integer written without a fraction),
// or false.
bool wholeNumber(const Node* n, std::uint64_t& out) {
  if (n == nullptr || n->kind != NodeKind::Number || !n->integral || n->integer < 0) return false;
  out = static_cast<std::uint64_t>(n->integer);
  return true;
}

const std::vector<Node>* arrayOf(const Node& root, std::string_view key) {
  const Node* n = root.find(key);
  return n != nullptr && n->kind == NodeKind::Array ? &n->items : nullptr;
}

// tinygltf's file system: the asset store's bounded reader of the files beside the model. A name
// is never expanded (no ~ or variables) and never probed; the read says what is wrong with it.
struct Files {
  const ModelFile* model = nullptr;
  std::string refusal;
};

bool fileExists(const std::string&, void*) { return true; }
std::string expandPath(const std::string& path, void*) { return path; }
bool writeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) *err += "models are never written\n";
  return false;
}
bool readFile(std::vector<unsigned char>* out, std::string* err, const std::string& uri, void* user) {
  auto& files = *static_cast<Files*>(user);
  if (!files.model->readBeside) {
    if (files.refusal.empty()) files.refusal = "names the file \"" + uri + "\", and this model may name none";
    if (err != nullptr) *err += files.refusal + "\n";
    return false;
  }
  auto read = files.model->readBeside(uri);
  if (!read) {
    if (files.refusal.empty()) files.refusal = read.message();
    if (err != nullptr) *err += read.message() + "\n";
    return false;
  }
  *out = std::move(*read);
  return true;
}

// tinygltf's messages end in new lines and may come several at once: the first line is kept.
std::string firstLine(const std::string& text) {
  const std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? std::string("not a glTF file") : line;
}

}  // namespace

Result<std::string_view> jsonOf(std::span<const std::uint8_t> b, bool& binary) {
  binary = b.size() >= 4 && std::memcmp(b.data(), "glTF", 4) == 0;
  if (!binary) return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
  // The binary container: a 12-byte header, the JSON chunk, and at most one BIN chunk after it,
  // each chunk's 8-byte header and body wholly inside the declared length, itself inside the file.
  if (b.size() < 20) return fail("a .glb file shorter than its header");
  const std::uint32_t version = le32(b.data() + 4), length = le32(b.data() + 8);
  if (version != 2) return fail("glTF binary version " + std::to_string(version) + "; only 2 is read");
  if (length > b.size() || length < 20) return fail("the .glb header's length does not match the file");
  const std::uint64_t jsonLength = le32(b.data() + 12);
  if (le32(b.data() + 16) != kJsonChunk) return fail("the .glb's first chunk is not JSON");
  if (jsonLength == 0 || 20 + jsonLength > length) return fail("the .glb's JSON chunk runs past the file");
  const std::uint64_t next = 20 + jsonLength;
  if (next < length) {
    if (next + 8 > length) return fail("the .glb's second chunk header runs past the file");
    const std::uint64_t binLength = le32(b.data() + next);
    if (le32(b.data() + next + 4) != kBinChunk) return fail("the .glb's second chunk is not BIN");
    if (next + 8 + binLength > length) return fail("the .glb's BIN chunk runs past the file");
    if (binLength < 4 || binLength % 4 != 0) return fail("the .glb's BIN chunk is not a whole number of 4-byte words");
  }
  return std::string_view(reinterpret_cast<const char*>(b.data() + 20), static_cast<std::size_t>(jsonLength));
}

Result<void> precheckJson(std::string_view json) {
  data::ParseLimits limits;
  limits.maxDepth = static_cast<int>(kMaxJsonDepth);
  limits.maxBytes = kMaxModelFileBytes;
  limits.maxNodes = kMaxJsonValues;
  limits.maxStringBytes = kMaxModelFileBytes;  // a buffer may be one long data URI
  auto parsed = data::parse(json, limits);
  if (const auto* e = std::get_if<data::ParseError>(&parsed)) {
    return fail("JSON line " + std::to_string(e->line) + ": " + e->message);
  }
  const Node& root = std::get<Node>(parsed);
  if (root.kind != NodeKind::Object) return fail("the glTF JSON is not an object");
  // Buffer views inside their buffers, by the lengths the file declares. The lengths that do not
  // read as whole numbers are left to tinygltf, which refuses them.
  std::vector<std::uint64_t> bufferLengths;
  if (const auto* buffers = arrayOf(root, "buffers")) {
    for (const Node& buffer : *buffers) {
      std::uint64_t length = 0;
      wholeNumber(buffer.find("byteLength"), length);
      bufferLengths.push_back(length);
    }
  }
  if (const auto* views = arrayOf(root, "bufferViews")) {
    for (std::size_t i = 0; i < views->size(); ++i) {
      const Node& view = (*views)[i];
      std::uint64_t buffer = 0, offset = 0, length = 0;
      if (!wholeNumber(view.find("buffer"), buffer) || buffer >= bufferLengths.size()) {
        return fail("buffer view " + std::to_string(i) + " names no buffer of the file");
      }
      if (const Node* o = view.find("byteOffset"); o != nullptr && !wholeNumber(o, offset)) {
        return fail("buffer view " + std::to_string(i) + ": byteOffset is not a whole number");
      }
      if (!wholeNumber(view.find("byteLength"), length) || length == 0) {
        return fail("buffer view " + std::to_string(i) + ": byteLength is not a positive whole number");
      }
      if (offset > bufferLengths[buffer] || length > bufferLengths[buffer] - offset) {
        return fail("buffer view " + std::to_string(i) + " runs past the end of buffer " + std::to_string(buffer));
      }
    }
  }
  return ok();
}

Result<std::unique_ptr<Model>> readModel(const ModelFile& file) {
  auto refuse = [&](const std::string& why) { return fail(file.path + ": " + why); };
  bool binary = false;
  auto json = jsonOf(file.bytes, binary);
  if (!json) return refuse(json.message());
  if (auto checked = precheckJson(*json); !checked) return refuse(checked.message());

  tinygltf::TinyGLTF loader;
  Files files{&file, {}};
  loader.SetFsCallbacks({&fileExists, &expandPath, &readFile, &writeFile, &files});
  ImageBudget images{kMaxImagePixels, {}};
  loader.SetImageLoader(&loadImage, &images);
  tinygltf::Model gltf;
  std::string err, warn;
  bool loaded = false;
  try {
    loaded = binary ? loader.LoadBinaryFromMemory(&gltf, &err, &warn, file.bytes.data(),
                                                  static_cast<unsigned int>(file.bytes.size()), "")
                    : loader.LoadASCIIFromString(&gltf, &err, &warn, json->data(),
                                                 static_cast<unsigned int>(json->size()), "");
  } catch (const std::exception& e) {
    return refuse(std::string("not a glTF file that can be read: ") + e.what());
  }
  if (!loaded) {
    if (!files.refusal.empty()) return fail(files.refusal);
    if (!images.refusal.empty()) return refuse(images.refusal);
    return refuse(firstLine(err));
  }
  auto model = convert(gltf);
  if (!model) return refuse(model.message());
  return model;
}

}  // namespace runner::gltf
