#include "backends/gl/gl_renderer.hpp"

#include "backends/gl/gl_api.hpp"
#include <stb_image.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <map>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "backends/gl/figure.hpp"
#include "backends/gl/frame_block.hpp"
#include "backends/gl/instance_batches.hpp"
#include "backends/gl/meshes.hpp"
#include "backends/gl/model_batches.hpp"
#include "backends/gl/shaders.hpp"
#include "engine/view_volume.hpp"
#include "engine/animation.hpp"
#include "engine/assets.hpp"
#include "engine/object.hpp"
#include "engine/particles.hpp"
#include "engine/physics.hpp"
#include "engine/rendering.hpp"
#include "engine/ui.hpp"

namespace runner {
namespace {

// The shader bodies compile under either header; init picks the one the context speaks.
constexpr const char* kDesktopHeader = "#version 330 core\nprecision highp float;\n";
constexpr const char* kEsHeader = "#version 300 es\nprecision highp float;\n";

constexpr int kAtlasSize = 512;
constexpr float kBakePixels = 48.0f;
constexpr int kFirstGlyph = 32, kGlyphCount = 95;
constexpr std::size_t kMeshCount = 6;
// A coarse sphere (faceted, a tenth of the triangles) stands in for spheres far from the camera:
// distant hills and clouds cost a software rasteriser mostly in triangles, not pixels.
constexpr std::size_t kCoarseSphere = kMeshCount;
constexpr float kCoarseBeyond = 60.0f;
constexpr std::size_t kMaxParticlesDrawn = 8192;
constexpr std::size_t kMaxShadowFaces = 1024;
// A shape nearer the camera than this (its near plane, with a little to spare) would be drawn cut
// open, or from inside.
constexpr float kNearMargin = 0.35f;
// Shapes in view that cast or hold shadows, at most.
constexpr std::size_t kMaxShown = 4096;
// A particle's quad is drawn out by this much per unit of speed across the screen: the fast wind
// and sparks read as streaks, slow dust stays round.
constexpr float kStreakPerSpeed = 0.3f;
// Fog: none within kFogStart of the camera, then thickening toward the horizon's colour, so the
// course ahead stays clear and the far end melts into the sky.
constexpr float kFogStart = 35.0f, kFogDensity = 0.0045f;
const Color kDefaultSky{0.53f, 0.75f, 0.92f, 1.0f};
const Color kColliderColor{0.62f, 0.62f, 0.6f, 1.0f};
const Color kFigureSkin{1.0f, 0.82f, 0.68f, 1.0f};
const Color kFigureTrousers{0.2f, 0.26f, 0.46f, 1.0f};
const Color kFigureHair{0.3f, 0.18f, 0.1f, 1.0f};
const Color kFigureShoes{0.96f, 0.96f, 0.98f, 1.0f};
const Color kFigureEyes{0.08f, 0.08f, 0.12f, 1.0f};

// A shader that does not compile is still made (and deleted with its program); the reason is
// added to `errors`.
GLuint compile(GLenum kind, const char* header, const char* body, std::vector<std::string>& errors) {
  const GLuint s = glCreateShader(kind);
  const char* parts[] = {header, body};
  glShaderSource(s, 2, parts, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (ok == 0) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    errors.push_back(std::string("shader does not compile: ") + log);
  }
  return s;
}

// The program, made even when it fails (the renderer then reports the failure and is not used).
// Its Frame block, where it has one, reads from the frame's uniform buffer.
GLuint link(const char* header, const char* vertex, const char* fragment, std::vector<std::string>& errors) {
  const std::size_t before = errors.size();
  const GLuint vs = compile(GL_VERTEX_SHADER, header, vertex, errors);
  const GLuint fs = compile(GL_FRAGMENT_SHADER, header, fragment, errors);
  const GLuint p = glCreateProgram();
  glAttachShader(p, vs);
  glAttachShader(p, fs);
  glLinkProgram(p);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (ok == 0 && errors.size() == before) {
    char log[1024] = {};
    glGetProgramInfoLog(p, sizeof log, nullptr, log);
    errors.push_back(std::string("shaders do not link: ") + log);
  }
  if (const GLuint block = glGetUniformBlockIndex(p, "Frame"); block != GL_INVALID_INDEX)
    glUniformBlockBinding(p, block, kFrameBlockBinding);
  return p;
}

struct UiVertex {
  float x, y, u, v, r, g, b, a;
};

/// A run of UI vertices drawn with one texture.
struct UiBatch {
  GLuint texture = 0;
  bool sprite = false;
  std::size_t first = 0;
};

/// One corner of a soft shadow's quad, laid in the world: its position, the corner (±0.5, ±0.5)
/// and colour; of size 0 and still, so the particle program leaves it where it lies.
struct ShadowVertex {
  float x, y, z, cornerX, cornerY, size, r, g, b, a, vx = 0.0f, vy = 0.0f, vz = 0.0f;
};

/// A particle, one instance of the shared quad: centre, size, colour and velocity.
struct ParticleInstance {
  float x, y, z, size, r, g, b, a, vx, vy, vz;
};

/// A box whose top face can hold a shadow, with its inverse placement.
struct ShadowFace {
  const Renderer* renderer = nullptr;
  Mat4 model{1.0f}, inverse{1.0f};
};

/// A shape that passed the culling this frame, with its placement.
struct Shown {
  const Renderer* renderer = nullptr;
  Mat4 model{1.0f};
};

/// How a shape is shaded.
struct Look {
  Color color{1, 1, 1, 1};
  float gloss = 0.2f;
  bool lit = true;
  bool dissolve = false;
  float cutoff = 0.0f;
  float tiles = 0.0f;  // size of the world-fixed tile pattern; 0 for none
};

/// A blended shape waiting to be drawn, by its depth along the view.
struct SeeThrough {
  float depth = 0.0f;
  const Renderer* renderer = nullptr;
  Mat4 model{1.0f};
};

/// The record a shape of that placement and look is drawn with.
Instance instanceOf(const Mat4& model, const Look& look) {
  Instance in{};
  placeInstance(in, model);
  in.color[0] = look.color.r;
  in.color[1] = look.color.g;
  in.color[2] = look.color.b;
  in.color[3] = look.color.a;
  in.look[0] = look.gloss;
  in.look[1] = look.dissolve ? look.cutoff : 0.0f;
  in.look[2] = look.tiles;
  in.look[3] = look.lit ? 1.0f : 0.0f;
  return in;
}

/// The world program a look is drawn with: 1, the dissolving one, while it has a cut-off.
std::size_t programOf(const Look& look) { return look.dissolve ? 1 : 0; }

void viewAndProjection(const Engine& engine, float aspect, Mat4& view, Mat4& projection) {
  if (const Camera* camera = Camera::main(engine)) {
    view = camera->viewMatrix();
    projection = camera->projectionMatrix(aspect);
    return;
  }
  // The engine's forward is +z; this view looks along it at the origin.
  view = glm::lookAt(Vec3(0, 6, -12), Vec3(0), Vec3(0, 1, 0));
  projection = glm::perspective(glm::radians(60.0f), aspect, 0.3f, 1000.0f);
}

}  // namespace

Color skyColor(const Engine& engine) {
  const Material* sky = engine.skyMaterial();
  return sky != nullptr ? sky->color : kDefaultSky;
}

Color horizonColor(const Engine& engine) {
  const Material* sky = engine.skyMaterial();
  const Color zenith = skyColor(engine);
  // A paler band toward the horizon; the material's horizon blend makes it paler still.
  static const PropertyId kHorizonBlend = PropertyId::of("_HorizonBlend");
  const float blend = sky != nullptr && sky->hasFloat(kHorizonBlend)
                          ? std::clamp(sky->getFloat(kHorizonBlend), 0.0f, 1.0f)
                          : 0.35f;
  const float toWhite = 0.2f + 0.5f * blend;
  return {zenith.r + (1.0f - zenith.r) * toWhite, zenith.g + (1.0f - zenith.g) * toWhite,
          zenith.b + (1.0f - zenith.b) * toWhite, 1.0f};
}

Mat4 worldViewProjection(const Engine& engine, float aspect) {
  Mat4 view(1.0f), projection(1.0f);
  viewAndProjection(engine, aspect, view, projection);
  return projection * view;
}

struct GlRenderer::Impl {
  GLuint world = 0, worldDissolve = 0, ui = 0, sky = 0, particles = 0;
  std::array<GLuint, ModelBatches::kPrograms> modelPrograms{};
  GLint uSprite = -1;
  bool uiSprite = false;  // the UI program's sprite flag as last set
  std::array<GpuMesh, kMeshCount + 1> meshes{};  // Renderer::Mesh's shapes, then the coarse sphere
  InstanceBatches shapes;
  ModelBatches models;
  GLuint frameBuffer = 0;  // the Frame block's uniform buffer
  FrameBlock frame;
  GLuint skyVao = 0, particleVao = 0, particleCorners = 0, particleVbo = 0, shadowVao = 0, shadowVbo = 0;
  GLuint uiVao = 0, uiVbo = 0, atlas = 0;
  std::array<stbtt_bakedchar, kGlyphCount> glyphs{};
  float ascent = 0;  // in baked pixels
  bool hasFont = false;
  std::vector<UiVertex> uiVertices;
  std::vector<UiBatch> batches;
  std::map<const Sprite*, GLuint> sprites;  // decoded on first use, kept for the run
  std::vector<Canvas*> canvases;
  std::vector<const Renderer*> inView;  // this frame's renderers that may show
  std::vector<Shown> shown;
  std::vector<SeeThrough> seeThrough;
  std::vector<ShadowVertex> shadowVertices;
  std::vector<ParticleInstance> particleInstances;
  std::vector<ShadowFace> shadowFaces;
  PropertyId cutoff = PropertyId::of("_Cutoff");
  PropertyId tiles = PropertyId::of("_Tiles");
  PropertyId glossiness = PropertyId::of("_Glossiness");
  PropertyId stumblePower = PropertyId::of("_Stumble");

