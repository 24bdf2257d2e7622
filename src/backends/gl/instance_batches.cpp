/*
 * Keeps the instance records in CPU arrays and mirrors them into one GL buffer, divided into a
 * section per batch and a last one for the ordered stream. After init, an opaque frame runs
 * beginFrame, put for each shape, endFrame, then drawOpaque; the ordered shapes go through
 * clearOrdered, putOrdered and drawOrdered. The frame number stamped on each record by put tells
 * endFrame which shapes to drop. When either kind outgrows its section, grow lays out the whole
 * buffer again, moving sections and repointing the vertex arrays.
 */
#include "backends/gl/instance_batches.hpp"

#include <algorithm>
#include <cstring>

#include <glm/glm.hpp>

namespace runner {
namespace {

// 29 floats, so 116 bytes a record.
constexpr auto kStride = static_cast<GLsizei>(sizeof(Instance));
constexpr std::uint32_t kFirstRoom = 16;
constexpr GLuint kFirstInstanceAttribute = 2, kInstanceAttributes = 9;

}  // namespace

// Three columns of the placement, three of the normals' matrix, colour and look.
void pointInstances(std::uint32_t firstRecord) {
  // A byte offset into the buffer: record 2, float 12 is 2 × 116 + 48 = 280.
  const auto at = [&](std::size_t floats) {
    return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(firstRecord) * sizeof(Instance) +
                                         floats * sizeof(float));
  };
  // Attributes 2 to 5 take the placement's four columns, the translation last, from floats 0, 3, 6
  // and 9.
  for (GLuint i = 0; i < 4; ++i) glVertexAttribPointer(2 + i, 3, GL_FLOAT, GL_FALSE, kStride, at(3 * i));
  for (GLuint i = 0; i < 3; ++i) glVertexAttribPointer(6 + i, 3, GL_FLOAT, GL_FALSE, kStride, at(12 + 3 * i));
  glVertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, kStride, at(21));
  glVertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, kStride, at(25));
}

// Colour and look are left as they were; the caller fills them in.
void placeInstance(Instance& record, const Mat4& model) {
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 3; ++r) record.model[3 * c + r] = model[c][r];
  // The inverse transpose keeps normals perpendicular to a surface scaled unevenly: a scale of 2
  // along x multiplies a normal's x by 0.5.
  const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) record.normal[3 * c + r] = normal[c][r];
}

namespace {

// Doubles from 16 until the records fit: 16 give 16, 17 give 32. Doubling keeps the costly new
// layouts rare.
std::uint32_t roomFor(std::size_t records) {
  std::uint32_t room = kFirstRoom;
  while (room < records) room *= 2;
  return room;
}

// Needs buffer_ bound to GL_ARRAY_BUFFER; firstRecord counts from the start of the whole buffer,
// not of a batch.
void upload(std::uint32_t firstRecord, const Instance* records, std::size_t count) {
  glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(firstRecord) * kStride,
                  static_cast<GLsizeiptr>(count * sizeof(Instance)), records);
}

}  // namespace

InstanceBatches::~InstanceBatches() {
  // Batches without a mesh still hold the name 0, which GL ignores.
  for (Batch& b : batches_) glDeleteVertexArrays(1, &b.vao);
  glDeleteVertexArrays(static_cast<GLsizei>(orderedVaos_.size()), orderedVaos_.data());
  glDeleteBuffers(1, &buffer_);
}

void InstanceBatches::init(std::span<const GpuMesh> meshes, std::array<GLuint, kPrograms> programs) {
  meshes_ = meshes.first(std::min(meshes.size(), kMaxMeshes));
  programs_ = programs;
  glGenBuffers(1, &buffer_);
  for (Batch& b : batches_) {
    b.records.reserve(kFirstRoom);
    b.keys.reserve(kFirstRoom);
    b.stamps.reserve(kFirstRoom);
  }
  ordered_.reserve(256);
  orderedHeld_.reserve(256);
  runs_.reserve(256);
  // With no records yet, this makes the first layout and the vertex arrays.
  grow();
}

// Sets up the mesh's attributes and index buffer on the first call only; later calls just point
// the instance attributes at the section's new place.
void InstanceBatches::makeVao(GLuint& vao, std::size_t mesh, std::uint32_t firstRecord) {
  if (vao == 0) {
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, meshes_[mesh].vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshes_[mesh].ibo);
    for (GLuint a = kFirstInstanceAttribute; a < kFirstInstanceAttribute + kInstanceAttributes; ++a) {
      glEnableVertexAttribArray(a);
      glVertexAttribDivisor(a, 1);
    }
  } else {
    glBindVertexArray(vao);
  }
  // Attributes 0 and 1 keep the mesh's buffer, since each pointer call captured the buffer bound
  // at that time.
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  pointInstances(firstRecord);
}

