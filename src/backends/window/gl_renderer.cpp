/*
 * Draws the engine's current state with OpenGL in two passes: lit meshes with a depth test, then
 * the UI blended over them. init must succeed once, with a GL context current, before draw is
 * called; it builds the two shader programs, the shared meshes and the font atlas. The world pass
 * issues one draw call per shape. The UI pass first walks the canvases and gathers all quads into
 * one vertex list, cut into batches wherever the texture changes, then uploads the list and draws
 * the batches in order. Sprite textures are made during that walk and kept.
 */
#include "backends/window/gl_renderer.hpp"

#include <epoxy/gl.h>
#include <stb_image.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <iterator>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "backends/window/meshes.hpp"
#include "engine/assets.hpp"
#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "engine/physics.hpp"
#include "engine/rendering.hpp"
#include "engine/ui.hpp"

namespace runner {
namespace {

// Desktop GL 3.3 core; the shader bodies also compile as "#version 300 es".
constexpr const char* kShaderHeader = "#version 330 core\nprecision highp float;\n";

// The untransformed position goes on as vLocal, so that the dissolve pattern sticks to the mesh
// when the object moves, turns or is scaled.
constexpr const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
out vec3 vLocal;
void main() {
  vNormal = uNormalMatrix * aNormal;
  vLocal = aPosition;
  gl_Position = uViewProjection * uModel * vec4(aPosition, 1.0);
}
)";

// Dissolving drops the fragments whose noise lies below uCutoff: at 0 none go, and at 1 all do.
// uLightDirection points the way the light travels, hence the minus sign. Brightness runs from
// 0.35 on faces turned away to 1.0 on faces square to the light; a diffuse of 0.5 gives 0.675.
constexpr const char* kWorldFragment = R"(
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform float uCutoff;
uniform int uDissolve;
in vec3 vNormal;
in vec3 vLocal;
out vec4 fragColor;
float hash(vec3 p) {
  return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
}
// Value noise in [0, 1): smooth blend of random values at lattice points.
float noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(mix(hash(i), hash(i + vec3(1, 0, 0)), f.x),
                mix(hash(i + vec3(0, 1, 0)), hash(i + vec3(1, 1, 0)), f.x), f.y);
  float b = mix(mix(hash(i + vec3(0, 0, 1)), hash(i + vec3(1, 0, 1)), f.x),
                mix(hash(i + vec3(0, 1, 1)), hash(i + vec3(1, 1, 1)), f.x), f.y);
  return mix(a, b, f.z);
}
void main() {
  if (uDissolve == 1 && noise(vLocal * 6.0) < uCutoff) discard;
  float diffuse = max(dot(normalize(vNormal), -uLightDirection), 0.0);
  fragColor = vec4(uColor.rgb * (0.35 + 0.65 * diffuse), uColor.a);
}
)";

// Positions arrive already moved into screen units by quad, so only the projection is left to
// apply.
constexpr const char* kUiVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uProjection * vec4(aPosition, 0.0, 1.0);
}
)";

// The font atlas holds coverage in its red channel (texel (0, 0) is full, for plain rectangles);
// sprites are RGBA.
constexpr const char* kUiFragment = R"(
uniform sampler2D uAtlas;
uniform int uSprite;
in vec2 vUv;
in vec4 vColor;
out vec4 fragColor;
void main() {
  vec4 t = texture(uAtlas, vUv);
  fragColor = uSprite == 1 ? vColor * t : vec4(vColor.rgb, vColor.a * t.r);
}
)";

constexpr int kAtlasSize = 512;
// Glyphs are baked once at this height and scaled when drawn: a font size of 24 draws them at 0.5.
constexpr float kBakePixels = 48.0f;
// Character codes 32 to 126, the printable ASCII range. text skips every other byte, so a UTF-8
// character outside that range leaves no mark and takes no width.
constexpr int kFirstGlyph = 32, kGlyphCount = 95;
constexpr std::size_t kMeshCount = 6;
const Color kDefaultSky{0.53f, 0.75f, 0.92f, 1.0f};
const Color kColliderColor{0.62f, 0.62f, 0.6f, 1.0f};

