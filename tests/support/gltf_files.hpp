#pragma once
// Small glTF files built in a test: one triangle (or more) with its JSON as text and its buffer as
// bytes, so that a case can break one thing and see the reader refuse it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backends/gltf/gltf_reader.hpp"
#include "engine/math.hpp"
#include "engine/model.hpp"

namespace runner::test {

inline std::string base64(const std::vector<std::uint8_t>& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int k = 18; k >= 0; k -= 6) out += kDigits[(v >> k) & 63];
  }
  if (i < bytes.size()) {
    const std::uint32_t v = (bytes[i] << 16) | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0);
    out += kDigits[(v >> 18) & 63];
    out += kDigits[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

template <class T>
void append(std::vector<std::uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

/// A glTF file under construction: its JSON text and its one buffer.
struct GltfText {
  std::string json;
  std::vector<std::uint8_t> bin;

  /// The JSON with every `from` replaced by `to` (the case fails when there is none).
  GltfText with(const std::string& from, const std::string& to) const {
    GltfText copy = *this;
    const std::size_t at = copy.json.find(from);
    if (at == std::string::npos) throw std::logic_error("no \"" + from + "\" in " + json);
    copy.json.replace(at, from.size(), to);
    return copy;
  }

  /// As a .glb: header, JSON chunk (padded with spaces), BIN chunk (padded with zeros).
  std::vector<std::uint8_t> glb() const {
    std::string text = json;
    while (text.size() % 4 != 0) text += ' ';
    std::string body(bin.begin(), bin.end());
    while (body.size() % 4 != 0) body += '\0';
    // Written as text and handed over whole: gcc 12 at -O3 takes the first inserts into an empty
    // byte vector for overflows (-Wstringop-overflow, -Warray-bounds) and the release build stops.
    std::string out = "glTF";
    auto word = [&out](std::size_t value) {
      const auto v = static_cast<std::uint32_t>(value);
      out.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    word(2);
    word(12 + 8 + text.size() + (body.empty() ? 0 : 8 + body.size()));
    word(text.size());
    word(0x4E4F534A);
    out += text;
    if (!body.empty()) {
      word(body.size());
      word(0x004E4942);
      out += body;
    }
    return {out.begin(), out.end()};
  }

  /// As a .gltf with the buffer as a data URI (the JSON's first "buffers" entry gets the uri).
  std::vector<std::uint8_t> gltf() const {
    std::string text = json;
    const std::string key = "\"buffers\":[{";
    const std::size_t at = text.find(key);
    if (at != std::string::npos)
      text.insert(at + key.size(), "\"uri\":\"data:application/octet-stream;base64," + base64(bin) + "\",");
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }
};

/// One triangle: three positions and three 16-bit indices.
inline GltfText triangle() {
  GltfText t;
  const float positions[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  for (float f : positions) append(t.bin, f);
  for (std::uint16_t i : {0, 1, 2}) append(t.bin, i);
  append(t.bin, std::uint16_t{0});  // padding to 44 bytes
  t.json =
      R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":"N","mesh":0}],)"
      R"("meshes":[{"name":"Tri","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)"
      R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3"},)"
      R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}],)"
      R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],)"
      R"("buffers":[{"byteLength":44}]})";
  return t;
}

/// A mesh named `name` on one node: positions (three floats each) and triangle indices.
inline GltfText meshFile(const std::vector<Vec3>& positions, const std::vector<std::uint32_t>& indices,
                         const std::string& name = "Mesh") {
  GltfText t;
  for (const Vec3& v : positions) {
    append(t.bin, v.x);
    append(t.bin, v.y);
    append(t.bin, v.z);
  }
  const std::size_t indexAt = t.bin.size();
  for (std::uint32_t i : indices) append(t.bin, i);
  const std::string n = std::to_string(positions.size()), k = std::to_string(indices.size());
  t.json = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"name":")" + name +
           R"(","mesh":0}],"meshes":[{"name":")" + name + R"(","primitives":[{"attributes":{"POSITION":0},"indices":1}]}],)" +
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + n + R"(,"type":"VEC3"},)" +
           R"({"bufferView":1,"componentType":5125,"count":)" + k + R"(,"type":"SCALAR"}],)" +
           R"("bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" + std::to_string(indexAt) +
           R"(},{"buffer":0,"byteOffset":)" + std::to_string(indexAt) + R"(,"byteLength":)" +
           std::to_string(t.bin.size() - indexAt) + R"(}],"buffers":[{"byteLength":)" + std::to_string(t.bin.size()) + "}]}";
  return t;
}

/// A flat square of n × n quads at y = 0, `size` across, facing up.
inline GltfText gridFile(int n, float size) {
  std::vector<Vec3> p;
  std::vector<std::uint32_t> idx;
  for (int z = 0; z <= n; ++z)
    for (int x = 0; x <= n; ++x)
      p.emplace_back(size * (static_cast<float>(x) / n - 0.5f), 0.0f, size * (static_cast<float>(z) / n - 0.5f));
  for (int z = 0; z < n; ++z)
    for (int x = 0; x < n; ++x) {
      const auto a = static_cast<std::uint32_t>(z * (n + 1) + x), b = a + 1, c = a + static_cast<std::uint32_t>(n + 1),
                 d = c + 1;
      idx.insert(idx.end(), {a, c, b, b, c, d});
    }
  return meshFile(p, idx, "Grid");
}

/// A cube `size` on a side, centred on the origin.
inline GltfText cubeFile(float size) {
  const float h = size / 2;
  std::vector<Vec3> p;
  for (int i = 0; i < 8; ++i) p.emplace_back((i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h);
  const std::vector<std::uint32_t> idx = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return meshFile(p, idx, "Cube");
}

/// Reads bytes as the model "models/test.glb", with no file beside it.
inline Result<std::unique_ptr<Model>> readBytes(const std::vector<std::uint8_t>& bytes,
                                                const std::string& path = "models/test.glb") {
  ModelFile file;
  file.path = path;
  file.bytes = bytes;
  file.readBeside = [path](std::string_view uri) -> Result<std::vector<std::uint8_t>> {
    return fail(path + ": no file \"" + std::string(uri) + "\" beside this test's model");
  };
  return gltf::readModel(file);
}

}  // namespace runner::test
