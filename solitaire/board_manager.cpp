/*
 * Builds one deck of cards, shuffles and deals it for a game, tells what lies on the piles, and
 * notices the win. Awake gathers the piles, Start makes the pool and opens the new-game dialog,
 * and the deal itself comes with ResetState. The order of cardsPool is the deal: shuffling
 * reorders it, the stock's children copy it, and a replay deals it again unchanged. DealCards runs
 * as a coroutine on a locked board, and the landing of its last card hands the board over through
 * CardDealt. Pile queries use a hash index from game object to card, which EnsureIndex must have
 * filled before IndexedCardOf reads it.
 */
#include "solitaire/board_manager.h"

#include <algorithm>
#include <cstdint>

#include "engine/assets/instantiate.h"
#include "engine/assets/resources.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/rect_transform.h"
#include "solitaire/animation_queue.h"
#include "solitaire/autocomplete.h"
#include "solitaire/card.h"
#include "solitaire/match_statistics.h"
#include "solitaire/piles.h"
#include "solitaire/popups.h"
#include "solitaire/sound_manager.h"
#include "solitaire/stock.h"
#include "solitaire/tools.h"

using engine::Transform;

// ---------------------------------------------------------------------------------------------
// BehaviourSettings

void BehaviourSettings::Awake() {
  engine::Application::SetTargetFrameRate(60);
  engine::Input::SetMultiTouchEnabled(false);
  instance = engine::Ref<BehaviourSettings>(this);
  canvas = engine::Ref<engine::ui::Canvas>(GetComponent<engine::ui::Canvas>());
}

float BehaviourSettings::GetScaleFactor() const { return canvas ? canvas->ScaleFactor() : 1.0f; }

float BehaviourSettings::CalculateCardsOffset(float cardHeight) {
  return (ScreenOrientationSwitcher::isPortrait ? Constants::TABLEAU_SPACING : Constants::LANDSCAPE_TABLEAU_SPACING) +
         cardHeight;
}

// ---------------------------------------------------------------------------------------------
// BoardManager

namespace {
// Fills a pile array in name order, so an index means the same pile whatever order the scene
// search returns. Names compare as text: a "Pile10" would come before "Pile2". A wrong count
// throws before `out` is touched, and Awake catches it.
template <class T, std::size_t N>
void FindSorted(std::array<engine::Ref<T>, N>& out) {
  std::vector<T*> found = engine::FindObjectsOfType<T>();
  std::stable_sort(found.begin(), found.end(), [](T* a, T* b) { return a->GetGameObject()->Name() < b->GetGameObject()->Name(); });
  if (found.size() != N) {
    throw std::runtime_error("the scene has " + std::to_string(found.size()) + " " + engine::TypeName<T>() +
                             " piles, the board needs " + std::to_string(N));
  }
  for (std::size_t i = 0; i < N; ++i) out[i] = engine::Ref<T>(found[i]);
}

float ScaleFactor() {
  BehaviourSettings* s = BehaviourSettings::instance.Get();
  return s ? s->GetScaleFactor() : 1.0f;
}
}  // namespace

void BoardManager::Awake() {
  // Set ahead of the setup that may throw, so the board can be found even when its piles could not
  // be. After a throw, the members assigned further down keep their empty values, which is why
  // later methods test them for null.
  instance = engine::Ref<BoardManager>(this);
  try {
    // The template is loaded here whatever the registered cardPrefab field held before.
    cardPrefab = engine::Ref<engine::Prefab>(engine::Resources::Load<engine::Prefab>("CardPrefabs/CardPrefab"));
    if (!cardPrefab) throw std::runtime_error("the card template 'CardPrefabs/CardPrefab' is missing from the resources");
    FindSorted(tableaus);
    FindSorted(foundations);
    animationQueueController = engine::Ref<AnimationQueueController>(engine::FindObjectOfType<AnimationQueueController>());
    waste = engine::Ref<Waste>(engine::FindObjectOfType<Waste>());
    stock = engine::Ref<Stock>(engine::FindObjectOfType<Stock>());
    canvasGroup = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
    autofitCard = std::make_unique<AutofitCard>();
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("BoardManager could not set the board up: ") + e.what() +
                       ". Check the Solitaire tree of the scene and the resources.");
  }
}

