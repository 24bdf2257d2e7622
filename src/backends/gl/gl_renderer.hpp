#pragma once
/// Draws an engine's state with OpenGL: a sky that fades from the sky material's colour to a paler
/// horizon, every shown Renderer from the main camera with sun, ambient and distance fog (a
/// renderer naming a model: its meshes, textured and skinned, model_batches.hpp), the character
/// as a posed figure unless it names a model, particles as camera-facing quads, and the UI
/// canvases on top.
/// Built for a phone's GPU, where each call costs more than the drawing it asks for: shapes that
/// cannot show (outside the view volume, or past the distance where the fog is complete) are left
/// out; the rest are drawn in one instanced call per program and mesh (instance_batches.hpp),
/// opaque ones program by program and mesh by mesh, see-through ones farthest first; the frame's
/// view, light and fog are one uniform buffer written once a frame; and a frame reads nothing
/// back from GL. Uses only what OpenGL ES 3.0 also has (VAOs, instancing, uniform blocks, shaders
/// in the common subset of GLSL 3.30 and 3.00 es), so a browser build can share it. Needs a
/// current GL 3.3 core or ES 3.0 context.
#include <array>
#include <memory>
#include <string>

#include "engine/engine.hpp"
#include "engine/math.hpp"
#include "engine/result.hpp"

namespace runner {

/// The sky's colour overhead (from about 15 degrees above the horizon up): the sky material's,
/// or a default blue.
Color skyColor(const Engine& engine);
/// The sky's paler colour at the horizon, which distant shapes also fade into.
Color horizonColor(const Engine& engine);
/// The view-projection the world is drawn with on a screen of that aspect: the main camera's,
/// or a default view of the origin from behind and above when the scene has none.
Mat4 worldViewProjection(const Engine& engine, float aspect);

class GlRenderer {
 public:
  /// The font text is drawn with (DejaVu Sans, from Debian's fonts-dejavu-core).
  static const char* const kFontFile;

  GlRenderer();
  ~GlRenderer();
  GlRenderer(const GlRenderer&) = delete;
  GlRenderer& operator=(const GlRenderer&) = delete;

  /// Compiles the shaders (for the current context's API, desktop or ES) and uploads the shapes
  /// and the font read from `fontFile`; fails with a reason per shader that does not build. A
  /// font that cannot be read leaves every text undrawn: said once, as a warning on `log`.
  Result<void> init(Log& log, const char* fontFile = kFontFile);
  /// Draws one frame into the bound framebuffer of `width` × `height` pixels; the UI is laid out
  /// in screen units of `screenWidth` × `screenHeight` (the same unless the screen is high-DPI).
  void draw(const Engine& engine, int width, int height, int screenWidth, int screenHeight);
  /// With false, every shape is drawn, whether it can show or not (tests compare the pictures).
  void setCulling(bool on);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace runner
