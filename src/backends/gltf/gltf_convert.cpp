// From tinygltf's model to the engine's, trusting nothing: every index is checked against the
// list it points into, every accessor against its buffer view and the view against its buffer's
// bytes, every vertex index against the vertex count and every joint index against the skin,
// and every count against a limit (gltf_limits.hpp) before anything is allocated for it.
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/matrix_decompose.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "backends/gltf/gltf_detail.hpp"
#include "backends/gltf/gltf_limits.hpp"

namespace runner::gltf {

namespace {

using std::size_t;
using std::to_string;

// Stricter than std::isfinite: a finite number beyond kMaxCoordinate fails too. Vertex positions,
// inverse bind matrices and keyframe values pass through here.
bool finite(float v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; }

/// A material's factor as the renderer takes it: within 0..1, and 1 (the format's default) where
/// the file's value is not a number.
float unitFactor(double v) { return std::isfinite(v) ? static_cast<float>(std::clamp(v, 0.0, 1.0)) : 1.0f; }

// False for a negative index, such as the -1 that tinygltf stores for a reference the file leaves
// out, and for any index into an empty list.
template <class T>
bool inRange(int index, const std::vector<T>& list) {
  return index >= 0 && static_cast<size_t>(index) < list.size();
}

// Bytes in one component. The 0 for an unknown type never reaches the stride arithmetic, because
// view() refuses types outside the caller's list before it asks for the size.
size_t componentSize(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
  }
}

// Components in one element; the types named here are the ones the callers of view() accept. A new
// accepted type needs its case here, or its element size would come out as 0.
size_t componentCount(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
  }
}

const char* typeName(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return "SCALAR";
    case TINYGLTF_TYPE_VEC2: return "VEC2";
    case TINYGLTF_TYPE_VEC3: return "VEC3";
    case TINYGLTF_TYPE_VEC4: return "VEC4";
    case TINYGLTF_TYPE_MAT4: return "MAT4";
    default: return "another type";
  }
}

/// One accessor, checked: `count` elements of `components` components, element i at
/// data + i × stride, all of it inside its buffer.
struct View {
  // Borrowed from the tinygltf buffer, so a View must not outlive the input model. Null until
  // view() has passed every check; readPrimitive tells absent attributes by that.
  const std::uint8_t* data = nullptr;
  size_t count = 0, stride = 0, components = 0;
  int componentType = 0;
  bool normalized = false;

  /// Component c of element i as a float (normalised integers mapped as glTF says).
  float get(size_t i, size_t c) const {
    const std::uint8_t* p = data + i * stride + c * componentSize(componentType);
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_FLOAT: {
        float f;
        // Copied rather than read through a cast pointer: offset and stride come from the file, so
        // p may not be aligned for a float.
        std::memcpy(&f, p, 4);
        return f;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : p[0];
      case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const auto v = static_cast<std::int8_t>(p[0]);
        // The signed range is lopsided: 127 gives 1, but -128 / 127 is about -1.008 and is held at
        // -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? v / 65535.0f : v;
      }
      case TINYGLTF_COMPONENT_TYPE_SHORT: {
        std::int16_t v;
        std::memcpy(&v, p, 2);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
      }
      default: return 0.0f;
    }
  }
  /// Component c of element i as an unsigned integer (index and joint accessors).
  std::uint32_t index(size_t i, size_t c = 0) const {
    // Takes no notice of `normalized`, since indices and joint numbers are counts, not fractions.
    // The bounds are the caller's to keep: i below count, c below components.
    const std::uint8_t* p = data + i * stride + c * componentSize(componentType);
    switch (componentType) {
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
      }
      default: return 0;
    }
  }
};

// One conversion of one file. The totals, index tables and error are never reset, so run() is
// meant for a single call per object. The read steps share state: readNodes leaves newIndex_ for
// skins, clips and the scene, and readMeshes leaves meshJoints_ for the scene.
class Converter {
 public:
  explicit Converter(const tinygltf::Model& in) : in_(in) {}

  Result<std::unique_ptr<Model>> run() {
    out_ = std::make_unique<Model>();
    // Only extensions the file requires stop it; one that is merely used passes, and what it adds
    // is not looked at.
    if (!in_.extensionsRequired.empty()) {
      return fail("requires the extension " + in_.extensionsRequired.front() + ", which this reader does not read");
    }
    // The order matters: materials look up the textures made by readImages, skins and clips
    // translate node numbers through newIndex_, and checkScene needs all of the finished lists.
    // The chain stops at the first step that fails, and error_ then holds its reason.
    if (!checkCounts() || !readImages() || !readMaterials() || !readMeshes() || !readNodes() ||
        !readSkins() || !readClips() || !checkScene())
      return fail(error_);
    return std::move(out_);
  }

 private:
  // Keeps the first reason given and returns false, so that a check can refuse and leave in one
  // statement.
  bool refuse(std::string why) {
    if (error_.empty()) error_ = std::move(why);
    return false;
  }

