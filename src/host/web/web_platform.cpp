#include "host/web/web_platform.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "engine/assets.hpp"
#include "host/core/draw_scale.hpp"
#include "host/web/web_page.hpp"

namespace runner {
namespace {

class BrowserPlatform final : public WebPlatform {
 public:
  ~BrowserPlatform() override {
    emscripten_html5_remove_all_event_listeners();
    if (context_ > 0) emscripten_webgl_destroy_context(context_);
  }

  Result<void> open(const char* selector) {
    selector_ = selector;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    // Multisampled unless the browser draws WebGL with a software rasteriser.
    char renderer[256] = "";
    runner_web_renderer(renderer, sizeof renderer);
    sampling_ = chooseSamples(renderer);
    attributes.antialias = sampling_.samples > 0 ? EM_TRUE : EM_FALSE;
    attributes.powerPreference = EM_WEBGL_POWER_PREFERENCE_HIGH_PERFORMANCE;
    context_ = emscripten_webgl_create_context(selector, &attributes);
    if (context_ <= 0) {
      return fail("This browser offers no WebGL 2, which the game needs to draw.");
    }
    emscripten_webgl_make_context_current(context_);
    // The touch handlers keep the browser's own handling off (no scrolling, zooming or emulated
    // mouse events); the page's listeners for sound and full screen still see every touch.
    emscripten_set_touchstart_callback(selector, this, EM_FALSE, &BrowserPlatform::onTouch);
    emscripten_set_touchmove_callback(selector, this, EM_FALSE, &BrowserPlatform::onTouch);
    emscripten_set_touchend_callback(selector, this, EM_FALSE, &BrowserPlatform::onTouch);
    emscripten_set_touchcancel_callback(selector, this, EM_FALSE, &BrowserPlatform::onTouch);
    emscripten_set_mousedown_callback(selector, this, EM_FALSE, &BrowserPlatform::onMouse);
    emscripten_set_mousemove_callback(selector, this, EM_FALSE, &BrowserPlatform::onMouse);
    // A release outside the canvas still ends the press.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &BrowserPlatform::onMouse);
    emscripten_set_visibilitychange_callback(this, EM_FALSE, &BrowserPlatform::onVisibility);
    // Losing focus pauses as hiding does; Escape or P pauses and resumes.
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &BrowserPlatform::onBlur);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, EM_FALSE, &BrowserPlatform::onKey);
    EmscriptenVisibilityChangeEvent state;
    if (emscripten_get_visibility_status(&state) == EMSCRIPTEN_RESULT_SUCCESS) hidden_ = state.hidden;
    measure();
    return ok();
  }

  bool pollEvents(PlatformInput& input) override {
    input.redraw = measure() || pending_.redraw || input.redraw;
    pending_.redraw = false;
    input.events.insert(input.events.end(), pending_.events.begin(), pending_.events.end());
    pending_.events.clear();
    input.screenWidth = screenWidth_;
    input.screenHeight = screenHeight_;
    return true;
  }

  void drawableSize(int& width, int& height) const override {
    width = drawableWidth_;
    height = drawableHeight_;
  }
  // The browser shows what was drawn when the animation frame's callback returns. Each drawn
  // frame tells the drawing scale whether frames keep their time; a new scale resizes the drawing
  // buffer at once (the next frame draws it whole).
  void present() override {
    if (scale_.frameDrawn(now())) measure();
  }
  double drawScale() const override { return scale_.scale(); }
  double now() const override { return emscripten_get_now() / 1000.0; }
  // The browser paces the page by its animation frames; nothing here may block.
  void waitUntil(double) override {}
  void setSoundOn(bool on) override { runner_web_set_sound(on ? 1 : 0); }
  void vibrate(float seconds) override { runner_web_vibrate(static_cast<int>(std::lround(seconds * 1000.0f))); }
  void playSound(const AudioClip& clip, float volume) override {
    if (clip.samples.empty() || clip.channels <= 0 || clip.sampleRate <= 0) return;
    runner_web_play_sound(clip.path.c_str(), clip.samples.data(), static_cast<int>(clip.samples.size()),
                          clip.channels, clip.sampleRate, volume);
  }

  SampleChoice sampling() const override { return sampling_; }

  void setVisibilityListener(void (*listener)(bool, void*), void* data) override {
    listener_ = listener;
    listenerData_ = data;
  }