  // The character, found once per scene (see findFigure).
  std::uint64_t figureScene = 0;  // the scene serial the search looked at
  std::size_t figureSearchedCount = 0;
  Ref<SceneObject> figureObject;
  const std::string* figureState = nullptr;
  FigurePose figurePose = FigurePose::Waiting;
  Figure figure;

  // This frame's view; the fog is complete at the far clip distance.
  Vec3 cameraPosition{0.0f}, cameraForward{0.0f, 0.0f, 1.0f};
  float fogEnd = 1000.0f;
  ViewVolume volume;
  bool culling = true;

  ~Impl() {
    for (GpuMesh& m : meshes) {
      glDeleteBuffers(1, &m.vbo);
      glDeleteBuffers(1, &m.ibo);
    }
    glDeleteBuffers(1, &frameBuffer);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteVertexArrays(1, &particleVao);
    glDeleteBuffers(1, &particleCorners);
    glDeleteBuffers(1, &particleVbo);
    glDeleteVertexArrays(1, &shadowVao);
    glDeleteBuffers(1, &shadowVbo);
    glDeleteVertexArrays(1, &uiVao);
    glDeleteBuffers(1, &uiVbo);
    glDeleteTextures(1, &atlas);
    for (const auto& [sprite, texture] : sprites) glDeleteTextures(1, &texture);
    glDeleteProgram(world);
    glDeleteProgram(worldDissolve);
    glDeleteProgram(ui);
    glDeleteProgram(sky);
    glDeleteProgram(particles);
    for (GLuint p : modelPrograms) glDeleteProgram(p);
  }

