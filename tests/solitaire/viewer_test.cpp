// The how-to-play viewer (pages, faces, the portrait hold, the settings menu), the portrait
// layout of the board, the bottom menu following the banner, and the canvas-scale conversions.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/application.h"
#include "engine/core/player_prefs.h"
#include "engine/sdk/ad_sdk.h"
#include "engine/sdk/scene_banner.h"
#include "engine/ui/layout.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "services/banner_view_controller.h"
#include "solitaire/guider_manager.h"
#include "solitaire/hint_manager.h"
#include "solitaire/screen_orientation_switcher.h"
#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

using engine::Vector2;
using engine::ui::RectOf;
using engine::ui::RectTransform;

// Reads the viewer as a player would see it: which objects are switched on and what the page label
// says, with no look at the manager's own page counter. BoardTest's constructor runs first and has
// to leave the scene loaded, because the constructor here searches that scene for the guider.
class ViewerTest : public BoardTest {
 protected:
  ViewerTest() {
    guide = engine::FindObjectOfType<GuiderManager>();
    // The viewer starts closed, so its root is reached by path from the guider's transform while
    // it is still inactive.
    root = guide->GetTransform()->Find("Root")->GetGameObject();
  }
  // The path is relative to the viewer's root and must name an existing object, as the result of
  // the lookup is used unchecked.
  engine::GameObject* At(const std::string& path) const { return root->GetTransform()->Find(path)->GetGameObject(); }
  std::string Label() const { return At("BtnNext/PageNum")->GetComponent<engine::ui::Text>()->GetText(); }
  // "Next" or "Done": the face of the next button that shows.
  std::string Face() const {
    // With both faces on, or both off, the two flags are equal and the answer is a text that
    // matches neither "Next" nor "Done", so a comparison with either name fails.
    const bool next = At("BtnNext/Next")->ActiveSelf(), done = At("BtnNext/Done")->ActiveSelf();
    return next == done ? "both or none" : next ? "Next" : "Done";
  }
  // The numbers of the pages shown.
  std::vector<int> Shown() const {
    std::vector<int> out;
    // Pages are numbered from 1, as in the names Image1 to Image5. Collecting the numbers, instead
    // of stopping at the first, lets a test notice two pages shown together.
    for (int n = 1; n <= 5; ++n) {
      if (At("Images/Image" + std::to_string(n))->ActiveSelf()) out.push_back(n);
    }
    return out;
  }
  // Fires the button's handlers directly, without a pointer event, so neither the button's place
  // nor what lies over it matters here. The tap test below takes the path through the event
  // system.
  void Press(const char* path) { At(path)->GetComponent<engine::ui::Button>()->onClick.Invoke(); }
  bool Open() const { return root->ActiveSelf(); }
  // Both landscape sides have to be free; one that stayed locked after closing makes this false.
  static bool LandscapeAllowed() {
    return engine::Screen::AutorotateToLandscapeLeft() && engine::Screen::AutorotateToLandscapeRight();
  }

  GuiderManager* guide = nullptr;
  engine::GameObject* root = nullptr;
};

