// The HUD's dim overlay and screens, the sound pop-up, the OK/Cancel, loading and no-moves
// pop-ups and the game options of the settings menu.

#include <gtest/gtest.h>

#include "engine/core/player_prefs.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "engine/ui/text.h"
#include "solitaire/hud.h"
#include "solitaire/popups.h"
#include "tests/solitaire/solitaire_fixture.h"

namespace solitaire_test {
namespace {

// Checks the HUD against the live scene of the base fixture. A test changes the stats,
// preferences, time scale or a pop-up, lets frames run, then reads back labels, active flags and
// the overlay. Buttons are mostly fired straight through their handlers; injected taps are used
// where it matters what receives the pointer. Fades need time to pass, so a check on their result
// must follow enough settling.
class HudTest : public BoardTest {
 protected:
  // The base constructor has run by now, so the overlay's instance can be read here. It is read
  // once: a test that restarts and loads the scene again must not go on using this pointer.
  HudTest() { dim = DimScreen::instance.Get(); }

  // Expects the name of an existing child of the HUD; the lookup is not checked.
  engine::GameObject* Pop(const char* name) { return engine::GameObject::Find("HUD")->GetTransform()->Find(name)->GetGameObject(); }
  // Invokes the handler without a pointer, so neither an overlay nor a hidden pop-up stops it; the
  // tests rely on this to press buttons of hidden pop-ups. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  static void Click(engine::GameObject* pop, const std::string& path) {
    engine::Transform* t = pop->GetTransform()->Find(path);
    ASSERT_NE(t, nullptr) << path;
    engine::ui::Button* b = t->GetGameObject()->GetComponent<engine::ui::Button>();
    ASSERT_NE(b, nullptr) << path;
    b->onClick.Invoke();
  }
  // The path may name a label or a button that holds one, and inactive labels count too. A missing
  // object or label gives a marker string, so the comparison fails with a readable message instead
  // of crashing.
  static std::string TextAt(engine::GameObject* pop, const std::string& path) {
    engine::Transform* t = pop->GetTransform()->Find(path);
    if (!t) return "<none at " + path + ">";
    auto labels = t->GetGameObject()->GetComponentsInChildren<engine::ui::Text>(true);
    return labels.empty() ? "<no text>" : labels.front()->GetText();
  }
  bool Blocks() const { return dim->cg->BlocksRaycasts(); }
  // Negative values put the overlay's top edge below that of its parent.
  float TopOffset() const { return dim->rt->OffsetMax().y; }