// The first layout gives 16 batches 16 records each, so the stream starts at record 256 and the
// buffer holds 272.
void InstanceBatches::grow() {
  std::uint32_t next = 0;
  for (Batch& b : batches_) {
    // Room is never given back, so a batch that shrinks and fills up again needs no new layout.
    b.capacity = std::max(b.capacity, roomFor(b.records.size()));
    b.base = next;
    next += b.capacity;
  }
  orderedCapacity_ = std::max(orderedCapacity_, roomFor(ordered_.size()));
  orderedBase_ = next;
  next += orderedCapacity_;
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  // New storage discards the old contents, which is why every batch is uploaded again below.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(next) * kStride, nullptr, GL_DYNAMIC_DRAW);
  for (std::size_t i = 0; i < batches_.size(); ++i) {
    Batch& b = batches_[i];
    if (i % kMaxMeshes >= meshes_.size()) continue;
    makeVao(b.vao, i % kMaxMeshes, b.base);
    // Relies on makeVao having left buffer_ bound.
    if (!b.records.empty()) upload(b.base, b.records.data(), b.records.size());
    b.dirtyBegin = b.dirtyEnd = 0;
  }
  for (std::size_t m = 0; m < meshes_.size(); ++m) makeVao(orderedVaos_[m], m, orderedBase_);
  glBindVertexArray(0);
  orderedHeld_.clear();  // the stream is written whole next time
}

// A new number makes every stamp out of date until its shape is put again.
void InstanceBatches::beginFrame() { ++frame_; }

// One range covers all changes, with equal ends meaning none: changes at 3 and 9 give 3 to 10, and
// the records between are rewritten too.
void InstanceBatches::markDirty(Batch& batch, std::uint32_t index) {
  if (batch.dirtyBegin == batch.dirtyEnd) {
    batch.dirtyBegin = index;
    batch.dirtyEnd = index + 1;
    return;
  }
  batch.dirtyBegin = std::min(batch.dirtyBegin, index);
  batch.dirtyEnd = std::max(batch.dirtyEnd, index + 1);
}

// `mesh` must be below the number of meshes init kept; drawOpaque visits no others.
void InstanceBatches::put(const void* key, std::size_t program, std::size_t mesh, const Instance& instance) {
  const std::uint32_t to = batchOf(program, mesh);
  ShapeIndex::Place* place = members_.find(key);
  if (place != nullptr && place->batch == to) {
    Batch& b = batches_[to];
    // Stamped even when nothing changed, or endFrame would drop the shape.
    b.stamps[place->index] = frame_;
    // Comparing bytes works because the record is floats only, with no padding.
    if (std::memcmp(&b.records[place->index], &instance, sizeof instance) != 0) {
      b.records[place->index] = instance;
      markDirty(b, place->index);
    }
    return;
  }
  // New to this batch: leaves the one it was in (another mesh or program now), joins the end.
  if (place != nullptr) removeAt(place->batch, place->index);
  else place = &members_.add(key);
  Batch& b = batches_[to];
  b.records.push_back(instance);
  b.keys.push_back(key);
  b.stamps.push_back(frame_);
  *place = {to, static_cast<std::uint32_t>(b.records.size() - 1)};
  markDirty(b, place->index);
}

// Leaves the removed key's entry in members_ to the caller: put overwrites it, endFrame drops it
// beforehand.
void InstanceBatches::removeAt(std::uint32_t batch, std::uint32_t index) {
  Batch& b = batches_[batch];
  const auto last = static_cast<std::uint32_t>(b.records.size() - 1);
  if (index != last) {
    // The last record fills the hole, so the batch stays one run for its draw.
    b.records[index] = b.records[last];
    b.keys[index] = b.keys[last];
    b.stamps[index] = b.stamps[last];
    // The moved shape's entry must follow it, or its next put would write to the wrong record.
    members_.find(b.keys[index])->index = index;
    markDirty(b, index);
  }
  b.records.pop_back();
  b.keys.pop_back();
  b.stamps.pop_back();
}

