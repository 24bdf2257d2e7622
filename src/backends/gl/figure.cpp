#include "backends/gl/figure.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace runner {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
constexpr float kThigh = 0.44f, kShin = 0.44f, kUpperArm = 0.31f, kForearm = 0.3f;
constexpr float kSole = -0.98f;  // ankle height when standing on the ground
const Vec3 kPelvis{0.0f, -0.08f, 0.0f};
const Vec3 kChest{0.0f, 0.45f, 0.0f};

/// A limb's angles, in degrees: `pitch` swings it forward (+z) from hanging straight down,
/// `splay` raises it sideways away from the body, `bend` folds the joint in its middle (knees
/// backwards, elbows forwards).
struct Limb {
  float pitch = 0.0f, splay = 0.0f, bend = 0.0f;
};

struct Pose {
  Limb leftLeg, rightLeg, leftArm, rightArm;
  float lean = 0.0f;      // upper body forward about the pelvis, degrees
  float bob = 0.0f;       // added height
  bool grounded = true;   // lowered or lifted so the lower foot stands on the ground
  float airLift = 0.0f;   // height when not grounded
  bool lying = false;
};

/// The unit direction of a limb segment; `side` is −1 on the left (−x), +1 on the right.
Vec3 direction(float pitch, float splay, float side) {
  const float p = pitch * kDegrees, s = splay * kDegrees;
  return {side * std::sin(s), -std::cos(p) * std::cos(s), std::sin(p) * std::cos(s)};
}

Vec3 leanAbout(Vec3 point, Vec3 pivot, float degrees) {
  const float a = degrees * kDegrees, c = std::cos(a), s = std::sin(a);
  const Vec3 r = point - pivot;
  return pivot + Vec3(r.x, r.y * c - r.z * s, r.y * s + r.z * c);
}

Pose poseAt(FigurePose pose, float time) {
  Pose p;
  p.leftArm = p.rightArm = {0, 12, 12};
  p.leftLeg = p.rightLeg = {0, 4, 0};
  switch (pose) {
    case FigurePose::Waiting:
      p.bob = 0.015f * std::sin(2.0f * time);
      break;
    case FigurePose::Running: {
      // One stride cycle is about 0.57 s; the arms swing against the legs.
      const float phase = std::sin(11.0f * time);
      p.leftLeg = {42 * phase, 3, 15 + 55 * std::max(0.0f, -phase)};
      p.rightLeg = {-42 * phase, 3, 15 + 55 * std::max(0.0f, phase)};
      p.leftArm = {-48 * phase, 10, 75};
      p.rightArm = {48 * phase, 10, 75};
      p.lean = 14;
      p.bob = 0.05f * std::abs(std::cos(11.0f * time));
      break;
    }
    case FigurePose::InAir:  // tucked
      p.leftLeg = p.rightLeg = {75, 6, 115};
      p.leftArm = p.rightArm = {45, 28, 70};
      p.lean = 22;
      p.grounded = false;
      p.airLift = 0.25f;
      break;
    case FigurePose::Dropping:  // arms up, legs together
      p.leftArm = {172, 14, 0};
      p.rightArm = {172, 14, 0};
      p.leftLeg = p.rightLeg = {0, 2, 5};
      p.lean = -4;
      p.grounded = false;
      p.bob = 0.02f * std::sin(20.0f * time);
      break;
    case FigurePose::Landing:  // crouch
      p.leftLeg = p.rightLeg = {62, 10, 105};
      p.leftArm = p.rightArm = {35, 42, 35};
      p.lean = 28;
      break;
    case FigurePose::Climbing: {
      const float phase = std::sin(7.0f * time);
      p.leftArm = {158 + 22 * phase, 14, 25 - 20 * phase};
      p.rightArm = {158 - 22 * phase, 14, 25 + 20 * phase};
      p.leftLeg = {30 * std::max(0.0f, phase), 4, 50 * std::max(0.0f, phase)};
      p.rightLeg = {30 * std::max(0.0f, -phase), 4, 50 * std::max(0.0f, -phase)};
      p.lean = 16;
      break;
    }
    case FigurePose::Down:  // flat on its back, limbs spread
      p.leftArm = p.rightArm = {0, 70, 20};
      p.leftLeg = p.rightLeg = {0, 14, 0};
      p.lying = true;
      break;
    case FigurePose::Goal: {  // arms raised, hopping
      const float wave = std::sin(6.0f * time);
      p.leftArm = {8, 163 + 8 * wave, 0};
      p.rightArm = {8, 163 - 8 * wave, 0};
      p.leftLeg = p.rightLeg = {0, 8, 0};
      p.bob = 0.14f * std::abs(std::sin(4.0f * time));
      break;
    }
  }
  return p;
}

Limb towards(const Limb& from, const Limb& to, float t) {
  return {from.pitch + (to.pitch - from.pitch) * t, from.splay + (to.splay - from.splay) * t,
          from.bend + (to.bend - from.bend) * t};
}