  DimScreen* dim = nullptr;
};

TEST_F(HudTest, TheOverlayBlocksInputFromDarkeningUntilItHasCleared) {
  NewGameDealt();
  ASSERT_NE(dim, nullptr);
  EXPECT_EQ(dim->GetGameObject()->Name(), "DimScreen");  // not the hint's layer
  const engine::Vector2 stockAt = ScreenOf(stock);

  dim->MakeScreenDark(0.65f);
  EXPECT_TRUE(Blocks());
  EXPECT_LT(dim->currentDim(), 0.05f);  // the fade has at most taken its first step
  // The second argument lets the fade finish after the tap, which the full 0.65 below depends on.
  Tap(stockAt, dim->speed + 0.1);  // taken by the overlay, not by the stock
  // 52 cards less the 28 dealt to the columns; a tap that got through would leave 23.
  EXPECT_EQ(stock->CardCount(), 24);
  EXPECT_FLOAT_EQ(dim->currentDim(), 0.65f);

  dim->MakeScreenLight(0.0f);
  // Halfway through the clearing the overlay is already lighter but must still hold input back.
  Settle(dim->speed / 2);
  EXPECT_TRUE(Blocks());
  EXPECT_GT(dim->currentDim(), 0.0f);
  Settle(dim->speed);
  EXPECT_FALSE(Blocks());
  EXPECT_FLOAT_EQ(dim->currentDim(), 0.0f);
  Tap(stockAt);
  EXPECT_EQ(stock->CardCount(), 23);

  // Darkened again while it clears: the clearing's end does not let input through.
  dim->MakeScreenDark(0.65f);
  Settle(dim->speed + 0.1);
  dim->MakeScreenLight(0.0f);
  // One frame lets the clearing start, so the next call interrupts a running fade.
  Frame();
  dim->MakeScreenDark(0.65f);
  // Waits past the moment the interrupted clearing would have ended, when a leftover end step
  // would unblock input.
  Settle(2 * dim->speed);
  EXPECT_TRUE(Blocks());
  EXPECT_FLOAT_EQ(dim->currentDim(), 0.65f);
}

TEST_F(HudTest, AScreenShownWhileTimeStandsStillBlocksAtOnceAndDarkensLater) {
  IHUD* bottom = engine::GameObject::Find("BottomMenu")->GetComponent<IHUD>();
  ASSERT_NE(bottom, nullptr);
  // Hidden first, so that the active flag checked below can only come from OnShow.
  bottom->SetActive(false);
  engine::Time::SetTimeScale(0.0f);
  bottom->OnShow();
  EXPECT_TRUE(bottom->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(Blocks());
  const float first = dim->currentDim();  // the fade's first step, taken with the last frame's time
  // With the time scale at 0 this wait must not move the fade, while blocking is already on.
  Settle(1.0);
  EXPECT_FLOAT_EQ(dim->currentDim(), first);
  EXPECT_LT(first, 0.05f);
  engine::Time::SetTimeScale(1.0f);
  Settle(dim->speed + 0.1);
  EXPECT_FLOAT_EQ(dim->currentDim(), 0.65f);

  // The screen goes at once, but the overlay blocks until its own fade is over.
  bottom->OnBack();
  EXPECT_FALSE(bottom->GetGameObject()->ActiveSelf());
  EXPECT_TRUE(Blocks());
  Settle(dim->speed + 0.1);
  EXPECT_FALSE(Blocks());
}

TEST_F(HudTest, TheOverlayKeepsBelowTheTopBarWhileItShows) {
  auto* top = engine::GameObject::Create("TopCanvas")->AddComponent<engine::ui::Canvas>();
  dim->topCanvas = engine::Ref<engine::ui::Canvas>(top);
  // Only the top edge may follow the bar; the right edge has to keep this value.
  const float x = dim->rt->OffsetMax().x;
  struct Case {
    float topFactor;
    float alpha;
    // The offset grows with the top canvas's scale: 80 at factor 1, 160 at factor 2. At alpha 0
    // the overlay leaves the offset alone, so the odd start value -7 survives.
    float expected;  // the top offset after a frame (from a start of -7)
  } cases[] = {{1.0f, 0.65f, -80.0f}, {2.0f, 0.65f, -160.0f}, {2.0f, 0.0f, -7.0f}};
  for (const Case& c : cases) {
    top->SetScaleFactor(c.topFactor);
    dim->rt->SetOffsetMax({x, -7.0f});
    dim->cg->SetAlpha(c.alpha);
    Frame();
    EXPECT_FLOAT_EQ(TopOffset(), c.expected) << c.topFactor << " " << c.alpha;
    EXPECT_FLOAT_EQ(dim->rt->OffsetMax().x, x);
  }
  // The shipped top bar is tagged and lives on the game canvas: one bar's height.
  engine::GameObject* bar = engine::GameObject::FindWithTag("TopUI");
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Name(), "TopBar");
  dim->topCanvas = engine::Ref<engine::ui::Canvas>(bar->GetComponentInParent<engine::ui::Canvas>());
  // The alpha must be above 0, or the overlay would not update its offset.
  dim->cg->SetAlpha(0.5f);
  Frame();
  EXPECT_FLOAT_EQ(TopOffset(), -80.0f);
}

TEST_F(HudTest, TheTopBarKeepsItsLabelsApartWithLongValues) {
  NewGameDealt();
  // A five-digit score, three-digit moves and the longest clock.
  stats->set_score(99999);
  stats->set_moves(999);
  // The game clock is the distance between these two fields, so moving the total sets the time
  // played without waiting.
  stats->totalTime = stats->startTime + 5941.0f;
  Frame();
  // The texts have just changed; the layout must be brought up to date before anything is
  // measured.
  engine::ui::CanvasUpdate::ForceUpdateCanvases();
  ASSERT_NE(stats->timeText->GetText().find("99:99"), std::string::npos);
  // Each label's text as drawn (centred on its rectangle), from left to right.
  struct Extent {
    const char* name;
    float left, right;
  };
  std::vector<Extent> extents;
  for (engine::ui::Text* label : {stats->scoreText.Get(), stats->movesText.Get(), stats->timeText.Get()}) {
    auto* rt = dynamic_cast<engine::ui::RectTransform*>(label->GetTransform());
    auto c = rt->GetWorldCorners();
    // The text can be wider than its rectangle, so its preferred width is measured, scaled from
    // local to world units. A centre of 200 and a width of 120 give an extent from 140 to 260.
    const float centre = (c[0].x + c[2].x) / 2, width = label->PreferredWidth() * rt->LossyScale().x;
    extents.push_back({label->GetGameObject()->Name().c_str(), centre - width / 2, centre + width / 2});
  }
  auto* settings = dynamic_cast<engine::ui::RectTransform*>(engine::GameObject::Find("BtnSettings")->GetTransform());
  const float settingsLeft = settings->GetWorldCorners()[0].x;
  EXPECT_GE(extents.front().left, 10.0f);
  // Starts at 1 because each label is compared with its left neighbour.
  for (std::size_t i = 1; i < extents.size(); ++i) {
    EXPECT_GE(extents[i].left - extents[i - 1].right, 40.0f) << extents[i - 1].name << " and " << extents[i].name;
  }
  EXPECT_GE(settingsLeft - extents.back().right, 20.0f);
  // Each value stays inside the bar's height.
  for (engine::ui::Text* label : {stats->scoreText.Get(), stats->movesText.Get(), stats->timeText.Get()}) {
    EXPECT_LE(label->PreferredHeight() * label->GetTransform()->LossyScale().y, Constants::TOP_BAR_SIZE) << label->GetGameObject()->Name();
  }
}

TEST_F(HudTest, TheManagerShowsEveryHudScreenOfTheGameWhenCreated) {
  engine::GameObject* root = engine::GameObject::Find("Solitaire");
  auto screen = engine::GameObject::Create("Screen");
  screen->GetTransform()->SetParent(root->GetTransform(), false);
  screen->AddComponent<IHUD>();
  // Inactive before the manager exists: it has to find hidden screens as well and switch them on.
  screen->SetActive(false);
  engine::GameObject::Find("BottomMenu")->SetActive(false);
  auto holder = engine::GameObject::Create("SecondManager");
  holder->GetTransform()->SetParent(root->GetTransform(), false);
  // The holder is already under the game's root, and no frame runs before the checks, so the
  // collecting must happen during this call.
  UIManager* manager = holder->AddComponent<UIManager>();
  EXPECT_EQ(manager->UIScreens.size(), 3u);  // the top bar, the bottom menu and the new one
  EXPECT_TRUE(screen->ActiveSelf());
  EXPECT_TRUE(engine::GameObject::Find("BottomMenu")->ActiveSelf());
}

TEST_F(HudTest, TheSoundPopupStoresBothVolumes) {
  const struct {
    float value;
    // Percentages are cut off, not rounded: 0.555 gives 55% and 0.999 gives 99%, so 100% means
    // full volume.
    const char* label;
  } percents[] = {{1.0f, "100%"}, {0.555f, "55%"}, {0.0f, "0%"}, {0.999f, "99%"}};
  for (const auto& p : percents) EXPECT_EQ(PopAudioSetting::Percent(p.value), p.label) << p.value;

  // Only the sound volume is stored before the pop-up opens; the music slider is expected to fall
  // back to 1.
  engine::PlayerPrefs::SetFloat("SoundVolume", 0.3f);
  engine::GameObject* pop = Pop("PopAudioSetting");
  ASSERT_TRUE(UIManager::ShowPopup("PopAudioSetting"));
  auto* audio = pop->GetComponent<PopAudioSetting>();
  ASSERT_TRUE(audio->soundSlider && audio->musicSlider);
  EXPECT_FLOAT_EQ(audio->soundSlider->GetValue(), 0.3f);
  EXPECT_EQ(TextAt(pop, "Root/List/Sound/Value"), "30%");
  EXPECT_FLOAT_EQ(audio->musicSlider->GetValue(), 1.0f);
  EXPECT_EQ(TextAt(pop, "Root/List/Music/Value"), "100%");

  // Setting the value runs the slider's handler, which must update the preference, the audio
  // source and the label together.
  audio->soundSlider->SetValue(0.555f);
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("SoundVolume", 1.0f), 0.555f);
  EXPECT_FLOAT_EQ(SoundManager::instance->audioSource->Volume(), 0.555f);
  EXPECT_EQ(TextAt(pop, "Root/List/Sound/Value"), "55%");
  // The music slider keeps its value too (no music plays, so nothing else follows it).
  audio->musicSlider->SetValue(0.2f);
  EXPECT_EQ(TextAt(pop, "Root/List/Music/Value"), "20%");
  EXPECT_FLOAT_EQ(engine::PlayerPrefs::GetFloat("MusicVolume", 1.0f), 0.2f);
  EXPECT_FLOAT_EQ(SoundManager::GetMusicVolume(), 0.2f);
  EXPECT_FLOAT_EQ(SoundManager::instance->audioSource->Volume(), 0.555f);

