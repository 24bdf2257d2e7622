#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/assets.hpp"
#include "host/core/anti_aliasing.hpp"
#include "host/window/sdl_platform.hpp"

#if RUNNER_HAS_INSPECTOR
#include <imgui.h>
#include <backends/imgui_impl_sdl.h>
#endif

namespace runner {
namespace {

/// Mixes one-shot clips into the device's stream. Voices live in a fixed array so that starting
/// a sound never allocates; when all are busy the oldest is replaced.
class Mixer {
 public:
  static constexpr std::size_t kVoices = 32;

  bool open() {
    if (openDevice()) return true;
    // No sound card: the dummy driver keeps the same code path, silently.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    return openDevice();
  }
  void close() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
  }

  void play(const AudioClip& clip, float volume) {
    if (device_ == 0 || clip.samples.empty() || clip.channels <= 0 || clip.sampleRate <= 0) return;
    SDL_LockAudioDevice(device_);
    Voice& v = voices_[next_];
    next_ = (next_ + 1) % kVoices;
    v = Voice{&clip, 0.0, static_cast<double>(clip.sampleRate) / rate_, volume};
    SDL_UnlockAudioDevice(device_);
  }
  /// Muting drops every voice sounding now.
  void setMuted(bool muted) {
    if (device_ == 0 || !muted) return;
    SDL_LockAudioDevice(device_);
    for (Voice& v : voices_) v.clip = nullptr;
    SDL_UnlockAudioDevice(device_);
  }

 private:
  bool openDevice() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &Mixer::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    rate_ = have.freq;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  struct Voice {
    const AudioClip* clip = nullptr;
    double position = 0.0;  // in source frames
    double step = 1.0;
    float volume = 1.0f;
  };

  static void callback(void* self, Uint8* stream, int bytes) {
    static_cast<Mixer*>(self)->mix(reinterpret_cast<std::int16_t*>(stream),
                                   static_cast<std::size_t>(bytes) / (2 * sizeof(std::int16_t)));
  }
  void mix(std::int16_t* out, std::size_t frames) {
    for (std::size_t f = 0; f < frames; ++f) {
      float left = 0.0f, right = 0.0f;
      for (Voice& v : voices_) {
        if (v.clip == nullptr) continue;
        const AudioClip& c = *v.clip;
        const std::size_t frame = static_cast<std::size_t>(v.position);
        const std::size_t count = c.samples.size() / static_cast<std::size_t>(c.channels);
        if (frame >= count) {
          v.clip = nullptr;
          continue;
        }
        const std::int16_t* s = &c.samples[frame * static_cast<std::size_t>(c.channels)];
        left += s[0] * v.volume;
        right += (c.channels > 1 ? s[1] : s[0]) * v.volume;
        v.position += v.step;
      }
      out[2 * f] = static_cast<std::int16_t>(std::clamp(left, -32768.0f, 32767.0f));
      out[2 * f + 1] = static_cast<std::int16_t>(std::clamp(right, -32768.0f, 32767.0f));
    }
  }

  SDL_AudioDeviceID device_ = 0;
  int rate_ = 44100;
  std::array<Voice, kVoices> voices_{};
  std::size_t next_ = 0;
};

class SdlPlatform final : public Platform {
 public:
  ~SdlPlatform() override {
    mixer_.close();
    closeWindow();
    SDL_Quit();
  }

