/*
 * Sets up the card table scene for tests and lets them rearrange it by hand. The usual path is
 * LoadTable, then UntilSetup to let the deal finish, then Freeze so that nothing moves by itself,
 * and after that the card helpers. Take pulls a card out of the list holding it and Give puts it
 * in a hand, so a card taken but not given is in neither the deck, a hand nor the waste pile.
 */
#include "tests/tresk/tresk_fixture.h"

#include <algorithm>

#include "content/resource_manager.h"
#include "content/sprite_manager.h"
#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/application.h"
#include "engine/core/random.h"
#include "engine/core/scene.h"
#include "engine/sdk/tween.h"

namespace tresk_test {

TreskTest::TreskTest() : data_(TRESK_TEST_DATA) {
  engine::Screen::SetSize(1920, 1080);
  engine::Resources::SetRoot(data_ + "/resources");
  engine::InstallSceneFileLoader();
  tresk::GameManager::currentGameMode = tresk::GameMode::Computer;
  // LoadTable loads by position: GameScene is the fourth entry, hence index 3. Adding or moving
  // entries means changing that number.
  engine::SceneManager::SetBuildList({{"Entry", "", [] {}},
                                      {"Main", "", [] {}},
                                      {"HomeScene", data_ + "/scenes/HomeScene.json", nullptr},
                                      {"GameScene", data_ + "/scenes/GameScene.json", nullptr}});
}

// The flag is static and LoadAvatars turns it on, so it must be reset before the next test in the
// process.
TreskTest::~TreskTest() { ResourceManager::useBundleMode = false; }

void TreskTest::LoadTable(std::uint32_t seed) {
  engine::Random::InitState(seed);
  engine::SceneManager::LoadSceneNow(3);
  Frame();
  ASSERT_NE(Table(), nullptr) << "the table scene has no GamePlayManager";
}

void TreskTest::UntilSetup(double seconds) {
  for (double t = 0; t < seconds && !Table()->setup; t += 1.0 / 64) Frame();
  ASSERT_TRUE(Table()->setup);
}

void TreskTest::Play(double seconds) {
  // Rounds to the nearest whole frame: 0.55 s gives 35.2 + 0.5, cut to 35 frames, or about 0.547
  // s.
  int frames = static_cast<int>(seconds * 64 + 0.5);
  Frames(frames);
}

void TreskTest::Freeze() {
  GamePlayManager* t = Table();
  t->StopAllCoroutines();
  t->CancelInvoke();
  for (const auto& p : t->players) {
    if (!p) continue;
    p->StopAllCoroutines();
    p->SetTimer(false);
    p->choosingColor = false;
  }
  if (t->arrowObject) t->arrowObject->SetActive(false);
}

// Searches the deck, then the hands in seat order, then the waste pile, and returns the first
// match. With no match it records a failure and returns null, which Give skips.
Card* TreskTest::Take(CardType t, CardValue v) {
  GamePlayManager* table = Table();
  auto match = [&](const engine::Ref<Card>& c) { return c && c->Type() == t && c->Value() == v; };
  auto it = std::find_if(table->cards.begin(), table->cards.end(), match);
  if (it != table->cards.end()) {
    Card* c = it->Get();
    table->cards.erase(it);
    return c;
  }
  for (const auto& p : table->players) {
    auto& hand = p->cardsPanel->cards;
    auto h = std::find_if(hand.begin(), hand.end(), match);
    if (h != hand.end()) {
      Card* c = h->Get();
      p->RemoveCard(c);
      return c;
    }
  }
  auto w = std::find_if(table->wasteCards.begin(), table->wasteCards.end(), match);
  if (w != table->wasteCards.end()) {
    Card* c = w->Get();
    table->wasteCards.erase(w);
    return c;
  }
  ADD_FAILURE() << "no card " << tresk::CardTypeName(t) << "_" << tresk::CardValueName(v) << " left";
  return nullptr;
}

void TreskTest::ClearHands() {
  GamePlayManager* table = Table();
  for (const auto& p : table->players) {
    // Walks a copy, so RemoveCard can change the panel's own list during the loop.
    auto hand = p->cardsPanel->cards;
    for (const auto& c : hand) {
      p->RemoveCard(c.Get());
      c->GetTransform()->SetParent(table->cardDeckTransform.Get(), false);
      c->SetIsOpen(false);
      table->cards.push_back(c);
    }
  }
}

void TreskTest::Give(Player* p, std::initializer_list<Card*> cs) {
  for (Card* c : cs) {
    if (!c) continue;
    p->AddCard(c);
    c->SetIsOpen(p->isUserPlayer);
  }
  p->cardsPanel->UpdatePos();
}

void TreskTest::SetTop(CardType t, CardValue v) {
  Table()->SetCurrentType(t);
  Table()->SetCurrentValue(v);
}

void TreskTest::LoadAvatars() {
  // Bundle mode and the asset path are set before Initialize reads the manifest.
  ResourceManager::useBundleMode = true;
  engine::Application::SetStreamingAssetsPath(data_ + "/streaming_assets");
  ResourceManager* rm = ResourceManager::Instance();
  ASSERT_NE(rm, nullptr);
  ASSERT_TRUE(rm->Initialize(ResourceManager::manifestFileName));
  bool done = false;
  SpriteManager::Instance()->LoadSprites([&] { done = true; });
  wait_for_background_work_ = true;
  ASSERT_TRUE(FramesUntil([&] { return done; }));
  wait_for_background_work_ = false;
}

}  // namespace tresk_test