  for (const char* close : {"Mask", "Root/BtnClose", "Root/BtnSave"}) {
    // The previous round closed the pop-up, so it is opened again for each control.
    pop->SetActive(true);
    Click(pop, close);
    EXPECT_FALSE(pop->ActiveSelf()) << close;
  }
  // The settings menu's "Audio" opens it.
  UIManager::ShowPopup("PopSetting");
  Click(Pop("PopSetting"), "Root/List/Audio");
  EXPECT_TRUE(pop->ActiveSelf());

  // A later run: both sliders stand where they were left.
  engine::PlayerPrefs::Save();
  // The preferences were saved just before, so they outlive the restart. The scene's old objects
  // do not, which is why the pop-up and its component are looked up again below.
  Restart();
  engine::Screen::SetSize(1080, 1920);
  engine::Resources::SetRoot(std::string(SOLITAIRE_TEST_DATA) + "/resources");
  engine::LoadSceneFile(std::string(SOLITAIRE_TEST_DATA) + "/scenes/main.json");
  Frame();
  ASSERT_TRUE(UIManager::ShowPopup("PopAudioSetting"));
  audio = Pop("PopAudioSetting")->GetComponent<PopAudioSetting>();
  EXPECT_FLOAT_EQ(audio->soundSlider->GetValue(), 0.555f);
  EXPECT_FLOAT_EQ(audio->musicSlider->GetValue(), 0.2f);
  EXPECT_EQ(TextAt(Pop("PopAudioSetting"), "Root/List/Music/Value"), "20%");
}

