// The animator's clips: the animation table's columns of each state played as layers that
// cross-fade (animation.hpp). The engine keeps only times and shares; a renderer poses the
// model from them (engine/model_pose.hpp), so a headless run pays for no pose.
#include <algorithm>
#include <cmath>

#include "engine/animation.hpp"

namespace runner {

// Fills blendBy_ and speedBy_ with one entry per state, -1 where none is named, so both can be
// indexed by a state's number. parameters_ and states_ must be filled first.
void Animator::resolvePlayback() {
  hasClips_ = false;
  blendBy_.clear();
  speedBy_.clear();
  auto indexOf = [&](const std::string& name) -> std::int32_t {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i < parameters_.items.size(); ++i)
      if (parameters_.items[i].name == name && parameters_.items[i].type == AnimatorParameterList::Type::Float)
        return static_cast<std::int32_t>(i);
    engine().log().warning("Animator on \"" + object().name() + "\": \"" + name + "\" is no float parameter; it is taken as 1");
    return -1;
  };
  for (const AnimatorStateList::State& st : states_.items) {
    hasClips_ = hasClips_ || !st.clips.empty();
    blendBy_.push_back(indexOf(st.blendBy));
    speedBy_.push_back(indexOf(st.speedBy));
  }
}

float Animator::parameterValue(std::int32_t index) const {
  // The -1 of an unnamed or undeclared parameter reads as 1, which leaves layerSpeed's product
  // unchanged.
  return index >= 0 ? values_[static_cast<std::size_t>(index)] : 1.0f;
}

float Animator::layerSpeed(const Layer& layer) const {
  const auto s = static_cast<std::size_t>(layer.state);
  const float rate = states_.items[s].speed * parameterValue(speedBy_[s]);
  // A negative rate holds the clip still: speed 1 times a parameter of -0.5 gives 0. An infinite
  // rate, or one that is not a number, also becomes 0, because once added to a layer's time it
  // would stay there.
  return std::isfinite(rate) ? std::max(rate, 0.0f) : 0.0f;
}

void Animator::startLayer(std::int32_t state) {
  if (!hasClips_ || states_.items[static_cast<std::size_t>(state)].clips.empty()) return;
  // A state that returns after one without clips finds its own layer still on top and goes on from
  // the same time.
  if (layerCount_ > 0 && layers_[0].state == state) return;  // the same clips play on
  const float fade = states_.items[static_cast<std::size_t>(state)].fade;
  // With no fade, or nothing to fade from, the new layer starts whole and replaces the stack.
  if (fade <= 0.0f || layerCount_ == 0) {
    layers_[0] = {state, 0.0f, 1.0f};
    layerCount_ = 1;
    return;
  }
  // Older layers move down; past the last slot the oldest goes, and the one left at the bottom
  // is whole.
  layerCount_ = std::min(layerCount_ + 1, kMaxLayers);
  // Copying from the bottom up reads each layer before it is overwritten. With four playing, the
  // first three move to slots 1 to 3 and the fourth is lost.
  for (std::size_t i = layerCount_ - 1; i > 0; --i) layers_[i] = layers_[i - 1];
  layers_[layerCount_ - 1].blend = 1.0f;
  layers_[0] = {state, 0.0f, 0.0f};
}

void Animator::advance(float seconds) {
  resolve();
  if (layerCount_ > 0) {
    for (std::size_t i = 0; i < layerCount_; ++i) layers_[i].time += seconds * layerSpeed(layers_[i]);
    Layer& top = layers_[0];
    if (top.blend < 1.0f) {
      const float fade = states_.items[static_cast<std::size_t>(top.state)].fade;
      top.blend = fade > 0.0f ? std::min(1.0f, top.blend + seconds / fade) : 1.0f;
      if (top.blend >= 1.0f) layerCount_ = 1;  // faded in: the ones below no longer show
    }
  }
  const std::int32_t before = current_;
  // The state is chosen after the clips have moved, so a layer started here begins at time 0 and
  // first advances in the next frame.
  updateState();
  if (current_ >= 0 && current_ != before) startLayer(current_);
}

std::span<const Animator::ClipPlay> Animator::playing(const Model& model) const {
  if (layerCount_ == 0) return {};
  if (clipsOf_ != model.serial) {
    clipsOf_ = model.serial;
    clipIndex_.clear();
    clipStart_.clear();
    for (const AnimatorStateList::State& st : states_.items) {
      clipStart_.push_back(static_cast<std::uint32_t>(clipIndex_.size()));
      for (const AnimatorStateList::ClipUse& use : st.clips) clipIndex_.push_back(model.findClip(use.clip));
    }
    clipStart_.push_back(static_cast<std::uint32_t>(clipIndex_.size()));
  }
  std::size_t n = 0;
  float left = 1.0f;  // the share not yet given to newer layers
  for (std::size_t l = 0; l < layerCount_; ++l) {
    const Layer& layer = layers_[l];
    // Each layer takes its part of what the newer ones left, and the last takes the rest. Blends
    // of 0.25, 0.5 and 1 give shares of 0.25, 0.375 and 0.375.
    const float share = l + 1 == layerCount_ ? left : left * layer.blend;
    left -= share;
    const auto s = static_cast<std::size_t>(layer.state);
    const AnimatorStateList::State& st = states_.items[s];
    const float by = parameterValue(blendBy_[s]);
    float total = 0.0f;
    for (const AnimatorStateList::ClipUse& use : st.clips) total += use.weight;
    for (std::size_t k = 0; k < st.clips.size() && k < kMaxClipsPerState; ++k) {
      float w = 0.0f;
      if (!st.blendBy.empty()) {
        // Each clip is whole at its "at" and shares the span to each neighbour linearly.
        const float at = st.clips[k].at;
        const float below = k > 0 ? st.clips[k - 1].at : at;
        const float above = k + 1 < st.clips.size() ? st.clips[k + 1].at : at;
        // The clips must be listed by rising "at". With 0.3 and 0.9, a parameter of 0.6 gives each
        // clip 0.3 / 0.6 = 0.5, and 0.1 gives all to the first.
        if (by == at || (k == 0 && by < at) || (k + 1 == st.clips.size() && by > at)) w = 1.0f;
        else if (by < at && by > below) w = (by - below) / (at - below);
        else if (by > at && by < above) w = (above - by) / (above - at);
      } else {
        w = total > 0.0f ? st.clips[k].weight / total : 1.0f / static_cast<float>(st.clips.size());
      }
      const std::int32_t clip = clipIndex_[clipStart_[s] + k];
      // The negated test also drops a weight that is not a number.
      if (clip < 0 || !(w * share > 0.0f)) continue;
      const float duration = model.clips[static_cast<std::size_t>(clip)].duration;
      float t = layer.time;
      // fmod by a length of 0 would not give a number. At time 2.5 a clip of 1 second shows 0.5
      // when looped, else its end.
      if (duration <= 0.0f) t = 0.0f;
      else if (st.loop) t = std::fmod(t, duration);
      else t = std::min(t, duration);
      playing_[n++] = {clip, t, w * share};
    }
  }
  // The span points into playing_, so the next call overwrites what it shows.
  return {playing_.data(), n};
}

void Animator::watchLayers(std::string& out) const {
  out += '[';
  for (std::size_t l = 0; l < layerCount_; ++l) {
    if (l > 0) out += ',';
    out += '[';
    appendJsonString(out, states_.items[static_cast<std::size_t>(layers_[l].state)].name);
    out += ',';
    appendFloat(out, layers_[l].time);
    out += ',';
    appendFloat(out, layers_[l].blend);
    out += ']';
  }
  out += ']';
}

}  // namespace runner
