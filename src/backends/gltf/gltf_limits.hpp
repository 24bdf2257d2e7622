#pragma once
/// The most a model may hold. Far above what a phone game's character or scenery needs, and low
/// enough that a file at every limit loads in bounded time and memory. Counts from a file are
/// compared with these before anything is made for them.
#include <cstddef>

namespace runner::gltf {

inline constexpr std::size_t kMaxJsonDepth = 64;
inline constexpr std::size_t kMaxJsonValues = std::size_t{1} << 20;
inline constexpr std::size_t kMaxNodes = 4096;
inline constexpr std::size_t kMaxMeshes = 1024;
inline constexpr std::size_t kMaxPrimitives = 4096;      // in all meshes
inline constexpr std::size_t kMaxMaterials = 256;
inline constexpr std::size_t kMaxImages = 64;
inline constexpr int kMaxImageSide = 2048;               // pixels
inline constexpr std::size_t kMaxImagePixels = std::size_t{8} << 20;  // in all images
inline constexpr std::size_t kMaxSkins = 32;
inline constexpr std::size_t kMaxClips = 256;
inline constexpr std::size_t kMaxChannels = 8192;        // in all clips
inline constexpr std::size_t kMaxKeyframes = std::size_t{1} << 20;  // in all channels
inline constexpr std::size_t kMaxVertices = std::size_t{1} << 21;   // in all primitives
inline constexpr std::size_t kMaxIndices = std::size_t{6} << 20;    // in all primitives
/// Vertices drawn for the whole scene, each node counting its mesh's again.
inline constexpr std::size_t kMaxSceneVertices = std::size_t{1} << 22;
/// Coordinates beyond this (in the model's units) are refused: the physics keeps single floats.
inline constexpr float kMaxCoordinate = 1.0e6f;

}  // namespace runner::gltf
