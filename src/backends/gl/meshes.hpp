#pragma once
/// Unit shapes for the renderer, built once on the CPU: positions and normals with 16-bit indices.
#include <cstdint>
#include <vector>

namespace runner {

struct MeshData {
  std::vector<float> vertices;  // x y z nx ny nz
  std::vector<std::uint16_t> indices;
};

/// A box of size 1 centred on the origin.
MeshData makeBoxMesh();
/// A sphere of diameter 1.
MeshData makeSphereMesh(int rings, int segments);
/// A capsule along y, 1 wide and 2 tall (hemispheres of radius 0.5 on a cylinder of height 1).
MeshData makeCapsuleMesh(int rings, int segments);
/// A closed cylinder along y, diameter 1 and height 1.
MeshData makeCylinderMesh(int segments);
/// A torus in the xz plane, outer diameter 1, tube diameter `tube`.
MeshData makeRingMesh(int segments, int sides, float tube);
/// A 1 × 1 square in the xz plane facing +y.
MeshData makePlaneMesh();

}  // namespace runner