  bool checkCounts() {
    struct Limit {
      size_t count, most;
      const char* what;
    };
    const Limit limits[] = {
        {in_.nodes.size(), kMaxNodes, "nodes"},       {in_.meshes.size(), kMaxMeshes, "meshes"},
        {in_.materials.size(), kMaxMaterials, "materials"}, {in_.images.size(), kMaxImages, "images"},
        {in_.skins.size(), kMaxSkins, "skins"},       {in_.animations.size(), kMaxClips, "animations"},
    };
    for (const Limit& l : limits)
      if (l.count > l.most) return refuse(to_string(l.count) + " " + l.what + "; at most " + to_string(l.most));
    // Primitives and channels are limited over the whole file, not per mesh or animation: three
    // meshes of 10 primitives count as 30.
    size_t primitives = 0, channels = 0;
    for (const auto& m : in_.meshes) primitives += m.primitives.size();
    for (const auto& a : in_.animations) channels += a.channels.size();
    if (primitives > kMaxPrimitives)
      return refuse(to_string(primitives) + " mesh primitives; at most " + to_string(kMaxPrimitives));
    if (channels > kMaxChannels)
      return refuse(to_string(channels) + " animation channels; at most " + to_string(kMaxChannels));
    return true;
  }

  /// The accessor, checked against its buffer view and buffer, of one of the accepted types.
  bool view(int index, const char* what, std::initializer_list<int> types, std::initializer_list<int> components,
            View& out) {
    const std::string name = std::string(what) + " (accessor " + to_string(index) + ")";
    if (!inRange(index, in_.accessors)) return refuse(std::string(what) + " names no accessor of the file");
    const tinygltf::Accessor& a = in_.accessors[static_cast<size_t>(index)];
    // A sparse accessor replaces some elements from a second list, so reading its buffer view
    // alone would give wrong values.
    if (a.sparse.isSparse) return refuse(name + " is sparse, which this reader does not read");
    if (!inRange(a.bufferView, in_.bufferViews)) return refuse(name + " has no buffer view");
    if (std::find(types.begin(), types.end(), a.type) == types.end())
      return refuse(name + " is " + typeName(a.type) + ", not the type it needs");
    if (std::find(components.begin(), components.end(), a.componentType) == components.end())
      return refuse(name + " has a component type it cannot have");
    const tinygltf::BufferView& bv = in_.bufferViews[static_cast<size_t>(a.bufferView)];
    if (!inRange(bv.buffer, in_.buffers)) return refuse(name + ": its buffer view names no buffer");
    const std::vector<unsigned char>& bytes = in_.buffers[static_cast<size_t>(bv.buffer)].data;
    // The offset is compared first, so the subtraction cannot wrap as a sum of offset and length
    // could. In a buffer of 100 bytes, a view at 40 may be at most 60 long.
    if (bv.byteOffset > bytes.size() || bv.byteLength > bytes.size() - bv.byteOffset)
      return refuse(name + ": its buffer view runs past the end of its buffer");
    const size_t element = componentSize(a.componentType) * componentCount(a.type);
    // A stride of 0 means tightly packed elements: a VEC3 of floats then steps by 3 × 4 = 12
    // bytes.
    const size_t stride = bv.byteStride != 0 ? bv.byteStride : element;
    if (stride < element) return refuse(name + ": the buffer view's stride is shorter than an element");
    // Refusing an empty accessor keeps `count - 1` below from wrapping, and gives every caller at
    // least one element; readClips relies on that when it takes the last keyframe time.
    if (a.count == 0) return refuse(name + " is empty");
    // The last element's end, in 64 bits: the count comes from the file.
    const std::uint64_t end = static_cast<std::uint64_t>(a.byteOffset) +
                              static_cast<std::uint64_t>(a.count - 1) * stride + element;
    // Three float VEC3s with stride 16 at offset 4 end at 4 + 2 × 16 + 12 = 48, so the view must
    // have 48 bytes; the last element needs no padding after it. Count and offset are also
    // compared on their own, so that huge ones are refused whatever `end` came to.
    if (a.count > bv.byteLength || a.byteOffset > bv.byteLength || end > bv.byteLength)
      return refuse(name + ": " + to_string(a.count) + " elements run past the end of its buffer view");
    // Written only once all checks have passed: after a refusal `out` is as the caller left it.
    out.data = bytes.data() + bv.byteOffset + a.byteOffset;
    out.count = a.count;
    out.stride = stride;
    out.components = componentCount(a.type);
    out.componentType = a.componentType;
    out.normalized = a.normalized;
    return true;
  }

  bool floats(int index, const char* what, int type, View& out) {
    return view(index, what, {type}, {TINYGLTF_COMPONENT_TYPE_FLOAT}, out);
  }

  // --- Images and materials ------------------------------------------------------------------

  bool readImages() {
    // Each texture is its image with its sampler's wrapping; the images were decoded at load.
    for (size_t t = 0; t < in_.textures.size(); ++t) {
      const tinygltf::Texture& tex = in_.textures[t];
      ModelTexture mt;
      // A texture without a usable image is no error. Its rgba stays empty, and readMaterials then
      // treats the material as untextured.
      if (inRange(tex.source, in_.images)) {
        const tinygltf::Image& img = in_.images[static_cast<size_t>(tex.source)];
        // A negative size is raised to 0 before the cast, which would otherwise make it enormous;
        // 0 pixels then fails the test below.
        const size_t pixels = static_cast<size_t>(std::max(img.width, 0)) * static_cast<size_t>(std::max(img.height, 0));
        // Only 8-bit RGBA with exactly the bytes its size calls for is taken: a 2 × 2 image must
        // hold 16.
        if (img.component == 4 && img.bits == 8 && pixels > 0 && img.image.size() == pixels * 4) {
          mt.width = img.width;
          mt.height = img.height;
          mt.rgba = img.image;  // a texture shares its image only here; images are few and small
        }
      }
      if (inRange(tex.sampler, in_.samplers)) {
        const tinygltf::Sampler& s = in_.samplers[static_cast<size_t>(tex.sampler)];
        // The engine's texture has one flag for both directions, so clamping in either one turns
        // repeating off for both. Mirrored repeat counts as repeat.
        mt.repeat = s.wrapS != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE && s.wrapT != TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE;
      }
      // Pushed even when it has no pixels, so that texture numbers in the file stay valid as
      // indices into out_->textures.
      out_->textures.push_back(std::move(mt));
    }
    return true;
  }

