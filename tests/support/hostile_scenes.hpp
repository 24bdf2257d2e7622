#pragma once
// Scenes that would cost the physics or the loader far more than a game may spend, made on the
// spot by the hostile-input tests and the benchmarks (each is hundreds of kilobytes as a file).
#include <string>

namespace runner::test {

/// A template of `boxes` moving unit boxes piled in one place, which a fire spawner copies every
/// `interval` seconds at the same point, over a ground.
inline std::string spawnedPile(int boxes, double interval) {
  std::string pile;
  for (int i = 0; i < boxes; ++i)
    pile += std::string(i ? "," : "") + "{\"id\":\"b" + std::to_string(i) + "\",\"position\":[" +
            std::to_string(0.01 * (i % 7)) + "," + std::to_string(0.01 * (i % 5)) +
            ",0],\"components\":[{\"type\":\"Rigidbody\"},{\"type\":\"BoxCollider\"}]}";
  return "{\"templates\":[{\"id\":\"pile\",\"children\":[" + pile +
         "]}],\"objects\":[{\"id\":\"ground\",\"position\":[0,-1,0],\"components\":[{\"type\":\"BoxCollider\","
         "\"size\":[50,1,50]}]},{\"id\":\"point\",\"position\":[0,2,0]},{\"id\":\"spawner\",\"components\":[{\"type\":"
         "\"SponeManagerFire\",\"prefabToSpawn\":\"pile\",\"spawnPoint\":\"point\",\"spawnInterval\":" +
         std::to_string(interval) + "}]}]}";
}

/// `copies` copies of a template of `boxes` large static boxes that overlap one another and the
/// next copies, laid out on a grid, and one ball falling onto them.
inline std::string sceneryCopies(int copies, int boxes) {
  std::string block;
  for (int i = 0; i < boxes; ++i)
    block += std::string(i ? "," : "") + "{\"id\":\"b" + std::to_string(i) + "\",\"position\":[" +
             std::to_string(i % 8 * 4) + ",0," + std::to_string(i / 8 * 4) +
             "],\"components\":[{\"type\":\"BoxCollider\",\"size\":[60,4,60]}]}";
  std::string objects;
  for (int k = 0; k < copies; ++k)
    objects += "{\"id\":\"c" + std::to_string(k) + "\",\"template\":\"block\",\"position\":[" +
               std::to_string(k % 64 * 8) + ",0," + std::to_string(k / 64 * 8) + "]},";
  return "{\"templates\":[{\"id\":\"block\",\"children\":[" + block + "]}],\"objects\":[" + objects +
         "{\"id\":\"ball\",\"position\":[0,10,0],\"components\":[{\"type\":\"Rigidbody\"},{\"type\":\"SphereCollider\"}]}]}";
}

}  // namespace runner::test
