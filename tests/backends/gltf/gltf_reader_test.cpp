// The glTF reader on good files and on hostile ones: a file that breaks a rule is refused with a
// line naming it and the rule, never read past its bytes (the asan preset runs these too).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/gltf_files.hpp"
#include "support/case_name.hpp"

namespace runner::test {
namespace {

// The same triangle is read in both containers and held to one set of expectations, so a
// difference between the binary and the text path shows up here.
TEST(GltfReader, ReadsATriangleFromBinaryAndTextFiles) {
  for (const auto& bytes : {triangle().glb(), triangle().gltf()}) {
    auto model = readBytes(bytes);
    // ASSERT leaves the test on failure, so the dereference below is never reached with a refused
    // file. The size checks further down guard the indexing after them in the same way.
    ASSERT_TRUE(model) << model.message();
    const Model& m = **model;
    ASSERT_EQ(m.meshes.size(), 1u);
    EXPECT_EQ(m.meshes[0].name, "Tri");
    ASSERT_EQ(m.meshes[0].primitives.size(), 1u);
    const ModelPrimitive& p = m.meshes[0].primitives[0];
    // No normals in the file: flat ones, each triangle's corners its own.
    ASSERT_EQ(p.indices.size(), 3u);
    ASSERT_EQ(p.normals.size(), 3u);
    // The corners run from the origin through (1, 0, 0) counter-clockwise in the z = 0 plane, so
    // the computed normal points along +z. Reversed winding would give -1.
    EXPECT_FLOAT_EQ(p.normals[0].z, 1.0f);
    EXPECT_EQ(p.positions[1], Vec3(1, 0, 0));
    EXPECT_EQ(m.boundsMax, Vec3(1, 1, 0));
    ASSERT_EQ(m.nodes.size(), 1u);
    EXPECT_EQ(m.nodes[0].mesh, 0);
    EXPECT_TRUE(m.nodes[0].inScene);
  }
}

// In the file the child comes first: Leaf is node 0 and Top is node 1, the scene's only root. The
// reader must reorder them and renumber the links, so Leaf ends at index 1 with parent 0, an index
// into the model's own list and not the file's.
TEST(GltfReader, OrdersNodesParentsFirstAndKeepsTheirTransforms) {
  auto model = readBytes(
      triangle()
          .with(R"("nodes":[{"name":"N","mesh":0}])",
                R"("nodes":[{"name":"Leaf","mesh":0,"translation":[1,2,3]},{"name":"Top","children":[0],"scale":[2,2,2]}])")
          .with(R"("scenes":[{"nodes":[0]}])", R"("scenes":[{"nodes":[1]}])")
          .glb());
  ASSERT_TRUE(model) << model.message();
  const Model& m = **model;
  ASSERT_EQ(m.nodes.size(), 2u);
  EXPECT_EQ(m.nodes[0].name, "Top");
  EXPECT_EQ(m.nodes[1].name, "Leaf");
  EXPECT_EQ(m.nodes[1].parent, 0);
  // The translation stays local to the parent. Only the bounds and the triangles below have the
  // whole chain of transforms applied.
  EXPECT_EQ(m.nodes[1].translation, Vec3(1, 2, 3));
  // The triangle at rest: scaled by the parent after its own move.
  EXPECT_EQ(m.boundsMin, Vec3(2, 4, 6));
  // Corner (1, 1, 0) moves by (1, 2, 3) to (2, 3, 3), then doubles to (4, 6, 6). Scaling before
  // the move would give (3, 4, 3) instead.
  EXPECT_EQ(m.boundsMax, Vec3(4, 6, 6));
  // The flattened triangles must agree with the bounds: corner (1, 0, 0) goes to (2, 2, 3) and
  // then to (4, 4, 6).
  const ModelTriangles tris = modelTriangles(m, "");
  ASSERT_EQ(tris.positions.size(), 3u);
  EXPECT_EQ(tris.positions[1], Vec3(4, 4, 6));
}

// One refused file. The test looks for `says` anywhere in the message, so it should be specific
// enough that a refusal for another reason does not match.
struct Hostile {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* says;  // a part of the refusal
};

// Overwrites four bytes of a copy, leaving the caller's file as it was for the next case. The
// caller must keep `at + 4` within the bytes, as nothing here checks it.
std::vector<std::uint8_t> withU32(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
  return b;
}

// Builds well-formed JSON text with `depth` arrays inside each other, so depth is the only thing
// to refuse: nested(2) ends in "extras":[[]]}. It is plain text with no binary container around
// it.
std::vector<std::uint8_t> nested(int depth) {
  std::string s = R"({"asset":{"version":"2.0"},"extras":)";
  for (int i = 0; i < depth; ++i) s += '[';
  for (int i = 0; i < depth; ++i) s += ']';
  s += '}';
  return {s.begin(), s.end()};
}

// A PNG of 1 x 1 pixels whose first image data chunk is empty (its checksums are not read).
std::vector<std::uint8_t> emptyDataPng() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Appends one chunk: the body's length, a four-letter type, the body, then four bytes in the
  // checksum's place. The length counts the body alone, so an empty body gives a 12-byte chunk.
  auto chunk = [&](const char* type, std::vector<std::uint8_t> body) {
    const auto n = static_cast<std::uint32_t>(body.size());
    // PNG lengths are big-endian, so they are written byte by byte and not copied from memory: 13
    // becomes 0, 0, 0, 13.
    png.insert(png.end(), {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)});
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), body.begin(), body.end());
    png.insert(png.end(), {0, 0, 0, 0});
  };
  chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  // The order matters: the empty chunk has to come before the one with data, since an empty first
  // chunk is the case under test.
  chunk("IDAT", {});
  chunk("IDAT", {0x78, 0x9c, 0x63, 0x60, 0, 0, 0, 2, 0, 1});
  chunk("IEND", {});
  return png;
}

