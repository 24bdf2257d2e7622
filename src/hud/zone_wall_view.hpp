#pragma once
/// ZoneWallView: shows the chasing damage zone as a translucent wall the camera can see.
#include "engine/component.hpp"
#include "engine/ref.hpp"
#include "engine/reflect.hpp"

namespace runner {

class PlayerScript;

/// On the damage zone's object, beside DamegeZoneScript; presentation only (it places and sizes
/// the `wall` object, never the zone). The zone creeps at a fixed speed while the character runs
/// faster, so its front is behind the camera for most of a run, where no picture shows it. While
/// the run is on, the wall stands at the zone's front where that is at least `nearest` ahead of
/// the camera, full height; otherwise it stands at `nearest` (just inside the view's lower edge,
/// behind the character), low, and rises to full height over the last `rise` units the zone's
/// front closes in. Hidden before the run, and with the zone when the stage hides it.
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

  static void describe(Describe<ZoneWallView>& d);

 protected:
  /// After the zone and the camera have moved for the frame.
  void onLateUpdate() override;
};

}  // namespace runner