TEST_F(ViewerTest, FivePagesForwardBackAndClosedOnTheLast) {
  EXPECT_FALSE(Open());  // closed from the start
  EXPECT_EQ(Label(), "1 / 5");
  guide->ShowHowToPlay();
  EXPECT_TRUE(Open());
  EXPECT_EQ(Label(), "1 / 5");
  EXPECT_EQ(Face(), "Next");
  EXPECT_EQ(Shown(), (std::vector<int>{1}));
  // Held in portrait while open.
  EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::Portrait);
  EXPECT_FALSE(engine::Screen::AutorotateToLandscapeLeft());
  EXPECT_FALSE(engine::Screen::AutorotateToLandscapeRight());

  // Four presses lead from page 1 to page 5 and must not close the viewer, since closing takes one
  // more press on the last page.
  for (int i = 0; i < 4; ++i) Press("BtnNext");
  EXPECT_EQ(Label(), "5 / 5");
  EXPECT_EQ(Face(), "Done");
  EXPECT_EQ(Shown(), (std::vector<int>{5}));
  Press("BtnPre");
  EXPECT_EQ(Label(), "4 / 5");
  EXPECT_EQ(Face(), "Next");
  EXPECT_EQ(Shown(), (std::vector<int>{4}));
  // From page 4 this leads back to page 5, where the viewer must still be open.
  Press("BtnNext");
  EXPECT_TRUE(Open());
  Press("BtnNext");  // next on the last page closes
  EXPECT_FALSE(Open());
  // Shown reads the flag of each picture, so closing has to switch off page 5 as well as the root.
  EXPECT_TRUE(Shown().empty());
  // The fallback of 1 differs from the expected 0, so this passes when the key has really been
  // stored and not when it is absent.
  EXPECT_EQ(engine::PlayerPrefs::GetInt("FirstGame", 1), 0);
  EXPECT_EQ(engine::Screen::Orientation(), engine::ScreenOrientation::AutoRotation);
  EXPECT_TRUE(LandscapeAllowed());

  // Opened again: page 1 with the Next face.
  guide->ShowHowToPlay();
  // The last visit ended on page 5 with the Done face, so the counter, the face and the picture
  // must each be reset on opening.
  EXPECT_EQ(Label(), "1 / 5");
  EXPECT_EQ(Face(), "Next");
  EXPECT_EQ(Shown(), (std::vector<int>{1}));
}

TEST_F(ViewerTest, PreviousOnPageOneSkipAndATapOnThePicture) {
  guide->ShowHowToPlay();
  // Page 1 is the lower end: going back neither wraps round to page 5 nor closes the viewer.
  Press("BtnPre");
  EXPECT_EQ(Label(), "1 / 5");
  EXPECT_EQ(Shown(), (std::vector<int>{1}));

  // A tap on the picture turns the page (through the event system).
  engine::Vector3 centre = At("Images")->GetTransform()->Position();
  // Two taps turn two pages, from 1 to 3, which shows that one tap counts as one turn.
  Tap({centre.x, centre.y}, 0.1);
  Tap({centre.x, centre.y}, 0.1);
  EXPECT_EQ(Label(), "3 / 5");
  EXPECT_EQ(Shown(), (std::vector<int>{3}));

  // Skipping from page 3 has to clean up like finishing does: picture off, landscape allowed
  // again, and the next opening back on page 1.
  Press("BtnSkip");
  EXPECT_FALSE(Open());
  EXPECT_TRUE(Shown().empty());
  EXPECT_TRUE(LandscapeAllowed());
  guide->ShowHowToPlay();
  EXPECT_EQ(Shown(), (std::vector<int>{1}));
  EXPECT_EQ(Label(), "1 / 5");
}

TEST_F(ViewerTest, TheSettingsMenuButtonOpensItAndTheMenuCloses) {
  NewGameDealt();
  ASSERT_TRUE(UIManager::ShowPopup("PopSetting"));
  engine::GameObject* settings = engine::GameObject::Find("PopSetting");
  ASSERT_NE(settings, nullptr);
  // The settings menu stops game time while it is up. The scale of 1 at the end shows that leaving
  // through the how-to-play button starts time again.
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 0.0f);
  settings->GetTransform()->Find("Root/BtnHowToPlay")->GetGameObject()->GetComponent<engine::ui::Button>()->onClick.Invoke();
  EXPECT_TRUE(Open());
  EXPECT_FALSE(settings->ActiveSelf());
  EXPECT_FLOAT_EQ(engine::Time::GetTimeScale(), 1.0f);
}

// ---------------------------------------------------------------------------------------------

class PortraitLayoutTest : public BoardTest {
 protected:
  static RectTransform* Tagged(const char* tag) { return RectOf(engine::GameObject::FindWithTag(tag)); }
  static engine::ui::GridLayoutGroup* Grid(const char* tag) {
    return engine::GameObject::FindWithTag(tag)->GetComponent<engine::ui::GridLayoutGroup>();
  }
  // Measures the rectangle after layout. The size delta would not do, because with stretched
  // anchors it is counted relative to the distance between them.
  static Vector2 Size(const RectTransform* r) { return {r->GetRect().width, r->GetRect().height}; }
};

