#include "player/player_script.hpp"

#include "engine/physics.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void PlayerScript::describe(Describe<PlayerScript>& d) {
  d.type("PlayerScript");
  d.field<&PlayerScript::start>("start");
  d.field<&PlayerScript::buttonDownFlag>("buttonDownFlag");
  d.field<&PlayerScript::isGround>("isGround");
  d.field<&PlayerScript::laidingOn>("laidingOn");
  d.field<&PlayerScript::dashOn>("dashOn");
  d.field<&PlayerScript::secondDashOn>("secondDashOn");
  d.field<&PlayerScript::therdDashOn>("therdDashOn");
  d.field<&PlayerScript::wasDash>("wasDash");
  d.field<&PlayerScript::MissCollision>("MissCollision");
  d.field<&PlayerScript::fallMiss>("fallMiss");
  d.field<&PlayerScript::leaningBack>("leaningBack");
  d.field<&PlayerScript::climOn>("climOn");
  d.field<&PlayerScript::wasGround>("wasGround");
  d.state<&PlayerScript::isLaunching>("isLaunching");
  d.field<&PlayerScript::groundCheckDistance>("groundCheckDistance");
  d.state<&PlayerScript::isEffectActive>("isEffectActive");
  d.field<&PlayerScript::runSpeed>("runSpeed");
  d.field<&PlayerScript::defaultRunSpeed>("defaultRunSpeed");
  d.field<&PlayerScript::climbSpeed>("climbSpeed");
  d.field<&PlayerScript::slideSpeed>("slideSpeed");
  d.field<&PlayerScript::dropSpeed>("dropSpeed");
  d.field<&PlayerScript::playerMaxHelth>("playerMaxHelth");
  d.field<&PlayerScript::playerHelth>("playerHelth");
  d.field<&PlayerScript::difficultLevel>("difficultLevel");
  d.field<&PlayerScript::damage>("damage");
  d.field<&PlayerScript::dashSpeed>("dashSpeed");
  d.field<&PlayerScript::dashTimer>("dashTimer");
  d.field<&PlayerScript::dashTimerLimit>("dashTimerLimit");
  d.field<&PlayerScript::dethFallLine>("dethFallLine");
  d.field<&PlayerScript::damageZoneTimer>("damageZoneTimer");
  d.field<&PlayerScript::slopeRaycastDistance>("slopeRaycastDistance");
  d.field<&PlayerScript::rotationSmoothness>("rotationSmoothness");
  d.field<&PlayerScript::currentSpeed>("currentSpeed");
  d.field<&PlayerScript::LeaningBackTimer>("LeaningBackTimer");
  d.field<&PlayerScript::LeaningBackTimerLimit>("LeaningBackTimerLimit");
  d.field<&PlayerScript::LeaningSpeed>("LeaningSpeed");
  d.field<&PlayerScript::launchPower>("launchPower");
  d.field<&PlayerScript::minX>("minX");
  d.field<&PlayerScript::maxX>("maxX");
  d.state<&PlayerScript::speedUpdateTimer>("speedUpdateTimer");
  d.state<&PlayerScript::updateInterval>("updateInterval");
  d.field<&PlayerScript::airDelay>("airDelay");
  d.field<&PlayerScript::groundLayer>("groundLayer");
  d.field<&PlayerScript::startButton>("startButton");
  d.field<&PlayerScript::slideButton>("slideButton");
  d.field<&PlayerScript::playerLife_1>("playerLife_1");
  d.field<&PlayerScript::playerLife_2>("playerLife_2");
  d.field<&PlayerScript::playerLife_3>("playerLife_3");
  d.field<&PlayerScript::gameManager>("gameManager");
  d.field<&PlayerScript::speedUpWind>("speedUpWind");
  d.state<&PlayerScript::currentEffect>("currentEffect");
  d.state<&PlayerScript::activeAura>("activeAura");
  d.field<&PlayerScript::dashAuraPrefab>("dashAuraPrefab");
  d.field<&PlayerScript::jumpEfect>("jumpEfect");
  d.field<&PlayerScript::landingSE>("landingSE");
  d.field<&PlayerScript::damageSE>("damageSE");
  d.state<&PlayerScript::lastTapTime>("lastTapTime");
  d.state<&PlayerScript::doubleTapThreshold>("doubleTapThreshold");
  d.state<&PlayerScript::airTimer>("airTimer");
  d.state<&PlayerScript::inputDelta>("inputDelta");
  d.state<&PlayerScript::previousPos>("previousPos");
  d.state<&PlayerScript::currentPos>("currentPos");
  d.state<&PlayerScript::prevPosition>("prevPosition");
  d.state<&PlayerScript::speedGetPos>("speedGetPos");
  d.state<&PlayerScript::playerRb>("playerRb");
  d.field<&PlayerScript::goal>("goal");
  d.state<&PlayerScript::moveToGoalX>("moveToGoalX");
  d.field<&PlayerScript::alignSpeed>("alignSpeed");
  d.method<&PlayerScript::startMove>("startMove");
  d.method<&PlayerScript::OnButtonDown>("OnButtonDown");
  d.method<&PlayerScript::OnButtonUp>("OnButtonUp");
  d.method<&PlayerScript::LaidingStart>("LaidingStart");
  d.method<&PlayerScript::LaidingEnd>("LaidingEnd");
  d.method<&PlayerScript::Damaged>("Damaged");
  d.method<&PlayerScript::minusLife>("minusLife");
  d.method<&PlayerScript::FallnMiss>("FallnMiss");
  d.method<&PlayerScript::MIss>("MIss");
  d.method<&PlayerScript::NextStage>("NextStage");
}

// Bodies being written; empty until then so that other folders can build against the header.
void PlayerScript::onStart() {}
void PlayerScript::onUpdate() {}
void PlayerScript::onContactBegin(const Contact&) {}
void PlayerScript::onContactEnd(const Contact&) {}
void PlayerScript::onTriggerEnter(const Contact&) {}
void PlayerScript::onTriggerStay(const Contact&) {}
void PlayerScript::onTriggerExit(const Contact&) {}
void PlayerScript::startMove() {}
void PlayerScript::OnButtonDown() {}
void PlayerScript::OnButtonUp() {}
void PlayerScript::LaidingStart() {}
void PlayerScript::LaidingEnd() {}
void PlayerScript::OnDoubleTap() {}
void PlayerScript::Down() {}
void PlayerScript::Damaged() {}
void PlayerScript::minusLife() {}
void PlayerScript::FallnMiss() {}
void PlayerScript::MIss() {}
void PlayerScript::NextStage() {}
void PlayerScript::ActivateWindEffect() {}
Sequence PlayerScript::DeactivateWindEffectSmoothly() { co_return; }
void PlayerScript::ClimbWall() {}
void PlayerScript::LaunchFromSlope() {}
Sequence PlayerScript::ResetLaunchingFlag() { co_return; }

}  // namespace runner