  /// Uploads a mesh's buffers (a vertex array is bound, which keeps the index buffer's binding).
  static void upload(GpuMesh& g, const MeshData& m) {
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(float)),
                 m.vertices.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(std::uint16_t)),
                 m.indices.data(), GL_STATIC_DRAW);
    g.count = static_cast<GLsizei>(m.indices.size());
  }

  /// The particle program's attributes from `stride`-byte records at the bound array buffer:
  /// centre, size, colour and velocity at those float offsets (the corner is set apart).
  static void pointParticleAttributes(GLsizei stride, std::size_t size, std::size_t color, std::size_t velocity,
                                      GLuint divisor) {
    const auto at = [](std::size_t floats) { return reinterpret_cast<const void*>(floats * sizeof(float)); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride, at(size));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride, at(color));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, at(velocity));
    for (GLuint a : {0u, 2u, 3u, 4u}) glVertexAttribDivisor(a, divisor);
  }

  void loadFont(Log& log, const char* fontFile) {
    std::vector<unsigned char> atlasPixels(kAtlasSize * kAtlasSize, 0);
    std::ifstream in(fontFile, std::ios::binary);
    const std::vector<unsigned char> ttf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stbtt_fontinfo info;
    if (!ttf.empty() && stbtt_InitFont(&info, ttf.data(), 0) != 0 &&
        stbtt_BakeFontBitmap(ttf.data(), 0, kBakePixels, atlasPixels.data(), kAtlasSize, kAtlasSize,
                             kFirstGlyph, kGlyphCount, glyphs.data()) > 0) {
      int a = 0, d = 0, gap = 0;
      stbtt_GetFontVMetrics(&info, &a, &d, &gap);
      ascent = static_cast<float>(a) * stbtt_ScaleForPixelHeight(&info, kBakePixels);
      hasFont = true;
    } else {
      log.warning(std::string("the font ") + fontFile + " cannot be read: no text is drawn");
    }
    atlasPixels[0] = 255;  // the baker leaves a one-texel border, so (0, 0) is free
    glGenTextures(1, &atlas);
    glBindTexture(GL_TEXTURE_2D, atlas);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, kAtlasSize, kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 atlasPixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }

  /// Shape `key` (the same address frame after frame) drawn this frame with `mesh` at `model`.
  void drawShape(const void* key, std::size_t mesh, const Mat4& model, const Look& look) {
    shapes.put(key, programOf(look), mesh, instanceOf(model, look));
  }

  /// Scenes without a single Renderer (prototypes, physics tests) show their colliders instead.
  void drawColliders(const Engine& engine) {
    for (const auto& o : engine.objects()) {
      if (!o->activeInHierarchy()) continue;
      const Collider* c = o->getComponent<Collider>();
      if (c == nullptr || c->isTrigger) continue;
      Mat4 model = glm::translate(o->localToWorld(), c->center);
      std::size_t mesh = 0;
      if (const auto* box = componentAs<BoxCollider>(c)) {
        model = glm::scale(model, box->size);
      } else if (const auto* sphere = componentAs<SphereCollider>(c)) {
        model = glm::scale(model, Vec3(2 * sphere->radius));
        mesh = 1;
      } else if (const auto* capsule = componentAs<CapsuleCollider>(c)) {
        if (capsule->direction == 0) model = glm::rotate(model, glm::radians(90.0f), Vec3(0, 0, 1));
        if (capsule->direction == 2) model = glm::rotate(model, glm::radians(90.0f), Vec3(1, 0, 0));
        model = glm::scale(model, Vec3(2 * capsule->radius, capsule->height / 2, 2 * capsule->radius));
        mesh = 2;
      }
      drawShape(c, mesh, model, Look{kColliderColor, 0.1f});
    }
  }

  Look lookOf(const Material* m) const {
    Look look;
    if (m == nullptr) return look;
    look.color = m->color;
    look.gloss = std::clamp(m->getFloat(glossiness), 0.0f, 1.0f);
    look.lit = m->shader != "unlit" && m->shader != "particles";
    // The dissolve noise lies in [0, 1): a cutoff of 0 or less keeps every fragment, so the
    // per-pixel noise (most of a software-rendered frame's cost, on the ground) is skipped.
    look.cutoff = m->shader == "dissolve" ? m->getFloat(cutoff) : 0.0f;
    look.dissolve = look.cutoff > 0.0f;
    look.tiles = m->hasFloat(tiles) ? std::max(m->getFloat(tiles), 0.0f) : 0.0f;
    return look;
  }
  /// The mesh a renderer is drawn with: its own shape, or the coarse sphere for a far one.
  std::size_t meshFor(const Renderer& r, const Mat4& model) const {
    const auto mesh = static_cast<std::size_t>(r.mesh()) % kMeshCount;
    if (r.mesh() != Renderer::Mesh::Sphere) return mesh;
    const float radius = 0.5f * std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])),
                                          glm::length(Vec3(model[2]))});
    return glm::distance(Vec3(model[3]), cameraPosition) - radius > kCoarseBeyond ? kCoarseSphere : mesh;
  }
  static bool isSeeThrough(const Material* m) {
    return m != nullptr && (m->color.a < 0.999f || m->shader == "transparent" || m->shader == "particles");
  }

  /// The character: the shown object tagged "Player" with an Animator, else the first whose
  /// animator is in one of the character's states. Searched again only when the scene changes,
  /// or objects were added while none was found, so a steady frame does no search.
  SceneObject* findFigure(const Engine& engine) {
    const std::size_t count = engine.objects().size();
    // The reference is read only while its scene lives: another scene's (or another engine's)
    // would point into slots that are gone.
    if (engine.sceneSerial() == figureScene && (figureObject || count == figureSearchedCount))
      return figureObject.get();
    figureScene = engine.sceneSerial();
    figureSearchedCount = count;
    figureObject.reset();
    figureState = nullptr;
    SceneObject* byState = nullptr;
    for (const auto& o : engine.objects()) {
      const Animator* animator = o->getComponent<Animator>();
      if (animator == nullptr) continue;
      if (o->compareTag("Player")) {
        figureObject = o.get();
        return o.get();
      }
      if (byState == nullptr && figurePoseFor(animator->state()) != FigurePose::Waiting) byState = o.get();
    }
    figureObject = byState;
    return byState;
  }

  /// Rounded segment: a cylinder between the points capped by two spheres (one sphere when the
  /// points meet), in the figure object's space. Its three shapes are named by the part's
  /// address and the two bytes after it.
  void drawPart(const Mat4& object, const FigurePart& part, const Look& look) {
    const auto* key = reinterpret_cast<const unsigned char*>(&part);
    const Vec3 axis = part.to - part.from;
    const float length = glm::length(axis);
    const float d = 2.0f * part.radius;
    drawShape(key, 1, glm::scale(glm::translate(object, part.from), Vec3(d)), look);
    if (length < 1e-4f) return;
    drawShape(key + 1, 1, glm::scale(glm::translate(object, part.to), Vec3(d)), look);
    const Vec3 y = axis / length;
    const Vec3 helper = std::abs(y.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
    const Vec3 x = glm::normalize(glm::cross(y, helper));
    const Vec3 z = glm::cross(x, y);
    Mat4 segment(1.0f);
    segment[0] = Vec4(x * d, 0);
    segment[1] = Vec4(y * length, 0);
    segment[2] = Vec4(z * d, 0);
    segment[3] = Vec4((part.from + part.to) * 0.5f, 1);
    drawShape(key + 2, 3, object * segment, look);
  }

  void drawFigure(const SceneObject& o, const Renderer* body, float time) {
    const Animator* animator = o.getComponent<Animator>();
    if (animator != nullptr && &animator->state() != figureState) {
      // A state's name lives as long as the animator, so a new address is a new state.
      figureState = &animator->state();
      figurePose = figurePoseFor(*figureState);
    }
    // A hit's stagger comes from the character's material, where the game's view of the hit
    // writes it; the pose itself stays the animator's.
    static const PropertyId stumble = PropertyId::of("_Stumble");
    const Material* worn = body->drawnMaterial();
    poseFigure(figurePose, time, figure, worn != nullptr ? std::clamp(worn->getFloat(stumble), 0.0f, 1.0f) : 0.0f);
    Look shirt = lookOf(worn);
    shirt.color.a = 1.0f;
    shirt.dissolve = false;
    const Mat4 model = o.localToWorld();
    for (const FigurePart& part : figure.parts) {
      Look look{kFigureSkin, 0.25f};
      switch (part.paint) {
        case FigurePaint::Shirt: look = shirt; break;
        case FigurePaint::Skin: break;
        case FigurePaint::Hair: look = {kFigureHair, 0.35f}; break;
        case FigurePaint::Trousers: look = {kFigureTrousers, 0.15f}; break;
        case FigurePaint::Shoes: look = {kFigureShoes, 0.3f}; break;
        case FigurePaint::Eyes: look = {kFigureEyes, 0.8f}; break;
      }
      drawPart(model, part, look);
    }
  }

  /// The top face of the highest opaque box under `point` (a world point) whose face lies at
  /// most `reach` above it, the caster's own shape left out; false when there is none.
  bool faceUnder(Vec3 point, float reach, const Renderer* caster, Mat4& face) const {
    bool found = false;
    float top = 0.0f;
    for (const ShadowFace& f : shadowFaces) {
      if (f.renderer == caster) continue;
      const Vec3 local(f.inverse * Vec4(point, 1.0f));
      if (std::abs(local.x) > 0.5f || std::abs(local.z) > 0.5f) continue;
      const Vec3 onFace(f.model * Vec4(local.x, 0.5f, local.z, 1.0f));
      if (onFace.y > point.y + reach || (found && onFace.y <= top)) continue;
      found = true;
      top = onFace.y;
      face = f.model;
      face[3] = Vec4(onFace, 1.0f);
    }
    return found;
  }

  /// Adds a soft dark ellipse lying on a face, `across` × `along` units wide, to shadowVertices.
  void addBlob(const Mat4& face, float across, float along, float alpha) {
    const Vec3 normal = glm::normalize(Vec3(face[1])), x = glm::normalize(Vec3(face[0])),
               z = glm::normalize(Vec3(face[2]));
    const Vec3 c = Vec3(face[3]) + 0.03f * normal;
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      const float cx = (corner == 1 || corner == 2) ? 0.5f : -0.5f, cy = corner >= 2 ? 0.5f : -0.5f;
      const Vec3 p = c + x * (cx * across) + z * (cy * along);
      shadowVertices.push_back({p.x, p.y, p.z, cx, cy, 0.0f, 0.05f, 0.07f, 0.1f, alpha});
    }
  }

  /// Soft dark spots on the ground: under the character, on the top face of the highest box
  /// under its feet, smaller and fainter the higher it is (where it will land, and that it is off
  /// the ground at all); and under every other shape that stands on a box (its bottom within a
  /// short reach of the face), as wide as the shape's footprint. Ground pieces and shapes wider
  /// than a lane cast none. Only shapes in view cast or receive one. Drawn in one call with the
  /// particle program, the quads laid along the faces.
  void drawShadows(const SceneObject* figureAt, const Renderer* body) {
    shadowFaces.clear();
    // No character and no shape that may cast one (a course of ground alone): no face is needed.
    const bool anyCaster = figureAt != nullptr || std::any_of(shown.begin(), shown.end(), [&](const Shown& s) {
      return s.renderer != body && s.renderer->mesh() != Renderer::Mesh::Plane && !s.renderer->object().compareTag("Ground");
    });
    if (!anyCaster) return;
    for (const Shown& s : shown) {
      const Renderer* r = s.renderer;
      if (r == body || r->model() != nullptr || r->mesh() != Renderer::Mesh::Box || isSeeThrough(r->drawnMaterial()))
        continue;
      if (shadowFaces.size() == shadowFaces.capacity()) break;  // beyond the reserve: no shadow there
      shadowFaces.push_back({r, s.model, glm::inverse(s.model)});
    }
    shadowVertices.clear();
    Mat4 face(1.0f);
    if (figureAt != nullptr) {
      const Vec3 feet(figureAt->localToWorld() * Vec4(0.0f, -1.0f, 0.0f, 1.0f));
      // Feet a little inside the face still stand on it; a face far above them is a roof.
      if (faceUnder(feet, 0.75f, body, face)) {
        const float height = std::clamp(feet.y - face[3].y, 0.0f, 8.0f);
        const float size = 1.3f * (1.0f - height / 14.0f);
        addBlob(face, size, size, 0.34f * (1.0f - height / 9.0f));
      }
    }
    constexpr float kWidestCaster = 8.0f, kStanding = 0.3f;
    for (const Shown& s : shown) {
      const Renderer* r = s.renderer;
      if (r == body || r->mesh() == Renderer::Mesh::Plane || r->object().compareTag("Ground")) continue;
      const Material* m = r->drawnMaterial();
      if (m != nullptr && m->shader == "particles") continue;
      const Mat4& model = s.model;
      // The shape's extent along the world axes, from its placement's columns (a model's from
      // its bounds).
      const Vec3 half = r->model() != nullptr
                            ? r->bounds().halfExtent
                            : 0.5f * (glm::abs(Vec3(model[0])) + glm::abs(Vec3(model[1])) + glm::abs(Vec3(model[2])));
      if (2.0f * std::max(half.x, half.z) > kWidestCaster) continue;
      const Vec3 middle = r->model() != nullptr ? r->bounds().center : Vec3(model[3]);
      const Vec3 bottom = middle - Vec3(0.0f, half.y, 0.0f);
      if (!faceUnder(bottom, kStanding, r, face) || bottom.y - face[3].y > kStanding) continue;
      if (shadowVertices.size() + 6 > shadowVertices.capacity()) break;
      addBlob(face, 2.0f * half.x + 0.6f, 2.0f * half.z + 0.6f, 0.3f);
    }
    if (shadowVertices.empty()) return;
    glUseProgram(particles);
    glBindVertexArray(shadowVao);
    glBindBuffer(GL_ARRAY_BUFFER, shadowVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(shadowVertices.size() * sizeof(ShadowVertex)),
                 shadowVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(shadowVertices.size()));
  }

  void drawSky() {
    glDisable(GL_DEPTH_TEST);
    glUseProgram(sky);
    glBindVertexArray(skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
  }

  /// Particles as camera-facing quads of their size and colour, blended over the world without
  /// writing depth (they never hide one another): one instance of the shared quad each.
  /// Where a particle of `radius` at `position` is drawn: a puff rising from a box's top face
  /// (dust at the feet) is lifted until its quad clears the face, which would otherwise hide its
  /// lower half; one in the air stays where it is.
  Vec3 clearOfTheGround(Vec3 position, float radius) const {
    Mat4 face(1.0f);
    if (shadowFaces.empty() || !faceUnder(position, radius, nullptr, face)) return position;
    const float lowest = face[3].y + radius;
    return position.y < lowest ? Vec3(position.x, lowest, position.z) : position;
  }

  void drawParticles(const Engine& engine) {
    const ParticleSimulation* simulation = engine.system<ParticleSimulation>();
    if (simulation == nullptr) return;
    particleInstances.clear();
    const std::size_t capacity = particleInstances.capacity();
    for (const ParticleSystem* system : simulation->systems()) {
      for (const Particle& p : system->particles()) {
        if (particleInstances.size() == capacity) break;  // beyond the reserve: dropped, never grown
        // A particle fades out over the second half of its life instead of vanishing at its end.
        const float left = p.lifetime > 0.0f ? 1.0f - p.age / p.lifetime : 1.0f;
        const float alpha = p.color.a * std::clamp(2.0f * left, 0.0f, 1.0f);
        const Vec3 at = clearOfTheGround(p.position, 0.5f * p.size);
        particleInstances.push_back({at.x, at.y, at.z, p.size, p.color.r, p.color.g, p.color.b, alpha, p.velocity.x,
                                     p.velocity.y, p.velocity.z});
      }
    }
    if (particleInstances.empty()) return;
    glUseProgram(particles);
    glBindVertexArray(particleVao);
    glBindBuffer(GL_ARRAY_BUFFER, particleVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particleInstances.size() * sizeof(ParticleInstance)),
                 particleInstances.data(), GL_STREAM_DRAW);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particleInstances.size()));
  }

  /// The Frame block's values for this frame's view, written to its buffer in one call.
  void writeFrame(const Engine& engine, float aspect, int screenWidth, int screenHeight) {
    Mat4 view(1.0f), projection(1.0f);
    viewAndProjection(engine, aspect, view, projection);
    const Mat4 viewProjection = projection * view;
    const Mat4 eye = glm::inverse(view);
    cameraPosition = Vec3(eye[3]);
    cameraForward = -Vec3(eye[2]);  // GL's eye space looks down −z
    // A perspective projection's far distance, from its depth row: −2fn/(f−n) over 1 − (f+n)/(f−n).
    const float depthScale = projection[2][2] + 1.0f;
    fogEnd = std::abs(depthScale) > 1e-6f ? projection[3][2] / depthScale : 1000.0f;
    if (!(fogEnd > 0.0f)) fogEnd = 1000.0f;
    // The fog is complete from 0.97 of its end on (fogAt in the shaders): nothing farther shows.
    volume = culling ? ViewVolume(viewProjection, cameraPosition, 0.97f * fogEnd) : ViewVolume();
    const Color zenith = skyColor(engine), horizon = horizonColor(engine);
    frame.viewProjection = viewProjection;
    frame.inverseViewProjection = glm::inverse(viewProjection);
    frame.screen = glm::ortho(0.0f, static_cast<float>(screenWidth), 0.0f, static_cast<float>(screenHeight), -1.0f,
                              1.0f);
    frame.cameraPosition = Vec4(cameraPosition, 1.0f);
    frame.cameraRight = Vec4(Vec3(eye[0]), 0.0f);
    frame.cameraUp = Vec4(Vec3(eye[1]), 0.0f);
    frame.lightDirection = Vec4(glm::normalize(Vec3(0.35f, -1.0f, 0.55f)), 0.0f);
    frame.skyColor = Vec4(zenith.r, zenith.g, zenith.b, 1.0f);
    frame.horizonColor = Vec4(horizon.r, horizon.g, horizon.b, 1.0f);
    frame.fog = Vec4(kFogStart, kFogDensity, fogEnd, kStreakPerSpeed);
    glBindBuffer(GL_UNIFORM_BUFFER, frameBuffer);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof frame, &frame);
  }

  /// The camera is inside the shape, or so close to it that the near plane cuts it open: such a
  /// shape (an obstacle the camera passes through) is left out rather than drawn from within.
  /// Boxes and spheres are tested by their own form; other meshes never.
  bool holdsTheCamera(const Renderer& r, const Mat4& model, const Bounds& bounds) const {
    if (r.model() != nullptr) return false;
    const Vec3 away = glm::abs(cameraPosition - bounds.center) - bounds.halfExtent;
    if (away.x > kNearMargin || away.y > kNearMargin || away.z > kNearMargin) return false;
    const Renderer::Mesh mesh = r.mesh();
    if (mesh != Renderer::Mesh::Box && mesh != Renderer::Mesh::Sphere) return false;
    const Vec3 local(glm::inverse(model) * Vec4(cameraPosition, 1.0f));
    // The nearest point of the shape, in its own space (a unit box or a sphere of radius 0.5).
    Vec3 nearest = glm::clamp(local, Vec3(-0.5f), Vec3(0.5f));
    if (mesh == Renderer::Mesh::Sphere) {
      const float length = glm::length(local);
      nearest = length > 0.5f ? local * (0.5f / length) : local;
    }
    return glm::distance(Vec3(model * Vec4(nearest, 1.0f)), cameraPosition) <= kNearMargin;
  }

  /// The character's model thrown back by a hit's stagger (the material's _Stumble, 0 to 1,
  /// which the game's view of the hit writes): leaning back about its feet, as the figure does.
  Mat4 staggered(const Mat4& model, const Material* worn) const {
    const float stumble = worn != nullptr ? std::clamp(worn->getFloat(stumblePower), 0.0f, 1.0f) : 0.0f;
    if (stumble <= 0.0f) return model;
    const Vec3 feet(0.0f, -1.0f, 0.0f);
    return glm::translate(glm::rotate(glm::translate(model, feet), glm::radians(-30.0f * stumble), Vec3(1, 0, 0)), -feet);
  }

  /// This frame's shapes: the opaque ones into their batches (the figure's parts with them),
  /// the see-through ones into `seeThrough`, those in view into `shown`. Returns the character's
  /// own renderer, which the figure stands in for, or null.
  const Renderer* gatherShapes(const RenderingSystem& rendering, const SceneObject* figureAt) {
    const Renderer* figureBody = nullptr;
    shown.clear();
    seeThrough.clear();
    inView.clear();
    rendering.findShown(volume, inView);
    for (const Renderer* r : inView) {
      if (&r->object() == figureAt) {
        figureBody = r;
        // The figure stands in for the character's shape, unless the character names a model.
        if (r->model() == nullptr) continue;
      }
      const Mat4 model = r->modelMatrix();
      if (holdsTheCamera(*r, model, r->bounds())) continue;
      if (shown.size() < shown.capacity()) shown.push_back({r, model});
      const Material* m = r->drawnMaterial();
      if (const Model* drawn = r->model()) {
        const Look look = lookOf(m);
        if (look.dissolve && look.cutoff >= 1.0f) continue;
        const Mat4 placed = r == figureBody ? staggered(model, m) : model;
        models.put(*drawn, r->modelMeshIndex(), placed, instanceOf(placed, look), r->object().getComponent<Animator>());
        continue;
      }
      if (isSeeThrough(m)) {
        if (seeThrough.size() < seeThrough.capacity())
          seeThrough.push_back({glm::dot(Vec3(model[3]) - cameraPosition, cameraForward), r, model});
        continue;
      }
      const Look look = lookOf(m);
      // The dissolve's noise lies in [0, 1): from a cut-off of 1 on, no fragment is left.
      if (look.dissolve && look.cutoff >= 1.0f) continue;
      drawShape(r, meshFor(*r, model), model, look);
    }
    return figureBody;
  }

  void drawWorld(const Engine& engine) {
    drawSky();
    glEnable(GL_DEPTH_TEST);
    const RenderingSystem* rendering = engine.system<RenderingSystem>();
    const SceneObject* figureAt = nullptr;
    const Renderer* figureBody = nullptr;
    shapes.beginFrame();
    models.beginFrame();
    if (rendering == nullptr || rendering->renderers().empty()) {
      shown.clear();
      seeThrough.clear();
      drawColliders(engine);
    } else {
      figureAt = findFigure(engine);
      figureBody = gatherShapes(*rendering, figureAt);
      // The figure shows while the character's own shape would (a hidden renderer hides it).
      if (figureBody != nullptr && figureBody->model() == nullptr) drawFigure(*figureAt, figureBody, engine.time().time);
    }
    shapes.endFrame();
    shapes.drawOpaque();
    models.drawOpaque();

    // See-through shapes last, farthest first, blended and leaving depth alone.
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDepthMask(GL_FALSE);
    if (rendering != nullptr) drawShadows(figureBody != nullptr ? figureAt : nullptr, figureBody);
    std::sort(seeThrough.begin(), seeThrough.end(),
              [](const SeeThrough& a, const SeeThrough& b) { return a.depth > b.depth; });
    shapes.clearOrdered();
    for (const SeeThrough& s : seeThrough) {
      const Look look = lookOf(s.renderer->drawnMaterial());
      shapes.putOrdered(programOf(look), meshFor(*s.renderer, s.model), instanceOf(s.model, look));
    }
    // Their faces turned away are left out: a see-through shape tints what lies behind it
    // once, and a wide one (the damage zone's wall) costs half the blended pixels.
    glEnable(GL_CULL_FACE);
    shapes.drawOrdered();
    models.drawSeeThrough();
    glDisable(GL_CULL_FACE);
    drawParticles(engine);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
  }

  // The UI -------------------------------------------------------------------------------------
  void quad(const Mat4& m, Vec2 p0, Vec2 p1, Vec2 uv0, Vec2 uv1, Color c) {
    const Vec2 corners[4] = {p0, {p1.x, p0.y}, p1, {p0.x, p1.y}};
    const Vec2 uvs[4] = {uv0, {uv1.x, uv0.y}, uv1, {uv0.x, uv1.y}};
    UiVertex v[4];
    for (int i = 0; i < 4; ++i) {
      const Vec4 w = m * Vec4(corners[i], 0, 1);
      v[i] = {w.x, w.y, uvs[i].x, uvs[i].y, c.r, c.g, c.b, c.a};
    }
    for (int i : {0, 1, 2, 0, 2, 3}) uiVertices.push_back(v[i]);
  }

  void text(const Mat4& m, const Text& t, Vec2 rectMin, Vec2 rectSize) {
    if (!hasFont || t.text().empty()) return;
    const float lineHeight = static_cast<float>(t.fontSize());
    const int row = static_cast<int>(t.alignment()) / 3;  // 0 upper, 1 middle, 2 lower; columns alike
    int lines = 1;
    for (char ch : t.text()) lines += ch == '\n' ? 1 : 0;
    const float blockHeight = lineHeight * static_cast<float>(lines);
    float top = rectMin.y + rectSize.y;
    if (row == 1) top = rectMin.y + (rectSize.y + blockHeight) / 2;
    if (row == 2) top = rectMin.y + blockHeight;
    // The rim first, as the glyphs shifted to the four corners around them (four copies give
    // most of what eight do at half the blended pixels), then the glyphs over it, so no glyph's
    // rim covers its neighbour.
    const Color c = t.color();
    const float w = std::max(t.outlineWidth(), 0.0f);
    if (w > 0.0f && t.outlineColor().a > 0.0f) {
      Color rim = t.outlineColor();
      rim.a *= c.a;
      for (const Vec2 d : {Vec2(-0.8f, -0.8f), Vec2(0.8f, -0.8f), Vec2(-0.8f, 0.8f), Vec2(0.8f, 0.8f)})
        glyphRun(m, t, rectMin, rectSize, top, lines, d * w, rim);
    }
    glyphRun(m, t, rectMin, rectSize, top, lines, Vec2(0.0f), c);
  }

  /// The label's glyph quads, line by line, moved by `shift` and in `colour`.
  void glyphRun(const Mat4& m, const Text& t, Vec2 rectMin, Vec2 rectSize, float top, int lines, Vec2 shift,
                Color colour) {
    const float scale = static_cast<float>(t.fontSize()) / kBakePixels;
    const float lineHeight = static_cast<float>(t.fontSize());
    const int column = static_cast<int>(t.alignment()) % 3;
    std::string_view rest = t.text();
    for (int line = 0; line < lines; ++line) {
      const std::size_t end = std::min(rest.find('\n'), rest.size());
      const std::string_view s = rest.substr(0, end);
      float width = 0;
      for (unsigned char ch : s)
        if (ch >= kFirstGlyph && ch < kFirstGlyph + kGlyphCount) width += glyphs[ch - kFirstGlyph].xadvance * scale;
      float x = rectMin.x + shift.x;
      if (column == 1) x += (rectSize.x - width) / 2;
      if (column == 2) x += rectSize.x - width;
      // The baseline sits one ascent below the line's top (the font's own spacing, scaled).
      const float baseline = top + shift.y - lineHeight * static_cast<float>(line) - ascent * scale;
      for (unsigned char ch : s) {
        if (ch < kFirstGlyph || ch >= kFirstGlyph + kGlyphCount) continue;
        const stbtt_bakedchar& g = glyphs[ch - kFirstGlyph];
        const float x0 = x + g.xoff * scale, yTop = baseline - g.yoff * scale;
        const float x1 = x0 + static_cast<float>(g.x1 - g.x0) * scale;
        const float yBottom = yTop - static_cast<float>(g.y1 - g.y0) * scale;
        quad(m, {x0, yBottom}, {x1, yTop}, {g.x0 / float(kAtlasSize), g.y1 / float(kAtlasSize)},
             {g.x1 / float(kAtlasSize), g.y0 / float(kAtlasSize)}, colour);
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
    stbi_uc* rgba = stbi_load_from_memory(sprite.bytes.data(), static_cast<int>(sprite.bytes.size()), &w, &h,
                                          &channels, 4);
    if (rgba != nullptr) {
      glGenTextures(1, &texture);
      glBindTexture(GL_TEXTURE_2D, texture);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      stbi_image_free(rgba);
    }
    sprites.emplace(&sprite, texture);
    return texture;
  }

  /// Starts a new batch when the texture changes.
  void useTexture(GLuint texture, bool sprite) {
    if (!batches.empty() && batches.back().texture == texture) return;
    batches.push_back({texture, sprite, uiVertices.size()});
  }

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
          const Vec2 solid(0.5f / kAtlasSize);
          quad(m, min, min + size, solid, solid, image->color());
        }
      }
      if (o.getComponent<Text>() != nullptr) useTexture(atlas, false);
      if (const Text* t = o.getComponent<Text>()) text(m, *t, min, size);
    }
    for (const SceneObject* child : o.children()) element(*child);
  }

  void drawUi(const Engine& engine) {
    const EventSystem* events = engine.system<EventSystem>();
    if (events == nullptr || events->canvases().empty()) return;
    canvases.assign(events->canvases().begin(), events->canvases().end());
    // Ranks are unique, so the order is total and a plain sort (which, unlike a stable one,
    // needs no buffer) gives the same order.
    std::sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
      return a->sortOrder() != b->sortOrder() ? a->sortOrder() < b->sortOrder() : a->rank() < b->rank();
    });
    uiVertices.clear();
    batches.clear();
    for (const Canvas* c : canvases) element(c->object());
    if (uiVertices.empty()) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(ui);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)),
                 uiVertices.data(), GL_STREAM_DRAW);
    // The program keeps its sprite flag between draws and frames: set only when it changes.
    for (std::size_t i = 0; i < batches.size(); ++i) {
      const std::size_t end = i + 1 < batches.size() ? batches[i + 1].first : uiVertices.size();
      glBindTexture(GL_TEXTURE_2D, batches[i].texture);
      if (batches[i].sprite != uiSprite) glUniform1i(uSprite, batches[i].sprite ? 1 : 0);
      uiSprite = batches[i].sprite;
      glDrawArrays(GL_TRIANGLES, static_cast<GLint>(batches[i].first), static_cast<GLsizei>(end - batches[i].first));
    }
    glBindVertexArray(0);
    glDisable(GL_BLEND);
  }
};