TEST_F(PortraitLayoutTest, TheRowsAreLaidOutForPortrait) {
  // Undo what the scene start did, then lay out again.
  for (const char* tag : {"Tableau", "TopGrid", "Stock", "BottomMenu"}) {
    // These values differ from the ones expected below, so a check passes when the switch has
    // written the property, not because it was right beforehand. The exception is the menu's
    // position of 7, 7, which the switch must leave alone.
    RectTransform* r = Tagged(tag);
    r->SetAnchorMin({0.5f, 0.5f});
    r->SetAnchorMax({0.5f, 0.5f});
    r->SetPivot({0.5f, 0.5f});
    r->SetAnchoredPosition({7, 7});
    r->SetSizeDelta({300, 300});
  }
  for (const char* tag : {"Tableau", "TopGrid", "Stock"}) Grid(tag)->SetSpacing({3, 3});
  ScreenOrientationSwitcher* s = ScreenOrientationSwitcher::instance.Get();
  ASSERT_NE(s, nullptr);
  // Another value to be replaced: the column spacing expected at the end is -135, not -100.
  s->SetVerticalTableauOffset(-100);
  // Both flags start out opposite to what is expected, so the switch itself must set portrait and
  // end the hint mode.
  ScreenOrientationSwitcher::isPortrait = false;
  HintManager::instance->isInHintMode = true;
  s->SwitchScreenToPortrait();
  EXPECT_TRUE(ScreenOrientationSwitcher::IsPortrait());
  EXPECT_FALSE(HintManager::instance->isInHintMode);

  struct Row {
    const char* tag;
    Vector2 anchorMin, anchorMax, pivot, position;
  };
  // Anchors from 0 to 1 in x stretch a row across its parent, and the pivot on the same edge makes
  // the position a distance from that edge. The top row starts 180 below the top and is 194 high,
  // so it ends at 374, and the columns at 390 leave a gap of 16. TopGrid and Stock share one place
  // on purpose.
  for (const Row& row : {Row{"Tableau", {0, 1}, {1, 1}, {0.5f, 1}, {0, -390}},
                         Row{"TopGrid", {0, 1}, {1, 1}, {0.5f, 1}, {0, -180}},
                         Row{"Stock", {0, 1}, {1, 1}, {0.5f, 1}, {0, -180}},
                         Row{"BottomMenu", {0, 0}, {1, 0}, {0.5f, 0}, {7, 7}}}) {
    SCOPED_TRACE(row.tag);
    RectTransform* r = Tagged(row.tag);
    EXPECT_EQ(r->AnchorMin(), row.anchorMin);
    EXPECT_EQ(r->AnchorMax(), row.anchorMax);
    EXPECT_EQ(r->Pivot(), row.pivot);
    EXPECT_EQ(r->AnchoredPosition(), row.position);  // the menu's place is the banner's business
  }
  for (const char* tag : {"Tableau", "TopGrid", "Stock"}) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(Grid(tag)->ChildAlignment(), 4);  // middle centre
    EXPECT_EQ(Grid(tag)->ConstraintCount(), 7);
    EXPECT_EQ(Grid(tag)->GetSpacing(), (Vector2{0, 20}));
  }
  EXPECT_EQ(Size(Tagged("TopGrid")).y, 194.0f);
  EXPECT_EQ(Size(Tagged("Stock")), Size(Tagged("TopGrid")));
  EXPECT_EQ(Size(Tagged("BottomMenu")), (Vector2{static_cast<float>(engine::Screen::Width()), 150}));
  for (auto& column : board->tableaus) {
    // A negative spacing makes the cards overlap: 194 of card height less 135 leaves a step of 59
    // from one card to the next.
    EXPECT_EQ(column.Get()->GetGameObject()->GetComponent<engine::ui::VerticalLayoutGroup>()->Spacing(), -135.0f);
  }
}

