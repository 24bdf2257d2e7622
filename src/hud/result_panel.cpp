/*
 * Follows the player's run from frame to frame and fills three labels once the stage is cleared.
 * Each update notes the start, adds up hits from the change in health, and stops there until the
 * clear; `written` then ends all further work.
 */
#include "hud/result_panel.hpp"

#include <cstdio>
#include <string_view>

#include "engine/time.hpp"
#include "engine/ui.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

namespace {
// The part of `buffer` that snprintf wrote (`n` as it returned it, cut to the buffer).
template <std::size_t N>
std::string_view printed(const char (&buffer)[N], int n) {
  if (n < 0) return {};
  // snprintf returns the length it wanted: 40 for a 32-byte buffer is cut to the 31 characters
  // that fit.
  return {buffer, static_cast<std::size_t>(n) < N ? static_cast<std::size_t>(n) : N - 1};
}
}  // namespace

void ResultPanel::describe(Describe<ResultPanel>& d) {
  d.type("ResultPanel");
  d.field<&ResultPanel::playerScript>("playerScript");
  d.field<&ResultPanel::timeText>("timeText");
  d.field<&ResultPanel::healthText>("healthText");
  d.field<&ResultPanel::hitsText>("hitsText");
  d.state<&ResultPanel::running>("running");
  d.state<&ResultPanel::startTime>("startTime");
  d.state<&ResultPanel::lastHealth>("lastHealth");
  d.state<&ResultPanel::hits>("hits");
  d.state<&ResultPanel::written>("written");
}

void ResultPanel::onStart() { lastHealth = playerScript->playerHelth; }

void ResultPanel::onUpdate() {
  if (written) return;
  const PlayerScript& player = *playerScript;
  if (!running && player.start) {
    running = true;
    startTime = time().time;
  }
  // Counted before the check for the clear, so a hit in the goal's own frame is included;
  // `lastHealth` must move on only afterwards.
  hits += player.hitsSince(lastHealth);
  lastHealth = player.playerHelth;
  if (!player.gameManager->stageCear) return;
  written = true;
  // A stage cleared before the run began shows 0.0 s.
  const float seconds = running ? time().time - startTime : 0.0f;
  const float health = player.playerHelth > 0.0f ? player.playerHelth : 0.0f;
  // Formatted on the stack; each label's own storage is reused.
  char buffer[32];
  timeText->setText(printed(buffer, std::snprintf(buffer, sizeof buffer, "Time %.1f s", static_cast<double>(seconds))));
  healthText->setText(printed(buffer, std::snprintf(buffer, sizeof buffer, "Health %.0f", static_cast<double>(health))));
  hitsText->setText(printed(buffer, std::snprintf(buffer, sizeof buffer, "Hits %d", hits)));
}

}  // namespace runner