  bool readMaterials() {
    for (size_t i = 0; i < in_.materials.size(); ++i) {
      const tinygltf::Material& m = in_.materials[i];
      ModelMaterial mm;
      mm.name = m.name;
      const auto& factor = m.pbrMetallicRoughness.baseColorFactor;
      // A factor without exactly four numbers is passed over, and the material keeps the engine's
      // default colour.
      if (factor.size() == 4)
        mm.baseColor = {unitFactor(factor[0]), unitFactor(factor[1]), unitFactor(factor[2]), unitFactor(factor[3])};
      mm.roughness = unitFactor(m.pbrMetallicRoughness.roughnessFactor);
      const int texture = m.pbrMetallicRoughness.baseColorTexture.index;
      // A negative index means no texture. One past the list refuses the file, while one whose
      // pixels could not be used only leaves the material without a texture.
      if (texture >= 0) {
        if (!inRange(texture, out_->textures))
          return refuse("material " + to_string(i) + " names no texture of the file");
        if (!out_->textures[static_cast<size_t>(texture)].rgba.empty()) mm.texture = texture;
      }
      // Every other mode, MASK included, leaves the material unblended.
      mm.blend = m.alphaMode == "BLEND";
      mm.doubleSided = m.doubleSided;
      out_->materials.push_back(std::move(mm));
    }
    return true;
  }

  // --- Meshes --------------------------------------------------------------------------------

  bool readMeshes() {
    for (size_t i = 0; i < in_.meshes.size(); ++i) {
      const tinygltf::Mesh& m = in_.meshes[i];
      ModelMesh mesh;
      mesh.name = m.name;
      // readPrimitive raises this as it meets joint numbers, so it starts afresh for each mesh.
      maxJoint_ = 0;
      for (size_t p = 0; p < m.primitives.size(); ++p) {
        ModelPrimitive prim;
        const std::string where = "mesh " + (m.name.empty() ? to_string(i) : "\"" + m.name + "\"") +
                                  ", primitive " + to_string(p);
        if (!readPrimitive(m.primitives[p], where, prim)) return false;
        // A primitive without a whole triangle is dropped, but its mesh is kept even when left
        // empty: nodes refer to meshes by their number in the file.
        if (!prim.indices.empty()) mesh.primitives.push_back(std::move(prim));
      }
      out_->meshes.push_back(std::move(mesh));
      // The highest joint number plus one: vertices naming joints 0 to 4 need a skin of 5. A mesh
      // without joints records 1 here, which is why checkScene first asks whether any primitive is
      // skinned.
      meshJoints_.push_back(maxJoint_ + 1);
    }
    return true;
  }

  // Tells presence apart from validity: the result says whether the file names the attribute, and
  // `index` may still be a bad accessor number for view() to refuse.
  bool attribute(const tinygltf::Primitive& p, const char* name, int& index) {
    const auto it = p.attributes.find(name);
    index = it == p.attributes.end() ? -1 : it->second;
    return it != p.attributes.end();
  }

