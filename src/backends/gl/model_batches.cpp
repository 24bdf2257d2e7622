/*
 * Collects the models put in a frame as a flat list of draws, sorts it and turns it into instanced
 * GL calls. Each put uploads the model on first sight, picks its rest or animated node matrices,
 * and adds one draw per primitive with its record filled in. drawOpaque sorts the list, streams
 * the records in that order and draws the front part; drawSeeThrough draws the rest from the same
 * stream. So a frame runs beginFrame, the puts, drawOpaque, then drawSeeThrough, with init before
 * the first frame.
 */
#include "backends/gl/model_batches.hpp"

#include <algorithm>

namespace runner {

ModelBatches::~ModelBatches() {
  for (auto& [serial, gpu] : models_) releaseModel(*gpu);
  glDeleteBuffers(1, &stream_);
  glDeleteBuffers(1, &skinBuffer_);
  glDeleteTextures(1, &white_);
}

void ModelBatches::init(std::array<GLuint, kPrograms> programs) {
  programs_ = programs;
  glGenBuffers(1, &stream_);
  glGenBuffers(1, &skinBuffer_);
  glBindBuffer(GL_UNIFORM_BUFFER, skinBuffer_);
  glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(kMaxSkinJoints * sizeof(Mat4)), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, kSkinBlockBinding, skinBuffer_);
  for (GLuint p : programs_) {
    if (const GLuint block = glGetUniformBlockIndex(p, "Skin"); block != GL_INVALID_INDEX)
      glUniformBlockBinding(p, block, kSkinBlockBinding);
    glUseProgram(p);
    glUniform1i(glGetUniformLocation(p, "uBaseColor"), 0);
  }
  // Primitives without a texture read this one: white, so that the base colour stands alone.
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  // Without mipmaps the default minifying filter would leave the texture incomplete, so a filter
  // that reads level 0 alone is set.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // These reserves are also the frame's limits: put compares against capacity() and leaves out
  // what would pass it.
  draws_.reserve(1024);
  records_.reserve(1024);
  joints_.reserve(8 * kMaxSkinJoints);
}

GpuModel& ModelBatches::gpuFor(const Model& model) {
  auto it = models_.find(model.serial);
  if (it == models_.end()) {
    it = models_.emplace(model.serial, std::make_unique<GpuModel>()).first;
    uploadModel(model, *it->second);
    // Ranks count up from 0 in order of first upload and never change, so a model keeps its place
    // in the sort from frame to frame.
    rank_.emplace(model.serial, static_cast<std::uint32_t>(rank_.size()));
  }
  return *it->second;
}

void ModelBatches::beginFrame() {
  draws_.clear();
  joints_.clear();
}

void ModelBatches::put(const Model& model, std::int32_t onlyMesh, const Mat4& placement, const Instance& shading,
                       const Animator* animator) {
  const GpuModel& gpu = gpuFor(model);
  const std::uint32_t rank = rank_.at(model.serial);
  std::span<const Mat4> world = gpu.rest;
  std::span<const Animator::ClipPlay> clips;
  if (animator != nullptr) clips = animator->playing(model);
  // An animator that plays no clip of this model leaves the rest matrices in place. pose_ is
  // overwritten by the next animated put, so nothing may keep a view of it.
  if (!clips.empty()) {
    poseNodes(model, clips, pose_);
    world = pose_.world;
  }
  const float alpha = shading.color[3];
  for (std::size_t n = 0; n < model.nodes.size(); ++n) {
    const ModelNode& node = model.nodes[n];
    if (!node.inScene || node.mesh < 0 || (onlyMesh >= 0 && node.mesh != onlyMesh)) continue;
    const auto mesh = static_cast<std::size_t>(node.mesh);
    std::int32_t skinAt = -1;
    std::uint32_t jointCount = 0;
    if (node.skin >= 0 && static_cast<std::size_t>(node.skin) < model.skins.size()) {
      jointCount = static_cast<std::uint32_t>(model.skins[static_cast<std::size_t>(node.skin)].joints.size());
      if (joints_.size() + jointCount > joints_.capacity()) continue;  // beyond the reserve: not drawn
      skinAt = static_cast<std::int32_t>(joints_.size());
      joints_.resize(joints_.size() + jointCount);
      jointMatrices(model, static_cast<std::size_t>(node.skin), world,
                    std::span<Mat4>(joints_).subspan(static_cast<std::size_t>(skinAt), jointCount));
    }
    // A skinned mesh is placed by its joints alone; another by its node.
    const Mat4 at = skinAt >= 0 ? placement : placement * world[n];
    for (std::uint32_t i = 0; i < gpu.primitiveCount[mesh]; ++i) {
      const std::uint32_t index = gpu.firstPrimitive[mesh] + i;
      const GpuPrimitive& p = gpu.primitives[index];
      if (draws_.size() == draws_.capacity()) return;  // beyond the reserve: dropped, never grown
      Draw& d = draws_.emplace_back();
      d.primitive = &p;
      d.record = shading;
      placeInstance(d.record, at);
      d.record.color[0] = p.baseColor.r, d.record.color[1] = p.baseColor.g, d.record.color[2] = p.baseColor.b;
      d.record.color[3] = p.baseColor.a * alpha;
      d.record.look[0] = p.gloss;
      d.record.look[2] = 0.0f;  // no tile pattern on a model: its texture is its pattern
      const bool skinned = skinAt >= 0 && p.skinned;
      d.skin = skinned ? skinAt : -1;
      d.jointCount = skinned ? jointCount : 0;
      // Being skinned decides first: program 1 is taken only by an unskinned primitive with a
      // cut-off above 0.
      d.program = skinned ? 2 : (d.record.look[1] > 0.0f ? 1 : 0);
      d.seeThrough = p.seeThrough || alpha < 0.999f;
      // Draws of one program and primitive lie together, so that they are one instanced call.
      d.order = (d.seeThrough ? 1u << 31 : 0u) | (static_cast<std::uint32_t>(d.program) << 28) | (rank << 14) | index;
    }
  }
}