// A failure shows only in `error`; the shader's handle is returned either way. The header is
// passed as the first of two strings because #version has to come before the rest of the source.
GLuint compile(GLenum kind, const char* body, std::string& error) {
  const GLuint s = glCreateShader(kind);
  const char* parts[] = {kShaderHeader, body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    error = std::string("shader does not compile: ") + log;
  }
  return s;
}

GLuint link(const char* vertex, const char* fragment, std::string& error) {
  const GLuint vs = compile(GL_VERTEX_SHADER, vertex, error);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, fragment, error);
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  // An attached shader is only marked here and goes away with its program, so the program stays
  // whole.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  // A compile error also makes the link fail; the first condition alone would replace the useful
  // message with the linker's.
  if (ok == 0 && error.empty()) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    error = std::string("shaders do not link: ") + log;
  }
  return p;
}

struct GpuMesh {
  GLuint vao = 0, vbo = 0, ibo = 0;
  GLsizei count = 0;
};

// The attribute offsets set in init follow this order: position at float 0, texture coordinates at
// 2, colour at 4, with 8 floats to a vertex.
struct UiVertex {
  float x, y, u, v, r, g, b, a;
};

/// A run of UI vertices drawn with one texture.
struct UiBatch {
  GLuint texture = 0;
  bool sprite = false;
  // Index into uiVertices. No length is kept: a batch ends where the next one starts, or at the
  // end of the vertices.
  std::size_t first = 0;
};

}  // namespace

Color skyColor(const Engine& engine) {
  const Material* sky = engine.skyMaterial();
  return sky != nullptr ? sky->color : kDefaultSky;
}

Mat4 worldViewProjection(const Engine& engine, float aspect) {
  if (const Camera* camera = Camera::main(engine))
    return camera->projectionMatrix(aspect) * camera->viewMatrix();
  // The engine's forward is +z; this view looks along it at the origin.
  const Mat4 view = glm::lookAt(Vec3(0, 6, -12), Vec3(0), Vec3(0, 1, 0));
  return glm::perspective(glm::radians(60.0f), aspect, 0.3f, 1000.0f) * view;
}

struct GlRenderer::Impl {
  GLuint world = 0, ui = 0;
  // GL ignores a uniform set at location -1, so a uniform that the shader compiler dropped does no
  // harm.
  GLint uModel = -1, uViewProjection = -1, uNormalMatrix = -1, uColor = -1, uLight = -1,
        uCutoff = -1, uDissolve = -1, uProjection = -1, uAtlas = -1, uSprite = -1;
  std::array<GpuMesh, kMeshCount> meshes{};
  GLuint uiVao = 0, uiVbo = 0, atlas = 0;
  std::array<stbtt_bakedchar, kGlyphCount> glyphs{};
  float ascent = 0;  // in baked pixels
  bool hasFont = false;
  // Rebuilt by each drawUi; it is a member so that its memory is reused from frame to frame.
  std::vector<UiVertex> uiVertices;
  std::vector<UiBatch> batches;
  // The key is the sprite's address, so a sprite must stay at its address with its bytes unchanged
  // for as long as this renderer lives.
  std::map<const Sprite*, GLuint> sprites;  // decoded on first use, kept for the run
  std::vector<Canvas*> canvases;
  PropertyId cutoff = PropertyId::of("_Cutoff");

  // Needs the GL context to be current. Handles that init never reached are still 0, which the
  // delete calls ignore.
  ~Impl() {
    for (GpuMesh& m : meshes) {
      glDeleteVertexArrays(1, &m.vao);
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    }
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteTextures(1, &atlas);
    for (const auto& [sprite, texture] : sprites) glDeleteTextures(1, &texture);
    glDeleteProgram(world);
    glDeleteProgram(ui);
  }