// The message pop-up and its twin behave alike.
TEST_F(HudTest, OkCancelPopupsRunOnlyTheAnswerOfTheirLastShowing) {
  ASSERT_NE(PopAdCommon::Instance(), nullptr);
  EXPECT_TRUE(log_.Contains(engine::LogLevel::Info, "PopCommon Start Called"));
  // Both pop-ups run through their common base, so one body covers the two.
  for (OkCancelPopup* pop : std::initializer_list<OkCancelPopup*>{PopCommon_Klondike::Instance(), PopAdCommon::Instance()}) {
    SCOPED_TRACE(pop->GetGameObject()->Name());
    engine::GameObject* go = pop->GetGameObject();
    std::vector<std::string> ran;
    // OK hides the pop-up before its callback, which may show it again with new content.
    pop->ShowPop("First?", [&] {
      ran.push_back("ok1");
      EXPECT_FALSE(pop->root->ActiveSelf());
      // Shown from inside the first OK handler: once the callback returns, that handler must
      // neither hide the pop-up nor drop these new callbacks.
      pop->ShowPop("Second?", [&] { ran.push_back("ok2"); }, [&] { ran.push_back("cancel2"); }, "Yes", "No");
    }, [&] { ran.push_back("cancel1"); }, "OK", "Cancel");
    EXPECT_EQ(TextAt(go, "Root/Root/Text"), "First?");
    EXPECT_EQ(TextAt(go, "Root/Root/BtnOK"), "OK");
    Click(go, "Root/Root/BtnOK");
    EXPECT_TRUE(pop->root->ActiveSelf());
    EXPECT_EQ(TextAt(go, "Root/Root/Text"), "Second?");
    EXPECT_EQ(TextAt(go, "Root/Root/BtnCancel"), "No");
    Click(go, "Root/Root/BtnCancel");
    // The exact list also proves that cancel1 and ok2 never ran.
    EXPECT_EQ(ran, (std::vector<std::string>{"ok1", "cancel2"}));
    EXPECT_FALSE(pop->root->ActiveSelf());

    // The close button and the mask answer nothing; the next showing runs only its own pair.
    for (const char* close : {"Root/Root/BtnClose", "Root/Mask"}) {
      ran.clear();
      pop->ShowPop("Third?", [&] { ran.push_back("ok3"); }, [&] { ran.push_back("cancel3"); }, "OK", "Cancel");
      Click(go, close);
      EXPECT_FALSE(pop->root->ActiveSelf()) << close;
      // The cancel callback is left empty; if "ok3" or "cancel3" turned up now, the dismissed
      // showing would have left its pair behind.
      pop->ShowPop("Fourth?", [&] { ran.push_back("ok4"); }, {}, "OK", "Cancel");
      Click(go, "Root/Root/BtnOK");
      Click(go, "Root/Root/BtnCancel");  // hidden and unbound: nothing
      EXPECT_EQ(ran, (std::vector<std::string>{"ok4"})) << close;
    }
  }
}

