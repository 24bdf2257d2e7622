#pragma once
// The shipped stage as it was drawn before it had models, for benchmarks that weigh what the
// models cost: Proposal3's text with every renderer's "model" and the clip columns of its
// animation table ("clip", "fade") taken out. The game plays it the same.
#include <fstream>
#include <iterator>
#include <string>

#include "support/game_setup.hpp"

namespace runner::bench {

inline std::string stageWithoutModels() {
  std::ifstream in(assetsFolder() / "scenes" / "Proposal3.json", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const std::string key : {"\"model\": ", "\"clip\": ", "\"fade\": "}) {
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      // From the comma before the key to the end of its value (a string, or a number).
      const std::size_t comma = text.rfind(',', at);
      std::size_t end = at + key.size();
      end = text[end] == '"' ? text.find('"', end + 1) + 1 : text.find_first_of(",}", end);
      text.erase(comma, end - comma);
      at = comma;
    }
  }
  return text;
}

}  // namespace runner::bench