void ModelBatches::drawOpaque() {
  // The see-through ones keep the order they were put in (stable), after the opaque ones.
  std::stable_sort(draws_.begin(), draws_.end(), [](const Draw& a, const Draw& b) {
    // Two see-through draws compare as equal, which is what lets the stable sort leave them in put
    // order.
    if (a.seeThrough != b.seeThrough) return !a.seeThrough;
    return !a.seeThrough && a.order < b.order;
  });
  // Set before the early return, so that an empty frame gives drawSeeThrough the empty range 0 to
  // 0.
  firstSeeThrough_ = static_cast<std::size_t>(
      std::find_if(draws_.begin(), draws_.end(), [](const Draw& d) { return d.seeThrough; }) - draws_.begin());
  if (draws_.empty()) return;
  records_.clear();
  // Filled after the sort, so that record i belongs to draw i; drawRange counts on this when it
  // points the instances at i.
  for (const Draw& d : draws_) records_.push_back(d.record);
  glBindBuffer(GL_ARRAY_BUFFER, stream_);
  // Grows to at least double: with room for 10, a frame of 12 records makes room for 20. The old
  // contents are lost, but the whole frame is written next.
  if (records_.size() > streamCapacity_) {
    streamCapacity_ = static_cast<std::uint32_t>(std::max<std::size_t>(records_.size(), 2 * streamCapacity_));
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamCapacity_ * sizeof(Instance)), nullptr,
                 GL_DYNAMIC_DRAW);
  }
  glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(records_.size() * sizeof(Instance)), records_.data());
  glActiveTexture(GL_TEXTURE0);
  drawRange(0, firstSeeThrough_);
}

void ModelBatches::drawSeeThrough() {
  glBindBuffer(GL_ARRAY_BUFFER, stream_);
  drawRange(firstSeeThrough_, draws_.size());
}

void ModelBatches::drawRange(std::size_t begin, std::size_t end) {
  // kPrograms is no program's number, so the first draw of the range always binds its own.
  std::size_t bound = kPrograms;
  // The block holds the joints of one skin at a time, and one texture is bound: each is written
  // only when the next draw needs another (a skinned model's primitives share their skin).
  std::int32_t skinHeld = -1;
  GLuint textureBound = 0;
  for (std::size_t i = begin; i < end;) {
    const Draw& d = draws_[i];
    // A run: the following draws of the same primitive and program, none skinned.
    std::size_t j = i + 1;
    // Draws A, A, A, B from i = 0 stop at j = 3: one call with three instances, then B. Skinned
    // and see-through draws keep j = i + 1, one instance a call.
    while (d.skin < 0 && j < end && draws_[j].primitive == d.primitive && draws_[j].program == d.program &&
           draws_[j].skin < 0 && !d.seeThrough)
      ++j;
    if (d.program != bound) glUseProgram(programs_[d.program]);
    bound = d.program;
    if (d.skin >= 0 && d.skin != skinHeld) {
      skinHeld = d.skin;
      glBindBuffer(GL_UNIFORM_BUFFER, skinBuffer_);
      glBufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(d.jointCount * sizeof(Mat4)),
                      joints_.data() + d.skin);
    }
    glBindVertexArray(d.primitive->vao);
    pointInstances(static_cast<std::uint32_t>(i));
    const GLuint texture = d.primitive->texture != 0 ? d.primitive->texture : white_;
    if (texture != textureBound) glBindTexture(GL_TEXTURE_2D, texture);
    textureBound = texture;
    glDrawElementsInstanced(GL_TRIANGLES, d.primitive->count, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(j - i));
    i = j;
  }
}

}  // namespace runner