TEST_F(HudTest, TheLoadingCallbackRunsOnceAndNeverOnDismiss) {
  PopLoading* loading = PopLoading::Instance();
  ASSERT_NE(loading, nullptr);
  int finished = 0;
  loading->ShowLoading("Fetching", [&] { ++finished; });
  EXPECT_TRUE(loading->root->ActiveSelf());
  EXPECT_EQ(loading->contentText->GetText(), "Fetching");
  loading->HideLoading();
  EXPECT_FALSE(loading->root->ActiveSelf());
  // A second hide finds no callback left, so the count stays at 1.
  loading->HideLoading();
  EXPECT_EQ(finished, 1);

  loading->ShowLoading("Again", [&] { ++finished; });
  // Tapping the background dismisses the pop-up and drops its callback, so the hide that follows
  // must not run it either.
  Click(loading->GetGameObject(), "Root/bg");
  EXPECT_FALSE(loading->root->ActiveSelf());
  loading->HideLoading();
  EXPECT_EQ(finished, 1);

  // An empty callback is allowed, and hiding must cope with it.
  loading->ShowLoading("No callback", {});
  loading->HideLoading();
  EXPECT_FALSE(loading->root->ActiveSelf());
}

TEST_F(HudTest, TheNoMovesPopupLetsThePlayerGoOnOrStartAgain) {
  NewGameDealt();
  engine::GameObject* pop = board->noMoreMovesPopup.Get();
  ASSERT_NE(pop, nullptr);
  pop->SetActive(true);
  EXPECT_EQ(TextAt(pop, "Root/Title"), "NO MORE MOVES");
  EXPECT_EQ(TextAt(pop, "Root/BtnContinue"), "Continue");
  Click(pop, "Root/BtnContinue");
  EXPECT_FALSE(pop->ActiveSelf());
  EXPECT_TRUE(board->probablyLostGameContinued);

  pop->SetActive(true);
  // Hidden first, so that the check below shows the button opened the new-game dialog.
  board->PopStartGame->SetActive(false);
  Click(pop, "Root/BtnNewGame");
  EXPECT_FALSE(pop->ActiveSelf());
  EXPECT_TRUE(board->PopStartGame->ActiveSelf());
}