void InstanceBatches::endFrame() {
  bool outgrown = false;
  for (std::uint32_t i = 0; i < batches_.size(); ++i) {
    Batch& b = batches_[i];
    // Runs backwards so that the record filling a hole has already been checked.
    for (auto r = static_cast<std::uint32_t>(b.records.size()); r-- > 0;) {
      if (b.stamps[r] == frame_) continue;
      // Has to come first: removeAt may put another shape's key in this slot.
      members_.drop(b.keys[r]);
      removeAt(i, r);
    }
    outgrown = outgrown || b.records.size() > b.capacity;
  }
  if (outgrown) {
    grow();  // writes every record
    return;
  }
  bool bound = false;
  for (Batch& b : batches_) {
    // Removals can leave the range reaching past the end: with record 9 of 10 changed and two
    // dropped, it stops at 8.
    const std::uint32_t end = std::min(b.dirtyEnd, static_cast<std::uint32_t>(b.records.size()));
    if (b.dirtyBegin < end) {
      if (!bound) glBindBuffer(GL_ARRAY_BUFFER, buffer_);
      bound = true;
      upload(b.base + b.dirtyBegin, b.records.data() + b.dirtyBegin, end - b.dirtyBegin);
    }
    b.dirtyBegin = b.dirtyEnd = 0;
  }
}

// Call after endFrame: the instance counts come from the CPU records, which the buffer matches
// only then.
void InstanceBatches::drawOpaque() const {
  for (std::size_t p = 0; p < kPrograms; ++p) {
    bool programBound = false;
    for (std::size_t m = 0; m < meshes_.size(); ++m) {
      const Batch& b = batches_[batchOf(p, m)];
      if (b.records.empty()) continue;
      if (!programBound) glUseProgram(programs_[p]);
      programBound = true;
      glBindVertexArray(b.vao);
      glDrawElementsInstanced(GL_TRIANGLES, meshes_[m].count, GL_UNSIGNED_SHORT, nullptr,
                              static_cast<GLsizei>(b.records.size()));
    }
  }
}

void InstanceBatches::putOrdered(std::size_t program, std::size_t mesh, const Instance& instance) {
  const auto first = static_cast<std::uint32_t>(ordered_.size());
  ordered_.push_back(instance);
  // Only neighbours are joined, to keep the depth order: meshes A A B A make three runs, starting
  // at 0, 2 and 3.
  if (!runs_.empty() && runs_.back().program == program && runs_.back().mesh == mesh) {
    ++runs_.back().count;
    return;
  }
  runs_.push_back({static_cast<std::uint8_t>(program), static_cast<std::uint8_t>(mesh), first, 1});
}

void InstanceBatches::drawOrdered() {
  if (ordered_.empty()) return;
  // Growing empties orderedHeld_, so the comparison below then writes the whole stream.
  if (ordered_.size() > orderedCapacity_) grow();
  // Written from the first record that differs from what the GPU holds to the last.
  std::size_t begin = 0, end = ordered_.size();
  const std::size_t held = std::min(orderedHeld_.size(), ordered_.size());
  while (begin < held && std::memcmp(&ordered_[begin], &orderedHeld_[begin], sizeof(Instance)) == 0) ++begin;
  // The tail is compared only when the stream is no longer than the held one. With 5 records in
  // both and 2 and 3 changed, only those two are written.
  if (end == held)
    while (end > begin && std::memcmp(&ordered_[end - 1], &orderedHeld_[end - 1], sizeof(Instance)) == 0) --end;
  // Bound even when nothing is written, because pointInstances captures this binding.
  glBindBuffer(GL_ARRAY_BUFFER, buffer_);
  if (begin < end) upload(orderedBase_ + static_cast<std::uint32_t>(begin), ordered_.data() + begin, end - begin);
  orderedHeld_.assign(ordered_.begin(), ordered_.end());
  // ES 3.0 draws no instance range that does not start at the first record, so each run points
  // its mesh's vertex array at its own records.
  std::size_t bound = kPrograms;
  for (const Run& run : runs_) {
    // The starting value kPrograms matches no program, so the first run always binds its own.
    if (run.program != bound) glUseProgram(programs_[run.program]);
    bound = run.program;
    glBindVertexArray(orderedVaos_[run.mesh]);
    pointInstances(orderedBase_ + run.first);
    glDrawElementsInstanced(GL_TRIANGLES, meshes_[run.mesh].count, GL_UNSIGNED_SHORT, nullptr,
                            static_cast<GLsizei>(run.count));
  }
}

}  // namespace runner