  Result<void> open(const WindowOptions& options) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
      return fail(std::string("cannot start the video system: ") + SDL_GetError());
    }
    // With no reachable display SDL falls back to a driver that shows nothing; unless that was
    // asked for (SDL_VIDEODRIVER), a window nobody can see is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (asked == nullptr || *asked == '\0') &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
      return fail(std::string("cannot start the video system: no display can be reached (SDL chose \"") + driver + "\")");
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // Multisampled where the context offers it and the renderer draws it cheaply: the window is
    // opened hidden with 4 samples, and again without them on a software rasteriser or when no
    // multisampled context can be had.
    if (auto opened = openWindow(options, kWantedSamples); !opened) return opened;
    int offered = 0;
    if (SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &offered) != 0) offered = 0;
    sampling_ = chooseSamples(rendererName());
    if (sampling_.samples == 0 && offered > 0)
      if (auto opened = openWindow(options, 0); !opened) return opened;
    sampling_.samples = std::min(sampling_.samples, offered);
    SDL_ShowWindow(window_);
    SDL_GL_SetSwapInterval(0);  // the host paces frames itself, to the game's target rate
    mixer_.open();
    return ok();
  }

  bool pollEvents(PlatformInput& input) override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    // SDL stamps events in milliseconds of its own tick count; they are put on now()'s clock by
    // their age.
    const double polled = now();
    const Uint32 ticks = SDL_GetTicks();
    SDL_Event e;
    bool running = true;
    while (SDL_PollEvent(&e) != 0) {
      const Uint32 age = ticks - std::min(ticks, e.common.timestamp);
      const double at = polled - static_cast<double>(age) / 1000.0;
      // A press over one of the inspector's windows is the inspector's, not the game's.
      const bool uiTakesPress = uiTakes(e);
      switch (e.type) {
        case SDL_QUIT: running = false; break;
        case SDL_KEYDOWN:
          if (e.key.repeat != 0) break;
          if (e.key.keysym.sym == SDLK_F1) ++input.inspectorKey;
          if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_p) input.addPauseKey(at);
          break;
        case SDL_WINDOWEVENT:
          switch (e.window.event) {
            // The game waits behind its pause panel until the player resumes it.
            case SDL_WINDOWEVENT_FOCUS_LOST:
            case SDL_WINDOWEVENT_MINIMIZED: input.addApp(at, AppEvent::Pause); break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
            case SDL_WINDOWEVENT_RESTORED: input.redraw = true; break;
            case SDL_WINDOWEVENT_SIZE_CHANGED:
              SDL_GetWindowSize(window_, &w, &h);
              input.redraw = true;
              break;
            case SDL_WINDOWEVENT_EXPOSED: input.redraw = true; break;
            default: break;
          }
          break;
        // Touches also arrive as synthetic mouse events; those are left out so a tap counts once.
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT && !uiTakesPress)
            pointer(input, at, PointerEvent::Kind::Down, Vec2(e.button.x, h - e.button.y));
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID && press_.held())
            pointer(input, at, PointerEvent::Kind::Move, Vec2(e.motion.x, h - e.motion.y));
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            pointer(input, at, PointerEvent::Kind::Up, Vec2(e.button.x, h - e.button.y));
          break;
        case SDL_FINGERDOWN:
          if (!press_.held() && !uiTakesPress) {
            finger_ = e.tfinger.fingerId;
            pointer(input, at, PointerEvent::Kind::Down, fingerPoint(e.tfinger, w, h));
          }
          break;
        case SDL_FINGERMOTION:
          if (press_.held() && e.tfinger.fingerId == finger_)
            pointer(input, at, PointerEvent::Kind::Move, fingerPoint(e.tfinger, w, h));
          break;
        case SDL_FINGERUP:
          if (press_.held() && e.tfinger.fingerId == finger_)
            pointer(input, at, PointerEvent::Kind::Up, fingerPoint(e.tfinger, w, h));
          break;
        default: break;
      }
    }
    input.screenWidth = w;
    input.screenHeight = h;
    return running;
  }

  void drawableSize(int& width, int& height) const override {
    SDL_GL_GetDrawableSize(window_, &width, &height);
  }
  void present() override { SDL_GL_SwapWindow(window_); }
  double now() const override {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
  }
  void waitUntil(double seconds) override {
    // Sleep most of the way (waking for an event), then spin the last millisecond or so for an
    // even frame rhythm.
    for (double left = seconds - now(); left > 0.0; left = seconds - now()) {
      if (left <= 0.002) continue;
      const double ms = std::min((left - 0.001) * 1000.0, 1000.0);
      if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms)) == 1) return;
    }
  }
  void playSound(const AudioClip& clip, float volume) override { mixer_.play(clip, volume); }
  void setSoundOn(bool on) override { mixer_.setMuted(!on); }
  SampleChoice sampling() const override { return sampling_; }

#if RUNNER_HAS_INSPECTOR
  bool setUiActive(bool on) override {
    if (on && !uiAttached_) uiAttached_ = ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    uiOn_ = on && uiAttached_;
    return uiOn_;
  }
  void newUiFrame() override {
    if (uiOn_) ImGui_ImplSDL2_NewFrame();
  }
  void detachUi() override {
    if (uiAttached_) ImGui_ImplSDL2_Shutdown();
    uiAttached_ = uiOn_ = false;
  }
#endif

 private:
  /// A hidden window with a GL 3.3 core context drawing `samples` per pixel (or none, when that
  /// many cannot be had), replacing any opened before; false with a reason in `error`.
  Result<void> openWindow(const WindowOptions& options, int samples) {
    closeWindow();
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
    window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, options.width,
                               options.height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN);
    if (window_ != nullptr) context_ = SDL_GL_CreateContext(window_);
    if (context_ != nullptr) return ok();
    if (samples > 0) return openWindow(options, 0);
    return fail(window_ == nullptr ? std::string("cannot open a window: ") + SDL_GetError()
                                   : std::string("cannot create a GL 3.3 core context: ") + SDL_GetError());
  }
  void closeWindow() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    context_ = nullptr;
    window_ = nullptr;
  }
  /// The current context's GL renderer string ("" when it gives none).
  static std::string_view rendererName() {
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kRenderer = 0x1F01;  // GL_RENDERER
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = getString != nullptr ? getString(kRenderer) : nullptr;
    return name != nullptr ? std::string_view(reinterpret_cast<const char*>(name)) : std::string_view();
  }

  /// Hands the event to the UI while it is on; true for a press that lands on one of its windows.
  bool uiTakes(const SDL_Event& e) {
#if RUNNER_HAS_INSPECTOR
    if (!uiOn_) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    return (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_FINGERDOWN) && ImGui::GetIO().WantCaptureMouse;
#else
    (void)e;
    return false;
#endif
  }
  static Vec2 fingerPoint(const SDL_TouchFingerEvent& f, int w, int h) {
    return Vec2(f.x * static_cast<float>(w), (1.0f - f.y) * static_cast<float>(h));
  }
  void pointer(PlatformInput& input, double at, PointerEvent::Kind kind, Vec2 p) { press_.add(input, at, kind, p); }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  SampleChoice sampling_;
  Mixer mixer_;
  PointerPress press_;
  SDL_FingerID finger_ = 0;
  bool uiAttached_ = false, uiOn_ = false;
};

}  // namespace

Result<std::unique_ptr<Platform>> makeSdlPlatform(const WindowOptions& options) {
  auto p = std::make_unique<SdlPlatform>();
  if (auto opened = p->open(options); !opened) return opened.failure();
  return std::unique_ptr<Platform>(std::move(p));
}

}  // namespace runner
