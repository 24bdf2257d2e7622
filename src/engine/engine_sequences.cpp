// The engine's sequences and delayed calls: starting, resuming and ending coroutines, calls by
// method name after a delay, and the reports of missing references and sounds.
#include "engine/engine.hpp"

#include <algorithm>
#include <exception>

#include "engine/detail/sequence_record.hpp"

namespace runner {

namespace {
SequenceRecord* recordOf(Sequence::Handle h) { return h.promise().record; }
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
  if (r->root.done()) {
    if (std::exception_ptr error = r->root.promise().error) {
      try {
        std::rethrow_exception(error);
      } catch (const MissingReferenceError& e) {
        reportMissing(*r->owner, e);
      }
    }
    freeRecord(r);
  } else if (r->cancelled) {
    freeRecord(r);
  }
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
  Wait w;
  w.record = r;
  w.generation = r->generation;
  w.due = time_.timeAsDouble + static_cast<double>(seconds);
  waits_.push_back(w);
}

void Engine::waitNextFrame(Sequence::Handle h) {
  SequenceRecord* r = recordOf(h);
  r->current = h;
  Wait w;
  w.record = r;
  w.generation = r->generation;
  w.byFrame = true;
  w.afterFrame = time_.frameCount;
  waits_.push_back(w);
}

void Engine::resumeDueSequences() {
  // Only the waits present when the phase begins are looked at: whatever a resumed sequence
  // asks for now is due in a later frame at the earliest.
  const std::size_t n = waits_.size();
  std::size_t keep = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Wait w = waits_[i];
    if (!w.record->live || w.record->generation != w.generation) continue;  // ended meanwhile
    const bool due = w.byFrame ? time_.frameCount > w.afterFrame : time_.timeAsDouble >= w.due;
    if (due) {
      resume(w.record);
    } else {
      waits_[keep++] = w;
    }
  }
  waits_.erase(waits_.begin() + static_cast<std::ptrdiff_t>(keep),
               waits_.begin() + static_cast<std::ptrdiff_t>(n));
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

}  // namespace runner