 private:
  /// The canvas's size on the page (CSS pixels) is the game's screen; its drawing buffer gets
  /// the device's pixels up to the drawing scale's ratio (host/core/draw_scale.hpp), so the
  /// picture is sharp on a high-density screen while the frames keep their time. True when the
  /// drawing buffer changed size (and lost its picture).
  bool measure() {
    double cssWidth = 0.0, cssHeight = 0.0;
    emscripten_get_element_css_size(selector_, &cssWidth, &cssHeight);
    const double ratio = scale_.pixelRatio(emscripten_get_device_pixel_ratio());
    screenWidth_ = std::max(1, static_cast<int>(std::lround(cssWidth)));
    screenHeight_ = std::max(1, static_cast<int>(std::lround(cssHeight)));
    const int width = std::max(1, static_cast<int>(std::lround(cssWidth * ratio)));
    const int height = std::max(1, static_cast<int>(std::lround(cssHeight * ratio)));
    if (width != drawableWidth_ || height != drawableHeight_) {
      emscripten_set_canvas_element_size(selector_, width, height);
      drawableWidth_ = width;
      drawableHeight_ = height;
      return true;
    }
    return false;
  }

  /// A point on the canvas (CSS pixels from its top-left) in the game's screen pixels from the
  /// bottom-left.
  Vec2 screenPoint(long x, long y) const {
    return Vec2(static_cast<float>(x), static_cast<float>(screenHeight_) - static_cast<float>(y));
  }

  void pointer(PointerEvent::Kind kind, Vec2 p) {
    if (press_.add(pending_, now(), kind, p)) last_ = p;
  }

  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto& p = *static_cast<BrowserPlatform*>(self);
    // Only the first finger steers: others are ignored until it lifts.
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      if (!t.isChanged) continue;
      const Vec2 at = p.screenPoint(t.targetX, t.targetY);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        if (p.press_.held()) continue;
        p.finger_ = t.identifier;
        p.touching_ = true;
        p.pointer(PointerEvent::Kind::Down, at);
      } else if (p.touching_ && t.identifier == p.finger_) {
        if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
          p.pointer(PointerEvent::Kind::Move, at);
        } else {
          p.touching_ = false;
          p.pointer(PointerEvent::Kind::Up, at);
        }
      }
    }
    p.lastTouch_ = emscripten_get_now();
    return EM_TRUE;
  }

  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto& p = *static_cast<BrowserPlatform*>(self);
    // A touch screen may also send mouse events for a tap; the touch already counted.
    if (p.touching_ || e->button != 0 || emscripten_get_now() - p.lastTouch_ < kTouchMouseMs) return EM_FALSE;
    switch (type) {
      case EMSCRIPTEN_EVENT_MOUSEDOWN: p.pointer(PointerEvent::Kind::Down, p.screenPoint(e->targetX, e->targetY)); break;
      case EMSCRIPTEN_EVENT_MOUSEMOVE:
        if (p.press_.held()) p.pointer(PointerEvent::Kind::Move, p.screenPoint(e->targetX, e->targetY));
        break;
      // The window's release carries no canvas position: the press ends where it last was.
      case EMSCRIPTEN_EVENT_MOUSEUP: p.pointer(PointerEvent::Kind::Up, p.last_); break;
      default: break;
    }
    return EM_FALSE;
  }

  static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
    auto& p = *static_cast<BrowserPlatform*>(self);
    const bool hidden = e->hidden != 0;
    if (hidden == p.hidden_) return EM_FALSE;
    p.hidden_ = hidden;
    // Shown again, the game waits behind its pause panel (drawn anew) for the player's resume.
    if (hidden) {
      p.pending_.addApp(p.now(), AppEvent::Pause);
    } else {
      p.pending_.redraw = true;
    }
    if (p.listener_ != nullptr) p.listener_(hidden, p.listenerData_);
    return EM_FALSE;
  }

  static EM_BOOL onBlur(int, const EmscriptenFocusEvent*, void* self) {
    auto& p = *static_cast<BrowserPlatform*>(self);
    p.pending_.addApp(p.now(), AppEvent::Pause);
    return EM_FALSE;
  }

  static EM_BOOL onKey(int, const EmscriptenKeyboardEvent* e, void* self) {
    auto& p = *static_cast<BrowserPlatform*>(self);
    if (e->repeat) return EM_FALSE;
    const std::string_view key = e->key;
    if (key != "Escape" && key != "p" && key != "P") return EM_FALSE;
    p.pending_.addPauseKey(p.now());
    return EM_TRUE;
  }

  static constexpr double kTouchMouseMs = 1000.0;

  const char* selector_ = "#canvas";
  SampleChoice sampling_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
  PlatformInput pending_;  // events since the last poll, in arrival order
  int screenWidth_ = 1, screenHeight_ = 1, drawableWidth_ = 0, drawableHeight_ = 0;
  PointerPress press_;
  DrawScale scale_;
  bool touching_ = false, hidden_ = false;
  long finger_ = 0;
  double lastTouch_ = -1e9;
  Vec2 last_{0.0f};
  void (*listener_)(bool, void*) = nullptr;
  void* listenerData_ = nullptr;
};

}  // namespace

Result<std::unique_ptr<WebPlatform>> makeWebPlatform(const char* selector) {
  auto p = std::make_unique<BrowserPlatform>();
  if (auto opened = p->open(selector); !opened) return opened.failure();
  return std::unique_ptr<WebPlatform>(std::move(p));
}

}  // namespace runner
