#pragma once
/// The renderer's shader bodies. Each compiles after a "#version 330 core" header on the desktop
/// and after "#version 300 es" in a browser: no desktop-only built-ins, explicit float literals,
/// no implicit int-to-float conversions.

namespace runner::shaders {

/// Distance fog, 0 to 1: none within fog.x of the camera, then thickening by fog.y per unit, and
/// complete toward the far clip distance fog.z, so that nothing ends at a visible edge.
#define RUNNER_FOG_AT \
  "float fogAt(float d, vec3 fog) {\n" \
  "  float haze = 0.9 * (1.0 - exp(-max(d - fog.x, 0.0) * fog.y));\n" \
  "  return max(haze, smoothstep(0.6 * fog.z, 0.97 * fog.z, d));\n" \
  "}\n"

/// The values every program reads, set once a frame (std140; see FrameBlock in frame_block.hpp).
#define RUNNER_FRAME_BLOCK \
  "layout(std140) uniform Frame {\n" \
  "  mat4 uViewProjection;\n" \
  "  mat4 uInverseViewProjection;\n" \
  "  mat4 uScreen;\n" \
  "  vec4 uCameraPosition;\n" \
  "  vec4 uCameraRight;\n" \
  "  vec4 uCameraUp;\n" \
  "  vec4 uLightDirection;\n" \
  "  vec4 uSkyColor;\n" \
  "  vec4 uHorizonColor;\n" \
  "  vec4 uFog;\n" \
  "};\n"

/// Shapes, many of one mesh per draw: each instance brings its placement (the model matrix's
/// first three rows, column by column), the matrix for its normals, its colour and its look
/// (gloss, dissolve cut-off, tile size, lit). Out: world position, normal and the shape's own
/// position (for the dissolve noise); the instance's values pass unchanged (flat). Built with
/// RUNNER_MODEL, a model's primitive: its texture coordinates pass on too; with RUNNER_SKIN as
/// well, a skinned one, each vertex moved by its joints' matrices (the "Skin" block).
inline constexpr const char* kWorldVertex = RUNNER_FRAME_BLOCK R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec3 aModel0;
layout(location = 3) in vec3 aModel1;
layout(location = 4) in vec3 aModel2;
layout(location = 5) in vec3 aModel3;
layout(location = 6) in vec3 aNormal0;
layout(location = 7) in vec3 aNormal1;
layout(location = 8) in vec3 aNormal2;
layout(location = 9) in vec4 aColor;
layout(location = 10) in vec4 aLook;
#ifdef RUNNER_MODEL
layout(location = 11) in vec2 aUv;
out vec2 vUv;
#endif
#ifdef RUNNER_SKIN
layout(location = 12) in vec4 aJoints;
layout(location = 13) in vec4 aWeights;
layout(std140) uniform Skin {
  mat4 uJoints[64];
};
#endif
out vec3 vNormal;
out vec3 vLocal;
out vec3 vWorld;
flat out vec4 vColor;
flat out vec4 vLook;
void main() {
  mat4 model = mat4(vec4(aModel0, 0.0), vec4(aModel1, 0.0), vec4(aModel2, 0.0), vec4(aModel3, 1.0));
  vec3 position = aPosition;
  vec3 normal = aNormal;
#ifdef RUNNER_SKIN
  // Each vertex follows up to four joints by its weights, in the model's space.
  mat4 skin = aWeights.x * uJoints[int(aJoints.x)] + aWeights.y * uJoints[int(aJoints.y)] +
              aWeights.z * uJoints[int(aJoints.z)] + aWeights.w * uJoints[int(aJoints.w)];
  position = (skin * vec4(aPosition, 1.0)).xyz;
  normal = mat3(skin) * aNormal;
#endif
#ifdef RUNNER_MODEL
  vUv = aUv;
#endif
  vec4 world = model * vec4(position, 1.0);
  vNormal = mat3(aNormal0, aNormal1, aNormal2) * normal;
  vLocal = aPosition;
  vWorld = world.xyz;
  vColor = aColor;
  vLook = aLook;
  gl_Position = uViewProjection * world;
}
)";