  // Vertices are six floats each, position then normal, matching locations 0 and 1 of the world
  // shader. Indices are 16 bits wide, as drawShape tells GL, so one mesh can address at most 65536
  // vertices.
  void upload(GpuMesh& g, const MeshData& m) {
    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(float)),
                 m.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    // The vertex array remembers this binding, so drawShape needs to bind only the vertex array.
    // Unbinding the index buffer before the vertex array would lose it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint16_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    g.count = static_cast<GLsizei>(m.indices.size());
    glBindVertexArray(0);
  }

  // A font that is missing or does not parse is no error: hasFont stays false and text draws
  // nothing. The atlas texture is made all the same, because plain rectangles take their solid
  // texel from it.
  void loadFont() {
    std::vector<unsigned char> atlasPixels(kAtlasSize * kAtlasSize, 0);
    std::ifstream in(RUNNER_FONT_FILE, std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    // The baker returns a positive number only when every glyph fitted into the atlas; a partial
    // bake counts as no font.
    if (!ttf.empty() && stbtt_InitFont(&info, ttf.data(), 0) != 0 &&
        stbtt_BakeFontBitmap(ttf.data(), 0, kBakePixels, atlasPixels.data(), kAtlasSize, kAtlasSize,
                             kFirstGlyph, kGlyphCount, glyphs.data()) > 0) {
      int a = 0, d = 0, gap = 0;
      stbtt_GetFontVMetrics(&info, &a, &d, &gap);
      ascent = static_cast<float>(a) * stbtt_ScaleForPixelHeight(&info, kBakePixels);
      hasFont = true;
    }
    atlasPixels[0] = 255;  // the baker leaves a one-texel border, so (0, 0) is free
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlasPixels.data());
    // The default minifying filter expects mipmaps. There are none here, and the texture would
    // count as incomplete without this line.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  // Expects drawWorld to have bound the world program and set the view and the light; only what
  // differs from shape to shape is set here.
  void drawShape(std::size_t mesh, const Mat4& model, Color color, bool dissolve, float cutoffValue) {
    // The inverse transpose keeps normals square to the surface under uneven scale. With a scale
    // of (2, 1, 1), the normal (1, 1, 0) becomes (0.5, 1, 0), still perpendicular to the stretched
    // edge (2, -1, 0). Its length changes, so the shader normalizes it.
    const glm::mat3 normal = glm::transpose(glm::inverse(glm::mat3(model)));
    glUniformMatrix4fv(uModel, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix3fv(uNormalMatrix, 1, GL_FALSE, glm::value_ptr(normal));
    glUniform4f(uColor, color.r, color.g, color.b, color.a);
    glUniform1i(uDissolve, dissolve ? 1 : 0);
    glUniform1f(uCutoff, cutoffValue);
    glBindVertexArray(meshes[mesh].vao);
    glDrawElements(GL_TRIANGLES, meshes[mesh].count, GL_UNSIGNED_SHORT, nullptr);
  }

  /// Scenes without a single Renderer (prototypes, physics tests) show their colliders instead.
  void drawColliders(const Engine& engine) {
    for (const auto& o : engine.objects()) {
      if (!o->activeInHierarchy()) continue;
      const Collider* c = o->getComponent<Collider>();
      if (c == nullptr || c->isTrigger) continue;
      // The centre is an offset in the object's own space, applied before the shape's size so that
      // the size does not stretch it. A collider of none of the kinds below is drawn as an
      // unscaled box.
      Mat4 model = glm::translate(o->localToWorld(), c->center);
      std::size_t mesh = 0;
      if (const auto* box = dynamic_cast<const BoxCollider*>(c)) {
        model = glm::scale(model, box->size);
      } else if (const auto* sphere = dynamic_cast<const SphereCollider*>(c)) {
        model = glm::scale(model, Vec3(2 * sphere->radius));
        mesh = 1;
      } else if (const auto* capsule = dynamic_cast<const CapsuleCollider*>(c)) {
        // The capsule mesh stands along y, which direction 1 keeps; 0 lays it along x and 2 along
        // z. The scale is multiplied in after the turn, so it still acts along the mesh's own
        // axis.
        if (capsule->direction == 0) model = glm::rotate(model, glm::radians(90.0f), Vec3(0, 0, 1));
        if (capsule->direction == 2) model = glm::rotate(model, glm::radians(90.0f), Vec3(1, 0, 0));
        // Takes the mesh to be 1 wide and 2 tall: radius 0.5 and height 2 leave it as it is. Other
        // proportions stretch the round ends too.
        model = glm::scale(model, Vec3(2 * capsule->radius, capsule->height / 2, 2 * capsule->radius));
        mesh = 2;
      }
      drawShape(mesh, model, kColliderColor, false, 0);
    }
  }

  /// Particles are small spheres of their size and colour (world space).
  void drawParticles(const Engine& engine) {
    for (const auto& o : engine.objects()) {
      if (!o->activeInHierarchy()) continue;
      const ParticleSystem* system = o->getComponent<ParticleSystem>();
      if (system == nullptr) continue;
      for (const Particle& p : system->particles())
        drawShape(1, glm::scale(glm::translate(Mat4(1.0f), p.position), Vec3(p.size)), p.color, false, 0);
    }
  }

  // Depth testing is on for this pass only. Left on, it could hide the UI, whose quads all lie at
  // one depth, behind the world.
  void drawWorld(const Engine& engine, float aspect) {
    glEnable(GL_DEPTH_TEST);
    glUseProgram(world);
    const Mat4 viewProjection = worldViewProjection(engine, aspect);
    glUniformMatrix4fv(uViewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    const Vec3 light = glm::normalize(Vec3(0.3f, -1.0f, 0.5f));
    glUniform3f(uLight, light.x, light.y, light.z);
    const RenderingSystem* rendering = engine.system<RenderingSystem>();
    if (rendering == nullptr || rendering->renderers().empty()) {
      drawColliders(engine);
    } else {
      for (const Renderer* r : rendering->renderers()) {
        const Material* m = r->drawnMaterial();
        const Color color = m != nullptr ? m->color : Color{1, 1, 1, 1};
        const bool dissolve = m != nullptr && m->shader == "dissolve";
        const float cut = dissolve ? m->getFloat(cutoff) : 0.0f;
        const Mat4 model = glm::scale(r->object().localToWorld(), r->size());
        // The remainder keeps the index inside the mesh array whatever value the renderer holds: 7
        // would draw mesh 1.
        drawShape(static_cast<std::size_t>(r->mesh()) % kMeshCount, model, color, dissolve, cut);
      }
    }
    drawParticles(engine);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
  }

  // The UI -------------------------------------------------------------------------------------
  void quad(const Mat4& m, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, Color c) {
    // The corners go round from p0, with p1 opposite it, and the texture coordinates go round in
    // step. The two triangles share the diagonal from p0 to p1.
    const Vec2 corners[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    const Vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i) {
      // Transforming here instead of in the shader lets elements with different matrices share one
      // draw call.
      const Vec4 w = m * Vec4(corners[i], 0, 1);
      v[i] = {w.x, w.y, uvs[i].x, uvs[i].y, c.r, c.g, c.b, c.a};
    }
    for (int i : {0, 1, 2, 0, 2, 3}) uiVertices.push_back(v[i]);
  }

  // The quads join the current batch, so the caller must have selected the atlas with useTexture
  // first. Lines break only at '\n'; text wider or taller than the rectangle is neither wrapped
  // nor clipped.
  void text(const Mat4& m, const Text& t, Vec2 rectMin, Vec2 rectSize) {
    if (!hasFont || t.text().empty()) return;
    const float scale = static_cast<float>(t.fontSize()) / kBakePixels;
    const float lineHeight = static_cast<float>(t.fontSize());
    // Relies on the alignments being numbered row by row in threes: 5 gives column 2 and row 1,
    // right and middle.
    const auto align = static_cast<int>(t.alignment());
    const int column = align % 3, row = align / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
    int lines = 1;
    for (char ch : t.text()) lines += ch == '\n' ? 1 : 0;
    const float blockHeight = lineHeight * static_cast<float>(lines);
    // `top` is the upper edge of the first line, with y pointing up. In a rectangle from 0 to 100,
    // a block 40 high starts at 100, 70 or 40 for upper, middle and lower.
    float top = rectMin.y + rectSize.y;
    if (row == 1) top = rectMin.y + (rectSize.y + blockHeight) / 2;
    if (row == 2) top = rectMin.y + blockHeight;
    std::string_view rest = t.text();
    for (int line = 0; line < lines; ++line) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view s = rest.substr(0, end);
      float width = 0;
      // The width is needed before the first glyph can be placed for centred or right-aligned
      // text. It must skip the same characters as the drawing loop below, or the line would sit
      // off its place.
      for (unsigned char ch : s)
        if (ch >= kFirstGlyph && ch < kFirstGlyph + kGlyphCount) width += glyphs[ch - kFirstGlyph].xadvance * scale;
      float x = rectMin.x;
      if (column == 1) x = rectMin.x + (rectSize.x - width) / 2;
      if (column == 2) x = rectMin.x + rectSize.x - width;
      // The baseline sits one ascent below the line's top (the font's own spacing, scaled).
      const float baseline = top - lineHeight * static_cast<float>(line) - ascent * scale;
      for (unsigned char ch : s) {
        if (ch < kFirstGlyph || ch >= kFirstGlyph + kGlyphCount) continue;
        const stbtt_bakedchar& g = glyphs[ch - kFirstGlyph];
        // Baked offsets count downwards from the baseline while the UI's y points up, hence the
        // minus: an offset of -34 at scale 0.5 puts the glyph's top 17 above the baseline.
        const float x0 = x + g.xoff * scale, yTop = baseline - g.yoff * scale;
        const float x1 = x0 + static_cast<float>(g.x1 - g.x0) * scale;
        const float yBottom = yTop - static_cast<float>(g.y1 - g.y0) * scale;
        quad(m, {x0, yBottom}, {x1, yTop}, {g.x0 / float(kAtlasSize), g.y1 / float(kAtlasSize)},
             {g.x1 / float(kAtlasSize), g.y0 / float(kAtlasSize)}, t.color());
        x += g.xadvance * scale;
      }
      rest = end < rest.size() ? rest.substr(end + 1) : std::string_view{};
    }
  }

  /// The sprite's texture, decoding it the first time; 0 when it does not decode.
  GLuint spriteTexture(const Sprite& sprite) {
    if (auto it = sprites.find(&sprite); it != sprites.end()) return it->second;
    GLuint texture = 0;
    int w = 0, h = 0, channels = 0;
    // Asking for 4 channels makes the decoder return RGBA whatever the image holds, which the
    // upload below relies on.
    stbi_uc* rgba = stbi_load_from_memory(sprite.bytes.data(), static_cast<int>(sprite.bytes.size()), &w, &h,
                                          &channels, 4);
    if (rgba != nullptr) {
      glGenTextures(1, &texture);
      // This replaces the bound texture, which is harmless because sprites are loaded while quads
      // are gathered, before drawUi binds anything for drawing.
      glBindTexture(GL_TEXTURE_2D, texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      stbi_image_free(rgba);
    }
    // A failed decode is stored as 0 too, so a broken image is tried once and not on every frame.
    sprites.emplace(&sprite, texture);
    return texture;
  }

  /// Starts a new batch when the texture changes.
  void useTexture(GLuint texture, bool sprite) {
    // Only neighbours are merged: sprite, atlas, sprite makes three batches, because joining the
    // two sprite runs would change what paints over what. Call it before adding the quads, since
    // the batch starts at the current end of the vertices.
    if (!batches.empty() && batches.back().texture == texture) return;
    batches.push_back({texture, sprite, uiVertices.size()});
  }

  // A parent is drawn before its children, and siblings in order, so later ones paint over earlier
  // ones. An inactive object hides its whole subtree; one without a RectTransform draws nothing
  // itself, but its children are still visited.
  void element(const SceneObject& o) {
    if (!o.activeInHierarchy()) return;
    if (const RectTransform* rect = o.getComponent<RectTransform>()) {
      const Mat4 m = o.localToWorld();
      const Vec2 min = rect->rectMin(), size = rect->size();
      if (const Image* image = o.getComponent<Image>()) {
        const GLuint texture = image->sprite() != nullptr ? spriteTexture(*image->sprite()) : 0;
        if (texture != 0) {
          useTexture(texture, true);
          quad(m, min, min + size, {0, 1}, {1, 0}, image->color());  // images run from the top
        } else {
          useTexture(atlas, false);
          // The centre of texel (0, 0). Linear filtering there reads that full texel alone; nearer
          // its edge it would mix in the empty neighbours and fade the rectangle.
          const Vec2 solid(0.5f / kAtlasSize);
          quad(m, min, min + size, solid, solid, image->color());
        }
      }
      if (o.getComponent<Text>() != nullptr) useTexture(atlas, false);
      if (const Text* t = o.getComponent<Text>()) text(m, *t, min, size);
    }
    for (const SceneObject* child : o.children()) element(*child);
  }

  void drawUi(const Engine& engine, int screenWidth, int screenHeight) {
    const EventSystem* events = engine.system<EventSystem>();
    if (events == nullptr || events->canvases().empty()) return;
    canvases.assign(events->canvases().begin(), events->canvases().end());
    // The list is a copy, so the event system's own order stays untouched. Lower sort orders are
    // painted first, and equal ones go by rank.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
      return a->sortOrder() != b->sortOrder() ? a->sortOrder() < b->sortOrder() : a->rank() < b->rank();
    });
    uiVertices.clear();
    batches.clear();
    for (const Canvas* c : canvases) element(c->object());
    if (uiVertices.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui);
    // Works in the engine's screen units with the origin at the lower left, not in framebuffer
    // pixels. On a 540 by 960 screen, (270, 480) lands in the middle of a viewport of any size.
    const Mat4 projection = glm::ortho(0.0f, static_cast<float>(screenWidth), 0.0f,
                                       static_cast<float>(screenHeight), -1.0f, 1.0f);
    glUniformMatrix4fv(uProjection, 1, GL_FALSE, glm::value_ptr(projection));
    glUniform1i(uAtlas, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)),
                 uiVertices.data(), GL_STREAM_DRAW);
    for (std::size_t i = 0; i < batches.size(); ++i) {
      const std::size_t end = i + 1 < batches.size() ? batches[i + 1].first : uiVertices.size();
      glBindTexture(GL_TEXTURE_2D, batches[i].texture);
      glUniform1i(uSprite, batches[i].sprite ? 1 : 0);
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batches[i].first), static_cast<GLsizei>(end - batches[i].first));
    }
    glBindVertexArray(0);
    // The world pass of the next frame expects blending to be off.
    glDisable(GL_BLEND);
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

