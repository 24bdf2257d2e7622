#pragma once
/// References to scene objects, components, templates and assets, with the "missing" notion.
#include <exception>
#include <string>

#include "engine/slots.hpp"

namespace runner {

/// Thrown when a behaviour uses a reference that is missing: never set, or its target destroyed.
/// The engine catches it around each lifecycle call, sequence step and delayed call, logs it and
/// goes on; game code never catches it.
class MissingReferenceError : public std::exception {
 public:
  explicit MissingReferenceError(const char* label) : label_(label ? label : "") {}
  /// The name of the field that held the reference, or "" for an unnamed one.
  const char* label() const { return label_; }
  const char* what() const noexcept override { return "missing reference"; }

 private:
  const char* label_;
};

/// A handle to a scene object or component. It knows when its target is destroyed (the slot's
/// generation moved on) and then reads as missing. Using a missing reference through `->` or `*`
/// throws MissingReferenceError; `get()` and `isMissing()` test without throwing.
/// A Ref must not outlive the engine of its target: it points into that engine's slot table,
/// which goes with the engine, so a Ref read afterwards is a dangling pointer, not "missing".
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target) { assign(target); }  // NOLINT: implicit, as a plain pointer would be
  Ref(T& target) { assign(&target); }  // NOLINT
  Ref(const Ref& other) : slot_(other.slot_), generation_(other.generation_), label_(other.label_) {}
  template <class U>
    requires std::is_base_of_v<T, U>
  Ref(const Ref<U>& other) {  // NOLINT
    assign(other.get());
  }

  /// Assignment changes the target only: the field's own name stays.
  Ref& operator=(const Ref& other) {
    slot_ = other.slot_;
    generation_ = other.generation_;
    return *this;
  }
  Ref& operator=(T* target) {
    assign(target);
    return *this;
  }

  /// The target, or null when missing.
  T* get() const {
    return (slot_ != nullptr && slot_->generation == generation_) ? static_cast<T*>(slot_->target)
                                                                 : nullptr;
  }
  bool isMissing() const { return get() == nullptr; }
  explicit operator bool() const { return get() != nullptr; }

  /// The target; throws MissingReferenceError when missing.
  T& operator*() const { return require(); }
  T* operator->() const { return &require(); }
  T& require() const {
    T* t = get();
    if (t == nullptr) throw MissingReferenceError(label_);
    return *t;
  }

  void reset() {
    slot_ = nullptr;
    generation_ = 0;
  }
  /// The field name used in error lines; set once when the owning component is described.
  void setLabel(const char* label) { label_ = label; }
  const char* label() const { return label_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  void assign(T* target) {
    if (target == nullptr) {
      reset();
    } else {
      slot_ = target->slot();
      generation_ = target->generation();
    }
  }

  const Slot* slot_ = nullptr;
  std::uint32_t generation_ = 0;
  const char* label_ = nullptr;
};

/// A reference to loaded scene data: a template (owned by its scene's data, which the engine
/// keeps until the next scene load) or an asset (owned by the scene source's asset store, which
/// outlives every scene it gave). Either outlives every object built from that data, so a
/// component's field is safe for the component's life; a copy kept past its scene is not. Missing
/// only when never set.
template <class T>
class AssetRef {
 public:
  AssetRef() = default;
  AssetRef(const T* target) : target_(target) {}  // NOLINT
  AssetRef& operator=(const T* target) {
    target_ = target;
    return *this;
  }
  const T* get() const { return target_; }
  bool isMissing() const { return target_ == nullptr; }
  explicit operator bool() const { return target_ != nullptr; }
  const T& operator*() const { return require(); }
  const T* operator->() const { return &require(); }
  const T& require() const {
    if (target_ == nullptr) throw MissingReferenceError(label_);
    return *target_;
  }
  void setLabel(const char* label) { label_ = label; }
  const char* label() const { return label_; }

 private:
  const T* target_ = nullptr;
  const char* label_ = nullptr;
};

}  // namespace runner
