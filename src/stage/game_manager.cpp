#include "stage/game_manager.hpp"

namespace runner {

void GameManager::onCreate() {}
void GameManager::onStart() {}
void GameManager::onUpdate() {}
void GameManager::ReStart() {}
void GameManager::GoalTextActive() {}
void GameManager::OnGoal() {}
void GameManager::SceneChenge1() {}
void GameManager::SceneChenge2() {}
Sequence GameManager::PlayCrackerEffect() { co_return; }

}  // namespace runner
