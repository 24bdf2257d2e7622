#pragma once
/// ResultPanel: fills the goal's result panel with the run's time, health left and hits taken.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;
class Text;

/// On an object that stays shown through the run (the result panel itself is hidden until the
/// goal). Notes the game time when the player's `start` first rises and counts the hits as the
/// health falls; in the first frame the stage manager reports the stage cleared, writes
/// "Time 9.8 s", "Health 100" and "Hits 0" into its three labels, once. Reads the game's state
/// only; changes nothing but the labels.
class ResultPanel : public Behaviour {
 public:
  static void describe(Describe<ResultPanel>& d);

 protected:
  /// Notes the starting health.
  void onStart() override;
  /// Watches the run until the goal, then writes the labels.
  void onUpdate() override;

 private:
  /// The character whose run is shown; its `gameManager` says when the stage is cleared.
  Ref<PlayerScript> playerScript;
  /// Labels for the time from the start, the health left and the hits taken.
  Ref<Text> timeText;
  Ref<Text> healthText;
  Ref<Text> hitsText;

  /// The run has begun; `startTime` holds the game time of its first frame.
  bool running = false;
  float startTime = 0.0f;
  /// The health seen in the last frame, to tell a hit.
  float lastHealth = 0.0f;
  std::int32_t hits = 0;
  /// The labels are written; nothing more happens.
  bool written = false;
};

}  // namespace runner