/// Sun, sky-and-ground ambient, a soft highlight and rim, then distance fog toward the horizon.
/// Surfaces with a tile size get a pattern fixed in the world on their upward faces (tiles of two
/// shades with soft seams), so that running over them shows speed. Built with RUNNER_DISSOLVE
/// defined, fragments whose noise lies under the instance's cut-off are dropped: a program of
/// its own, so that shapes without a dissolve keep the GPU's early depth test. Built with
/// RUNNER_MODEL, the colour is also the model's base colour texture's at the fragment.
inline constexpr const char* kWorldFragment = RUNNER_FRAME_BLOCK RUNNER_FOG_AT R"(
in vec3 vNormal;
in vec3 vLocal;
in vec3 vWorld;
flat in vec4 vColor;
flat in vec4 vLook;
#ifdef RUNNER_MODEL
in vec2 vUv;
uniform sampler2D uBaseColor;
#endif
out vec4 fragColor;
float hash(vec3 p) {
  return fract(sin(dot(p, vec3(12.9898, 78.233, 37.719))) * 43758.5453);
}
// Value noise in [0, 1): smooth blend of random values at lattice points.
float noise(vec3 p) {
  vec3 i = floor(p);
  vec3 f = fract(p);
  f = f * f * (3.0 - 2.0 * f);
  float a = mix(mix(hash(i), hash(i + vec3(1.0, 0.0, 0.0)), f.x),
                mix(hash(i + vec3(0.0, 1.0, 0.0)), hash(i + vec3(1.0, 1.0, 0.0)), f.x), f.y);
  float b = mix(mix(hash(i + vec3(0.0, 0.0, 1.0)), hash(i + vec3(1.0, 0.0, 1.0)), f.x),
                mix(hash(i + vec3(0.0, 1.0, 1.0)), hash(i + vec3(1.0, 1.0, 1.0)), f.x), f.y);
  return mix(a, b, f.z);
}
// 1 on plain tile, darker on every other tile and along the seams; the seams' width follows the
// pixel footprint, so distant tiles blend into their average instead of shimmering.
float tilePattern(vec2 p) {
  vec2 cell = floor(p);
  float checker = mod(cell.x + cell.y, 2.0);
  vec2 fromSeam = abs(fract(p) - 0.5);
  vec2 w = fwidth(p);
  vec2 seam = smoothstep(vec2(0.46) - w, vec2(0.46), fromSeam) * (1.0 - smoothstep(0.2, 0.5, w));
  float fade = 1.0 - smoothstep(0.15, 0.6, max(w.x, w.y));
  return 1.0 - fade * (0.07 * checker) - 0.14 * max(seam.x, seam.y);
}
void main() {
#ifdef RUNNER_DISSOLVE
  // Under the cut nothing is drawn, nor the shape's inside through the holes; just above it the
  // surface glows, fading into its own colour, so that the piece reads as growing in from its
  // edges rather than as a broken texture.
  float cut = vLook.y;
  float n = noise(vLocal * 6.0);
  // Which faces are turned away is told by the normal, whatever the picture's winding.
  if (n < cut || (cut > 0.0 && dot(vNormal, uCameraPosition.xyz - vWorld) < 0.0)) discard;
  float edge = cut > 0.0 ? 1.0 - smoothstep(0.0, 0.09, n - cut) : 0.0;
#endif
  float gloss = vLook.x;
  float tiles = vLook.z;
  vec3 toEye = uCameraPosition.xyz - vWorld;
  float distance = length(toEye);
  vec3 v = toEye / max(distance, 0.0001);
  vec3 color = vColor.rgb;
  float alpha = vColor.a;
#ifdef RUNNER_MODEL
  // A model's base colour texture (white where it has none) times its base colour factor.
  vec4 texel = texture(uBaseColor, vUv);
  color *= texel.rgb;
  alpha *= texel.a;
#endif
  if (tiles > 0.0 && vNormal.y > 0.5 * length(vNormal)) color *= tilePattern(vWorld.xz / tiles);
  if (vLook.w > 0.5) {
    vec3 n = normalize(vNormal);
    vec3 l = -uLightDirection.xyz;
    float diffuse = max(dot(n, l), 0.0);
    // Light from the sky above, a warm bounce from the ground below.
    vec3 ambient = mix(vec3(0.45, 0.4, 0.36), mix(uSkyColor.rgb, vec3(1.0), 0.5), n.y * 0.5 + 0.5);
    vec3 h = normalize(l + v);
    float specular = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, gloss)) * gloss * 0.45 * step(0.0, dot(n, l));
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.16;
    color = color * (ambient * 0.58 + vec3(1.0, 0.96, 0.88) * diffuse * 0.6) + vec3(specular) + rim * uHorizonColor.rgb;
  }