void BoardManager::Start() {
  // The pool has to exist before a game is offered, since ResetState shuffles and deals what is in
  // it.
  CreatePool();
  NewGame();
}

// `i` is a place in the current shuffled order, not a cardID. A place outside the pool or a
// destroyed object gives null.
Card* BoardManager::PoolCard(int i) const {
  if (i < 0 || i >= static_cast<int>(cardsPool.size())) return nullptr;
  engine::GameObject* go = cardsPool[static_cast<std::size_t>(i)].Get();
  return go ? go->GetComponent<Card>() : nullptr;
}

void BoardManager::CreatePool() {
  // A filled pool is kept, so a second call makes no second deck.
  if (!cardPrefab || !cardsPool.empty()) return;
  for (int i = 0; i < Constants::CARDS_IN_DECK; ++i) {
    engine::GameObject* go = engine::Instantiate(*cardPrefab, GetTransform());
    Card* card = go ? go->GetComponent<Card>() : nullptr;
    if (!card) {
      engine::Log::Error("The card template 'CardPrefabs/CardPrefab' has no Card component; the board has no cards.");
      if (go) engine::Destroy(go);
      return;
    }
    card->cardID = i;
    // Thirteen values to a suit: i = 27 gives value 27 % 13 + 1 = 2 and suit 27 / 13 = 2. The
    // numbering is fixed here; shuffling later moves the card in the pool but leaves its ID, value
    // and suit alone.
    card->cardValue = static_cast<Enums::CardValue>(i % 13 + 1);
    card->cardColor = static_cast<Enums::CardColor>(i / 13);
    go->SetName(Enums::ToString(card->cardColor) + "_" + Enums::ToString(card->cardValue));
    card->LoadPictures();
    cardsPool.emplace_back(go);
  }
  PutCardsIntoStock();
}

void BoardManager::PutCardsIntoStock() {
  Stock* s = stock.Get();
  if (!s) return;
  // Brings the cards back from whatever pile they lie in. Making each one the last sibling in turn
  // leaves the stock's children in pool order, with the last pool card as the last child. Position
  // and scale are set after the change of parent, so nothing of the former pile's layout remains.
  for (auto& ref : cardsPool) {
    engine::GameObject* go = ref.Get();
    if (!go) continue;
    go->GetTransform()->SetParent(s->GetTransform(), true);
    if (auto* rect = engine::ui::RectOf(go)) rect->SetAnchoredPosition({0, 0});
    go->GetTransform()->SetLocalScale({1, 1, 1});
    go->GetTransform()->SetAsLastSibling();
  }
}

void BoardManager::ShufflePass() {
  // Works from the last place down, swapping each with a drawn one. Since it only swaps, no card
  // can be lost or doubled.
  for (int i = static_cast<int>(cardsPool.size()) - 1; i >= 1; --i) {
    int j = Randomizer::GetRandomNumber(0, i);
    std::swap(cardsPool[static_cast<std::size_t>(i)], cardsPool[static_cast<std::size_t>(j)]);
  }
}

void BoardManager::ShuffleCards() {
  do {
    ShufflePass();
  } while (!IsPlayable());
  engine::Resources::UnloadUnusedAssets();
}

bool BoardManager::IsPlayable() const {
  // An incomplete deck counts as playable; otherwise ShuffleCards could loop without end on a
  // board whose cards failed to load.
  if (cardsPool.size() != static_cast<std::size_t>(Constants::CARDS_IN_DECK)) return true;
  // Candidates to move are the cards at the listed tableau places and those from STOCK_START_INDEX
  // on, which the deal leaves in the stock.
  std::vector<int> candidates(Constants::availableCardsIndexes.begin(), Constants::availableCardsIndexes.end());
  for (int p = Constants::STOCK_START_INDEX; p < Constants::CARDS_IN_DECK; ++p) candidates.push_back(p);
  // An ace among them is enough, as it can go to an empty foundation.
  for (int p : candidates) {
    if (Card* c = PoolCard(p); c && c->cardValue == Enums::CardValue::Ace) return true;
  }
  for (int p : candidates) {
    Card* c = PoolCard(p);
    if (!c) continue;
    // Otherwise a candidate must fit on one of the listed tableau cards: a red 6 fits a black 7,
    // because the colours differ and 7 == 6 + 1. Stock cards can be moved but are not targets.
    for (int up : Constants::availableCardsIndexes) {
      Card* u = PoolCard(up);
      if (u && u->isRed() != c->isRed() && static_cast<int>(u->cardValue) == static_cast<int>(c->cardValue) + 1) return true;
    }
  }
  return false;
}