  bool readPrimitive(const tinygltf::Primitive& p, const std::string& where, ModelPrimitive& out) {
    // The format's numbers for the primitive modes; readIndices compares with 4 and 5 directly.
    constexpr int kTriangles = 4, kStrip = 5, kFan = 6;
    if (p.mode != kTriangles && p.mode != kStrip && p.mode != kFan)
      return refuse(where + ": draws points or lines (mode " + to_string(p.mode) + "); only triangles are read");
    int at = -1;
    if (!attribute(p, "POSITION", at)) return refuse(where + " has no POSITION");
    View positions;
    if (!floats(at, (where + ": POSITION").c_str(), TINYGLTF_TYPE_VEC3, positions)) return false;
    const size_t n = positions.count;
    // vertices_ never passes the limit, so the subtraction cannot wrap. This comes before any
    // array is sized by n.
    if (n > kMaxVertices - vertices_)
      return refuse("the model's meshes pass " + to_string(kMaxVertices) + " vertices in all");
    vertices_ += n;
    // The other attributes, each with exactly one element per vertex.
    View normals, uvs, joints, weights;
    const bool hasNormals = attribute(p, "NORMAL", at);
    if (hasNormals && !floats(at, (where + ": NORMAL").c_str(), TINYGLTF_TYPE_VEC3, normals)) return false;
    const bool hasUvs = attribute(p, "TEXCOORD_0", at);
    if (hasUvs && !view(at, (where + ": TEXCOORD_0").c_str(), {TINYGLTF_TYPE_VEC2},
                        {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                         TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                        uvs))
      return false;
    const bool hasJoints = attribute(p, "JOINTS_0", at);
    if (hasJoints && !view(at, (where + ": JOINTS_0").c_str(), {TINYGLTF_TYPE_VEC4},
                           {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}, joints))
      return false;
    const bool hasWeights = attribute(p, "WEIGHTS_0", at);
    if (hasWeights && !view(at, (where + ": WEIGHTS_0").c_str(), {TINYGLTF_TYPE_VEC4},
                            {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                             TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                            weights))
      return false;
    // The loop that fills the skinning reads both views whenever joints are present, so one
    // without the other would be read through a null pointer.
    if (hasJoints != hasWeights) return refuse(where + ": JOINTS_0 and WEIGHTS_0 come together or not at all");
    // Attributes the file leaves out still have null data and are passed over. The loops below run
    // to n for all of them, so a shorter one would be read past its checked end.
    for (const View* v : {&normals, &uvs, &joints, &weights})
      if (v->data != nullptr && v->count != n)
        return refuse(where + ": an attribute has " + to_string(v->count) + " elements for " + to_string(n) + " vertices");
    // -1 is allowed and means no material. Materials keep the file's order, so the number is
    // stored as it is.
    if (!inRange(p.material, in_.materials) && p.material != -1) return refuse(where + " names no material of the file");
    out.material = p.material;

    out.positions.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Vec3 v(positions.get(i, 0), positions.get(i, 1), positions.get(i, 2));
      if (!finite(v.x) || !finite(v.y) || !finite(v.z))
        return refuse(where + ": vertex " + to_string(i) + " is not a finite position within " +
                      to_string(static_cast<long>(kMaxCoordinate)) + " units");
      out.positions[i] = v;
    }
    // Always n long, with zeros where the file has none, so that flatNormals can copy a coordinate
    // for every corner without asking.
    out.uvs.assign(n, Vec2(0.0f));
    if (hasUvs) {
      for (size_t i = 0; i < n; ++i) {
        const Vec2 uv(uvs.get(i, 0), uvs.get(i, 1));
        if (!std::isfinite(uv.x) || !std::isfinite(uv.y)) return refuse(where + ": a texture coordinate is not finite");
        out.uvs[i] = uv;
      }
    }
    if (hasJoints) {
      out.joints.resize(n);
      out.weights.resize(n);
      for (size_t i = 0; i < n; ++i) {
        Vec4 w(weights.get(i, 0), weights.get(i, 1), weights.get(i, 2), weights.get(i, 3));
        float sum = 0.0f;
        for (int c = 0; c < 4; ++c) {
          if (!std::isfinite(w[c]) || w[c] < 0.0f) return refuse(where + ": a joint weight is negative or not finite");
          sum += w[c];
          // Checked even where the weight is 0, because the skinned vertex shader reads all four
          // matrices and multiplies afterwards. The check also comes before the number is narrowed
          // to a byte.
          const std::uint32_t j = joints.index(i, static_cast<size_t>(c));
          if (j >= kMaxSkinJoints)
            return refuse(where + ": vertex " + to_string(i) + " names joint " + to_string(j) + "; skins have at most " +
                          to_string(kMaxSkinJoints) + " joints");
          out.joints[i][static_cast<size_t>(c)] = static_cast<std::uint8_t>(j);
        }
        // Weights sum to 1; a vertex weighing nothing follows its first joint.
        out.weights[i] = sum > 0.0f ? w / sum : Vec4(1.0f, 0.0f, 0.0f, 0.0f);
        maxJoint_ = std::max<std::uint32_t>(
            {maxJoint_, out.joints[i][0], out.joints[i][1], out.joints[i][2], out.joints[i][3]});
      }
    }
    // Has to come before the normals: without them, the number of triangle corners decides how
    // many vertices the primitive ends with.
    if (!readIndices(p, where, n, out)) return false;
    if (!hasNormals && out.indices.size() > kMaxVertices - vertices_)
      return refuse("the model's meshes pass " + to_string(kMaxVertices) + " vertices in all");
    // Both the file's vertices and the new corners count toward the limit: a quad of 4 vertices
    // and 6 indices without normals uses 10 of it, though only 6 vertices remain.
    if (!hasNormals) vertices_ += out.indices.size();  // flat normals give each corner its own vertex
    if (hasNormals) {
      out.normals.resize(n);
      for (size_t i = 0; i < n; ++i) {
        Vec3 v(normals.get(i, 0), normals.get(i, 1), normals.get(i, 2));
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        // A normal too short to have a direction, or not finite, becomes straight up instead of
        // refusing the file.
        out.normals[i] = std::isfinite(len) && len > 1e-6f ? v / len : Vec3(0.0f, 1.0f, 0.0f);
      }
    } else {
      // Rebuilds every vertex array, so it runs after uvs, joints and weights are filled and
      // before the bounds are taken.
      flatNormals(out);
    }
    // Positions are empty only when flatNormals met no triangle. Where the file gives normals, the
    // bounds also take in vertices that no triangle uses.
    out.boundsMin = out.boundsMax = out.positions.empty() ? Vec3(0.0f) : out.positions[0];
    for (const Vec3& v : out.positions) {
      out.boundsMin = glm::min(out.boundsMin, v);
      out.boundsMax = glm::max(out.boundsMax, v);
    }
    return true;
  }

  /// The triangle list: the file's indices (each checked against the vertex count) or the
  /// vertices in order, strips and fans turned into lists.
  bool readIndices(const tinygltf::Primitive& p, const std::string& where, size_t vertices, ModelPrimitive& out) {
    View idx;
    const bool indexed = p.indices >= 0;
    if (indexed &&
        !view(p.indices, (where + ": indices").c_str(), {TINYGLTF_TYPE_SCALAR},
              {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
               TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
              idx))
      return false;
    const size_t count = indexed ? idx.count : vertices;
    // Hides whether the file has indices: without them corner i is simply vertex i, so the
    // triangle code below is the same for both.
    auto at = [&](size_t i) -> std::uint32_t { return indexed ? idx.index(i) : static_cast<std::uint32_t>(i); };
    // Every index is checked here, even those left over after the last whole triangle. flatNormals
    // later looks up positions by these numbers without checking again.
    for (size_t i = 0; indexed && i < count; ++i)
      if (at(i) >= vertices)
        return refuse(where + ": index " + to_string(i) + " is " + to_string(at(i)) + ", past its " +
                      to_string(vertices) + " vertices");
    // A list of 7 corners gives 2 triangles and drops the last corner; a strip or fan of 5 gives
    // 3. Below 3 corners the subtraction would wrap, hence the separate 0.
    const size_t triangles = p.mode == 4 ? count / 3 : (count >= 3 ? count - 2 : 0);
    if (3 * triangles > kMaxIndices - indices_)
      return refuse("the model's meshes pass " + to_string(kMaxIndices) + " triangle corners in all");
    indices_ += 3 * triangles;
    out.indices.reserve(3 * triangles);
    for (size_t t = 0; t < triangles; ++t) {
      std::uint32_t a = 0, b = 0, c = 0;
      if (p.mode == 4) {
        a = at(3 * t), b = at(3 * t + 1), c = at(3 * t + 2);
      } else if (p.mode == 5) {  // a strip turns every other triangle round to keep its winding
        // Triangle 0 is 0, 1, 2 and triangle 1 is 1, 3, 2: for odd t the last two corners trade
        // places.
        a = at(t), b = at(t + 1 + (t & 1)), c = at(t + 2 - (t & 1));
      } else {
        // Every triangle shares corner 0: first 0, 1, 2, then 0, 2, 3.
        a = at(0), b = at(t + 1), c = at(t + 2);
      }
      out.indices.insert(out.indices.end(), {a, b, c});
    }
    return true;
  }

  /// glTF asks for flat normals where a file gives none: each triangle gets its own corners.
  static void flatNormals(ModelPrimitive& p) {
    // The new arrays are built apart and moved in at the end, because the old ones are still read
    // for every corner. Material and the other fields of `p` stay as they are.
    ModelPrimitive flat;
    const bool skinned = p.skinned();
    for (size_t t = 0; t + 2 < p.indices.size(); t += 3) {
      const std::uint32_t k[3] = {p.indices[t], p.indices[t + 1], p.indices[t + 2]};
      // Two edges from the first corner: (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so a triangle
      // faces the side from which it runs anticlockwise.
      Vec3 n = glm::cross(p.positions[k[1]] - p.positions[k[0]], p.positions[k[2]] - p.positions[k[0]]);
      const float len = glm::length(n);
      // A triangle with no area has no direction to take, and gets an upward normal instead of a
      // division by about zero.
      n = std::isfinite(len) && len > 1e-12f ? n / len : Vec3(0.0f, 1.0f, 0.0f);
      for (std::uint32_t v : k) {
        // Taken before the push, so the indices simply run 0, 1, 2 and on, and no two triangles
        // share a vertex.
        flat.indices.push_back(static_cast<std::uint32_t>(flat.positions.size()));
        flat.positions.push_back(p.positions[v]);
        flat.normals.push_back(n);
        flat.uvs.push_back(p.uvs[v]);
        if (skinned) {
          flat.joints.push_back(p.joints[v]);
          flat.weights.push_back(p.weights[v]);
        }
      }
    }
    p.positions = std::move(flat.positions);
    p.normals = std::move(flat.normals);
    p.uvs = std::move(flat.uvs);
    p.joints = std::move(flat.joints);
    p.weights = std::move(flat.weights);
    p.indices = std::move(flat.indices);
  }

  // --- Nodes ---------------------------------------------------------------------------------

  bool readNodes() {
    const size_t n = in_.nodes.size();
    // Each node has at most one parent, and following parents always ends: the children lists
    // form a forest.
    std::vector<int> parent(n, -1);
    for (size_t i = 0; i < n; ++i)
      for (int c : in_.nodes[i].children) {
        if (!inRange(c, in_.nodes)) return refuse("node " + to_string(i) + " names a child that is no node of the file");
        // A node that lists itself, or is listed twice by the same parent, is caught here as well.
        if (parent[static_cast<size_t>(c)] != -1 || static_cast<size_t>(c) == i)
          return refuse("node " + to_string(c) + " has more than one parent");
        parent[static_cast<size_t>(c)] = static_cast<int>(i);
      }
    // Parents first: roots, then their children breadth first. A node never reached is on a loop.
    order_.clear();
    order_.reserve(n);
    for (size_t i = 0; i < n; ++i)
      if (parent[i] == -1) order_.push_back(static_cast<int>(i));
    // order_ grows while it is walked, which is why it is walked by index. With one parent at
    // most, no node enters twice, so it never passes the n reserved.
    for (size_t k = 0; k < order_.size(); ++k)
      for (int c : in_.nodes[static_cast<size_t>(order_[k])].children) order_.push_back(c);
    // Nodes on a loop all have a parent, so none of them is a root and none is reached from one:
    // the list comes out short.
    if (order_.size() != n) return refuse("the nodes' children form a loop");
    newIndex_.assign(n, -1);
    // With 2 the parent of 0, and 0 of 1, order_ is 2, 0, 1 and newIndex_ is 1, 2, 0: the file's
    // node 0 is now node 1.
    for (size_t k = 0; k < n; ++k) newIndex_[static_cast<size_t>(order_[k])] = static_cast<int>(k);

    out_->nodes.resize(n);
    for (size_t k = 0; k < n; ++k) {
      const tinygltf::Node& src = in_.nodes[static_cast<size_t>(order_[k])];
      ModelNode& node = out_->nodes[k];
      node.name = src.name;
      const int p = parent[static_cast<size_t>(order_[k])];
      // A parent's new number is always lower than its child's, so one pass from the front can
      // hand values down the tree, as checkScene does with inScene.
      node.parent = p < 0 ? -1 : newIndex_[static_cast<size_t>(p)];
      if (src.mesh != -1 && !inRange(src.mesh, in_.meshes)) return refuse("node " + to_string(order_[k]) + " names no mesh of the file");
      // Compared with the input's list, because out_->skins is not filled until readSkins. Meshes
      // and skins keep their file numbers; only nodes are renumbered.
      if (src.skin != -1 && !inRange(src.skin, in_.skins)) return refuse("node " + to_string(order_[k]) + " names no skin of the file");
      node.mesh = src.mesh;
      node.skin = src.skin;
      if (!readTransform(src, order_[k], node)) return false;
    }
    return true;
  }

  bool readTransform(const tinygltf::Node& src, int index, ModelNode& node) {
    const std::string where = "node " + to_string(index);
    // Tested as a double, before narrowing: 1e300 is finite as a double but would become infinite
    // as a float.
    auto number = [](double v) { return std::isfinite(v) && std::abs(v) <= kMaxCoordinate; };
    // A matrix wins over separate translation, scale and rotation, which are then not read.
    // Whatever the file leaves out keeps the ModelNode's own default.
    if (!src.matrix.empty()) {
      if (src.matrix.size() != 16) return refuse(where + ": a matrix has 16 numbers");
      Mat4 m(1.0f);
      for (int k = 0; k < 16; ++k) {
        if (!number(src.matrix[static_cast<size_t>(k)])) return refuse(where + ": its matrix is not finite");
        // glTF and glm both store matrices column by column, so the 16 numbers go across in the
        // same order.
        glm::value_ptr(m)[k] = static_cast<float>(src.matrix[static_cast<size_t>(k)]);
      }
      Vec3 skew(0.0f);
      Vec4 perspective(0.0f);
      // Fails for a matrix that cannot be taken apart, such as one that scales an axis to 0. Skew
      // and perspective are asked for only because the call needs somewhere to put them.
      if (!glm::decompose(m, node.scale, node.rotation, node.translation, skew, perspective))
        return refuse(where + ": its matrix is not a translation, rotation and scale");
      node.rotation = glm::normalize(node.rotation);
      return true;
    }
    if (!src.translation.empty()) {
      if (src.translation.size() != 3) return refuse(where + ": a translation has 3 numbers");
      for (int k = 0; k < 3; ++k) {
        if (!number(src.translation[static_cast<size_t>(k)])) return refuse(where + ": its translation is not finite");
        node.translation[k] = static_cast<float>(src.translation[static_cast<size_t>(k)]);
      }
    }
    if (!src.scale.empty()) {
      if (src.scale.size() != 3) return refuse(where + ": a scale has 3 numbers");
      for (int k = 0; k < 3; ++k) {
        if (!number(src.scale[static_cast<size_t>(k)])) return refuse(where + ": its scale is not finite");
        node.scale[k] = static_cast<float>(src.scale[static_cast<size_t>(k)]);
      }
    }
    if (!src.rotation.empty()) {
      if (src.rotation.size() != 4) return refuse(where + ": a rotation has 4 numbers");
      float q[4];
      for (int k = 0; k < 4; ++k) {
        if (!number(src.rotation[static_cast<size_t>(k)])) return refuse(where + ": its rotation is not finite");
        q[k] = static_cast<float>(src.rotation[static_cast<size_t>(k)]);
      }
      // The file's order is x, y, z, w.
      node.rotation = unitQuat(q[0], q[1], q[2], q[3]);
    }
    return true;
  }

  // Scales to length 1: (0, 0, 0, 2) becomes (0, 0, 0, 1). A quaternion of nearly no length, or
  // not finite, becomes no rotation at all.
  static Quat unitQuat(float x, float y, float z, float w) {
    // glm's constructor takes w first, unlike the arguments here and the stored keyframes.
    const Quat q(w, x, y, z);
    const float len = std::sqrt(x * x + y * y + z * z + w * w);
    return std::isfinite(len) && len > 1e-6f ? q / len : Quat(1.0f, 0.0f, 0.0f, 0.0f);
  }

  // --- Skins ---------------------------------------------------------------------------------

  bool readSkins() {
    for (size_t i = 0; i < in_.skins.size(); ++i) {
      const tinygltf::Skin& s = in_.skins[i];
      const std::string where = "skin " + (s.name.empty() ? to_string(i) : "\"" + s.name + "\"");
      if (s.joints.empty()) return refuse(where + " has no joints");
      if (s.joints.size() > kMaxSkinJoints)
        return refuse(where + " has " + to_string(s.joints.size()) + " joints; at most " + to_string(kMaxSkinJoints) +
                      " are supported");
      ModelSkin skin;
      skin.name = s.name;
      for (int j : s.joints) {
        if (!inRange(j, in_.nodes)) return refuse(where + " names a joint that is no node of the file");
        // Joints are stored by their new node number, in the file's order, because the vertices'
        // joint numbers count along this list.
        skin.joints.push_back(newIndex_[static_cast<size_t>(j)]);
      }
      // Identity stands where the file gives no matrices, which is the format's own default.
      skin.inverseBind.assign(skin.joints.size(), Mat4(1.0f));
      if (s.inverseBindMatrices >= 0) {
        View m;
        if (!floats(s.inverseBindMatrices, (where + ": inverseBindMatrices").c_str(), TINYGLTF_TYPE_MAT4, m)) return false;
        // More matrices than joints is accepted and the rest are not read; fewer would send the
        // loop below past the accessor's end.
        if (m.count < skin.joints.size()) return refuse(where + " has fewer inverse bind matrices than joints");
        for (size_t j = 0; j < skin.joints.size(); ++j)
          for (size_t k = 0; k < 16; ++k) {
            const float v = m.get(j, k);
            if (!finite(v)) return refuse(where + ": an inverse bind matrix is not finite");
            glm::value_ptr(skin.inverseBind[j])[k] = v;
          }
      }
      out_->skins.push_back(std::move(skin));
    }
    return true;
  }

  // --- Clips ---------------------------------------------------------------------------------

  bool readClips() {
    for (size_t i = 0; i < in_.animations.size(); ++i) {
      const tinygltf::Animation& a = in_.animations[i];
      const std::string where = "animation " + (a.name.empty() ? to_string(i) : "\"" + a.name + "\"");
      ModelClip clip;
      // An unnamed animation is called by its number, so the fourth becomes "animation3".
      clip.name = a.name.empty() ? "animation" + to_string(i) : a.name;
      for (const tinygltf::AnimationChannel& c : a.channels) {
        // Skipped here because readChannel refuses any path it does not know. A clip with nothing
        // but such channels is still kept, with no channels.
        if (c.target_path == "weights") continue;  // morph targets are not drawn
        ModelChannel ch;
        if (!readChannel(a, c, where, ch)) return false;
        // The last time is the largest, since readChannel refuses times out of order, and there is
        // always one, since view() refuses an empty accessor.
        clip.duration = std::max(clip.duration, ch.times.back());
        clip.channels.push_back(std::move(ch));
      }
      out_->clips.push_back(std::move(clip));
    }
    return true;
  }

  bool readChannel(const tinygltf::Animation& a, const tinygltf::AnimationChannel& c, const std::string& where,
                   ModelChannel& ch) {
    using Path = ModelChannel::Path;
    using Interpolation = ModelChannel::Interpolation;
    if (!inRange(c.target_node, in_.nodes)) return refuse(where + ": a channel targets no node of the file");
    // Translated to the renumbered nodes, so readNodes must have run.
    ch.node = newIndex_[static_cast<size_t>(c.target_node)];
    if (c.target_path == "translation") ch.path = Path::Translation;
    else if (c.target_path == "rotation") ch.path = Path::Rotation;
    else if (c.target_path == "scale") ch.path = Path::Scale;
    else return refuse(where + ": a channel animates \"" + c.target_path + "\"");
    if (!inRange(c.sampler, a.samplers)) return refuse(where + ": a channel names no sampler of its animation");
    const tinygltf::AnimationSampler& s = a.samplers[static_cast<size_t>(c.sampler)];
    if (s.interpolation == "STEP") ch.interpolation = Interpolation::Step;
    else if (s.interpolation == "LINEAR") ch.interpolation = Interpolation::Linear;
    else if (s.interpolation == "CUBICSPLINE") ch.interpolation = Interpolation::CubicSpline;
    else return refuse(where + ": interpolation \"" + s.interpolation + "\" is not STEP, LINEAR or CUBICSPLINE");
    View input, output;
    if (!floats(s.input, (where + ": keyframe times").c_str(), TINYGLTF_TYPE_SCALAR, input)) return false;
    const bool rotation = ch.path == Path::Rotation;
    // Rotations may be packed as integers, which get() turns back to floats when they are marked
    // normalised; translations and scales must be floats.
    if (!view(s.output, (where + ": keyframe values").c_str(), {rotation ? TINYGLTF_TYPE_VEC4 : TINYGLTF_TYPE_VEC3},
              rotation ? std::initializer_list<int>{TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_BYTE,
                                                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_SHORT,
                                                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT}
                       : std::initializer_list<int>{TINYGLTF_COMPONENT_TYPE_FLOAT},
              output))
      return false;
    const size_t keys = input.count;
    // A cubic spline stores an incoming tangent, the value and an outgoing tangent for each key,
    // so 4 keys need 12 values.
    const size_t perKey = ch.interpolation == Interpolation::CubicSpline ? 3 : 1;
    if (output.count != keys * perKey)
      return refuse(where + ": a channel has " + to_string(output.count) + " values for " + to_string(keys) + " keyframes");
    // The count runs over all channels of all animations, and is checked before the arrays are
    // sized.
    if (keys > kMaxKeyframes - keyframes_)
      return refuse("the model's animations pass " + to_string(kMaxKeyframes) + " keyframes in all");
    keyframes_ += keys;
    ch.times.resize(keys);
    for (size_t k = 0; k < keys; ++k) {
      const float t = input.get(k, 0);
      // Equal neighbours pass, so the gap between two keys can be 0.
      if (!std::isfinite(t) || t < 0.0f || t > 1.0e5f || (k > 0 && t < ch.times[k - 1]))
        return refuse(where + ": keyframe times are not finite, non-negative and in order");
      ch.times[k] = t;
    }
    // One flat list: component c of value k lies at k × components + c, so the second rotation
    // starts at 4.
    ch.values.resize(output.count * output.components);
    for (size_t k = 0; k < output.count; ++k) {
      for (size_t c2 = 0; c2 < output.components; ++c2) {
        const float v = output.get(k, c2);
        if (!finite(v)) return refuse(where + ": a keyframe value is not finite");
        ch.values[k * output.components + c2] = v;
      }
      // Cubic rotations are left as read, because two of every three entries are tangents, whose
      // length carries meaning. The others are made unit length and written back as x, y, z, w.
      if (rotation && ch.interpolation != Interpolation::CubicSpline) {
        float* q = &ch.values[k * 4];
        const Quat u = unitQuat(q[0], q[1], q[2], q[3]);
        q[0] = u.x, q[1] = u.y, q[2] = u.z, q[3] = u.w;
      }
    }
    return true;
  }

  // --- The scene -----------------------------------------------------------------------------

  bool checkScene() {
    // The scene's roots (the default scene, else the first; every root when there is none) and
    // every node below them are drawn.
    const int sceneIndex = inRange(in_.defaultScene, in_.scenes) ? in_.defaultScene : (in_.scenes.empty() ? -1 : 0);
    if (sceneIndex >= 0) {
      std::vector<bool> root(in_.nodes.size(), false);
      for (int r : in_.scenes[static_cast<size_t>(sceneIndex)].nodes) {
        if (!inRange(r, in_.nodes)) return refuse("the scene names a node that is no node of the file");
        // The flags are kept by new node number, since the loop below walks the renumbered nodes.
        root[static_cast<size_t>(newIndex_[static_cast<size_t>(r)])] = true;
      }
      for (size_t k = 0; k < out_->nodes.size(); ++k) {
        ModelNode& node = out_->nodes[k];
        // The parent comes earlier in the list, so its flag is already final, and one pass marks a
        // whole subtree.
        node.inScene = root[k] || (node.parent >= 0 && out_->nodes[static_cast<size_t>(node.parent)].inScene);
      }
    }
    // Joints a skinned mesh names are within the skin that draws it; the vertices drawn in all
    // stay within the limit; the bounds at rest.
    std::vector<Mat4> world(out_->nodes.size(), Mat4(1.0f));
    out_->restPose(world);
    size_t drawn = 0;
    bool any = false;
    for (size_t k = 0; k < out_->nodes.size(); ++k) {
      const ModelNode& node = out_->nodes[k];
      if (node.mesh < 0) continue;
      const ModelMesh& mesh = out_->meshes[static_cast<size_t>(node.mesh)];
      if (node.skin >= 0) {
        const ModelSkin& skin = out_->skins[static_cast<size_t>(node.skin)];
        const size_t needs = meshJoints_[static_cast<size_t>(node.mesh)];
        // A mesh without joint data may hang on a node with a skin; its recorded need of 1 joint
        // then says nothing and is not compared.
        const bool skinned = std::any_of(mesh.primitives.begin(), mesh.primitives.end(),
                                         [](const ModelPrimitive& p) { return p.skinned(); });
        if (skinned && needs > skin.joints.size())
          return refuse("mesh \"" + mesh.name + "\" names joint " + to_string(needs - 1) + " of skin \"" + skin.name +
                        "\", which has " + to_string(skin.joints.size()));
      }
      for (const ModelPrimitive& p : mesh.primitives) {
        if (!node.inScene) continue;
        // Counted once per node that draws it: a primitive of 1000 vertices under 3 nodes in the
        // scene adds 3000. Nodes outside the scene add nothing, though their skins are still
        // checked above.
        if (p.positions.size() > kMaxSceneVertices - drawn)
          return refuse("the scene draws more than " + to_string(kMaxSceneVertices) + " vertices");
        drawn += p.positions.size();
        // A skinned primitive is placed by its joints and not by its node, so its vertices are
        // taken as stored.
        const Mat4 at = node.skin >= 0 && p.skinned() ? Mat4(1.0f) : world[k];
        for (const Vec3& v : p.positions) {
          const Vec3 w(at * Vec4(v, 1.0f));
          // The first vertex sets both corners, so that the starting bounds do not pull the origin
          // into the box. With nothing drawn, the Model's own defaults remain.
          out_->boundsMin = any ? glm::min(out_->boundsMin, w) : w;
          out_->boundsMax = any ? glm::max(out_->boundsMax, w) : w;
          any = true;
        }
      }
    }
    return true;
  }

  // A reference, not a copy: the input has to live until run() returns.
  const tinygltf::Model& in_;
  std::unique_ptr<Model> out_;
  std::string error_;
  // Inverse tables: order_ gives a new node's number in the file, used in messages, and newIndex_
  // gives a file node's new number.
  std::vector<int> order_, newIndex_;
  // Running totals over the whole file. Each is compared with what is left of its limit before it
  // grows, so limit minus total never wraps.
  size_t vertices_ = 0, indices_ = 0, keyframes_ = 0;
  std::uint32_t maxJoint_ = 0;         // of the mesh being read
  std::vector<size_t> meshJoints_;     // per mesh: the joints its vertices need (highest index + 1)
};

}  // namespace

// The model returned holds copies of the pixels, names and values, so the tinygltf input may be
// dropped afterwards.
Result<std::unique_ptr<Model>> convert(const tinygltf::Model& in) { return Converter(in).run(); }

}  // namespace runner::gltf