GlRenderer::GlRenderer() : impl_(std::make_unique<Impl>()) {}
GlRenderer::~GlRenderer() = default;

const char* const GlRenderer::kFontFile = RUNNER_FONT_FILE;

Result<void> GlRenderer::init(Log& log, const char* fontFile) {
  Impl& r = *impl_;
  const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
  const char* header =
      version != nullptr && std::string_view(version).starts_with("OpenGL ES") ? kEsHeader : kDesktopHeader;
  std::vector<std::string> errors;
  r.world = link(header, shaders::kWorldVertex, shaders::kWorldFragment, errors);
  const std::string dissolveHeader = std::string(header) + "#define RUNNER_DISSOLVE 1\n";
  r.worldDissolve = link(dissolveHeader.c_str(), shaders::kWorldVertex, shaders::kWorldFragment, errors);
  r.sky = link(header, shaders::kSkyVertex, shaders::kSkyFragment, errors);
  r.particles = link(header, shaders::kParticleVertex, shaders::kParticleFragment, errors);
  r.ui = link(header, shaders::kUiVertex, shaders::kUiFragment, errors);
  const std::string modelHeader = std::string(header) + "#define RUNNER_MODEL 1\n";
  const std::string modelDissolveHeader = modelHeader + "#define RUNNER_DISSOLVE 1\n";
  const std::string skinHeader = modelHeader + "#define RUNNER_SKIN 1\n";
  r.modelPrograms = {link(modelHeader.c_str(), shaders::kWorldVertex, shaders::kWorldFragment, errors),
                     link(modelDissolveHeader.c_str(), shaders::kWorldVertex, shaders::kWorldFragment, errors),
                     link(skinHeader.c_str(), shaders::kWorldVertex, shaders::kWorldFragment, errors)};
  if (!errors.empty()) return failAll(std::move(errors));
  // The per-frame values come from one buffer; the UI's texture unit and sprite flag are set
  // here and changed only when they must be.
  glGenBuffers(1, &r.frameBuffer);
  glBindBuffer(GL_UNIFORM_BUFFER, r.frameBuffer);
  glBufferData(GL_UNIFORM_BUFFER, sizeof(FrameBlock), nullptr, GL_DYNAMIC_DRAW);
  glBindBufferBase(GL_UNIFORM_BUFFER, kFrameBlockBinding, r.frameBuffer);
  glUseProgram(r.ui);
  glUniform1i(glGetUniformLocation(r.ui, "uAtlas"), 0);
  r.uSprite = glGetUniformLocation(r.ui, "uSprite");
  glUniform1i(r.uSprite, 0);
  glActiveTexture(GL_TEXTURE0);

  // In the order of Renderer::Mesh. A vertex array is bound while the index buffers are made
  // (WebGL ties an index buffer to its target from its first binding on).
  GLuint scratch = 0;
  glGenVertexArrays(1, &scratch);
  glBindVertexArray(scratch);
  Impl::upload(r.meshes[0], makeBoxMesh());
  Impl::upload(r.meshes[1], makeSphereMesh(16, 24));
  Impl::upload(r.meshes[2], makeCapsuleMesh(16, 24));
  Impl::upload(r.meshes[3], makeCylinderMesh(24));
  Impl::upload(r.meshes[4], makeRingMesh(32, 12, 0.1f));
  Impl::upload(r.meshes[5], makePlaneMesh());
  Impl::upload(r.meshes[kCoarseSphere], makeSphereMesh(6, 9));
  glBindVertexArray(0);
  glDeleteVertexArrays(1, &scratch);
  r.shapes.init(r.meshes, {r.world, r.worldDissolve});
  r.models.init(r.modelPrograms);

  glGenVertexArrays(1, &r.skyVao);  // the sky's triangle comes from gl_VertexID alone

  // Particles: the quad's six corners (two triangles) per vertex, the particle per instance.
  glGenVertexArrays(1, &r.particleVao);
  glBindVertexArray(r.particleVao);
  const float corners[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
  glGenBuffers(1, &r.particleCorners);
  glBindBuffer(GL_ARRAY_BUFFER, r.particleCorners);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
  glGenBuffers(1, &r.particleVbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.particleVbo);
  Impl::pointParticleAttributes(sizeof(ParticleInstance), 3, 4, 8, 1);

  // Shadows: every corner of every quad its own vertex, laid in the world.
  glGenVertexArrays(1, &r.shadowVao);
  glBindVertexArray(r.shadowVao);
  glGenBuffers(1, &r.shadowVbo);
  glBindBuffer(GL_ARRAY_BUFFER, r.shadowVbo);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ShadowVertex), reinterpret_cast<const void*>(3 * sizeof(float)));
  Impl::pointParticleAttributes(sizeof(ShadowVertex), 5, 6, 10, 0);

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
  r.loadFont(log, fontFile);
  r.uiVertices.reserve(6 * 8192);  // outlined labels take five quads a glyph
  r.canvases.reserve(16);
  r.batches.reserve(256);
  r.inView.reserve(kMaxShown);
  r.shown.reserve(kMaxShown);
  r.seeThrough.reserve(1024);
  r.shadowFaces.reserve(kMaxShadowFaces);
  r.shadowVertices.reserve(6 * kMaxShadowFaces);
  r.particleInstances.reserve(kMaxParticlesDrawn);
  return ok();
}

void GlRenderer::draw(const Engine& engine, int width, int height, int screenWidth, int screenHeight) {
  glViewport(0, 0, width, height);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  impl_->writeFrame(engine, height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f,
                    screenWidth, screenHeight);
  impl_->drawWorld(engine);
  impl_->drawUi(engine);
}

void GlRenderer::setCulling(bool on) { impl_->culling = on; }

}  // namespace runner
