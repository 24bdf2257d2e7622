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

/// Shapes: world position, normal and the shape's own position (for the dissolve noise).
inline constexpr const char* kWorldVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform mat3 uNormalMatrix;
out vec3 vNormal;
out vec3 vLocal;
out vec3 vWorld;
void main() {
  vec4 world = uModel * vec4(aPosition, 1.0);
  vNormal = uNormalMatrix * aNormal;
  vLocal = aPosition;
  vWorld = world.xyz;
  gl_Position = uViewProjection * world;
}
)";

/// Sun, sky-and-ground ambient, a soft highlight and rim, then distance fog toward the horizon.
/// Surfaces with a tile size get a pattern fixed in the world on their upward faces (tiles of two
/// shades with soft seams), so that running over them shows speed.
inline constexpr const char* kWorldFragment = RUNNER_FOG_AT R"(
uniform vec4 uColor;
uniform vec3 uLightDirection;
uniform vec3 uCameraPosition;
uniform vec3 uSkyColor;
uniform vec3 uHorizonColor;
uniform vec3 uFog;
uniform float uGloss;
uniform int uLit;
uniform float uCutoff;
uniform int uDissolve;
uniform float uTiles;
in vec3 vNormal;
in vec3 vLocal;
in vec3 vWorld;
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
  if (uDissolve == 1 && noise(vLocal * 6.0) < uCutoff) discard;
  vec3 toEye = uCameraPosition - vWorld;
  float distance = length(toEye);
  vec3 v = toEye / max(distance, 0.0001);
  vec3 color = uColor.rgb;
  if (uTiles > 0.0 && vNormal.y > 0.5 * length(vNormal)) color *= tilePattern(vWorld.xz / uTiles);
  if (uLit == 1) {
    vec3 n = normalize(vNormal);
    vec3 l = -uLightDirection;
    float diffuse = max(dot(n, l), 0.0);
    // Light from the sky above, a warm bounce from the ground below.
    vec3 ambient = mix(vec3(0.45, 0.4, 0.36), mix(uSkyColor, vec3(1.0), 0.5), n.y * 0.5 + 0.5);
    vec3 h = normalize(l + v);
    float specular = pow(max(dot(n, h), 0.0), mix(8.0, 96.0, uGloss)) * uGloss * 0.45 * step(0.0, dot(n, l));
    float rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.16;
    color = color * (ambient * 0.58 + vec3(1.0, 0.96, 0.88) * diffuse * 0.6) + vec3(specular) + rim * uHorizonColor;
  }
  fragColor = vec4(mix(color, uHorizonColor, fogAt(distance, uFog)), uColor.a);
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
inline constexpr const char* kSkyFragment = R"(
uniform mat4 uInverseViewProjection;
uniform vec3 uSkyColor;
uniform vec3 uHorizonColor;
in vec2 vNdc;
out vec4 fragColor;
void main() {
  vec4 nearPoint = uInverseViewProjection * vec4(vNdc, -1.0, 1.0);
  vec4 farPoint = uInverseViewProjection * vec4(vNdc, 1.0, 1.0);
  vec3 direction = normalize(farPoint.xyz / farPoint.w - nearPoint.xyz / nearPoint.w);
  float t = smoothstep(-0.02, 0.26, direction.y);
  fragColor = vec4(mix(uHorizonColor, uSkyColor, t), 1.0);
}
)";

/// Particles: a quad around each centre, turned to the camera, of the particle's size. With a
/// stretch, a moving particle's quad is drawn out along its velocity across the screen (a streak,
/// longer the faster it goes); a still one stays round.
inline constexpr const char* kParticleVertex = RUNNER_FOG_AT R"(
layout(location = 0) in vec3 aCenter;
layout(location = 1) in vec2 aCorner;
layout(location = 2) in float aSize;
layout(location = 3) in vec4 aColor;
layout(location = 4) in vec3 aVelocity;
uniform mat4 uViewProjection;
uniform vec3 uCameraRight;
uniform vec3 uCameraUp;
uniform vec3 uCameraForward;
uniform float uStretch;
uniform vec3 uCameraPosition;
uniform vec3 uFog;
out vec2 vCorner;
out vec4 vColor;
out float vFog;
void main() {
  vec3 right = uCameraRight;
  vec3 up = uCameraUp;
  float drawnOut = 1.0;
  // A moving particle is drawn out along its motion in the world, across the line of sight, so
  // that perspective turns it as it turns the motion: wind rushing back past the runner streaks
  // away from the middle of the picture. One seen nearly end-on stays round.
  float speed = sqrt(dot(aVelocity, aVelocity));
  if (uStretch > 0.0 && speed > 0.5) {
    vec3 along = aVelocity / speed;
    vec3 side = cross(along, normalize(uCameraPosition - aCenter));
    float sideLength = sqrt(dot(side, side));
    if (sideLength > 0.02) {
      up = along;
      right = side / sideLength;
      drawnOut = 1.0 + (clamp(speed * uStretch, 1.0, 24.0) - 1.0) * smoothstep(0.02, 0.08, sideLength);
    }
  }
  vec3 world = aCenter + (right * aCorner.x + up * aCorner.y * drawnOut) * aSize;
  vCorner = aCorner;
  vColor = aColor;
  vFog = fogAt(distance(uCameraPosition, aCenter), uFog);
  gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

/// A soft round spot filling the quad: full colour in the middle, fading at the rim.
inline constexpr const char* kParticleFragment = R"(
uniform vec3 uHorizonColor;
in vec2 vCorner;
in vec4 vColor;
in float vFog;
out vec4 fragColor;
void main() {
  float r = length(vCorner) * 2.0;
  float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, r));
  if (a < 0.004) discard;
  fragColor = vec4(mix(vColor.rgb, uHorizonColor, vFog), a);
}
)";

inline constexpr const char* kUiVertex = R"(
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
