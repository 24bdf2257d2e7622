// The engine's sequences and delayed calls: starting, resuming and ending coroutines, calls by
// method name after a delay, and the reports of missing references and sounds.
#include "engine/engine.hpp"

#include <algorithm>
#include <exception>

#include "engine/check.hpp"
#include "engine/detail/sequence_record.hpp"

namespace runner {

namespace {
SequenceRecord* recordOf(Sequence::Handle h) { return h.promise().record; }

// Growing the wait list is kept out of the path of a wait: a wait in a steady frame finds room.
// The fields come as values, so that the fast path builds the wait where it goes.
template <class T, class... Fields>
[[gnu::noinline, gnu::cold]] void appendGrowing(std::vector<T>& list, Fields... fields) {
  list.push_back(T{fields...});
}

template <class T, class... Fields>
void append(std::vector<T>& list, Fields... fields) {
  if (list.size() < list.capacity()) [[likely]] {
    // Tells the compiler what the test above means, so that push_back's own growing drops out.
    if (list.data() + list.size() == list.data() + list.capacity()) __builtin_unreachable();
    list.push_back(T{fields...});
  } else {
    appendGrowing(list, fields...);
  }
}
}  // namespace

void Engine::startSequence(Behaviour& owner, Sequence sequence) {
  Sequence::Handle h = sequence.release();
  if (!h) return;
  if (freeRecords_.empty()) {
    recordChunks_.push_back(std::make_unique<SequenceRecord[]>(kRecordChunk));
    SequenceRecord* chunk = recordChunks_.back().get();
    freeRecords_.reserve(freeRecords_.size() + kRecordChunk);
    for (std::size_t i = kRecordChunk; i-- > 0;) freeRecords_.push_back(&chunk[i]);
  }
  SequenceRecord* r = freeRecords_.back();
  freeRecords_.pop_back();
  r->engine = this;
  r->owner = &owner;
  r->root = h;
  r->current = h;
  r->live = true;
  r->cancelled = false;
  h.promise().record = r;
  ++owner.liveSequences_;
  resume(r);
}

void Engine::resume(SequenceRecord* r) {
  r->running = true;
  r->current.resume();
  r->running = false;
  if (r->root.done() || r->cancelled) [[unlikely]] endRecord(r);
}

// Out of the path of a resume that waits again: a sequence that ran out (reporting a missing
// reference it ended on) or was ended during its step.
void Engine::endRecord(SequenceRecord* r) {
  if (r->root.done()) {
    if (std::exception_ptr error = r->root.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const MissingReferenceError& e) {
        reportMissing(*r->owner, e);
      }
    }
  }
  freeRecord(r);
}

void Engine::freeRecord(SequenceRecord* r) {
  if (!r->live) return;
  r->live = false;
  ++r->generation;  // pending waits of this record go stale
  --r->owner->liveSequences_;
  Sequence::Handle root = r->root;
  r->root = {};
  r->current = {};
  r->owner = nullptr;
  // Destroying the root frame destroys the nested sequences it is waiting on with it.
  if (root) root.destroy();
  freeRecords_.push_back(r);
}

void Engine::endSequencesOf(Behaviour& behaviour) {
  if (behaviour.liveSequences_ == 0) return;
  for (auto& chunk : recordChunks_) {
    for (std::size_t i = 0; i < kRecordChunk; ++i) {
      SequenceRecord* r = &chunk[i];
      if (!r->live || r->owner != &behaviour) continue;
      if (r->running) {
        r->cancelled = true;  // freed as soon as its running step returns
      } else {
        freeRecord(r);
      }
    }
  }
}

std::size_t Engine::liveSequenceCount() const {
  std::size_t n = 0;
  for (const auto& chunk : recordChunks_)
    for (std::size_t i = 0; i < kRecordChunk; ++i) n += chunk[i].live ? 1 : 0;
  return n;
}