void BoardManager::NewGame() {
  // Only opens the dialog; no card moves here. Clearing isReplay makes the next ResetState
  // shuffle.
  isReplay = false;
  if (engine::GameObject* pop = PopStartGame.Get()) pop->SetActive(true);
}

void BoardManager::Replay() {
  // Must be set before the reset, because ResetState reads it to skip the shuffle and deal the
  // same order again.
  isReplay = true;
  // The message pop-up of the HUD asks for confirmation; without one the game restarts at once.
  if (PopCommon_Klondike::Instance()) {
    PopCommon_Klondike::Show("Want to restart the game ?", [] { UIManager::ResetGameState(); }, {}, "OK", "Cancel");
    return;
  }
  UIManager::ResetGameState();
}

// The lock is the canvas group's raycast flag itself, not a count: one UnlockBoard ends it however
// many callers locked the board. Without a canvas group both calls do nothing and IsBoardLocked
// reports false.
void BoardManager::LockBoard() {
  if (canvasGroup) canvasGroup->SetBlocksRaycasts(false);
}
void BoardManager::UnlockBoard() {
  if (canvasGroup) canvasGroup->SetBlocksRaycasts(true);
}
bool BoardManager::IsBoardLocked() const { return canvasGroup && !canvasGroup->BlocksRaycasts(); }
// Tells whether a tool press should be dropped, and logs the reason. Magic asks this before it
// spends a use, so a dropped press costs nothing.
bool BoardManager::IgnoresToolPress(const char* tool) const {
  if (!tools::IsGaming()) return false;  // the tool opens the new-game dialog
  const char* why = nullptr;
  if (dealing_) {
    why = " is ignored while the cards are being dealt.";
  } else if (Autocomplete* a = Autocomplete::instance.Get(); a && a->IsRunning()) {
    why = " is ignored while autocomplete plays the game out.";
  }
  if (!why) return false;
  engine::Log::Info(std::string(tool) + why);
  return true;
}
void BoardManager::LockBoardForOneFrame() {
  LockBoard();
  // The delay is one fixed time step. The method is named by a string, so a rename of UnlockBoard
  // has to be made here too.
  Invoke("UnlockBoard", engine::Time::FixedDeltaTime());
}

void BoardManager::CloseGame() {
  // The two trees are switched by scale alone; the game's objects are not deactivated.
  if (engine::GameObject* host = engine::GameObject::Find("Corvane")) host->GetTransform()->SetLocalScale({1, 1, 1});
  if (engine::GameObject* game = engine::GameObject::Find("Solitaire")) game->GetTransform()->SetLocalScale({0, 0, 0});
}

void BoardManager::ResetState() {
  tableauCardsExposed = false;
  probablyLostGameContinued = false;
  isGameWon = false;
  winsCounted = 0;
  // Shuffling comes before the cards go to the stock, because the stock's child order is copied
  // from the pool.
  if (!isReplay) ShuffleCards();
  PutCardsIntoStock();
  if (SaveManager* saves = SaveManager::instance.Get()) {
    saves->SetGameCardsSet(cardsPool);
  } else {
    for (auto& ref : cardsPool) {
      if (ref) ref->GetComponent<Card>()->ResetState();
    }
  }
  // An earlier deal still running is stopped first, or two coroutines would move the same cards.
  if (dealCardsCoroutine.IsRunning()) StopCoroutine(dealCardsCoroutine);
  // Stays true past the end of the coroutine, until the last card lands or the deal fails, so tool
  // presses are ignored for that whole time.
  dealing_ = true;
  dealCardsCoroutine = StartCoroutine(DealCards());
}

