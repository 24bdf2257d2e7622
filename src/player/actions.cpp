// What the user and the frame step do to the character: the start, steering presses, the double
// tap, the landing pair, the fall-down and the reload after a miss.
#include "engine/animation.hpp"
#include "engine/engine.hpp"
#include "engine/input.hpp"
#include "engine/physics.hpp"
#include "player/player_script.hpp"
#include "stage/game_manager.hpp"

namespace runner {

void PlayerScript::startMove() {
  // A press while the character is still dropping onto the ground is refused: the control stays.
  if (isGround) {
    start = true;
    previousPos = input().pointerPosition();
    startButton->setActive(false);
    slideButton->setActive(true);
  } else {
    start = false;
  }
}

void PlayerScript::OnButtonDown() {
  // Re-basing at the press keeps the character from jumping by the travel since the release.
  previousPos = input().pointerPosition();
  buttonDownFlag = true;
}

void PlayerScript::OnButtonUp() { buttonDownFlag = false; }

void PlayerScript::OnDoubleTap() {
  if (!start) return;
  SceneObject& self = object();
  const Vec3 p = self.position();
  const Vec3 q = input().pointerPosition();
  currentPos = q;
  // Unlike the drag steering, the tap's sideways move is not held within minX..maxX.
  const float x = self.localPosition().x +
                  slideSpeed * (q.x - previousPos.x) / static_cast<float>(input().screenWidth());
  self.setLocalPosition(Vec3(x, p.y, p.z));
  previousPos = currentPos;
  if (!isGround) {
    playerRb->addForce(Vec3(0.0f, -dropSpeed, 0.0f));
    animator->setBool(anim_.airDrop, true);
  }
}

void PlayerScript::LaidingStart() {
  animator->setBool(anim_.landing, true);
  invoke("LaidingEnd", 0.0f);
}

void PlayerScript::LaidingEnd() {
  animator->setBool(anim_.landing, false);
  animator->setBool(anim_.isGround, true);
}

void PlayerScript::Down() { animator->setBool(anim_.miss, true); }

void PlayerScript::MIss() {
  // The frame step sets gameOver before it asks for this call, so its own requests leave the
  // scene as it is; only a call from scene data with the stage still open reloads.
  if (!gameManager->gameOver) engine().requestSceneLoad(engine().activeSceneName());
}

void PlayerScript::NextStage() { MIss(); }

void PlayerScript::FallnMiss() { gameManager->gameOver = true; }

}  // namespace runner
