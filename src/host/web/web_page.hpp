#pragma once
/// The page's side of the browser build: functions of its JavaScript library (runner_web.js).
#include <cstdint>

extern "C" {
/// Plays a one-shot clip through the page's audio (silent until the first touch or click has
/// started it, as browsers require). The clip's samples are copied once per path.
void runner_web_play_sound(const char* path, const std::int16_t* samples, int sampleCount, int channels,
                           int sampleRate, float volume);
/// Lets the page's sounds be heard (1) or silences them, those sounding now included (0).
void runner_web_set_sound(int on);
/// A vibration of `milliseconds`, where the browser offers navigator.vibrate (nothing elsewhere).
void runner_web_vibrate(int milliseconds);
/// Mounts the browser's stored copy of `dataFolder`, reads it in and then calls
/// runner_web_begin (asynchronously); from then on each change in the folder is written through
/// to the browser's storage, and the attribution outbox is delivered from the page (see
/// host/web/page_delivery.hpp). Also starts sound and asks for full screen on the first tap.
void runner_web_start(const char* dataFolder);
/// The module's entry once the data folder is in (exported), with the page's
/// ?attribution-endpoint= parameter ("" for none), which goes before the start scene's endpoint
/// as `--attribution-endpoint` does on the desktop.
void runner_web_begin(const char* attributionEndpoint);
/// Shows a message over the page in place of the game (no WebGL 2, a start-up failure).
void runner_web_show_message(const char* text);
/// Writes the GL renderer string behind the browser's WebGL 2 (its unmasked name where the
/// browser tells it) into `out` of `size` bytes, "" when there is no WebGL 2.
void runner_web_renderer(char* out, int size);
/// Tells the page that a scene was loaded, a moment between runs (a new build waiting in the
/// service worker takes over then, reloading the page).
void runner_web_between_runs();
/// Tells the page that a frame was drawn (the first one hides the loading bar).
void runner_web_frame_drawn();
}
