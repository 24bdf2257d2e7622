/*
 * Picks a sample count by searching the lowercased renderer string for known software rasterisers;
 * a string matching none, even an empty one, gets kWantedSamples.
 */
#include "host/core/anti_aliasing.hpp"

#include <algorithm>
#include <cctype>

namespace runner {

bool isSoftwareRasteriser(std::string_view renderer) {
  std::string lower(renderer);
  // The lambda takes unsigned char because std::tolower is undefined for negative values other
  // than EOF.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (std::string_view name : {"llvmpipe", "softpipe", "swrast", "swiftshader", "basic render driver",
                                "software renderer", "software rasterizer"})
    if (lower.find(name) != std::string::npos) return true;
  return false;
}

SampleChoice chooseSamples(std::string_view renderer) {
  if (!isSoftwareRasteriser(renderer)) return {kWantedSamples, {}};
  return {0, "anti-aliasing off: \"" + std::string(renderer) +
                 "\" is a software rasteriser, which draws a multisampled frame several times slower"};
}

}  // namespace runner