TEST_F(PortraitLayoutTest, TheDealtBoardSitsInItsRows) {
  NewGameDealt();
  // Laid out at the scene's start, with the canvas at the screen's size.
  EXPECT_EQ(Size(Tagged("BottomMenu")), (Vector2{1080, 150}));
  EXPECT_EQ(Size(Tagged("TopGrid")), (Vector2{1080, 194}));
  EXPECT_EQ(Size(Tagged("Stock")), (Vector2{1080, 194}));
  // Foundations in the first four cells of the top row, the waste and the stock in the last two
  // of the row lying over it, each card of a column 59 below the one it covers.
  std::vector<float> xs;
  for (auto& f : board->foundations) xs.push_back(ScreenOf(f.Get()).x);
  xs.push_back(ScreenOf(waste).x);
  xs.push_back(ScreenOf(stock->GetTransform()->Parent()).x);  // the stock's holder
  // The comparisons below index into this list, so a wrong count has to end the test here.
  ASSERT_EQ(xs.size(), 6u);
  std::vector<float> columns;
  for (auto& t : board->tableaus) columns.push_back(ScreenOf(t.Get()).x);
  // The rows share a grid of seven cells: foundations over columns 0 to 3, the waste over 5 and
  // the stock over 6, with nothing over column 4.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(xs[i], columns[i]);
  EXPECT_FLOAT_EQ(xs[4], columns[5]);
  EXPECT_FLOAT_EQ(xs[5], columns[6]);
  // Cards are 140 wide, so centres further apart than that leave a gap between neighbours.
  for (std::size_t i = 1; i < columns.size(); ++i) EXPECT_GT(columns[i] - columns[i - 1], 140.0f);  // cards never touch
  const float top = ScreenOf(board->foundations[0].Get()).y;
  EXPECT_FLOAT_EQ(ScreenOf(waste).y, top);
  // Screen y grows upwards and 97 is half a card, so this compares the lower edge of a foundation
  // with the upper edge of the first column.
  EXPECT_GE(top - 97 - (ScreenOf(board->tableaus[0].Get()).y + 97), 10.0f);  // the columns start below the top row
  std::vector<Card*> last = CardsOf(board->tableaus[6].Get());
  ASSERT_EQ(last.size(), 7u);
  // Seven cards make six steps of 59, so the first lies 354 above the last.
  EXPECT_NEAR(ScreenOf(last[0]).y - ScreenOf(last[6]).y, 6 * 59.0f, 0.01f);
}

TEST_F(PortraitLayoutTest, OnASmallScreenTheMenuBandSpansTheScreenAndRisesAboveTheBanner) {
  // A screen half the reference size: the canvas draws at scale 0.5.
  Restart();
  // The size has to be set before the scene loads, because the layout is done at the scene's
  // start.
  engine::Screen::SetSize(540, 960);
  engine::Resources::SetRoot(std::string(SOLITAIRE_TEST_DATA) + "/resources");
  engine::LoadSceneFile(std::string(SOLITAIRE_TEST_DATA) + "/scenes/main.json");
  Frame();
  engine::GameObject::Find("Solitaire")->GetTransform()->SetLocalScale({1, 1, 1});
  // The pointer held so far belongs to the scene of the engine that Restart replaced, so the board
  // is fetched again.
  board = BoardManager::instance.Get();
  NewGameDealt();
  RectTransform* menu = Tagged("BottomMenu");
  auto band = [&] {
    // Brings the layout up to date first; otherwise the corners could still be those from before
    // the menu moved. Corner 0 is the bottom left and corner 2 the top right.
    engine::ui::CanvasUpdate::ForceUpdateCanvases();
    auto c = menu->GetWorldCorners();
    return engine::Rect{c[0].x, c[0].y, c[2].x - c[0].x, c[2].y - c[0].y};
  };
  // The band (the menu's own picture) runs from edge to edge under the buttons.
  auto expectUnderTheButtons = [&](const engine::Rect& r) {
    EXPECT_NEAR(r.x, 0.0f, 0.5f);
    EXPECT_NEAR(r.XMax(), 540.0f, 0.5f);
    for (const char* name : {"NewGameBtn", "UndoBtn"}) {
      auto c = RectOf(engine::GameObject::Find(name))->GetWorldCorners();
      EXPECT_TRUE(c[0].x >= r.x && c[2].x <= r.XMax() && c[0].y >= r.y && c[2].y <= r.YMax()) << name;
    }
  };
  const engine::Rect before = band();
  EXPECT_NEAR(before.y, 0.0f, 0.5f);
  expectUnderTheButtons(before);

  BannerViewController* banner = BannerViewController::Instance();
  banner->LoadAd(static_cast<int>(BannerViewController::AdSizeType::Banner));  // 320 by 50 screen pixels
  Frame();
  const engine::Rect lifted = band();
  EXPECT_EQ(ScreenOrientationSwitcher::instance->adBannerViewHeight, 50.0f);
  // The banner is measured in screen pixels and the gap in canvas units, so only the gap is
  // halved: 50 + 5 = 55 pixels, which is 110 units at scale 0.5.
  EXPECT_NEAR(lifted.y, 50.0f + 10.0f * 0.5f, 0.5f);  // the banner's height, then the gap of 10 units
  // The band is moved up and not stretched.
  EXPECT_NEAR(lifted.height, before.height, 0.01f);
  expectUnderTheButtons(lifted);
  banner->DestroyAd();
  Frames(2);
}

