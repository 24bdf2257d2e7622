/*
 * Generates the shapes' vertices and triangles by appending to a MeshData. Sphere, capsule and the
 * cylinder's side come from lathe, which turns a profile around the y axis; disc closes the
 * cylinder, while box, ring and plane place their own vertices. Triangles are wound
 * counter-clockwise as seen from the side their normals point to. Indices have 16 bits, so a mesh
 * must stay below 65,536 vertices.
 */
#include "backends/gl/meshes.hpp"

#include <cmath>
#include <numbers>

namespace runner {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// One value at a time: g++ 12 at -O3 takes a list insert into an empty vector for an overflow.
void vertex(MeshData& m, float x, float y, float z, float nx, float ny, float nz) {
  for (float v : {x, y, z, nx, ny, nz}) m.vertices.push_back(v);
}
// Six floats make a vertex, as written by vertex().
std::uint16_t vertexCount(const MeshData& m) { return static_cast<std::uint16_t>(m.vertices.size() / 6); }
// Corners go around the edge; the triangles a b c and a c d share the diagonal and keep that
// winding.
void quad(MeshData& m, std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  for (std::uint16_t i : {a, b, c, a, c, d}) m.indices.push_back(i);
}

/// A grid of (rows + 1) × (segments + 1) vertices around the y axis; `at(row)` gives the radius,
/// height and normal angle of a row.
template <class Row>
void lathe(MeshData& m, int rows, int segments, Row at) {
  // Indices count from here, so a shape can be added to a mesh that already has vertices.
  const std::uint16_t base = vertexCount(m);
  for (int r = 0; r <= rows; ++r) {
    float radius = 0, y = 0, normalY = 0, normalR = 0;
    at(r, radius, y, normalR, normalY);
    // The last column repeats the first at a full turn, so no quad has to wrap around: 8 segments
    // make 9 vertices a row.
    for (int s = 0; s <= segments; ++s) {
      const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
      const float c = std::cos(a), sn = std::sin(a);
      vertex(m, radius * c, y, radius * sn, normalR * c, normalY, normalR * sn);
    }
  }
  const int stride = segments + 1;
  for (int r = 0; r < rows; ++r)
    for (int s = 0; s < segments; ++s) {
      const auto i = static_cast<std::uint16_t>(base + r * stride + s);
      // Faces outward only if rows run from bottom to top. With 8 segments, row 1, segment 2 joins
      // 11, 20, 21 and 12.
      quad(m, i, static_cast<std::uint16_t>(i + stride), static_cast<std::uint16_t>(i + stride + 1),
           static_cast<std::uint16_t>(i + 1));
    }
}

// The rim has vertices of its own with vertical normals; sharing the side's would shade the edge
// as if it were round.
void disc(MeshData& m, int segments, float y, float ny) {
  const std::uint16_t centre = vertexCount(m);
  vertex(m, 0, y, 0, 0, ny, 0);
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    vertex(m, 0.5f * std::cos(a), y, 0.5f * std::sin(a), 0, ny, 0);
  }
  for (int s = 0; s < segments; ++s) {
    const auto a = static_cast<std::uint16_t>(centre + 1 + s), b = static_cast<std::uint16_t>(a + 1);
    // Angles run from x towards z, which is clockwise seen from above, so the upward disc takes b
    // before a.
    if (ny > 0) m.indices.insert(m.indices.end(), {centre, b, a});
    else m.indices.insert(m.indices.end(), {centre, a, b});
  }
}

}  // namespace

MeshData makeBoxMesh() {
  MeshData m;
  // Each face: its normal and two in-plane axes u, v with u × v = normal (counter-clockwise).
  const float faces[6][9] = {
      {1, 0, 0, 0, 0, -1, 0, 1, 0},  {-1, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 1, 0, 0, 0, 1, 1, 0, 0},
      {0, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 1, 1, 0, 0, 0, 1, 0},  {0, 0, -1, -1, 0, 0, 0, 1, 0}};
  for (const auto& f : faces) {
    const std::uint16_t base = vertexCount(m);
    for (int k = 0; k < 4; ++k) {
      // k walks the corners (-,-), (+,-), (+,+), (-,+) along u and v. On the +x face, k = 0 gives
      // (0.5, -0.5, 0.5).
      const float su = (k == 1 || k == 2) ? 0.5f : -0.5f, sv = (k >= 2) ? 0.5f : -0.5f;
      vertex(m, 0.5f * f[0] + su * f[3] + sv * f[6], 0.5f * f[1] + su * f[4] + sv * f[7],
             0.5f * f[2] + su * f[5] + sv * f[8], f[0], f[1], f[2]);
    }
    quad(m, base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
         static_cast<std::uint16_t>(base + 3));
  }
  return m;
}

