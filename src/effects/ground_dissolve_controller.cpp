#include "effects/ground_dissolve_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

#include "engine/check.hpp"
#include "engine/rendering.hpp"

namespace runner {

namespace {
// Interned on first use: frame steps never look a property up by its name.
PropertyId cutoffProperty() {
  static const PropertyId id = PropertyId::of("_Cutoff");
  return id;
}

// The inverse interpolation of `ahead` between a and a + fadeRange, held to [0, 1].
float cutoffAt(float ahead, float disappearDistance, float fadeRange) {
  const float a = disappearDistance;
  const float b = a + fadeRange;
  // A ramp too short to change the sum in single precision is empty: no fade at all.
  if (a == b) return 0.0f;
  // The denominator is the single-float span b − a, which may differ from fadeRange itself.
  const float t = (ahead - a) / (b - a);
  if (t < 0.0f) return 0.0f;
  return t < 1.0f ? t : 1.0f;
}

std::uint32_t bitsOf(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}
}  // namespace

// The pieces of one player and one forward ramp [a, b], b = a + fadeRange > a. The cut-off of a
// piece at z is a non-increasing function of the player's z = p: exactly 1 while z − p ≥ b and
// exactly 0 while z − p < a (the float steps of cutoffAt keep both, rounding being monotonic).
// So between two frames only the pieces with z in [min(p, p') + a, max(p, p') + b] can change,
// and every other piece still holds the value its last write left; the schedule keeps its pieces
// sorted by z and writes only that span (with a margin), plus the pieces that joined, were shown
// again or moved since (each told by its object), which it files again at their new z.
class DissolveSchedule {
 public:
  using Key = std::tuple<const Engine*, const SceneObject*, std::uint32_t, std::uint32_t>;

  DissolveSchedule(SceneObject& player, float a, float b) : a_(a), b_(b) { player_ = &player; }
  DissolveSchedule(const DissolveSchedule&) = delete;
  DissolveSchedule& operator=(const DissolveSchedule&) = delete;

  // The schedule of that player and ramp in this engine, made on first use. Per thread, as an
  // engine runs on one; its order does not matter (looked up, and swept of ended schedules when
  // one is made). A schedule never touches it again, so engines may outlive it at the thread's
  // exit.
  static std::shared_ptr<DissolveSchedule> of(const Engine& engine, SceneObject& player, float a, float b) {
    auto& all = registry();
    const Key key{&engine, &player, bitsOf(a), bitsOf(b)};
    if (const auto it = all.find(key); it != all.end()) {
      std::shared_ptr<DissolveSchedule> s = it->second.lock();
      // An object made where a destroyed player was is another player.
      if (s && s->player_.get() == &player) return s;
    }
    std::erase_if(all, [](const auto& entry) { return entry.second.expired(); });
    auto s = std::make_shared<DissolveSchedule>(player, a, b);
    all[key] = s;
    return s;
  }

  void join(GroundDissolveController& piece) {
    piece.member = static_cast<std::uint32_t>(members_.size());
    piece.filedZ = std::nanf("");
    members_.push_back(&piece);
    sorted_ = false;
    queue(piece);
    if (driver_ == nullptr) {
      driver_ = &piece;
    } else {
      piece.pauseUpdates();
    }
  }

  void shown(GroundDissolveController& piece) {
    touched(piece);
    if (driver_ == nullptr) {
      driver_ = &piece;
      piece.resumeUpdates();
    } else if (driver_ != &piece) {
      piece.pauseUpdates();
    }
  }

  void hidden(GroundDissolveController& piece) {
    if (driver_ == &piece) handOver(piece);
  }

  void leave(GroundDissolveController& piece) {
    members_[piece.member] = nullptr;
    sorted_ = false;
    pending_.erase(std::remove(pending_.begin(), pending_.end(), &piece), pending_.end());
    piece.queued = false;
    if (driver_ == &piece) handOver(piece);
  }

  // Written at the next step, at wherever it is then, and filed there.
  void queue(GroundDissolveController& piece) {
    if (piece.queued) return;
    piece.queued = true;
    pending_.push_back(&piece);
  }

  bool isDriver(const GroundDissolveController& piece) const { return driver_ == &piece; }

  // Something the piece's cut-off is made of changed: its place, its being shown, its player or
  // ramp. Outside the frame steps it is written at the next step, as its own step would write it.
  // During them its own step is where the cut-off is made: still to come, that step runs this once
  // (and writes it); passed, the cut-off stays as it wrote it until the next frame. Either way the
  // schedule leaves it alone for the rest of the frame and writes and files it at its next step.
  void touched(GroundDissolveController& piece) {
    queue(piece);
    Engine& engine = piece.engine();
    if (!engine.inFrameSteps()) return;
    piece.heldFrame = engine.time().frameCount;
    engine.stepAtItsPlace(piece);
  }