#ifdef RUNNER_DISSOLVE
  // A piece coming in rises out of the haze: the more of it is cut, the paler it is.
  color = mix(color, uHorizonColor.rgb, 0.45 * cut);
  color = mix(color, mix(uHorizonColor.rgb, vec3(1.0, 0.96, 0.82), 0.7), 0.9 * edge);
#endif
  fragColor = vec4(mix(color, uHorizonColor.rgb, fogAt(distance, uFog.xyz)), alpha);
}
)";

/// One triangle over the whole screen, at the far plane.
inline constexpr const char* kSkyVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

/// The sky material's colour overhead, fading to a paler horizon below about 15 degrees up.
inline constexpr const char* kSkyFragment = RUNNER_FRAME_BLOCK R"(
in vec2 vNdc;
out vec4 fragColor;
void main() {
  vec4 nearPoint = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
  vec4 farPoint = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
  vec3 direction = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
  float t = smoothstep(-0.02, 0.26, direction.y);
  fragColor = vec4(mix(uHorizonColor.rgb, uSkyColor.rgb, t), 1.0);
}
)";

/// Particles: a quad around each centre, turned to the camera, of the particle's size (one
/// instance a particle, its corners from a quad shared by all). A moving particle's quad is drawn
/// out along its velocity across the screen by uFog.w per unit of speed (a streak, longer the
/// faster it goes); a still one stays round. Quads already laid in the world (the ground's soft
/// shadows) come with their corners' positions as centres, of size 0 and still.
inline constexpr const char* kParticleVertex = RUNNER_FRAME_BLOCK RUNNER_FOG_AT R"(
layout(location = 0) in vec3 aCenter;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in float aSize;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec3 aVelocity;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
  vec3 right = uCameraRight.xyz;
  vec3 up = uCameraUp.xyz;
  float stretch = uFog.w;
  float drawnOut = 1.0;
  // A moving particle is drawn out along its motion in the world, across the line of sight, so
  // that perspective turns it as it turns the motion: wind rushing back past the runner streaks
  // away from the middle of the picture. One seen nearly end-on stays round.
  float speed = sqrt(dot(aVelocity, aVelocity));
  if (stretch > 0.0 && speed > 0.5) {
    vec3 along = aVelocity / speed;
    vec3 side = cross(along, normalize(uCameraPosition.xyz - aCenter));
    float sideLength = sqrt(dot(side, side));
    if (sideLength > 0.02) {
      up = along;
      right = side / sideLength;
      drawnOut = 1.0 + (clamp(speed * stretch, 1.0, 24.0) - 1.0) * smoothstep(0.02, 0.08, sideLength);
    }
  }
  vec3 world = aCenter + (right * aCorner.x + up * aCorner.y * drawnOut) * aSize;
  vCorner = aCorner;
  vColor = aColor;
  vFog = fogAt(distance(uCameraPosition.xyz, aCenter), uFog.xyz);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

/// A soft round spot filling the quad: full colour in the middle, fading at the rim.
inline constexpr const char* kParticleFragment = RUNNER_FRAME_BLOCK R"(
in vec2 vCorner;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
void main() {
  float r = length(vCorner) * 2.0;
  float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (a < 0.004) discard;
  fragColor = vec4(mix(vColor.rgb, uHorizonColor.rgb, vFog), a);
}
)";

/// The UI's quads, in screen units (uScreen maps them to the picture).
inline constexpr const char* kUiVertex = RUNNER_FRAME_BLOCK R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uScreen * vec4(aPosition, 0.0, 1.0);
}
)";

/// The font atlas holds coverage in its red channel (texel (0, 0) is full, for plain
/// rectangles); sprites are RGBA.
inline constexpr const char* kUiFragment = R"(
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

}  // namespace runner::shaders
