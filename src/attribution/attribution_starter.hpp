#pragma once
/// The attribution start-up: connects the install-attribution service, then opens the stage.
#include <string>

#include "engine/attribution.hpp"
#include "engine/component.hpp"
#include "engine/reflect.hpp"

namespace runner {

namespace data {
struct Node;
}

/// Lives in a scene of its own that opens before the stage (never in "Proposal3" itself, where
/// each start would load the scene again without end). Connects when it starts and on every
/// resume from the background, each time ending with the load of "Proposal3".
class AttributionStarter : public Behaviour {
 public:
  /// Obtains the client for the key, sets the store to Google Play, connects, logs, then loads
  /// "Proposal3". With no client to be had it stops at once with a missing-reference error.
  void ConnectAttribution();
  /// Loads "Proposal3" in place of every open scene.
  void ChangeGameScene();

  /// Connects before the first frame.
  void onStart() override;
  /// Connects again on a resume (false); a pause (true) does nothing.
  void onAppPause(bool paused) override;

  /// Reads the key from scene data and never writes it back: traces and watches print
  /// "(hidden)" in its place.
  struct SecretText {
    static Result<std::string> read(const data::Node& json);
    static std::string format(const std::string&) { return "\"(hidden)\""; }
  };

  static void describe(Describe<AttributionStarter>& d) {
    d.type("AttributionStarter");
    d.custom<&AttributionStarter::attributionKey, SecretText>("attributionKey", FieldRule::Required);
    d.method<&AttributionStarter::ConnectAttribution>("ConnectAttribution");
    d.method<&AttributionStarter::ChangeGameScene>("ChangeGameScene");
  }

 private:
  /// The app's key for the service, from the scene. A secret: it goes to the client only.
  std::string attributionKey;
};

}  // namespace runner
