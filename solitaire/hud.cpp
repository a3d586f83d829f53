/*
 * Darkens the board behind the HUD screens and runs the pop-ups that show settings, questions,
 * loading and the end of moves. A HUD screen that opens asks the shared DimScreen to darken and
 * then activates its own object; going back does the reverse. Both directions pass through one
 * fade whose handle is kept, so the latest request decides the final darkness. Pop-ups look up
 * their widgets by child path, and later uses test the handles, so an absent widget costs only its
 * own part. Listeners hold a handle to their pop-up and test it before calling in.
 */
#include "solitaire/hud.h"

#include "engine/core/log.h"
#include "solitaire/board_manager.h"
#include "solitaire/enums.h"
#include "solitaire/scene_lookup.h"
#include "solitaire/sound_manager.h"
#include "solitaire/tween_animator.h"

namespace {
using scene_lookup::BindClick;
using scene_lookup::ComponentAt;
using scene_lookup::Missing;

// The first text found below the button is taken as its caption; a button without one keeps what
// it shows.
void SetFirstText(engine::ui::Button* b, const std::string& text) {
  if (!b) return;
  auto labels = b->GetGameObject()->GetComponentsInChildren<engine::ui::Text>(true);
  if (!labels.empty()) labels.front()->SetText(text);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// DimScreen

void DimScreen::OnCreated() {
  // A subclass that overrides this method must fetch its own components, and by not coming here it
  // leaves the shared instance alone.
  instance = engine::Ref<DimScreen>(this);
  rt = engine::Ref<engine::ui::RectTransform>(dynamic_cast<engine::ui::RectTransform*>(GetTransform()));
  cg = engine::Ref<engine::ui::CanvasGroup>(GetComponent<engine::ui::CanvasGroup>());
  engine::GameObject* top = engine::GameObject::FindWithTag("TopUI");
  engine::ui::Canvas* canvas = nullptr;
  // A canvas on the tagged object itself wins over one further up. Without the tag, topCanvas
  // stays empty and OnFrame does nothing.
  if (top) {
    canvas = top->GetComponent<engine::ui::Canvas>();
    if (!canvas) canvas = top->GetComponentInParent<engine::ui::Canvas>();
  }
  topCanvas = engine::Ref<engine::ui::Canvas>(canvas);
  if (!cg || !rt || !topCanvas) {
    engine::Log::Warning(GetGameObject()->Name() +
                         ": the dim overlay needs a RectTransform and a CanvasGroup on its object and an object "
                         "tagged 'TopUI' under a canvas; what is missing is skipped.");
  }
}

// With a top canvas factor of 1.5 and a game factor of 2 the ratio is 0.75, so the offset is -60
// instead of -80. If either side is missing, or the game's factor is 0 and can't be divided by,
// the ratio stays 1.
float DimScreen::TopOffset() const {
  float ratio = 1.0f;
  const engine::ui::Canvas* top = topCanvas.Get();
  const BehaviourSettings* game = BehaviourSettings::instance.Get();
  if (top && game && game->GetScaleFactor() != 0.0f) ratio = top->ScaleFactor() / game->GetScaleFactor();
  return -Constants::TOP_BAR_SIZE * ratio;
}

// Checked each frame because either scale factor can change while the overlay shows. A hidden
// overlay is skipped and catches up on the first frame its alpha is above 0.
void DimScreen::OnFrame() {
  engine::ui::RectTransform* r = rt.Get();
  if (!r || !topCanvas || currentDim() <= 0.0f) return;
  const engine::Vector2 offset = r->OffsetMax();
  const float y = TopOffset();
  // Written only when it differs, so a settled overlay is not changed every frame; the x offset is
  // carried over as it was.
  if (offset.y != y) r->SetOffsetMax({offset.x, y});
}

// Without a CanvasGroup the overlay counts as fully clear, which also keeps OnFrame from moving
// it.
float DimScreen::currentDim() const {
  const engine::ui::CanvasGroup* group = cg.Get();
  return group ? group->Alpha() : 0.0f;
}

// All alpha changes go through here. Without a CanvasGroup it returns at once and onComplete does
// not run.
void DimScreen::Fade(float to, engine::Action onComplete) {
  engine::ui::CanvasGroup* group = cg.Get();
  if (!group) return;
  TweenAnimator* animator = TweenAnimator::instance.Get();
  // A new fade replaces the one running: its end (and the input switch it carries) never comes.
  if (animator) animator->Kill(fade_);
  // With no animator in the scene the target alpha is set at once and the completion runs before
  // this call returns, so lightening still gives the input back.
  if (!animator) {
    group->SetAlpha(to);
    if (onComplete) onComplete();
    return;
  }
  // The handle is kept so that the next fade can stop this one.
  fade_ = animator->RunFadeAnimation(group, to, speed, 0, std::move(onComplete));
}

void DimScreen::MakeScreenDark(float darkDimValue) {
  // Input is blocked before the fade starts, so a tap made while the screen is still darkening
  // does not reach what lies below. Fade then stops any running lightening, whose end would have
  // lifted this block again.
  if (engine::ui::CanvasGroup* group = cg.Get()) group->SetBlocksRaycasts(true);
  Fade(darkDimValue, {});
}

// The end of the fade works through a handle to the group, not through this object, and tests it,
// because the group may be gone by then. Until that moment the overlay goes on taking the input.
void DimScreen::MakeScreenLight(float lightDimValue) {
  engine::Ref<engine::ui::CanvasGroup> group = cg;
  Fade(lightDimValue, engine::Action([group] {
    if (engine::ui::CanvasGroup* g = group.Get()) g->SetBlocksRaycasts(false);
  }));
}

// ---------------------------------------------------------------------------------------------
// IHUD

void IHUD::OnShow() {
  // The screen is shown even when there is no overlay to darken.
  if (DimScreen* dim = DimScreen::instance.Get()) dim->MakeScreenDark(0.65f);
  SetActive(true);
}

void IHUD::OnBack() {
  if (DimScreen* dim = DimScreen::instance.Get()) dim->MakeScreenLight(0.0f);
  SetActive(false);
}

void IHUD::SetActive(bool state) { GetGameObject()->SetActive(state); }

// ---------------------------------------------------------------------------------------------
// PopAudioSetting

std::string PopAudioSetting::Percent(float value) { return std::to_string(static_cast<int>(value * 100.0f)) + "%"; }

// The pop-up is enabled at each opening, but the listeners may be added only once; otherwise one
// slider step would be handled several times.
void PopAudioSetting::OnEnable() {
  if (!bound_) SetUp();
}

void PopAudioSetting::SetUp() {
  bound_ = true;
  musicSlider = engine::Ref<engine::ui::Slider>(ComponentAt<engine::ui::Slider>(this, "Root/List/Music", true));
  musicVolume = engine::Ref<engine::ui::Text>(ComponentAt<engine::ui::Text>(this, "Root/List/Music/Value"));
  soundSlider = engine::Ref<engine::ui::Slider>(ComponentAt<engine::ui::Slider>(this, "Root/List/Sound", true));
  soundVolume = engine::Ref<engine::ui::Text>(ComponentAt<engine::ui::Text>(this, "Root/List/Sound/Value"));
  // A missing slider or label is only reported; the other half of the pop-up still works, since
  // each handle is tested before use.
  if (!musicSlider || !musicVolume) Missing(this, "slider and 'Value' label", "Root/List/Music");
  if (!soundSlider || !soundVolume) Missing(this, "slider and 'Value' label", "Root/List/Sound");

  engine::Ref<PopAudioSetting> self(this);
  if (engine::ui::Slider* s = soundSlider.Get()) s->onValueChanged.AddListener([self](float v) {
    if (self) self->OnSoundChanged(v);
  });
  if (engine::ui::Slider* s = musicSlider.Get()) s->onValueChanged.AddListener([self](float v) {
    if (self) self->OnMusicChanged(v);
  });
  // All three ways out do the same. There is nothing left to save or undo on closing, because each
  // slider step goes to the SoundManager as it happens.
  for (const char* path : {"Mask", "Root/BtnClose", "Root/BtnSave"}) {
    BindClick(this, path, [self] {
      if (self) self->CloseSetting();
    });
  }

  if (engine::ui::Slider* s = soundSlider.Get()) s->SetValue(SoundManager::GetSoundVolume());
  if (engine::ui::Slider* s = musicSlider.Get()) s->SetValue(SoundManager::GetMusicVolume());
  // The labels are written here from the sliders' own values, so they are right on first showing
  // whether or not SetValue notified the listeners.
  if (engine::ui::Slider* s = soundSlider.Get(); s && soundVolume) soundVolume->SetText(Percent(s->GetValue()));
  if (engine::ui::Slider* s = musicSlider.Get(); s && musicVolume) musicVolume->SetText(Percent(s->GetValue()));
}

// The label follows the slider even when no SoundManager is there to take the value.
void PopAudioSetting::OnSoundChanged(float value) {
  if (SoundManager* sounds = SoundManager::instance.Get()) {
    sounds->SetSoundVolume(value);
  } else {
    engine::Log::Warning("The sound volume was changed, but the scene has no SoundManager to keep it.");
  }
  if (engine::ui::Text* label = soundVolume.Get()) label->SetText(Percent(value));
}

void PopAudioSetting::OnMusicChanged(float value) {
  if (SoundManager* sounds = SoundManager::instance.Get()) {
    sounds->SetMusicVolume(value);
  } else {
    engine::Log::Warning("The music volume was changed, but the scene has no SoundManager to keep it.");
  }
  if (engine::ui::Text* label = musicVolume.Get()) label->SetText(Percent(value));
}

void PopAudioSetting::CloseSetting() { GetGameObject()->SetActive(false); }

// ---------------------------------------------------------------------------------------------
// OkCancelPopup, PopAdCommon

void OkCancelPopup::SetUp() {
  // Binds only the ways to close without an answer. These stay for the life of the object, so this
  // should run once; the two answers get their listeners in ShowPop.
  if (engine::Transform* r = GetTransform()->Find("Root")) root = engine::Ref<engine::GameObject>(r->GetGameObject());
  contentText = engine::Ref<engine::ui::Text>(ComponentAt<engine::ui::Text>(this, "Root/Root/Text"));
  btnOK = engine::Ref<engine::ui::Button>(ComponentAt<engine::ui::Button>(this, "Root/Root/BtnOK"));
  btnCancel = engine::Ref<engine::ui::Button>(ComponentAt<engine::ui::Button>(this, "Root/Root/BtnCancel"));
  if (!root || !contentText || !btnOK || !btnCancel) {
    Missing(this, "'Root' with a text and OK and Cancel buttons", "Root/Root");
  }
  engine::Ref<OkCancelPopup> self(this);
  for (const char* path : {"Root/Root/BtnClose", "Root/Mask"}) {
    BindClick(this, path, [self] {
      if (self) self->ClosePop();
    });
  }
}

// Captions and message are set before anything becomes visible. Either callback may be empty, in
// which case the answer just closes the pop-up.
void OkCancelPopup::ShowPop(const std::string& content, std::function<void()> onBtnOKClick,
                            std::function<void()> onBtnCancelClick, const std::string& okText,
                            const std::string& cancelText) {
  engine::ui::Button* ok = btnOK.Get();
  engine::ui::Button* cancel = btnCancel.Get();
  SetFirstText(ok, okText);
  SetFirstText(cancel, cancelText);
  if (engine::ui::Text* text = contentText.Get()) text->SetText(content);
  engine::Ref<OkCancelPopup> self(this);
  if (ok) ok->onClick.AddListener([self, onBtnOKClick] {
    // Closing comes before the callback because a callback may show this pop-up again; closing
    // afterwards would strip the new listeners and hide the new message.
    if (self) self->ClosePop();
    if (onBtnOKClick) onBtnOKClick();
  });
  if (cancel) cancel->onClick.AddListener([self, onBtnCancelClick] {
    if (self) self->ClosePop();
    if (onBtnCancelClick) onBtnCancelClick();
  });
  // ClosePop hides only "Root", while the object itself may have been inactive from the start, so
  // both are switched on.
  if (engine::GameObject* r = root.Get()) r->SetActive(true);
  GetGameObject()->SetActive(true);
}

// Also reached from the close button and the mask, so the callbacks of a question left unanswered
// do not linger until the next showing.
void OkCancelPopup::ClosePop() {
  for (engine::ui::Button* b : {btnOK.Get(), btnCancel.Get()}) {
    if (b) b->onClick.RemoveAllListeners();
  }
  if (engine::GameObject* r = root.Get()) r->SetActive(false);
}

// The object must have been awake once before Instance() can find it; a later one that wakes takes
// its place.
void PopAdCommon::Awake() {
  instance_ = engine::Ref<PopAdCommon>(this);
  engine::Log::Info("PopCommon Start Called");
  SetUp();
}

// ---------------------------------------------------------------------------------------------
// PopLoading

void PopLoading::Awake() {
  instance_ = engine::Ref<PopLoading>(this);
  if (engine::Transform* r = GetTransform()->Find("Root")) root = engine::Ref<engine::GameObject>(r->GetGameObject());
  contentText = engine::Ref<engine::ui::Text>(ComponentAt<engine::ui::Text>(this, "Root/Content"));
  if (!root || !contentText) Missing(this, "'Root' with its text", "Root/Content");
  engine::Ref<PopLoading> self(this);
  // Dismissing also forgets the callback, so a HideLoading that arrives afterwards does not run
  // it.
  BindClick(this, "Root/bg", [self] {
    if (!self) return;
    if (engine::GameObject* r = self->root.Get()) r->SetActive(false);
    self->m_FinishLoadingCB = nullptr;
  });
}

// A callback still waiting from an earlier showing is replaced without being run.
void PopLoading::ShowLoading(const std::string& content, std::function<void()> finishLoadingCallback) {
  m_FinishLoadingCB = std::move(finishLoadingCallback);
  if (engine::ui::Text* text = contentText.Get()) text->SetText(content);
  if (engine::GameObject* r = root.Get()) r->SetActive(true);
}

void PopLoading::HideLoading() {
  if (engine::GameObject* r = root.Get()) r->SetActive(false);
  // Taken out before it runs, so a callback that shows the overlay again keeps its new one.
  std::function<void()> callback = std::move(m_FinishLoadingCB);
  // A moved-from std::function has an unspecified content, so it is emptied explicitly; a second
  // HideLoading then finds nothing to run.
  m_FinishLoadingCB = nullptr;
  if (callback) callback();
}

// ---------------------------------------------------------------------------------------------
// PopNoMoreMoves

void PopNoMoreMoves::OnEnable() {
  // The pop-up is enabled again at each showing, and binding again would make one click act twice.
  if (bound_) return;
  bound_ = true;
  engine::Ref<PopNoMoreMoves> self(this);
  BindClick(this, "Root/BtnContinue", [self] {
    if (self) self->ContinueGame();
  });
  BindClick(this, "Root/BtnNewGame", [self] {
    if (self) self->NewGame();
  });
}

// The board is told first and the pop-up closes after it; without a board the pop-up still closes.
void PopNoMoreMoves::ContinueGame() {
  if (BoardManager* board = BoardManager::instance.Get()) board->ContinueGame();
  ClosePop();
}

// Here the pop-up closes first, so it is already hidden when the board reacts to the request.
void PopNoMoreMoves::NewGame() {
  ClosePop();
  if (BoardManager* board = BoardManager::instance.Get()) board->NewGame();
}

void PopNoMoreMoves::ClosePop() { GetGameObject()->SetActive(false); }

ENGINE_REGISTER_CLASS(DimScreen, "DimScreen") {
  c.Base<engine::Component>().Factory();
  c.Field("speed", &DimScreen::speed);
  c.Method("MakeScreenDark", &DimScreen::MakeScreenDark);
  c.Method("MakeScreenLight", &DimScreen::MakeScreenLight);
  c.Property("currentDim", &DimScreen::currentDim);
  // Reads the handle at each access, so a caller gets the overlay current at that time.
  c.StaticProperty("instance", [] { return DimScreen::instance.Get(); });
}
ENGINE_REGISTER_CLASS(IHUD, "IHUD") {
  c.Base<engine::Component>().Factory();
  c.Method("OnShow", &IHUD::OnShow);
  c.Method("OnBack", &IHUD::OnBack);
  c.Method("SetActive", &IHUD::SetActive);
}
ENGINE_REGISTER_CLASS(PopAudioSetting, "PopAudioSetting") {
  c.Base<engine::Component>().Factory();
  c.Method("CloseSetting", &PopAudioSetting::CloseSetting);
}
// Registered without a factory, unlike PopAdCommon below: this base does not call its own SetUp,
// which is left to the Awake of a derived class.
ENGINE_REGISTER_CLASS(OkCancelPopup, "OkCancelPopup") {
  c.Base<engine::Component>();
  c.Method("ClosePop", &OkCancelPopup::ClosePop);
}
ENGINE_REGISTER_CLASS(PopAdCommon, "PopAdCommon") {
  c.Base<OkCancelPopup>().Factory();
  c.StaticProperty("Instance", [] { return PopAdCommon::Instance(); });
}
ENGINE_REGISTER_CLASS(PopLoading, "PopLoading") {
  c.Base<engine::Component>().Factory();
  // This binding takes only the text and passes an empty callback, so hiding the overlay
  // afterwards runs nothing.
  c.Method("ShowLoading", [](PopLoading& p, std::string content) { p.ShowLoading(content, {}); });
  c.Method("HideLoading", &PopLoading::HideLoading);
  c.StaticProperty("Instance", [] { return PopLoading::Instance(); });
}
ENGINE_REGISTER_CLASS(PopNoMoreMoves, "PopNoMoreMoves") {
  c.Base<engine::Component>().Factory();
  c.Method("ContinueGame", &PopNoMoreMoves::ContinueGame);
  c.Method("NewGame", &PopNoMoreMoves::NewGame);
  c.Method("ClosePop", &PopNoMoreMoves::ClosePop);
}
