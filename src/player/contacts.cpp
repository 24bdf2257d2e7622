// How the character answers the course: ground contacts and the tagged trigger volumes.
#include "engine/animation.hpp"
#include "engine/physics.hpp"
#include "engine/scene/blueprint.hpp"
#include "engine/time.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void PlayerScript::onContactBegin(const Contact& contact) {
  if (contact.compareTag("Ground")) {
    ++groundContacts;
    isGround = true;
  }
}

void PlayerScript::onContactEnd(const Contact& contact) {
  if (!contact.compareTag("Ground")) return;
  // Where ground pieces touch, the character stands on the next one before it leaves the last:
  // it is off the ground only when no ground contact is left.
  if (groundContacts > 0) --groundContacts;
  if (groundContacts == 0) {
    isGround = false;
    laidingOn = false;  // the next ground contact plays the landing again
  }
}

void PlayerScript::onDisable() {
  // A hidden character leaves the physics world without hearing its contacts end; shown again,
  // it hears each of them begin anew.
  groundContacts = 0;
}

void PlayerScript::onTriggerEnter(const Contact& contact) {
  if (contact.compareTag("SlopeTop")) LaunchFromSlope();
  if (contact.compareTag("DashRing")) {
    // dashTimer keeps counting: a second ring does not lengthen the dash.
    dashOn = true;
    secondDashOn = true;
    therdDashOn = true;
  }
  if (contact.compareTag("Obstacles")) {
    leaningBack = true;  // LeaningBackTimer keeps counting likewise
    Damaged();
  }
  if (contact.compareTag("GoalLine")) moveToGoalX = true;
  if (contact.compareTag("Goal")) {
    gameManager->stageCear = true;
    vibrate(kGoalVibration);
    start = false;
    runSpeed = 0.0f;
    animator->setBool(anim_.goal, true);
  }
}

void PlayerScript::onTriggerStay(const Contact& contact) {
  if (contact.compareTag("DamageZoneArea")) {
    // Time inside adds up across visits: leaving does not reset the timer.
    damageZoneTimer += time().deltaTime;
    if (damageZoneTimer > 1.0f) {
      Damaged();
      damageZoneTimer = 0.0f;
    }
  }
  if (contact.compareTag("WallTriger")) {
    climOn = true;
    runSpeed = 0.0f;
    defaultRunSpeed = climbSpeed;
    ClimbWall();
  }
}

void PlayerScript::onTriggerExit(const Contact& contact) {
  if (contact.compareTag("WallTriger")) {
    climOn = false;
    animator->setBool(anim_.clim, false);
    playerRb->setVelocity(Vec3(0.0f));
    // The fixed running speed, not the scene's value: leaving a wall always restores 0.8.
    defaultRunSpeed = 0.8f;
  }
}

void PlayerScript::ClimbWall() {
  SceneObject& self = object();
  Vec3 p = self.position();
  p.y += 30.0f * time().deltaTime;  // called once per physics step: 30 units per second
  self.setPosition(p);
}

void PlayerScript::LaunchFromSlope() {
  SceneObject& self = object();
  // runSpeed stands in as a velocity here; the whole velocity is replaced.
  playerRb->setVelocity(self.forward() * runSpeed + Vec3(0.0f, 15.0f, 0.0f));
  instantiate(*jumpEfect, self.position(), identityRotation());
  isLaunching = true;
  startSequence(ResetLaunchingFlag());
}

Sequence PlayerScript::ResetLaunchingFlag() {
  // Each launch runs its own; an earlier one may clear the flag a later launch set.
  co_await WaitSeconds(0.01f);
  isLaunching = false;
}

}  // namespace runner
