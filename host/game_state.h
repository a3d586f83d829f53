#pragma once
// The host's start-up state machine: launch, patch and play.

#include <functional>
#include <map>
#include <memory>

#include "engine/reflect/object.h"
#include "foundation/singleton.h"

enum class EGameState { LaunchState = 0, PatchState = 1, PlayState = 2 };

// Compares states by their numbers (the state table's ordering).
struct EGameStateComparer {
  bool Equals(EGameState x, EGameState y) const { return x == y; }
  int GetHashCode(EGameState x) const { return static_cast<int>(x); }
  bool operator()(EGameState x, EGameState y) const { return static_cast<int>(x) < static_cast<int>(y); }
};

class GameBaseState {
 public:
  virtual ~GameBaseState() = default;
  virtual void OnEnter() {}
  virtual void OnUpdate(float deltaTime) {}
  virtual void OnExit() {}
};

class GameLaunchState : public GameBaseState {
 public:
  void OnEnter() override;
};

class GamePatchState : public GameBaseState {
 public:
  void OnEnter() override;
};

class GameStateManager : public engine::Object, public Singleton<GameStateManager> {
 public:
  void Init();
  void Start();
  void ChangeState(EGameState stateType);
  void Update(float deltaTime);
  void Stop();

  GameBaseState* CurrentState() const { return currentState; }
  GameBaseState* GetState(EGameState state) const;

  // Test seam: puts `state` in the table under `type` and gives back the one it replaces (none
  // when there was none), so that a test can wrap the real states to watch the passage. Not for
  // use while a state of the table is current.
  std::unique_ptr<GameBaseState> ReplaceState(EGameState type, std::unique_ptr<GameBaseState> state);

  // Makes the play state (set by the entry object's code, which owns what playing means).
  static inline std::function<std::unique_ptr<GameBaseState>()> playStateFactory;

 private:
  std::map<EGameState, std::unique_ptr<GameBaseState>, EGameStateComparer> allGameStates;
  GameBaseState* currentState = nullptr;
};
