// A ground piece dissolving in as the character nears: what is left of it reads as the piece
// coming in, a glowing edge along each cut and no dark inside seen through the holes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/rendering.hpp"
#include "offscreen_fixture.hpp"

namespace runner {
namespace {

using testing::Rgb;

/// A course piece ahead of a camera behind and above, as the follow camera sees the course.
constexpr const char* kPiece = R"({ "scene": "Dissolve", "settings": { "sky": "materials/sky_day.json" },
  "objects": [
    { "id": "camera", "position": [0, 5, -6], "rotation": [25, 0, 0],
      "components": [ { "type": "Camera", "isMain": true, "fieldOfView": 60 } ] },
    { "id": "piece", "position": [0, -0.5, 8], "components": [
      { "type": "Renderer", "mesh": "Box", "size": [8, 1, 16], "material": "materials/ground.json" } ] } ] })";

class DissolveLookTest : public testing::OffscreenShot {
 protected:
  void cutTo(float cutoff) {
    object("piece").getComponent<Renderer>()->material().setFloat(PropertyId::of("_Cutoff"), cutoff);
    draw();
  }
};

int luminance(Rgb p) { return (299 * p.r + 587 * p.g + 114 * p.b) / 1000; }

// Half cut away, the piece shows no pixel darker than the whole piece's darkest (its inside seen
// through the holes drew dark patches), and a bright rim along its cuts, brighter than any pixel
// of the whole piece.
TEST_F(DissolveLookTest, AHalfCutPieceShowsNoDarkInsideAndAGlowingEdge) {
  load(kPiece);
  host_->run(1);
  object("piece").setActive(false);
  draw();
  const std::vector<std::uint8_t> sky = pixels_;
  object("piece").setActive(true);
  // The piece's pixels in a picture: those that differ from the sky alone.
  auto pieceLuminances = [&](std::vector<int>& out) {
    out.clear();
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const std::size_t i = (static_cast<std::size_t>(y) * width_ + static_cast<std::size_t>(x)) * 4;
        const Rgb s{sky[i], sky[i + 1], sky[i + 2]}, p = at(x, y);
        if (std::abs(s.r - p.r) + std::abs(s.g - p.g) + std::abs(s.b - p.b) > 24) out.push_back(luminance(p));
      }
  };
  std::vector<int> whole, half;
  cutTo(0.0f);
  keepPicture("dissolve_whole");
  pieceLuminances(whole);
  cutTo(0.5f);
  keepPicture("dissolve_half");
  pieceLuminances(half);
  ASSERT_GT(whole.size(), 10000u);
  ASSERT_GT(half.size(), whole.size() / 5) << "about half of the piece is left";
  ASSERT_LT(half.size(), whole.size() * 4 / 5);
  const int darkest = *std::min_element(whole.begin(), whole.end());
  const int brightest = *std::max_element(whole.begin(), whole.end());
  const auto dark = std::count_if(half.begin(), half.end(), [&](int l) { return l < darkest - 6; });
  const auto glowing = std::count_if(half.begin(), half.end(), [&](int l) { return l > brightest + 10; });
  EXPECT_LT(dark, 50) << dark << " pixels darker than the whole piece's darkest (" << darkest << ")";
  EXPECT_GT(glowing, 1000) << glowing << " pixels brighter than the whole piece's brightest (" << brightest << ")";
}

}  // namespace
}  // namespace runner
