#pragma once
/// ZoneWallView: shows the chasing damage zone as a translucent wall the camera can see.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;

/// On the damage zone's object, beside DamegeZoneScript; presentation only (it places and sizes
/// the `wall` object and tints the `warning`, never the zone). The zone creeps at a fixed speed
/// while the character runs faster, so its front is behind the camera for most of a run, where no
/// picture shows it. While the run is on, the wall stands at the zone's front where that is at
/// least `nearest` ahead of the camera, full height; otherwise it stands at `nearest` (just inside
/// the view's lower edge, behind the character), low, and rises to full height over the last
/// `rise` units the zone's front closes in; farther back than `hideBeyond` (when positive) it is
/// not drawn, leaving the bottom of the screen, where the thumb steers, clear. Hidden before the
/// run, and with the zone when the stage hides it.
///
/// The `warning` (optional) is a UI object whose child images line the screen's edges: while the
/// zone's front is within `warnWithin` behind the character they show, the stronger the closer,
/// pulsing `pulseRate` times a second; otherwise they are clear.
class ZoneWallView : public Behaviour {
 public:
  /// The object drawn as the wall: a child of the zone whose box renderer is 1 unit high, scaled
  /// up by its local y scale. Not tested; the scene must set it.
  Ref<SceneObject> wall;
  /// The camera whose view the wall keeps to; when missing, the wall stands at the zone's front.
  Ref<SceneObject> viewCamera;
  /// Source of `start`; not tested, the scene must set it.
  Ref<PlayerScript> playerScript;
  /// Where the zone's front face is, ahead of its position along z (half its trigger's depth).
  float zoneFront = 10.0f;
  /// The wall stands at least this far ahead of the camera along z.
  float nearest = 4.5f;
  /// The wall's height while the zone's front is `rise` or more behind that place.
  float lowHeight = 1.0f;
  /// The wall's height once the zone's front has come to that place.
  float fullHeight = 16.0f;
  /// How far behind that place the zone's front starts to raise the wall.
  float rise = 12.0f;
  /// The wall's foot, below the height the zone takes (the character's centre): its feet.
  float groundBelow = 1.0f;
  /// The wall is not drawn while the zone's front is farther than this behind the place it
  /// would stand; 0 draws it however far back the zone is.
  float hideBeyond = 0.0f;
  /// The edge images (children of this object) tinted as the zone nears; may be missing.
  Ref<SceneObject> warning;
  /// How far behind the character the zone's front starts the warning.
  float warnWithin = 20.0f;
  /// The edge images' alpha with the zone's front at the character, at the top of a pulse.
  float warningAlpha = 0.6f;
  /// Pulses of the warning per second.
  float pulseRate = 1.5f;

  static void describe(Describe<ZoneWallView>& d);

 protected:
  /// After the zone and the camera have moved for the frame.
  void onLateUpdate() override;
  /// The zone hidden (the stage cleared): the warning goes with it.
  void onDisable() override;

 private:
  /// Sets the alpha of the warning's edge images, keeping their colour.
  void tintWarning(float alpha);
};

}  // namespace runner