// Deals column by column: column c takes c + 1 cards, from pool place 0 upwards. It ends early
// once STOCK_START_INDEX cards are out; the rest stay in the stock.
engine::Routine BoardManager::DealCards() {
  LockBoard();
  if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::inProgress);
  co_await engine::WaitForSeconds{0.1f};
  int p = 0;
  bool last = false;
  for (int c = 0; c < Constants::NUMBER_OF_TABLEAUS && !last; ++c) {
    for (int r = 0; r <= c; ++r) {
      sounds::PickCard();
      Card* card = PoolCard(p);
      Tableau* column = tableaus[static_cast<std::size_t>(c)].Get();
      Stock* s = stock.Get();
      if (!card || !column || !s) {
        engine::Log::Error("The deal stopped: a card, a column or the stock is missing.");
        // The last card's callback will not come on this path, so the lock, the flag and the queue
        // status are undone here.
        dealing_ = false;
        UnlockBoard();
        if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::none);
        co_return;
      }
      card->originSiblingIndex = -1;
      // For the flight the card hangs beside the stock rather than in it, so it no longer counts
      // among the stock's children; parentToReturnTo names the column it is bound for.
      Transform* holder = s->GetTransform()->Parent() ? s->GetTransform()->Parent() : s->GetTransform();
      card->GetTransform()->SetParent(holder, true);
      card->GetTransform()->SetAsLastSibling();
      card->parentToReturnTo = engine::Ref<Transform>(column->GetTransform());
      float step = BehaviourSettings::CalculateCardsOffset(card->size.y);
      // Row r lies r steps below the column's origin, in scaled units: r = 3 with a step of 40 and
      // a scale factor of 1.5 gives -180.
      card->offsetToMove = {0, -static_cast<float>(r) * step * ScaleFactor(), 0};
      card->MoveCard(0.11f);
      // Only the last card of a column is turned up, so the face-up cards come from pool places 0,
      // 2, 5, 9 and so on.
      if (r == c) card->set_isReversed(false);
      ++p;
      if (p == Constants::STOCK_START_INDEX) {
        // The callback runs after this coroutine has moved on, so it holds references that turn
        // null if the board or the card is destroyed meanwhile.
        engine::Ref<BoardManager> self(this);
        engine::Ref<Card> dealt(card);
        card->OnAnimationFinishCB = engine::Action([self, dealt] {
          if (BoardManager* b = self.Get()) b->CardDealt(dealt.Get());
        });
        last = true;
        break;
      }
      co_await engine::WaitForSeconds{0.05f};
    }
  }
  // Only the coroutine is over: the last card is still to report, and the board stays locked until
  // CardDealt.
  dealCardsCoroutine = {};
}

void BoardManager::CardDealt(Card* card) {
  dealing_ = false;
  if (animationQueueController) animationQueueController->SetAnimationStatus(AnimationStatus::none);
  // The undo list is emptied before the board opens, so it starts from the dealt layout.
  undo::ClearSaveList();
  UnlockBoard();
  // The end of the deal runs once: the card's later moves run their own callbacks only.
  if (card) card->OnAnimationFinishCB = {};
}

namespace {
// Fibonacci hashing of the address; the low bits are alignment and carry nothing.
inline std::size_t IndexSlotOf(const engine::GameObject* go, std::size_t bits) {
  auto key = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(go) >> 4);
  // Keeps the top `bits` bits of the product: with 7 bits the shift is 57 and slots run from 0 to
  // 127. `bits` must be from 1 to 63, since a shift by 64 is undefined.
  return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
}  // namespace

// Rebuilds the table from the pool, with collisions moving on to the next slot. The wrap by mask
// needs kIndexSlots to be a power of two.
void BoardManager::IndexCards() const {
  for (auto& slot : cardIndex_) slot = {};
  indexedCards_ = 0;
  for (const auto& ref : cardsPool) {
    engine::GameObject* go = ref.Get();
    Card* c = go ? go->GetComponent<Card>() : nullptr;
    if (!c || indexedCards_ + 1 >= kIndexSlots) continue;  // the table always keeps a free slot
    std::size_t i = IndexSlotOf(go, kIndexBits);
    while (cardIndex_[i].go && cardIndex_[i].go != go) i = (i + 1) & (kIndexSlots - 1);
    // An object met twice takes one slot and is counted once.
    if (!cardIndex_[i].go) ++indexedCards_;
    cardIndex_[i] = {go, engine::Ref<Card>(c)};
  }
  indexedPool_ = cardsPool.size();
}

void BoardManager::EnsureIndex() const {
  // A shuffle needs no rebuild, because the table is keyed by object and not by place. Only a
  // changed pool size or an empty table triggers one, so code that exchanges pool objects at an
  // equal count must call IndexCards itself.
  if (indexedPool_ != cardsPool.size() || indexedCards_ == 0) IndexCards();
}