// The triangle with an image after its buffer, in a buffer view of its own.
std::vector<std::uint8_t> withImage(const GltfText& t, const std::vector<std::uint8_t>& image) {
  // `t` is shared by the other cases, so the image is added to a copy.
  GltfText out = t;
  const std::size_t at = out.bin.size();
  // The bytes go in before the JSON is edited because the new buffer length is taken from
  // `out.bin`. With the triangle's 44 bytes and the 79-byte PNG above, the new view starts at 44
  // and the buffer grows to 123. The view is the third in the list, hence "bufferView":2. No
  // material uses the image, so the reader has to check images that are merely listed.
  out.bin.insert(out.bin.end(), image.begin(), image.end());
  return out
      .with(R"({"buffer":0,"byteOffset":36,"byteLength":6}])",
            R"({"buffer":0,"byteOffset":36,"byteLength":6},{"buffer":0,"byteOffset":)" + std::to_string(at) +
                R"(,"byteLength":)" + std::to_string(image.size()) + "}]")
      .with(R"("byteLength":44}])", "\"byteLength\":" + std::to_string(out.bin.size()) + "}]")
      .with(R"("asset":)", R"("images":[{"bufferView":2,"mimeType":"image/png"}],"asset":)")
      .glb();
}

// Builds each case from the same good triangle with one thing broken, so the refusal can only come
// from that change. `with` is called on a const object and leaves `t` untouched, which keeps the
// cases independent. The texts it replaces must match the triangle's JSON as written, so a change
// to triangle() has to be followed here.
std::vector<Hostile> hostileFiles() {
  const GltfText t = triangle();
  const std::vector<std::uint8_t> glb = t.glb();
  // Where the BIN chunk's length field sits: 12 bytes of file header, 8 of JSON chunk header, then
  // the JSON padded to a multiple of four. A JSON text of 401 bytes is padded to 404, which puts
  // the field at 424.
  const std::size_t binHeader = 20 + ((t.json.size() + 3) / 4) * 4;
  // In the header cases, offsets 4, 8 and 12 hold the GLB version, the total length and the JSON
  // chunk's length. The accessor cases break sizes: four VEC3 floats need 48 bytes where the view
  // has 36, and the huge count asks for 48,000,000,000,000 bytes, which a 32-bit product could not
  // hold.
  std::vector<Hostile> cases = {
      {"Empty", {}, "expected a value"},
      {"TruncatedHeader", std::vector<std::uint8_t>(glb.begin(), glb.begin() + 16), "shorter than its header"},
      {"WrongVersion", withU32(glb, 4, 1), "version 1"},
      {"LengthPastTheFile", withU32(glb, 8, static_cast<std::uint32_t>(glb.size() + 4)), "length does not match"},
      {"JsonChunkPastTheFile", withU32(glb, 12, 0x7ffffff0u), "JSON chunk runs past"},
      // tinygltf's own check leaves the 8 bytes of the chunk's header out: ours does not.
      {"BinChunkPastTheFile", withU32(glb, binHeader, static_cast<std::uint32_t>(glb.size() - binHeader)),
       "BIN chunk runs past"},
      {"NotJson", t.with(R"("asset")", R"(asset")").glb(), "JSON line 1"},
      {"DeepExtras", nested(5000), "nesting deeper than 64"},
      {"BufferViewPastItsBuffer", t.with(R"("byteOffset":36,"byteLength":6)", R"("byteOffset":36,"byteLength":60)").glb(),
       "buffer view 1 runs past the end of buffer 0"},
      {"BufferViewOfNoBuffer", t.with(R"({"buffer":0,"byteOffset":36)", R"({"buffer":7,"byteOffset":36)").glb(),
       "names no buffer"},
      {"AccessorPastItsView", t.with(R"("count":3,"type":"VEC3")", R"("count":4,"type":"VEC3")").glb(),
       "run past the end of its buffer view"},
      {"AccessorWithAHugeCount",
       t.with(R"("count":3,"type":"VEC3")", R"("count":4000000000000,"type":"VEC3")").glb(), "run past"},
      {"AccessorOfNoView", t.with(R"({"bufferView":0,"componentType":5126)", R"({"componentType":5126)").glb(),
       "has no buffer view"},
      {"IndexPastTheVertices", [&] {
         GltfText bad = t;
         // The positions fill bytes 0 to 35 (3 vertices of 12 bytes), so the 16-bit indices start
         // at 36. This sets the low byte of the first; valid values are 0 to 2.
         bad.bin[36] = 9;  // the first index
         return bad.glb();
       }(), "index 0 is 9, past its 3 vertices"},
      {"PositionNotFinite", [&] {
         GltfText bad = t;
         const float nan = std::numeric_limits<float>::quiet_NaN();
         // Byte 4 is the y of the first vertex. NaN needs a test of its own in a reader, because
         // every ordered comparison with it is false and a plain "greater than the limit" check
         // lets it through.
         std::memcpy(bad.bin.data() + 4, &nan, 4);
         return bad.glb();
       }(), "not a finite position"},
      {"PositionFarOut", [&] {
         GltfText bad = t;
         // Finite but too large, so this case reaches the range limit and not the NaN check. The
         // expected text is longer by "within" for that reason.
         const float far = 3.0e7f;
         std::memcpy(bad.bin.data(), &far, 4);
         return bad.glb();
       }(), "not a finite position within"},
      {"PositionsOfIntegers", t.with(R"("componentType":5126,"count":3,"type":"VEC3")",
                                     R"("componentType":5123,"count":3,"type":"VEC3")").glb(),
       "component type"},
      {"Points", t.with(R"("indices":1})", R"("indices":1,"mode":0})").glb(), "points or lines"},
      {"SparseAccessor",
       t.with(R"("count":3,"type":"VEC3"})",
              R"("count":3,"type":"VEC3","sparse":{"count":1,"indices":{"bufferView":1,"componentType":5123},"values":{"bufferView":0}}})")
           .glb(),
       "sparse"},
      {"RequiredExtension", t.with(R"("asset":)", R"("extensionsRequired":["KHR_draco_mesh_compression"],"asset":)").glb(),
       "KHR_draco_mesh_compression"},
      {"NodeLoop", t.with(R"("nodes":[{"name":"N","mesh":0}])", R"("nodes":[{"name":"A","children":[1]},{"name":"B","children":[0]}])").glb(),
       "loop"},
      {"NodeOwnChild", t.with(R"("nodes":[{"name":"N","mesh":0}])", R"("nodes":[{"name":"A","children":[0]}])").glb(),
       "more than one parent"},
      {"TwoParents",
       t.with(R"("nodes":[{"name":"N","mesh":0}])", R"("nodes":[{"children":[2]},{"children":[2]},{"mesh":0}])").glb(),
       "more than one parent"},
      {"ChildOfNoNode", t.with(R"("nodes":[{"name":"N","mesh":0}])", R"("nodes":[{"name":"N","mesh":0,"children":[5]}])").glb(),
       "no node of the file"},
      {"MeshOfNoMesh", t.with(R"({"name":"N","mesh":0})", R"({"name":"N","mesh":3})").glb(), "names no mesh"},
      {"MaterialOfNoMaterial", t.with(R"("indices":1})", R"("indices":1,"material":2})").glb(), "no material"},
      {"SceneOfNoNode", t.with(R"("scenes":[{"nodes":[0]}])", R"("scenes":[{"nodes":[4]}])").glb(), "no node"},
      {"BufferNamesAFile", t.with(R"("buffers":[{"byteLength":44}])", R"("buffers":[{"byteLength":44,"uri":"../../etc/passwd"}])").glb(),
       "no file \"../../etc/passwd\" beside"},
      {"ImageOfNoView",
       t.with(R"("asset":)", R"("images":[{"bufferView":9,"mimeType":"image/png"}],"asset":)").glb(),
       "not found"},
      // Found by the fuzzer: stb_image copies an empty first data chunk to a null buffer.
      {"PngWithAnEmptyDataChunk", withImage(t, emptyDataPng()), "a PNG with an empty image data chunk"},
      {"ImageNotAnImage",
       t.with(R"("asset":)", R"("images":[{"bufferView":0,"mimeType":"image/png"}],"asset":)").glb(),
       "not a PNG or JPEG"},
  };
  return cases;
}

class HostileFile : public ::testing::TestWithParam<Hostile> {};

// Runs once per case. Beyond the refusal itself, the message has to carry both the file's path and
// the broken rule, so a refusal for the wrong reason fails too.
TEST_P(HostileFile, IsRefusedWithWhatIsWrong) {
  auto model = readBytes(GetParam().bytes);
  ASSERT_FALSE(model) << GetParam().name << " was read";
  EXPECT_NE(model.message().find("models/test.glb: "), std::string::npos) << model.message();
  EXPECT_NE(model.message().find(GetParam().says), std::string::npos) << model.message();
}

// GoogleTest calls hostileFiles() while registering the tests, before any of them runs. It also
// requires the names CaseName gives to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, ::testing::ValuesIn(hostileFiles()), CaseName{});

// A big accessor used by many primitives costs its size once per use: the totals are held to
// their limits before the copies are made.
TEST(GltfReader, RefusesManyUsesOfOneAccessorPastTheVertexLimit) {
  GltfText t;
  const std::size_t vertices = 300000;
  for (std::size_t i = 0; i < vertices; ++i) {
    // Small finite coordinates keep the position checks satisfied, leaving the vertex total as the
    // rule that refuses the file.
    const float v[3] = {static_cast<float>(i % 7), static_cast<float>(i % 5), 0.0f};
    for (float f : v) append(t.bin, f);
  }
  std::string primitives;
  // Forty primitives share accessor 0: 40 x 300,000 is 12,000,000 vertices from a buffer of 3.6
  // MB, whose positions alone would take 144 MB once copied.
  for (int i = 0; i < 40; ++i) primitives += std::string(i > 0 ? "," : "") + R"({"attributes":{"POSITION":0}})";
  // The count and byte lengths are written out as literals and must follow `vertices`: 300,000 x 3
  // floats x 4 bytes = 3,600,000.
  t.json = R"({"asset":{"version":"2.0"},"meshes":[{"primitives":[)" + primitives +
           R"(]}],"accessors":[{"bufferView":0,"componentType":5126,"count":300000,"type":"VEC3"}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":3600000}],"buffers":[{"byteLength":3600000}]})";
  auto model = readBytes(t.glb());
  ASSERT_FALSE(model);
  EXPECT_NE(model.message().find("vertices in all"), std::string::npos) << model.message();
}

