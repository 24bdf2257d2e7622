/*
 * Registers the player behaviour with the engine's reflection and prepares it for its first frame
 * step. The description ties each listed member to the name that scenes, controls and delayed
 * calls use for it. The set-up then finds the components on the character's own object, resolves
 * the animator parameters into anim_, takes the starting positions for the speed measurements and
 * builds the hidden dash aura. The frame step and the contact handlers use these results without
 * looking them up again, so the set-up has to run before them.
 */
#include "player/player_script.hpp"

#include "engine/animation.hpp"
#include "engine/audio.hpp"
#include "engine/physics.hpp"
#include "engine/ui.hpp"
#include "stage/game_manager.hpp"

namespace runner {

// Members registered with field can be set by the scene, while state marks the behaviour's own
// running values. DamageImg is private yet a field, because the scene supplies it. anim_ is not
// registered; onStart fills it.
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
  // recoverRunSpeed does not wait for start: from 0 toward 0.8 at 0.5 per second, the speed is
  // full after 1.6 s, even if the run has not begun.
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
  // showHealth writes through this reference in every frame step, also before the run, and does
  // not test it first.
  d.field<&PlayerScript::hpSlider>("hpSlider", FieldRule::ReadEveryFrame);
  d.field<&PlayerScript::startButton>("startButton");
  d.field<&PlayerScript::slideButton>("slideButton");
  d.field<&PlayerScript::playerLife_1>("playerLife_1");
  d.field<&PlayerScript::playerLife_2>("playerLife_2");
  d.field<&PlayerScript::playerLife_3>("playerLife_3");
  d.field<&PlayerScript::gameManager>("gameManager", FieldRule::ReadEveryFrame);
  d.field<&PlayerScript::speedUpWind>("speedUpWind");
  d.state<&PlayerScript::currentEffect>("currentEffect");
  d.state<&PlayerScript::activeAura>("activeAura");
  d.field<&PlayerScript::dashAuraPrefab>("dashAuraPrefab");
  d.field<&PlayerScript::jumpEfect>("jumpEfect");
  d.field<&PlayerScript::speedMeterText>("speedMeterText");
  d.field<&PlayerScript::landingSE>("landingSE");
  d.field<&PlayerScript::damageSE>("damageSE");
  d.state<&PlayerScript::audioSource>("audioSource");
  d.state<&PlayerScript::lastTapTime>("lastTapTime");
  d.state<&PlayerScript::doubleTapThreshold>("doubleTapThreshold");
  d.state<&PlayerScript::airTimer>("airTimer");
  d.state<&PlayerScript::groundContacts>("groundContacts");
  d.state<&PlayerScript::inputDelta>("inputDelta");
  d.state<&PlayerScript::previousPos>("previousPos");
  d.state<&PlayerScript::currentPos>("currentPos");
  d.state<&PlayerScript::prevPosition>("prevPosition");
  d.state<&PlayerScript::speedGetPos>("speedGetPos");
  d.state<&PlayerScript::playerRb>("playerRb");
  d.state<&PlayerScript::animator>("animator");
  d.field<&PlayerScript::DamageImg>("DamageImg", FieldRule::ReadEveryFrame);
  d.field<&PlayerScript::goal>("goal");
  d.state<&PlayerScript::moveToGoalX>("moveToGoalX");
  d.field<&PlayerScript::alignSpeed>("alignSpeed");
  d.setsAnimatorParameters(kAnimatorParameters);
  d.method<&PlayerScript::startMove>("startMove");
  d.method<&PlayerScript::OnButtonDown>("OnButtonDown");
  d.method<&PlayerScript::OnButtonUp>("OnButtonUp");
  // climbOrCheckGround requests this by string through invoke, and LaidingStart requests
  // LaidingEnd the same way, so a renamed method needs its string changed here and in those calls.
  d.method<&PlayerScript::LaidingStart>("LaidingStart");
  d.method<&PlayerScript::LaidingEnd>("LaidingEnd");
  d.method<&PlayerScript::Damaged>("Damaged");
  d.method<&PlayerScript::minusLife>("minusLife");
  d.method<&PlayerScript::FallnMiss>("FallnMiss");
  d.method<&PlayerScript::MIss>("MIss");
  d.method<&PlayerScript::NextStage>("NextStage");
}

void PlayerScript::onStart() {
  audioSource = getComponent<AudioSource>();
  animator = getComponent<Animator>();
  playerRb = getComponent<Rigidbody>();
  // Names are looked up once here; without an animator the first use of one reports it.
  if (Animator* a = animator.get()) {
    // The order must follow kAnimatorParameters, since slot i receives name i: slot 1 is clim and
    // takes "Clim", slot 8 is run and takes "run".
    AnimatorParam* const slots[] = {&anim_.start,   &anim_.clim, &anim_.firstAirJump, &anim_.isGround, &anim_.airDrop,
                                    &anim_.landing, &anim_.miss, &anim_.goal,         &anim_.run};
    // Compares only the counts, 9 and 9; two swapped entries still compile and would drive each
    // other's animation.
    static_assert(std::size(slots) == std::size(kAnimatorParameters));
    for (std::size_t i = 0; i < std::size(slots); ++i) *slots[i] = a->param(kAnimatorParameters[i]);
  }

  SceneObject& self = object();
  // Without this the first step would measure its "run" speed from the world origin.
  prevPosition = self.position();
  // Stays at this place until the first read-out of the run, so a drop onto the ground before the
  // start counts in that first figure.
  speedGetPos = self.position();
  // The same transparent black that fadeDamageFlash fades toward, so nothing shows until Damaged
  // colours the image.
  DamageImg->setColor(Color{0.0f, 0.0f, 0.0f, 0.0f});
  // Sets only the bar's range; playerHelth keeps its own value and is not filled from the maximum.
  hpSlider->setMaxValue(playerMaxHelth);

  // Made with a world yaw of -180 (not relative to the character's facing), then attached so that
  // it moves and turns with the character, 1.5 units behind it.
  SceneObject& aura = instantiate(*dashAuraPrefab, self.position() - self.forward() * 1.5f,
                                  eulerDegrees(0.0f, -180.0f, 0.0f));
  activeAura = &aura;
  aura.setParent(&self);
  // followDashWithAura acts only when dashOn changes, so an aura left visible here would stay on
  // until the first dash ended.
  aura.setActive(false);
}

}  // namespace runner
