/*
 * Copies a loaded model into GL objects and deletes them again. uploadModel makes the textures
 * first, because each primitive then takes its texture name from that finished list, and computes
 * the rest matrices last. Every primitive's separate arrays are woven into one vertex buffer, and
 * its vertex array remembers the layout. The per-instance attributes are only switched on here:
 * they must be pointed at a record buffer before the first draw.
 */
#include "backends/gl/gpu_model.hpp"

#include <algorithm>
#include <cstring>

namespace runner {
namespace {

/// One vertex as the model programs read it.
struct ModelVertex {
  // The fields pack without padding into 52 bytes: offsets 0, 12, 24, 32 and 48.
  float position[3];
  float normal[3];
  float uv[2];
  float weights[4];
  std::uint8_t joints[4];
};

GLuint uploadTexture(const ModelTexture& t) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Rows from the top, as glTF's texture coordinates count: v = 0 is the first row uploaded.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width, t.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, t.rgba.data());
  // Must follow the upload of level 0; with a mipmapping filter, a texture lacking its smaller
  // levels is incomplete and does not sample its image.
  glGenerateMipmap(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  const GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return texture;
}

// Normals and texture coordinates are read at every position's index without a check, so both must
// be at least as long as the positions.
void uploadPrimitive(const ModelPrimitive& p, GpuPrimitive& g) {
  std::vector<ModelVertex> vertices(p.positions.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    ModelVertex& v = vertices[i];
    std::memcpy(v.position, &p.positions[i], sizeof v.position);
    std::memcpy(v.normal, &p.normals[i], sizeof v.normal);
    std::memcpy(v.uv, &p.uvs[i], sizeof v.uv);
    if (p.skinned()) {
      std::memcpy(v.weights, &p.weights[i], sizeof v.weights);
      std::memcpy(v.joints, p.joints[i].data(), sizeof v.joints);
    } else {
      // Full weight on joint 0 keeps the weights' sum at 1 and lets both kinds of primitive share
      // one layout.
      v.weights[0] = 1.0f, v.weights[1] = v.weights[2] = v.weights[3] = 0.0f;
      std::fill(std::begin(v.joints), std::end(v.joints), std::uint8_t{0});
    }
  }
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vbo);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ModelVertex)), vertices.data(),
               GL_STATIC_DRAW);
  // With a buffer bound, GL takes the pointer argument as a byte offset into it.
  const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
  constexpr auto kStride = static_cast<GLsizei>(sizeof(ModelVertex));
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, at(offsetof(ModelVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, kStride, at(offsetof(ModelVertex, normal)));
  glEnableVertexAttribArray(kUvAttribute);
  glVertexAttribPointer(kUvAttribute, 2, GL_FLOAT, GL_FALSE, kStride, at(offsetof(ModelVertex, uv)));
  glEnableVertexAttribArray(kWeightsAttribute);
  glVertexAttribPointer(kWeightsAttribute, 4, GL_FLOAT, GL_FALSE, kStride, at(offsetof(ModelVertex, weights)));
  // Joint indices as whole numbers in floats (0 to 63): what every GL ES 3 device reads.
  glEnableVertexAttribArray(kJointsAttribute);
  // GL_FALSE keeps joint 5 as 5.0; normalised, it would arrive as 5/255.
  glVertexAttribPointer(kJointsAttribute, 4, GL_UNSIGNED_BYTE, GL_FALSE, kStride, at(offsetof(ModelVertex, joints)));
  for (GLuint a = 2; a <= 10; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  glGenBuffers(1, &g.ibo);
  // The vertex array records this binding, so it has to be made while g.vao is bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(p.indices.size() * sizeof(std::uint32_t)),
               p.indices.data(), GL_STATIC_DRAW);
  g.count = static_cast<GLsizei>(p.indices.size());
  g.skinned = p.skinned();
}

}  // namespace

void uploadModel(const Model& model, GpuModel& out) {
  out.serial = model.serial;
  for (const ModelTexture& t : model.textures) out.textures.push_back(uploadTexture(t));
  for (const ModelMesh& mesh : model.meshes) {
    // Taken before the mesh's primitives are added: meshes of 2 and 3 primitives start at 0 and 2.
    out.firstPrimitive.push_back(static_cast<std::uint32_t>(out.primitives.size()));
    out.primitiveCount.push_back(static_cast<std::uint32_t>(mesh.primitives.size()));
    for (const ModelPrimitive& p : mesh.primitives) {
      GpuPrimitive& g = out.primitives.emplace_back();
      uploadPrimitive(p, g);
      // A primitive with no valid material index keeps the defaults: white, opaque, without gloss
      // or texture.
      if (p.material >= 0 && static_cast<std::size_t>(p.material) < model.materials.size()) {
        const ModelMaterial& m = model.materials[static_cast<std::size_t>(p.material)];
        g.baseColor = m.baseColor;
        // The shapes' gloss from glTF's roughness: a rough surface has no highlight.
        g.gloss = std::clamp(1.0f - m.roughness, 0.0f, 1.0f) * 0.6f;
        g.seeThrough = m.blend || m.baseColor.a < 0.999f;
        if (m.texture >= 0 && static_cast<std::size_t>(m.texture) < out.textures.size())
          g.texture = out.textures[static_cast<std::size_t>(m.texture)];
      }
    }
  }
  // Unbound so that a later index buffer binding cannot change the last primitive's vertex array.
  glBindVertexArray(0);
  out.rest.assign(model.nodes.size(), Mat4(1.0f));
  model.restPose(out.rest);
}

void releaseModel(GpuModel& gpu) {
  for (GpuPrimitive& p : gpu.primitives) {
    glDeleteVertexArrays(1, &p.vao);
    glDeleteBuffers(1, &p.vbo);
    glDeleteBuffers(1, &p.ibo);
  }
  // The primitives only hold copies of these names, so textures are deleted once, through this
  // list.
  glDeleteTextures(static_cast<GLsizei>(gpu.textures.size()), gpu.textures.data());
  // Emptied, so a second release finds nothing to delete.
  gpu = {};
}

}  // namespace runner