inline Card* BoardManager::IndexedCardOf(const Transform* t) const {
  const engine::GameObject* go = t->GetGameObject();
  // Follows the same probe path as IndexCards. The loop has no bound of its own: it ends at the
  // object or at a free slot, which is why the table may never be full.
  for (std::size_t i = IndexSlotOf(go, kIndexBits);; i = (i + 1) & (kIndexSlots - 1)) {
    const IndexSlot& slot = cardIndex_[i];
    if (slot.go == go) return slot.card.Get();
    if (!slot.go) return go->GetComponent<Card>();  // not a pool card
  }
}

Card* BoardManager::CardOf(const Transform* t) const {
  if (!t) return nullptr;
  EnsureIndex();
  return IndexedCardOf(t);
}

// Searches from the last child back, passing over objects tagged "RaycastHelper": for card, card,
// helper it returns the second card. Another object that is not a card ends the search with null.
// `pile` must not be null.
Card* BoardManager::TopCardOf(const Transform* pile) const {
  EnsureIndex();
  for (int i = pile->ChildCount() - 1; i >= 0; --i) {
    const Transform* child = pile->GetChild(i);
    if (Card* c = IndexedCardOf(child)) return c;
    if (!child->GetGameObject()->CompareTag("RaycastHelper")) return nullptr;
  }
  return nullptr;
}

bool BoardManager::IsTableau(const Transform* pile) const {
  if (!pile) return false;
  for (const auto& t : tableaus) {
    if (Tableau* column = t.Get(); column && column->GetTransform() == pile) return true;
  }
  return false;
}

// Appends to both lists without clearing them. A column holding nothing but helpers has no top
// card and so counts as empty.
void BoardManager::CollectOnTopTableauCards(std::vector<Card*>& out, std::vector<Tableau*>& emptyTableau) const {
  for (const auto& t : tableaus) {
    Tableau* column = t.Get();
    if (!column) continue;
    if (Card* c = TopCardOf(column->GetTransform())) {
      out.push_back(c);
    } else {
      emptyTableau.push_back(column);
    }
  }
}
std::vector<Card*> BoardManager::GetOnTopTableauCards(std::vector<Tableau*>& emptyTabelau) const {
  std::vector<Card*> out;
  CollectOnTopTableauCards(out, emptyTabelau);
  return out;
}
std::vector<Card*> BoardManager::GetOnTopTableauCards() const {
  std::vector<Tableau*> ignored;
  return GetOnTopTableauCards(ignored);
}
void BoardManager::CollectFoundationCards(std::vector<Card*>& out, std::vector<Foundation*>& emptyFoundation) const {
  for (const auto& f : foundations) {
    Foundation* pile = f.Get();
    if (!pile) continue;
    if (Card* c = TopCardOf(pile->GetTransform())) {
      out.push_back(c);
    } else {
      emptyFoundation.push_back(pile);
    }
  }
}
std::vector<Card*> BoardManager::GetFoundationCards(std::vector<Foundation*>& emptyFoundation) const {
  std::vector<Card*> out;
  CollectFoundationCards(out, emptyFoundation);
  return out;
}
void BoardManager::CollectCurrentWasteCards(std::vector<Card*>& out, bool searchAllStockAndWaste) const {
  Waste* w = waste.Get();
  if (!w || w->IsWasteEmpty()) return;
  // Without the flag only the top card can be played, so only that one is given; with it, the
  // whole waste follows in child order.
  if (!searchAllStockAndWaste) {
    if (Card* c = TopCardOf(w->GetTransform())) out.push_back(c);
    return;
  }
  EnsureIndex();
  for (const Transform* child : w->GetTransform()->Children()) {
    if (Card* c = IndexedCardOf(child)) out.push_back(c);
  }
}
std::vector<Card*> BoardManager::GetCurrentWasteCards(bool searchAllStockAndWaste) const {
  std::vector<Card*> out;
  CollectCurrentWasteCards(out, searchAllStockAndWaste);
  return out;
}
void BoardManager::CollectCurrentStockCards(std::vector<Card*>& out) const {
  Stock* s = stock.Get();
  if (!s) return;
  EnsureIndex();
  for (const Transform* child : s->GetTransform()->Children()) {
    if (Card* c = IndexedCardOf(child)) out.push_back(c);
  }
}
std::vector<Card*> BoardManager::GetCurrentStockCards() const {
  std::vector<Card*> out;
  CollectCurrentStockCards(out);
  return out;
}
// Every card below a transform, depth first in child order (cards carried by cards included).
void BoardManager::CardsBelow(const Transform* t, std::vector<Card*>& out) const {
  for (const Transform* child : t->Children()) {
    // Face-down cards are left out, but the search still goes on below them.
    if (Card* c = IndexedCardOf(child); c && !c->isReversed()) out.push_back(c);
    if (child->ChildCount() > 0) CardsBelow(child, out);
  }
}
void BoardManager::CollectTableauCards(std::vector<Card*>& out) const {
  // CardsBelow reads the index without checking it, so it is filled here once before the
  // recursion.
  EnsureIndex();
  for (const auto& t : tableaus) {
    Tableau* column = t.Get();
    if (!column || column->GetTransform()->ChildCount() == 0) continue;
    CardsBelow(column->GetTransform(), out);
  }
}
std::vector<Card*> BoardManager::GetTableauCards() const {
  std::vector<Card*> out;
  CollectTableauCards(out);
  return out;
}

