/*
 * Moves the app through launch, patch and play, and forwards frame updates and the final stop to
 * the current state. The table owns the states, while currentState merely points into it. Init
 * must run before Start. The launch and patch states change state inside their own OnEnter, so one
 * Start call nests through to play.
 */
#include "host/game_state.h"

void GameLaunchState::OnEnter() { GameStateManager::Instance()->ChangeState(EGameState::PatchState); }

void GamePatchState::OnEnter() { GameStateManager::Instance()->ChangeState(EGameState::PlayState); }

void GameStateManager::Init() {
  // States replaced here may still be running an OnEnter further up the stack; keep the old table
  // alive until this call returns.
  auto old = std::move(allGameStates);
  allGameStates.clear();
  allGameStates[EGameState::LaunchState] = std::make_unique<GameLaunchState>();
  allGameStates[EGameState::PatchState] = std::make_unique<GamePatchState>();
  allGameStates[EGameState::PlayState] = playStateFactory ? playStateFactory() : std::make_unique<GameBaseState>();
  if (currentState) {
    bool kept = false;
    // The old table still holds its objects, so a new state cannot reuse an old address and pass
    // for the current one.
    for (auto& [_, s] : allGameStates) kept = kept || s.get() == currentState;
    if (!kept) currentState = nullptr;
  }
}

GameBaseState* GameStateManager::GetState(EGameState state) const {
  auto it = allGameStates.find(state);
  return it == allGameStates.end() ? nullptr : it->second.get();
}

std::unique_ptr<GameBaseState> GameStateManager::ReplaceState(EGameState type, std::unique_ptr<GameBaseState> state) {
  std::unique_ptr<GameBaseState>& slot = allGameStates[type];
  std::unique_ptr<GameBaseState> old = std::move(slot);
  slot = std::move(state);
  // The caller now owns the old state and may destroy it, so the pointer is dropped; OnExit is not
  // called.
  if (old && currentState == old.get()) currentState = nullptr;
  return old;
}

void GameStateManager::Start() {
  currentState = GetState(EGameState::LaunchState);
  if (currentState) currentState->OnEnter();
}

void GameStateManager::ChangeState(EGameState stateType) {
  if (currentState) currentState->OnExit();
  // Set before OnEnter, because OnEnter may itself call ChangeState, which must then exit this
  // state and not the previous one.
  currentState = GetState(stateType);
  if (currentState) currentState->OnEnter();
}

void GameStateManager::Update(float deltaTime) {
  if (currentState) currentState->OnUpdate(deltaTime);
}

void GameStateManager::Stop() {
  if (currentState) currentState->OnExit();
}
