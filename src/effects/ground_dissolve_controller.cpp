#include "effects/ground_dissolve_controller.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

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
// sorted by z and writes only that span (with a margin), plus the pieces that joined or were
// shown again since.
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
    members_.push_back(&piece);
    sorted_ = false;
    pending_.push_back(&piece);
    if (driver_ == nullptr) {
      driver_ = &piece;
    } else {
      piece.pauseUpdates();
    }
  }

  void shown(GroundDissolveController& piece) {
    pending_.push_back(&piece);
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
    if (driver_ == &piece) handOver(piece);
  }

  bool isDriver(const GroundDissolveController& piece) const { return driver_ == &piece; }

  // The frame's work of every piece, in the frame step of the driver.
  void step(GroundDissolveController& driver) {
    SceneObject* player = player_.get();
    if (player == nullptr) return dissolve(driver);
    const float p = player->position().z;
    if (!sorted_) sortByZ();
    if (hasLast_) {
      const double lo = std::min<double>(p, last_) + a_;
      const double hi = std::max<double>(p, last_) + b_;
      const double margin = 1e-3 + 1e-6 * (std::fabs(lo) + std::fabs(hi));
      const auto from = std::lower_bound(byZ_.begin(), byZ_.end(), lo - margin,
                                         [](const Entry& e, double z) { return e.z < z; });
      for (auto it = from; it != byZ_.end() && it->z <= hi + margin; ++it) write(members_[it->member], it->z);
    } else {
      for (const Entry& e : byZ_) write(members_[e.member], e.z);
    }
    for (GroundDissolveController* piece : pending_) write(piece, std::nanf(""));
    pending_.clear();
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

  void write(GroundDissolveController* piece, float filedZ) {
    if (piece == nullptr || !piece->started() || !piece->object().activeInHierarchy()) return;
    const float z = piece->fade();
    // A piece found elsewhere than where it was filed is filed again (a pending one always is).
    if (z != filedZ && !std::isnan(filedZ)) sorted_ = false;
  }

  void sortByZ() {
    std::size_t live = 0;
    for (GroundDissolveController* piece : members_)
      if (piece != nullptr) members_[live++] = piece;
    members_.resize(live);
    byZ_.clear();
    for (std::uint32_t i = 0; i < members_.size(); ++i) {
      members_[i]->member = i;
      byZ_.push_back({members_[i]->object().position().z, i});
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
      return;
    }
  }

  // The player is gone: every piece goes back to its own frame step, which logs the missing
  // player every frame. In this frame the driver logs for all, in the order they joined.
  void dissolve(GroundDissolveController& driver) {
    const std::shared_ptr<DissolveSchedule> keep = driver.schedule;
    std::vector<GroundDissolveController*> pieces;
    pieces.swap(members_);
    driver_ = nullptr;
    for (GroundDissolveController* piece : pieces) {
      if (piece == nullptr) continue;
      piece->schedule.reset();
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
  std::vector<GroundDissolveController*> pending_;  // joined or shown since the last step
  GroundDissolveController* driver_ = nullptr;
  bool hasLast_ = false;
  float last_ = 0.0f;  // the player's z at the last step
};

void GroundDissolveController::describe(Describe<GroundDissolveController>& d) {
  d.type("GroundDissolveController");
  d.field<&GroundDissolveController::player>("player");
  d.field<&GroundDissolveController::disappearDistance>("disappearDistance");
  d.field<&GroundDissolveController::fadeRange>("fadeRange");
}

void GroundDissolveController::onStart() {
  Ref<Renderer> renderer(getComponent<Renderer>());
  renderer.setLabel("material");
  material = &renderer->material();
  // A forward ramp, a player, and no other controller on the same material: scheduled.
  const float a = disappearDistance;
  const float b = a + fadeRange;
  SceneObject* target = player.get();
  if (target == nullptr || !(b > a)) return;
  for (const auto& c : object().components())
    if (c.get() != this && dynamic_cast<const GroundDissolveController*>(c.get()) != nullptr) return;
  schedule = DissolveSchedule::of(engine(), *target, a, b);
  schedule->join(*this);
}

void GroundDissolveController::onUpdate() {
  if (schedule == nullptr) {
    fade();
  } else if (schedule->isDriver(*this)) {
    schedule->step(*this);
  } else {
    // Shown again during the frame steps while another does the work: it leaves them from the
    // next frame on, and does its own work this once.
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
  if (schedule != nullptr) schedule->leave(*this);
  schedule.reset();
}

}  // namespace runner