// More than a query: when the last foundation proves complete it also finishes the game. A missing
// foundation counts as incomplete.
bool BoardManager::CheckIfGameComplete() {
  for (const auto& f : foundations) {
    // A game once won stays won: a card taken off a complete foundation does not count the win
    // again when it comes back.
    if (!f || !f->CheckIsFoundationComplete()) return false;
  }
  FinishGame();
  return true;
}

void BoardManager::FinishGame() {
  // The count and the clock stop happen once per game, until ResetState clears the flag; the
  // pop-up is shown again on a repeated call.
  if (!isGameWon) {
    isGameWon = true;
    ++winsCounted;
    if (MatchStatistics* stats = MatchStatistics::instance.Get()) stats->StopTime();
  }
  if (engine::GameObject* pop = PopWin.Get()) pop->SetActive(true);
}


void BoardManager::SortFoundationsByCards(std::vector<Foundation*>& list) {
  // The sort is stable, so equal piles keep the caller's order. Magic passes them reversed: piles
  // A to D with 2, 0, 5 and 0 cards arrive as D, C, B, A and leave as D, B, A, C. Entries must not
  // be null.
  std::stable_sort(list.begin(), list.end(), [](Foundation* a, Foundation* b) {
    return a->GetTransform()->ChildCount() < b->GetTransform()->ChildCount();
  });
}

ENGINE_REGISTER_CLASS(BehaviourSettings, "BehaviourSettings") {
  c.Base<engine::Component>().Factory();
  c.Field("isTestMode", &BehaviourSettings::isTestMode);
  c.Method("GetScaleFactor", &BehaviourSettings::GetScaleFactor);
  c.StaticProperty("instance", [] { return BehaviourSettings::instance.Get(); });
}
ENGINE_REGISTER_CLASS(BoardManager, "BoardManager") {
  c.Base<engine::Component>().Factory();
  c.Field("noMoreMovesPopup", &BoardManager::noMoreMovesPopup);
  c.Field("PopWin", &BoardManager::PopWin);
  c.Field("PopStartGame", &BoardManager::PopStartGame);
  c.Field("cardPrefab", &BoardManager::cardPrefab);
  // Registered with a getter alone, unlike the fields above; the flag is changed through
  // FinishGame and ResetState.
  c.Property("isGameWon", [](BoardManager& b) { return b.isGameWon; });
  c.Method("NewGame", &BoardManager::NewGame);
  c.Method("Magic", &BoardManager::Magic);
  c.Method("Replay", &BoardManager::Replay);
  c.Method("ContinueGame", &BoardManager::ContinueGame);
  c.Method("LockBoard", &BoardManager::LockBoard);
  c.Method("UnlockBoard", &BoardManager::UnlockBoard);
  c.Method("LockBoardForOneFrame", &BoardManager::LockBoardForOneFrame);
  c.Method("CloseGame", &BoardManager::CloseGame);
  c.Method("ResetState", &BoardManager::ResetState);
  c.Method("CheckIfGameComplete", &BoardManager::CheckIfGameComplete);
  c.Method("FinishGame", &BoardManager::FinishGame);
  c.StaticProperty("instance", [] { return BoardManager::instance.Get(); });
}