MeshData makeSphereMesh(int rings, int segments) {
  MeshData m;
  lathe(m, rings, segments, [&](int r, float& radius, float& y, float& nr, float& ny) {
    // From the south pole to the north: 4 rings give -90, -45, 0, 45 and 90 degrees. The pole rows
    // have radius 0, so one triangle of each quad there has no area.
    const float phi = kPi * static_cast<float>(r) / static_cast<float>(rings) - kPi / 2;
    nr = std::cos(phi);
    ny = std::sin(phi);
    radius = 0.5f * nr;
    y = 0.5f * ny;
  });
  return m;
}

MeshData makeCapsuleMesh(int rings, int segments) {
  MeshData m;
  // Rows 0..rings/2 are the lower cap, the rest the upper cap, lifted apart by 0.5 each way.
  const int half = rings / 2;
  lathe(m, rings + 1, segments, [&](int r, float& radius, float& y, float& nr, float& ny) {
    // The equator row is used twice, and the quads between the two copies form the straight side.
    // With 8 rings, rows 4 and 5 both have k = 4, at y = -0.5 and 0.5. `rings` must be even for
    // that row to lie at the full radius.
    const int k = r <= half ? r : r - 1;
    const float phi = kPi * static_cast<float>(k) / static_cast<float>(rings) - kPi / 2;
    nr = std::cos(phi);
    ny = std::sin(phi);
    radius = 0.5f * nr;
    y = 0.5f * ny + (r <= half ? -0.5f : 0.5f);
  });
  return m;
}

MeshData makeCylinderMesh(int segments) {
  MeshData m;
  // A single step between two rows makes the open side; the normals stay horizontal.
  lathe(m, 1, segments, [](int r, float& radius, float& y, float& nr, float& ny) {
    radius = 0.5f;
    y = r == 0 ? -0.5f : 0.5f;
    nr = 1;
    ny = 0;
  });
  disc(m, segments, 0.5f, 1);
  disc(m, segments, -0.5f, -1);
  return m;
}

MeshData makeRingMesh(int segments, int sides, float tube) {
  MeshData m;
  // The two add up to 0.5, the outer radius: a tube of 0.2 gives 0.4 and 0.1, leaving a hole of
  // radius 0.3.
  const float major = 0.5f - tube / 2, minor = tube / 2;
  for (int s = 0; s <= segments; ++s) {
    const float a = 2.0f * kPi * static_cast<float>(s) / static_cast<float>(segments);
    for (int t = 0; t <= sides; ++t) {
      const float b = 2.0f * kPi * static_cast<float>(t) / static_cast<float>(sides);
      const float nx = std::cos(b) * std::cos(a), ny = std::sin(b), nz = std::cos(b) * std::sin(a);
      vertex(m, major * std::cos(a) + minor * nx, minor * ny, major * std::sin(a) + minor * nz, nx, ny, nz);
    }
  }
  const int stride = sides + 1;
  for (int s = 0; s < segments; ++s)
    for (int t = 0; t < sides; ++t) {
      const auto i = static_cast<std::uint16_t>(s * stride + t);
      // The inner loop goes around the tube, not the axis, so the neighbours come in another order
      // than in lathe to face outward.
      quad(m, i, static_cast<std::uint16_t>(i + 1), static_cast<std::uint16_t>(i + stride + 1),
           static_cast<std::uint16_t>(i + stride));
    }
  return m;
}

MeshData makePlaneMesh() {
  MeshData m;
  vertex(m, -0.5f, 0, -0.5f, 0, 1, 0);
  vertex(m, -0.5f, 0, 0.5f, 0, 1, 0);
  vertex(m, 0.5f, 0, 0.5f, 0, 1, 0);
  vertex(m, 0.5f, 0, -0.5f, 0, 1, 0);
  // Corners in this order face +y; reversed, the square would face down.
  quad(m, 0, 1, 2, 3);
  return m;
}

}  // namespace runner