/// A stagger after a hit, `t` of the way from the pose: the body thrown back, the arms flung up
/// and out, one foot caught behind the other.
void stagger(Pose& p, float t) {
  if (t <= 0.0f || p.lying) return;
  t = std::min(t, 1.0f);
  p.lean += (-24.0f - p.lean) * t;
  p.leftArm = towards(p.leftArm, {115, 38, 30}, t);
  p.rightArm = towards(p.rightArm, {100, 30, 40}, t);
  p.leftLeg = towards(p.leftLeg, {28, 5, 12}, t);
  p.rightLeg = towards(p.rightLeg, {-24, 4, 40}, t);
  p.bob *= 1.0f - t;
}

}  // namespace

FigurePose figurePoseFor(std::string_view state) {
  if (state == "run") return FigurePose::Running;
  if (state == "air") return FigurePose::InAir;
  if (state == "airDrop") return FigurePose::Dropping;
  if (state == "landing") return FigurePose::Landing;
  if (state == "climb") return FigurePose::Climbing;
  if (state == "miss") return FigurePose::Down;
  if (state == "goal") return FigurePose::Goal;
  return FigurePose::Waiting;
}

void poseFigure(FigurePose which, float time, Figure& out, float stumble) {
  Pose p = poseAt(which, time);
  stagger(p, stumble);
  std::size_t n = 0;
  auto part = [&](Vec3 from, Vec3 to, float radius, FigurePaint paint) { out.parts[n++] = {from, to, radius, paint}; };

  // Legs, from the hips down, in the standing frame.
  auto leg = [&](const Limb& l, float side) {
    const Vec3 hip = kPelvis + Vec3(0.13f * side, -0.04f, 0.0f);
    const Vec3 knee = hip + kThigh * direction(l.pitch, l.splay, side);
    const Vec3 ankle = knee + kShin * direction(l.pitch - l.bend, l.splay, side);
    part(hip, knee, 0.115f, FigurePaint::Trousers);
    part(knee, ankle, 0.1f, FigurePaint::Trousers);
    part(ankle, ankle + Vec3(0.0f, -0.01f, 0.15f), 0.075f, FigurePaint::Shoes);
  };
  leg(p.leftLeg, -1.0f);
  leg(p.rightLeg, 1.0f);

  // The upper body, leaned about the pelvis.
  const Vec3 chest = leanAbout(kChest, kPelvis, p.lean);
  const Vec3 head = leanAbout(kChest + Vec3(0.0f, 0.42f, 0.0f), kPelvis, p.lean);
  part(kPelvis + Vec3(0, 0.06f, 0), chest, 0.23f, FigurePaint::Shirt);
  part(head, head, 0.235f, FigurePaint::Skin);
  // Hair over the crown and the back of the head, so the figure reads from behind too.
  const Vec3 crown = leanAbout(kChest + Vec3(0.0f, 0.46f, -0.035f), kPelvis, p.lean);
  part(crown, crown, 0.225f, FigurePaint::Hair);
  const Vec3 face = leanAbout(kChest + Vec3(0.0f, 0.44f, 0.2f), kPelvis, p.lean);
  part(face + Vec3(-0.08f, 0, 0), face + Vec3(-0.08f, 0, 0), 0.04f, FigurePaint::Eyes);
  part(face + Vec3(0.08f, 0, 0), face + Vec3(0.08f, 0, 0), 0.04f, FigurePaint::Eyes);
  auto arm = [&](const Limb& l, float side) {
    const Vec3 shoulder = kChest + Vec3(0.29f * side, 0.12f, 0.0f);
    const Vec3 elbow = shoulder + kUpperArm * direction(l.pitch, l.splay, side);
    const Vec3 hand = elbow + kForearm * direction(l.pitch + l.bend, l.splay, side);
    part(leanAbout(shoulder, kPelvis, p.lean), leanAbout(elbow, kPelvis, p.lean), 0.085f, FigurePaint::Shirt);
    part(leanAbout(elbow, kPelvis, p.lean), leanAbout(hand, kPelvis, p.lean), 0.075f, FigurePaint::Skin);
  };
  arm(p.leftArm, -1.0f);
  arm(p.rightArm, 1.0f);

  // Place the whole figure: standing on the ground, in the air, or lying on its back.
  Vec3 offset(0.0f, p.bob, 0.0f);
  if (p.lying) {
    for (FigurePart& f : out.parts) {
      f.from = leanAbout(f.from, Vec3(0.0f, kSole, 0.0f), -90.0f);
      f.to = leanAbout(f.to, Vec3(0.0f, kSole, 0.0f), -90.0f);
    }
    // Rest the back (the body's radius) on the ground, centred on the object.
    offset = Vec3(0.0f, 0.25f - 0.02f, 0.95f);
  } else if (p.grounded) {
    // Lower the figure until its lower ankle is back on the ground.
    const float lowest = std::min(out.parts[2].from.y, out.parts[5].from.y);
    offset.y += kSole - lowest;
  } else {
    offset.y += p.airLift;
  }
  for (FigurePart& f : out.parts) {
    f.from += offset;
    f.to += offset;
  }
}

}  // namespace runner