// `error` must come in empty: any text in it counts as a failure here and also keeps link from
// reporting its own.
bool GlRenderer::init(std::string& error) {
  Impl& r = *impl_;
  r.world = link(kWorldVertex, kWorldFragment, error);
  r.ui = link(kUiVertex, kUiFragment, error);
  if (!error.empty()) return false;
  r.uModel = glGetUniformLocation(r.world, "uModel");
  r.uViewProjection = glGetUniformLocation(r.world, "uViewProjection");
  r.uNormalMatrix = glGetUniformLocation(r.world, "uNormalMatrix");
  r.uColor = glGetUniformLocation(r.world, "uColor");
  r.uLight = glGetUniformLocation(r.world, "uLightDirection");
  r.uCutoff = glGetUniformLocation(r.world, "uCutoff");
  r.uDissolve = glGetUniformLocation(r.world, "uDissolve");
  r.uProjection = glGetUniformLocation(r.ui, "uProjection");
  r.uAtlas = glGetUniformLocation(r.ui, "uAtlas");
  r.uSprite = glGetUniformLocation(r.ui, "uSprite");
  // In the order of Renderer::Mesh.
  r.upload(r.meshes[0], makeBoxMesh());
  r.upload(r.meshes[1], makeSphereMesh(16, 24));
  r.upload(r.meshes[2], makeCapsuleMesh(16, 24));
  r.upload(r.meshes[3], makeCylinderMesh(24));
  r.upload(r.meshes[4], makeRingMesh(32, 12, 0.1f));
  r.upload(r.meshes[5], makePlaneMesh());

  glGenVertexArrays(1, &r.uiVao);
  glBindVertexArray(r.uiVao);
  glGenBuffers(1, &r.uiVbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.uiVbo);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(2 * sizeof(float)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<const void*>(4 * sizeof(float)));
  glBindVertexArray(0);
  r.loadFont();
  // Room for 2048 quads of two triangles each before the vector has to grow; it is no upper limit.
  r.uiVertices.reserve(6 * 2048);
  r.canvases.reserve(16);
  r.batches.reserve(256);
  return true;
}

// `width` and `height` are the drawable's pixels and set the viewport and the camera's aspect; the
// screen size sets only the UI's units.
void GlRenderer::draw(const Engine& engine, int width, int height, int screenWidth, int screenHeight) {
  glViewport(0, 0, width, height);
  const Color sky = skyColor(engine);
  glClearColor(sky.r, sky.g, sky.b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // A drawable without height gets an aspect of 1 instead of a division by zero.
  impl_->drawWorld(engine, height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f);
  impl_->drawUi(engine, screenWidth, screenHeight);
}

}  // namespace runner