  // The frame's work of every piece, in the frame step of the driver.
  void step(GroundDissolveController& driver) {
    SceneObject* player = player_.get();
    if (player == nullptr) return dissolve(driver);
    const float p = player->position().z;
    frame_ = driver.engine().time().frameCount;
    if (!sorted_) sortByZ();
    if (hasLast_) {
      const double lo = std::min<double>(p, last_) + a_;
      const double hi = std::max<double>(p, last_) + b_;
      const double margin = 1e-3 + 1e-6 * (std::fabs(lo) + std::fabs(hi));
      const auto from = std::lower_bound(byZ_.begin(), byZ_.end(), lo - margin,
                                         [](const Entry& e, double z) { return e.z < z; });
      for (auto it = from; it != byZ_.end() && it->z <= hi + margin; ++it) writeFiled(members_[it->member]);
    } else {
      for (const Entry& e : byZ_) writeFiled(members_[e.member]);
    }
    // Those that moved, were shown again or joined: written where they are now, and filed there.
    // Filed one by one while few, all at once past that. One a frame step touched this frame waits
    // for the next step.
    std::size_t refiled = 0, waiting = 0;
    for (GroundDissolveController* piece : pending_) {
      if (held(piece)) {
        pending_[waiting++] = piece;
        continue;
      }
      piece->queued = false;
      const float z = write(piece);
      if (std::isnan(z) || !sorted_ || z == piece->filedZ) continue;
      if (++refiled > kMostRefiledOneByOne) {
        sorted_ = false;
        continue;
      }
      refile(*piece, z);
    }
    pending_.resize(waiting);
    last_ = p;
    hasLast_ = true;
  }

 private:
  struct Entry {
    float z;
    std::uint32_t member;
  };

  static std::map<Key, std::weak_ptr<DissolveSchedule>>& registry() {
    thread_local std::map<Key, std::weak_ptr<DissolveSchedule>> all;
    return all;
  }

  static constexpr std::size_t kMostRefiledOneByOne = 32;

  // The piece's cut-off written; the z it was found at, or NaN when it is not written (hidden,
  // not started).
  float write(GroundDissolveController* piece) {
    if (piece == nullptr || !piece->started() || !piece->object().activeInHierarchy()) return std::nanf("");
    return piece->fade();
  }

  // Touched by a frame step this frame (see touched): its own step has made or makes its cut-off.
  // The driver's is the step under way.
  bool held(const GroundDissolveController* piece) const {
    return piece != nullptr && piece->heldFrame == frame_ && piece != driver_;
  }

  // A piece written from its place in the order. One found elsewhere without having been told
  // (nothing moves a piece silently, but the order must hold) is filed again at the step's end.
  void writeFiled(GroundDissolveController* piece) {
    if (held(piece)) return;
    const float z = write(piece);
    if (!std::isnan(z) && z != piece->filedZ) queue(*piece);
  }

  // Moves a piece's entry from its old z to `z`, keeping the order.
  void refile(GroundDissolveController& piece, float z) {
    auto at = std::lower_bound(byZ_.begin(), byZ_.end(), piece.filedZ, [](const Entry& e, float v) { return e.z < v; });
    while (at != byZ_.end() && at->member != piece.member) ++at;
    RUNNER_CHECK(at != byZ_.end(), "a filed piece has its entry in the schedule's order");
    byZ_.erase(at);
    const auto to = std::upper_bound(byZ_.begin(), byZ_.end(), z, [](float v, const Entry& e) { return v < e.z; });
    byZ_.insert(to, Entry{z, piece.member});
    piece.filedZ = z;
  }

  void sortByZ() {
    std::size_t live = 0;
    for (GroundDissolveController* piece : members_)
      if (piece != nullptr) members_[live++] = piece;
    members_.resize(live);
    byZ_.clear();
    for (std::uint32_t i = 0; i < members_.size(); ++i) {
      members_[i]->member = i;
      members_[i]->filedZ = members_[i]->object().position().z;
      byZ_.push_back({members_[i]->filedZ, i});
    }
    std::stable_sort(byZ_.begin(), byZ_.end(), [](const Entry& x, const Entry& y) { return x.z < y.z; });
    sorted_ = true;
  }

  // The driver stops doing the work: the first piece still shown (and not being destroyed), in
  // the order they joined, takes it over.
  void handOver(GroundDissolveController& from) {
    driver_ = nullptr;
    const std::size_t n = members_.size();
    for (std::size_t k = 1; k <= n; ++k) {
      GroundDissolveController* piece = members_[(from.member + k) % n];
      if (piece == nullptr || piece == &from || !piece->object().activeInHierarchy() ||
          piece->object().destroyPending())
        continue;
      driver_ = piece;
      piece->resumeUpdates();
      // Handed over during the frame steps before this frame's work was done: the new driver does
      // it in its own step if that is still to come, else now.
      Engine& engine = piece->engine();
      if (engine.inFrameSteps() && frame_ != engine.time().frameCount && !engine.stepAtItsPlace(*piece))
        step(*piece);
      return;
    }
  }