TEST_F(PortraitLayoutTest, TheBottomMenuKeepsAboveTheBanner) {
  RectTransform* menu = Tagged("BottomMenu");
  const Vector2 before = menu->AnchoredPosition();
  Frame();
  EXPECT_EQ(menu->AnchoredPosition(), before);  // no banner: the menu stays

  BannerViewController* banner = BannerViewController::Instance();
  banner->LoadAd(static_cast<int>(BannerViewController::AdSizeType::Banner));  // 320 by 50, shown at once
  Frame();
  // At scale 1 pixels and units agree: 50 for the banner and 10 for the gap.
  EXPECT_EQ(menu->AnchoredPosition(), (Vector2{0, 60}));
  EXPECT_EQ(ScreenOrientationSwitcher::instance->adBannerViewHeight, 50.0f);
  banner->HideAd();
  Frame();
  EXPECT_EQ(engine::GameObject::Find(engine::sdk::SceneBanner::kImagePath), nullptr);
  EXPECT_EQ(menu->AnchoredPosition(), (Vector2{0, 60}));  // kept after the banner goes

  banner->DestroyAd();
  banner->LoadAd(static_cast<int>(BannerViewController::AdSizeType::IABBanner));  // 468 by 60
  Frame();
  // The place is worked out afresh from the new banner, 60 + 10, and not added to the 60 left by
  // the one before.
  EXPECT_EQ(menu->AnchoredPosition(), (Vector2{0, 70}));
  banner->DestroyAd();
  Frames(2);
  EXPECT_EQ(menu->AnchoredPosition(), (Vector2{0, 70}));
}

// ---------------------------------------------------------------------------------------------

class ConverterTest : public testing_support::EngineTest {};

TEST_F(ConverterTest, ValuesByTheGameCanvasScaleOrAnError) {
  // With no canvas in the scene the answer is 0, and each of the two calls logs its own error,
  // hence two messages.
  EXPECT_EQ(CanvasScaleFactorConverter::MultiplyByScaleFactor(10), 0.0f);
  EXPECT_EQ(CanvasScaleFactorConverter::DivideByScaleFactor(10), 0.0f);
  EXPECT_EQ(log_.Messages(engine::LogLevel::Error), (std::vector<std::string>{"Empty canvas!", "Empty canvas!"}));

  // Created after the failed calls, so a lookup that found nothing must not be remembered.
  engine::GameObject* go = engine::ui::UiObject("GameCanvas");
  go->SetTag("GameCanvas");
  go->AddComponent<engine::ui::Canvas>()->SetScaleFactor(2);
  EXPECT_EQ(CanvasScaleFactorConverter::MultiplyByScaleFactor(10), 20.0f);
  EXPECT_EQ(CanvasScaleFactorConverter::DivideByScaleFactor(10), 5.0f);

  // A canvas that is gone is looked up again, never used.
  engine::Destroy(go);
  Frame();
  // The two earlier errors have the same text as the one expected next, so without clearing them
  // the last check would pass on old messages.
  log_.Clear();
  EXPECT_EQ(CanvasScaleFactorConverter::MultiplyByScaleFactor(10), 0.0f);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Empty canvas!"));
}

}  // namespace
}  // namespace solitaire_test