TEST_F(HudTest, TheSettingsMenuChangesTheGameOptions) {
  NewGameDealt();
  engine::GameObject* menu = Pop("PopSetting");
  // Paths are relative to the game options group and must exist, since the lookup is unchecked.
  auto toggle = [&](const char* path) {
    return menu->GetTransform()->Find(std::string("Root/GamePlay/") + path)->GetGameObject()->GetComponent<engine::ui::Toggle>();
  };
  ASSERT_TRUE(UIManager::ShowPopup("PopSetting"));
  EXPECT_FALSE(toggle("Draw3")->IsOn());
  EXPECT_TRUE(toggle("Scoring/Standard")->IsOn());
  // Changes the toggle as code would, and its listener is expected to pass the change on to the
  // stats.
  toggle("Draw3")->SetIsOn(true);
  toggle("Scoring/Vegas")->SetIsOn(true);
  EXPECT_TRUE(stats->isDraw3);
  EXPECT_EQ(stats->scoreType, ScoreType::vegas);
  // The scoring toggles exclude each other: switching Vegas on switches Standard off.
  EXPECT_FALSE(toggle("Scoring/Standard")->IsOn());
  // A Vegas game starts 52 in debt, and the score label must show it straight away.
  EXPECT_NE(stats->scoreText->GetText().find("-52$"), std::string::npos);
  toggle("Scoring/Standard")->SetIsOn(true);
  EXPECT_EQ(stats->scoreType, ScoreType::normal);

  // Through the pointer, as a player does: a tap on "Vegas" and one halfway along the sound slider.
  Tap(ScreenOf(toggle("Scoring/Vegas")), 0.1);
  // The open menu holds the time scale at 0, yet pointer input must still work.
  EXPECT_EQ(stats->scoreType, ScoreType::vegas);
  Click(menu, "Root/List/Audio");
  engine::GameObject* audio = Pop("PopAudioSetting");
  // The pop-up has just opened; a frame passes before its slider's position is read.
  Frame();
  Tap(ScreenOf(audio->GetTransform()->Find("Root/List/Sound/Slider")), 0.1);
  // The tap lands on the slider's middle, hence 0.5, with a little room for the exact position.
  EXPECT_NEAR(engine::PlayerPrefs::GetFloat("SoundVolume", 1.0f), 0.5f, 0.01f);
  Click(audio, "Root/BtnSave");
  // Back to Standard, so that Vegas shown later must come from the stats and not from the earlier
  // tap.
  toggle("Scoring/Standard")->SetIsOn(true);

  // Opening the menu shows the options as they stand, whoever changed them.
  menu->SetActive(false);
  // Changed behind the hidden menu's back; its toggles can only catch up when it is shown.
  stats->isDraw3 = false;
  stats->ChangeScoringType(ScoreType::vegas);
  menu->SetActive(true);
  EXPECT_FALSE(toggle("Draw3")->IsOn());
  EXPECT_TRUE(toggle("Scoring/Vegas")->IsOn());
  EXPECT_FALSE(toggle("Scoring/Standard")->IsOn());
  // Filling in the toggles must not write a different scoring type back to the stats.
  EXPECT_EQ(stats->scoreType, ScoreType::vegas);
}

}  // namespace
}  // namespace solitaire_test