  // The player is gone: every piece goes back to its own frame step, which logs the missing
  // player every frame. In this frame the driver logs for all, in the order they joined.
  void dissolve(GroundDissolveController& driver) {
    const std::shared_ptr<DissolveSchedule> keep = driver.schedule;
    std::vector<GroundDissolveController*> pieces;
    pieces.swap(members_);
    pending_.clear();
    driver_ = nullptr;
    for (GroundDissolveController* piece : pieces) {
      if (piece == nullptr) continue;
      piece->schedule.reset();
      piece->queued = false;
      piece->object().setMoveListener(nullptr);
      if (piece != &driver) piece->resumeUpdates();
      if (!piece->started() || !piece->object().activeInHierarchy()) continue;
      piece->engine().guarded(*piece, [&] { piece->fade(); });
    }
  }

  Ref<SceneObject> player_;
  float a_, b_;
  std::vector<GroundDissolveController*> members_;  // in the order they joined; null: left
  std::vector<Entry> byZ_;                          // members sorted by their z
  bool sorted_ = true;
  std::vector<GroundDissolveController*> pending_;  // joined, shown again or moved since the last step
  GroundDissolveController* driver_ = nullptr;
  std::int64_t frame_ = -1;  // the frame of the last step
  bool hasLast_ = false;
  float last_ = 0.0f;  // the player's z at the last step
};

void GroundDissolveController::describe(Describe<GroundDissolveController>& d) {
  d.type("GroundDissolveController");
  d.field<&GroundDissolveController::player>("player", FieldRule::ReadEveryFrame);
  d.field<&GroundDissolveController::disappearDistance>("disappearDistance");
  d.field<&GroundDissolveController::fadeRange>("fadeRange");
}

void GroundDissolveController::onStart() {
  Ref<Renderer> renderer(getComponent<Renderer>());
  renderer.setLabel("material");
  material = &renderer->material();
  schedulePiece();
}

void GroundDissolveController::schedulePiece() {
  const float a = disappearDistance;
  const float b = a + fadeRange;
  SceneObject* target = player.get();
  if (target == nullptr || !(b > a)) return;
  for (const auto& c : object().components())
    if (c.get() != this && componentAs<GroundDissolveController>(c.get()) != nullptr) return;
  schedule = DissolveSchedule::of(engine(), *target, a, b);
  schedule->join(*this);
  object().setMoveListener(this);
}

void GroundDissolveController::unschedulePiece() {
  if (schedule == nullptr) return;
  object().setMoveListener(nullptr);
  schedule->leave(*this);
  schedule.reset();
  resumeUpdates();
}

void GroundDissolveController::rescheduled() {
  // Before its start step the start step schedules it; a piece whose start found no renderer
  // stays on its own step, which logs the missing material.
  if (!started() || material == nullptr) return;
  unschedulePiece();
  schedulePiece();
  // Hidden, it waits for being shown again; the schedule that took it writes it at its next step.
  if (schedule != nullptr && !object().activeInHierarchy()) schedule->hidden(*this);
  // Changed by a frame step, it makes its cut-off in its own step as the rule has it.
  if (schedule != nullptr) {
    schedule->touched(*this);
  } else {
    engine().stepAtItsPlace(*this);
  }
}

void GroundDissolveController::setPlayer(SceneObject* target) {
  player = target;
  rescheduled();
}

void GroundDissolveController::setDisappearDistance(float distance) {
  disappearDistance = distance;
  rescheduled();
}

void GroundDissolveController::setFadeRange(float range) {
  fadeRange = range;
  rescheduled();
}

void GroundDissolveController::fieldEdited(const FieldInfo&) { rescheduled(); }

void GroundDissolveController::worldMoved(SceneObject&) {
  if (schedule != nullptr) schedule->touched(*this);
}

void GroundDissolveController::onUpdate() {
  if (schedule == nullptr) {
    fade();
  } else if (schedule->isDriver(*this)) {
    schedule->step(*this);
  } else {
    // Its step while another does the work: the schedule asked for it this once (something its
    // cut-off is made of changed during the frame steps), or it did the work when the frame steps
    // began. It does its own and leaves the frame steps from the next frame on.
    pauseUpdates();
    fade();
  }
}

float GroundDissolveController::fade() {
  const float z = object().position().z;
  const float ahead = z - player->position().z;
  const float cutoff = cutoffAt(ahead, disappearDistance, fadeRange);
  if (material == nullptr) throw MissingReferenceError("material");
  // The first write adds the property when the material has none, as setFloat would.
  if (cutoffSlot < 0) cutoffSlot = static_cast<std::int32_t>(material->floatSlot(cutoffProperty()));
  material->setFloatAt(static_cast<std::uint32_t>(cutoffSlot), cutoff);
  return z;
}

void GroundDissolveController::onEnable() {
  if (schedule != nullptr && started()) schedule->shown(*this);
}

void GroundDissolveController::onDisable() {
  if (schedule != nullptr) schedule->hidden(*this);
}

void GroundDissolveController::onDestroy() {
  if (schedule != nullptr) {
    object().setMoveListener(nullptr);
    schedule->leave(*this);
  }
  schedule.reset();
}

}  // namespace runner