// One joint over the limit of 64. The triangle has no joint or weight attributes, so the skin's
// size alone must cause the refusal.
TEST(GltfReader, RefusesASkinOfMoreJointsThanSupported) {
  std::string nodes = R"({"name":"N","mesh":0,"skin":0})";
  std::string joints;
  for (int i = 1; i <= 65; ++i) {
    nodes += R"(,{"name":"J)" + std::to_string(i) + "\"}";
    // Node 0 is the mesh's own node, so the joints are nodes 1 to 65 and the list reads
    // 1,2,...,65.
    joints += (i > 1 ? "," : "") + std::to_string(i);
  }
  auto model = readBytes(triangle()
                             .with(R"("nodes":[{"name":"N","mesh":0}])", "\"nodes\":[" + nodes + "]")
                             .with(R"("asset":)", "\"skins\":[{\"name\":\"Big\",\"joints\":[" + joints + "]}],\"asset\":")
                             .glb());
  ASSERT_FALSE(model);
  EXPECT_NE(model.message().find("skin \"Big\" has 65 joints; at most 64"), std::string::npos) << model.message();
}

TEST(GltfReader, RefusesAJointIndexPastItsSkin) {
  GltfText t = triangle();
  // Joints (four bytes a vertex) and weights (four floats a vertex) after the indices.
  const std::size_t jointsAt = t.bin.size();
  // Only the last vertex is wrong, so a check of just the first vertices would miss it. These
  // numbers index the skin's joint list, not the nodes: with two joints, 0 and 1 are valid and 3
  // is not.
  for (int v = 0; v < 3; ++v) t.bin.insert(t.bin.end(), {std::uint8_t(v == 2 ? 3 : 0), 0, 0, 0});
  const std::size_t weightsAt = t.bin.size();
  // Full weight on the first joint means the bad index is really in use and cannot be passed over
  // as an unweighted slot.
  for (int v = 0; v < 3; ++v)
    for (float w : {1.0f, 0.0f, 0.0f, 0.0f}) append(t.bin, w);
  // The binary data must be complete by now, since the offsets and the new length come from it:
  // joints at 44, weights at 56, 104 bytes in all. Accessors 2 and 3 read views 2 and 3, so the
  // additions must stay in this order.
  t = t.with(R"("attributes":{"POSITION":0})", R"("attributes":{"POSITION":0,"JOINTS_0":2,"WEIGHTS_0":3})")
          .with(R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}])",
                R"({"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"},)"
                R"({"bufferView":2,"componentType":5121,"count":3,"type":"VEC4"},)"
                R"({"bufferView":3,"componentType":5126,"count":3,"type":"VEC4"}])")
          .with(R"({"buffer":0,"byteOffset":36,"byteLength":6}])",
                R"({"buffer":0,"byteOffset":36,"byteLength":6},{"buffer":0,"byteOffset":)" + std::to_string(jointsAt) +
                    R"(,"byteLength":12},{"buffer":0,"byteOffset":)" + std::to_string(weightsAt) + R"(,"byteLength":48}])")
          .with(R"("byteLength":44}])", "\"byteLength\":" + std::to_string(t.bin.size()) + "}]")
          .with(R"("nodes":[{"name":"N","mesh":0}])", R"("nodes":[{"name":"N","mesh":0,"skin":0},{"name":"J1"},{"name":"J2"}])")
          .with(R"("asset":)", R"("skins":[{"name":"Two","joints":[1,2]}],"asset":)");
  auto model = readBytes(t.glb());
  ASSERT_FALSE(model);
  EXPECT_NE(model.message().find("names joint 3 of skin \"Two\", which has 2"), std::string::npos) << model.message();
}

}  // namespace
}  // namespace runner::test