void Engine::waitSeconds(Sequence::Handle h, float seconds) {
  SequenceRecord* r = recordOf(h);
  r->current = h;
  append(waits_, r, r->generation, false, std::int64_t{0}, time_.timeAsDouble + static_cast<double>(seconds));
}

void Engine::waitNextFrame(Sequence::Handle h) {
  SequenceRecord* r = recordOf(h);
  r->current = h;
  append(waits_, r, r->generation, true, time_.frameCount, 0.0);
}

// The awaiters register here, where the engine's side of a wait can be compiled into them.
void WaitSeconds::await_suspend(Sequence::Handle h) const {
  SequenceRecord* record = recordOf(h);
  RUNNER_CHECK(record != nullptr, "a sequence waits only when started by Behaviour::startSequence");
  record->engine->waitSeconds(h, seconds_);
}

void NextFrame::await_suspend(Sequence::Handle h) const {
  SequenceRecord* record = recordOf(h);
  RUNNER_CHECK(record != nullptr, "a sequence waits only when started by Behaviour::startSequence");
  record->engine->waitNextFrame(h);
}

void Engine::resumeDueSequences() {
  if (waits_.empty()) return;
  // Only the waits present when the phase begins are looked at: they are walked from a list of
  // their own, and whatever a resumed sequence asks for now goes to the emptied one, due in a
  // later frame at the earliest. The two lists swap roles, so nothing is copied unless a wait
  // stays.
  walked_.swap(waits_);
  const std::size_t n = walked_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Wait& w = walked_[i];  // resumed sequences add to waits_, never to this list
    // An ended record has a new generation (freeRecord), so a stale wait is skipped.
    if (w.record->generation != w.generation) continue;
    const bool due = w.byFrame ? time_.frameCount > w.afterFrame : time_.timeAsDouble >= w.due;
    if (due) {
      resume(w.record);
    } else {
      walked_[keep++] = w;
    }
  }
  if (keep != 0) {
    // Waits that stay come before those registered during the phase, as they were asked for.
    walked_.resize(keep);
    walked_.insert(walked_.end(), waits_.begin(), waits_.end());
    waits_.swap(walked_);
  }
  walked_.clear();
}

void Engine::invoke(Behaviour& target, std::string_view method, float delaySeconds) {
  const MethodInfo* m = target.type().findMethod(method);
  if (m == nullptr) {
    log_.error(target.type().name + " on \"" + target.object().name() + "\": no method \"" +
               std::string(method) + "\" to call");
    return;
  }
  DelayedCall c;
  c.target = &target;
  c.method = m;
  c.due = time_.timeAsDouble + static_cast<double>(delaySeconds);
  calls_.push_back(c);
}

void Engine::runDueCalls() {
  const std::size_t n = calls_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DelayedCall c = calls_[i];
    Behaviour* b = c.target.get();
    if (b == nullptr) continue;  // its object was destroyed
    if (time_.timeAsDouble >= c.due) {
      guarded(*b, [&] { c.method->call(*b); });
    } else {
      calls_[keep++] = c;
    }
  }
  calls_.erase(calls_.begin() + static_cast<std::ptrdiff_t>(keep),
               calls_.begin() + static_cast<std::ptrdiff_t>(n));
}

void Engine::reportMissing(const Component& who, const MissingReferenceError& e) {
  std::string line = who.type().name;
  line += " on \"";
  line += who.object().name();
  line += "\": ";
  if (e.label()[0] != '\0') {
    line += "reference \"";
    line += e.label();
    line += "\" is missing (not set, or its object was destroyed)";
  } else {
    line += "a reference is missing (not set, or its object was destroyed)";
  }
  log_.error(line);
}

void Engine::reportSound(const SceneObject& source, const AudioClip& clip) {
  notifyObservers([&](EngineObserver& obs) { obs.soundPlayed(source, clip); });
}

void Engine::reportVibration(const SceneObject& source, float seconds) {
  notifyObservers([&](EngineObserver& obs) { obs.vibrated(source, seconds); });
}

}  // namespace runner
