// The kept draw list: after a change, the list the canvas update made (patched in place or walked
// again) must equal the list a full walk of every canvas makes; moves and mesh, colour or texture
// changes are patched, the rest walks. The raycaster finds moved graphics where they are drawn.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/asset.h"
#include "engine/ui/camera.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/event_system.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/mask.h"
#include "engine/ui/text.h"
#include "engine/ui/text/font.h"
#include "tests/engine/ui/ui_fixture.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Quaternion;
using engine::Rect;
using engine::Sprite;
using engine::Texture2D;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using engine::ui::Canvas;
using engine::ui::CanvasGroup;
using engine::ui::CanvasUpdate;
using engine::ui::DrawCommand;
using engine::ui::DrawList;
using engine::ui::Image;
using engine::ui::LastDrawList;
using engine::ui::RectOf;
using engine::ui::RectTransform;

// A field-by-field comparison that names the first difference.
std::string Diff(const DrawList& a, const DrawList& b) {
  // Sizes are settled first, because the loops below index both lists with one counter and would
  // run past the end of the shorter one.
  if (a.commands.size() != b.commands.size()) {
    return "commands: " + std::to_string(a.commands.size()) + " vs " + std::to_string(b.commands.size());
  }
  if (a.vertices.size() != b.vertices.size()) return "vertex counts differ";
  if (a.glyphs.size() != b.glyphs.size()) return "glyph counts differ";
  for (std::size_t i = 0; i < a.commands.size(); ++i) {
    const DrawCommand &x = a.commands[i], &y = b.commands[i];
    // A command may come without a source, so the name is read only when the pointer is set and
    // "?" stands in for it otherwise.
    const std::string at = "command " + std::to_string(i) + " (" + (x.source ? x.source->Name() : "?") + "): ";
    if (x.kind != y.kind || x.source != y.source || x.first != y.first || x.count != y.count) return at + "place";
    if (x.texture != y.texture || x.font != y.font) return at + "texture or font";
    if (!(x.clip == y.clip) || x.sorting_order != y.sorting_order) return at + "clip or sorting";
  }
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const auto &x = a.vertices[i], &y = b.vertices[i];
    if (!(x.position == y.position) || !(x.uv == y.uv) || !(x.color == y.color)) return "vertex " + std::to_string(i);
  }
  for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
    const auto &x = a.glyphs[i], &y = b.glyphs[i];
    if (x.code != y.code || x.pixel_size != y.pixel_size || !(x.pen == y.pen) || !(x.color == y.color)) {
      return "glyph " + std::to_string(i);
    }
  }
  return "";
}

// The scene is built in the constructor and shared by the tests as public fields, so that the
// change functions in the case table can reach it from outside the class. It combines nesting,
// group alpha, both kinds of mask and a nested canvas, so a patch has to get each of them right.
class DrawListPatchTest : public ui_test::UiTest {
 public:
  DrawListPatchTest() {
    red_ = std::make_unique<Texture2D>("red", 16, 16);
    blue_ = std::make_unique<Texture2D>("blue", 16, 16);
    // The red and blue sprites have the same rectangle and pivot and differ in their texture.
    // Swapping one for the other on the card therefore changes the texture of its command and
    // leaves the mesh size alone.
    red_sprite_ = std::make_unique<Sprite>("red", red_.get(), Rect{0, 0, 16, 16}, Vector2{8, 8}, Vector4{});
    blue_sprite_ = std::make_unique<Sprite>("blue", blue_.get(), Rect{0, 0, 16, 16}, Vector2{8, 8}, Vector4{});
    // This sprite shares the red texture but has a border of 4 on each side. The nine-slice case
    // needs that border to get a mesh with another number of vertices.
    frame_sprite_ = std::make_unique<Sprite>("frame", red_.get(), Rect{0, 0, 16, 16}, Vector2{8, 8}, Vector4{4, 4, 4, 4});

    canvas = MakeCanvas();
    RectTransform* root = RectOf(canvas);
    // A board at half alpha with a card carrying two more (a lifted run), each with a group.
    board = Centered(root, "Board", {-150, 0}, {300, 400});
    board->GetGameObject()->AddComponent<CanvasGroup>()->SetAlpha(0.5f);
    // Each card hangs 30 units below its parent, so on the 600 high screen the centres are at y
    // 400 for Card, 370 for Above and 340 for Top. Moving Card has to carry the other two along.
    card = AddImage(board, "Card", {0, 100}, {80, 120});
    card->SetSprite(red_sprite_.get());
    card->GetGameObject()->AddComponent<CanvasGroup>();
    above = AddImage(card->GetRectTransform(), "Above", {0, -30}, {80, 120});
    AddImage(above->GetRectTransform(), "Top", {0, -30}, {80, 120});
    // A rectangle mask with a graphic in it; a graphic mask that hides its own graphic.
    clip = Centered(root, "Clip", {150, 100}, {100, 100});
    clip->GetGameObject()->AddComponent<engine::ui::RectMask2D>();
    inside = AddImage(clip, "Inside", {30, 0}, {100, 40});
    auto* panel = AddImage(root, "Panel", {150, -150}, {60, 60});
    mask = panel->GetGameObject()->AddComponent<engine::ui::Mask>();
    mask->SetShowMaskGraphic(false);
    masked = AddImage(panel->GetRectTransform(), "Masked", {10, 0}, {100, 100});
    // A canvas of its own order in front.
    GameObject* overlay = engine::ui::UiObject("Overlay", root);
    auto* nested = overlay->AddComponent<Canvas>();
    nested->SetOverrideSorting(true);
    nested->SetSortingOrder(3);
    front = AddImage(overlay->GetTransform(), "Front", {0, -250}, {50, 50});
    // Without a default font no label is made and the pointer stays null, so a case that uses the
    // label has to check it and bring a change of its own.
    if (engine::ui::Font::Default()) {
      auto* rt = Centered(board, "Label", {0, -150}, {200, 40});
      label = rt->GetGameObject()->AddComponent<engine::ui::Text>();
      label->SetText("Score 10");
      label->SetFontSize(20);
    }
    // The first list has to exist before a test starts, since the case loop copies the last list
    // before it makes any change.
    Frame();
  }

  Image* AddImage(engine::Transform* parent, const char* name, Vector2 pos, Vector2 size) {
    RectTransform* rt = Centered(parent, name, pos, size);
    return rt->GetGameObject()->AddComponent<Image>();
  }

  // The images are given plain pointers to these sprites, and the sprites point to the textures.
  // Members are destroyed in reverse order, so with this declaration order the sprites go before
  // the textures they refer to.
  std::unique_ptr<Texture2D> red_, blue_;
  std::unique_ptr<Sprite> red_sprite_, blue_sprite_, frame_sprite_;
  // The pointers from here on refer to objects of the scene and do not own them.
  Canvas* canvas = nullptr;
  RectTransform* board = nullptr;
  RectTransform* clip = nullptr;
  Image* card = nullptr;
  Image* above = nullptr;
  Image* inside = nullptr;
  Image* masked = nullptr;
  Image* front = nullptr;
  engine::ui::Mask* mask = nullptr;
  engine::ui::Text* label = nullptr;
};

// The cases run on one scene and nothing is reset between them, so each starts from what the
// earlier ones left. The card keeps its 30 degree turn, for example, and Above stays a filled
// image until the nine-slice case. Moving, adding or removing a case can change what the later
// ones test.
TEST_F(DrawListPatchTest, TheKeptListEqualsAFullWalkAfterEachKindOfChange) {
  struct Case {
    const char* name;
    // This sets the expected rise of the patch counter: 1 when true, 0 when false. A case that
    // gives the right picture by the wrong route still fails.
    bool patched;  // written in place (else walked again)
    std::function<void(DrawListPatchTest&)> change;
  };
  const std::vector<Case> cases = {
      {"a card with what it carries moved", true,
       [](DrawListPatchTest& t) { t.card->GetRectTransform()->SetAnchoredPosition({40, -60}); }},
      {"moved by its world position", true, [](DrawListPatchTest& t) { t.card->GetTransform()->SetPosition({333, 222, 0}); }},
      {"rotated and scaled", true,
       [](DrawListPatchTest& t) {
         // The card turns and its child grows in the same frame, so the vertices of Above have to
         // take both the parent's rotation and their own scale of 1.2.
         t.card->GetTransform()->SetLocalRotation(Quaternion::Euler({0, 0, 30}));
         t.above->GetTransform()->SetLocalScale({1.2f, 1.2f, 1});
       }},
      {"a child and its parent moved in one frame", true,
       [](DrawListPatchTest& t) {
         // Above hangs below the board through the card, so its drawn place depends on both moves.
         // Applying just one of them, or one of them twice, would differ from the full walk.
         t.above->GetRectTransform()->SetAnchoredPosition({5, -40});
         t.board->SetAnchoredPosition({-140, 10});
       }},
      {"a rectangle mask moved with what it clips", true, [](DrawListPatchTest& t) { t.clip->SetAnchoredPosition({120, 60}); }},
      {"a graphic moved inside a mask", true, [](DrawListPatchTest& t) { t.masked->GetRectTransform()->SetAnchoredPosition({-30, 5}); }},
      {"a graphic in a canvas of its own order moved", true,
       [](DrawListPatchTest& t) { t.front->GetRectTransform()->SetAnchoredPosition({20, -240}); }},
      {"a colour changed", true, [](DrawListPatchTest& t) { t.above->SetColor({0, 1, 0, 0.5f}); }},
      {"a card turned over (another texture)", true, [](DrawListPatchTest& t) { t.card->SetSprite(t.blue_sprite_.get()); }},
      {"moved and its colour changed", true,
       [](DrawListPatchTest& t) {
         t.card->SetColor({1, 0, 0, 1});
         t.card->GetRectTransform()->SetAnchoredPosition({-10, 0});
       }},
      {"a text of as many glyphs", true,
       [](DrawListPatchTest& t) {
         // "Score 20" has 8 characters like "Score 10", so the glyphs can be overwritten in place.
         // The card's colour changes as well, which leaves something to see when there is no
         // label.
         if (t.label) t.label->SetText("Score 20");
         t.card->SetColor({0.5f, 0.5f, 0.5f, 1});
       }},
      {"a longer text", false,
       [](DrawListPatchTest& t) {
         if (t.label) {
           // Going from 8 to 10 characters changes the glyph count, so the old range no longer
           // fits and a walk is expected.
           t.label->SetText("Score 1000");
         } else {
           // Without a label, a new sibling order takes the place of the longer text, because it
           // calls for a walk too and keeps the expected value true.
           t.clip->SetAsFirstSibling();
         }
       }},
      {"a mesh of as many vertices (filled across)", true,
       [](DrawListPatchTest& t) {
         t.above->SetImageType(engine::ui::ImageType::Filled);
         t.above->SetFillMethod(engine::ui::FillMethod::Horizontal);
         t.above->SetFillAmount(0.3f);
       }},
      {"a mesh of another size (nine slices)", false,
       [](DrawListPatchTest& t) {
         t.above->SetSprite(t.frame_sprite_.get());
         t.above->SetImageType(engine::ui::ImageType::Sliced);
       }},
      {"a size changed", false, [](DrawListPatchTest& t) { t.card->GetRectTransform()->SetSizeDelta({90, 130}); }},
      {"reparented", false, [](DrawListPatchTest& t) { t.above->GetTransform()->SetParent(t.clip, true); }},
      {"re-sorted among siblings", false, [](DrawListPatchTest& t) { t.clip->SetAsLastSibling(); }},
      {"a canvas re-sorted", false,
       [](DrawListPatchTest& t) { t.front->GetTransform()->Parent()->GetGameObject()->GetComponent<Canvas>()->SetSortingOrder(-1); }},
      {"a graphic disabled", false, [](DrawListPatchTest& t) { t.above->SetEnabled(false); }},
      {"an object switched off and moved", false,
       [](DrawListPatchTest& t) {
         // Above itself was disabled by the case before, but its child Top was not. Switching the
         // object off takes Top away as well, and this must lead to a walk even though the card's
         // move alone could be patched.
         t.above->GetGameObject()->SetActive(false);
         t.card->GetRectTransform()->SetAnchoredPosition({0, 0});
       }},
      {"a mask shows its graphic", false, [](DrawListPatchTest& t) { t.mask->SetShowMaskGraphic(true); }},
      {"a rectangle mask switched off", false,
       [](DrawListPatchTest& t) { t.clip->GetGameObject()->GetComponent<engine::ui::RectMask2D>()->SetEnabled(false); }},
      {"a group's alpha changed", false, [](DrawListPatchTest& t) { t.board->GetGameObject()->GetComponent<CanvasGroup>()->SetAlpha(1); }},
      {"a canvas moved with its object", false,
       [](DrawListPatchTest& t) { t.front->GetTransform()->Parent()->SetLocalPosition({10, 10, 0}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lists are copied by value, because the frame and the forced update below each put
    // another list in place of the last one.
    const DrawList before = LastDrawList();
    const CanvasUpdate::Counters counters = CanvasUpdate::GetCounters();
    c.change(*this);
    Frame();
    const DrawList kept = LastDrawList();
    const CanvasUpdate::Counters after = CanvasUpdate::GetCounters();
    // However many things a case changes, the frame must make exactly one list, whether patched or
    // walked.
    EXPECT_EQ(after.draw_lists, counters.draw_lists + 1);
    EXPECT_EQ(after.patched_draw_lists - counters.patched_draw_lists, c.patched ? 1u : 0u);
    // This guards the check further down: if a change had no effect on the list, the kept list
    // would equal the walked one without proving anything.
    EXPECT_NE(Diff(kept, before), "") << "the change shows nothing";
    // The forced update gives the full walk to compare with, so the kept list and the counters
    // have to be taken before it.
    CanvasUpdate::ForceUpdateCanvases();
    EXPECT_EQ(Diff(kept, LastDrawList()), "");
    // The next change starts from a fresh walk as often as from a patched list.
    Frame();
  }
}

// Comparing only after the last of the 12 moves lets errors add up, so a patch that is slightly
// off or leaves stale data behind shows here even if a single one would pass. The card ends at
// (77, -33).
TEST_F(DrawListPatchTest, PatchesPileUpOverFramesAsAWalkWouldDrawThem) {
  // A drag: the card moves every frame, and once its colour changes on the way.
  for (int i = 0; i < 12; ++i) {
    card->GetRectTransform()->SetAnchoredPosition({static_cast<float>(i * 7), static_cast<float>(-i * 3)});
    if (i == 5) card->SetColor({1, 1, 0, 1});
    Frame();
  }
  const DrawList kept = LastDrawList();
  CanvasUpdate::ForceUpdateCanvases();
  EXPECT_EQ(Diff(kept, LastDrawList()), "");
  // A frame with nothing moved: no list at all.
  const auto n = CanvasUpdate::GetCounters().draw_lists;
  Frame();
  EXPECT_EQ(CanvasUpdate::GetCounters().draw_lists, n);
  // An object switched off moves: nothing shows, and nothing is walked for it.
  above->GetGameObject()->SetActive(false);
  Frame();
  const DrawList hidden = LastDrawList();
  // Lists made minus lists patched gives the number of walks. The check after the move compares
  // this difference, so it would accept a patched list but not a walk.
  const auto walks = CanvasUpdate::GetCounters().draw_lists - CanvasUpdate::GetCounters().patched_draw_lists;
  above->GetRectTransform()->SetAnchoredPosition({50, 50});
  Frame();
  EXPECT_EQ(CanvasUpdate::GetCounters().draw_lists - CanvasUpdate::GetCounters().patched_draw_lists, walks);
  EXPECT_EQ(Diff(hidden, LastDrawList()), "");
  // The object was moved to (50, 50) while it was off. Once it is back on, the list must show it
  // at the new place and not where it was last drawn.
  above->GetGameObject()->SetActive(true);
  Frame();
  const DrawList shown = LastDrawList();
  CanvasUpdate::ForceUpdateCanvases();
  EXPECT_EQ(Diff(shown, LastDrawList()), "");
}

TEST_F(DrawListPatchTest, RaysFindMovedGraphicsWhereTheyAreDrawn) {
  Frame();  // the event system is made in the canvas update
  engine::ui::EventSystem* events = engine::ui::EventSystem::Current();
  ASSERT_NE(events, nullptr);
  // Gives the name of the frontmost hit, or an empty name when the ray meets nothing. The point is
  // in screen pixels with y growing upwards.
  auto top_at = [&](Vector2 p) -> std::string {
    auto hits = events->RaycastAll(p);
    return hits.empty() ? "" : hits.front().gameObject.Get()->Name();
  };
  // The run's top card at (250, 340) on an 800 x 600 screen: the board's centre is at x 250.
  EXPECT_EQ(top_at({250, 330}), "Top");
  // The mask is centred at (550, 400) and Inside 30 to the right of it, so this point is the
  // centre of Inside. It also lies within the mask, which spans x 500 to 600.
  EXPECT_EQ(top_at({400 + 150 + 30, 300 + 100}), "Inside");
  const auto before = CanvasUpdate::GetCounters().patched_draw_lists;
  card->GetRectTransform()->SetAnchoredPosition({0, -150});  // the whole run 250 units lower
  Frame();
  EXPECT_EQ(top_at({250, 330}), "");
  // Top is now centred at y 90 and spans 30 to 150, so it is hit at 80, while the old point at 330
  // is far above the whole run.
  EXPECT_EQ(top_at({250, 80}), "Top");
  inside->GetRectTransform()->SetAnchoredPosition({-30, 0});
  Frame();
  // Inside now spans x 470 to 570, so 580 misses it although the mask still covers that point. The
  // next check hits its new centre at 520.
  EXPECT_EQ(top_at({400 + 150 + 30, 300 + 100}), "");
  EXPECT_EQ(top_at({400 + 150 - 30, 300 + 100}), "Inside");
  EXPECT_EQ(CanvasUpdate::GetCounters().patched_draw_lists, before + 2);
  // A walk after patches (a graphic switched off) starts the boxes afresh.
  above->SetEnabled(false);
  Frame();
  EXPECT_EQ(top_at({250, 80}), "Top");
  // At y 176 Top, which ends at 150, is out of the way. Above would reach up to 180, so getting
  // Card, which spans 90 to 210, shows that the disabled graphic no longer takes rays.
  EXPECT_EQ(top_at({250, 176}), "Card");
}

}  // namespace

namespace {

class CameraCanvasPatchTest : public ui_test::UiTest {};

// Under a camera-mode canvas the raycaster works a moved graphic's box out through the camera.
TEST_F(CameraCanvasPatchTest, RaysFollowAMovedGraphicThroughTheCamera) {
  GameObject* go = GameObject::Create("Camera");
  auto* cam = go->AddComponent<engine::Camera>();
  cam->SetOrthographicSize(3);
  // The camera stands away from the origin, so the canvas's place in the world and its pixels on
  // the screen do not simply coincide, and the checks below depend on the conversion between them.
  go->GetTransform()->SetPosition({5, 0, -50});
  Canvas* canvas = MakeCanvas();
  canvas->SetRenderMode(engine::ui::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(cam);
  // On the 800 x 600 screen the box covers x 475 to 525 at first and 275 to 325 after the move, so
  // the two test points cannot both hit it at once.
  RectTransform* box = Centered(RectOf(canvas), "Box", {100, 0}, {50, 50});
  box->GetGameObject()->AddComponent<Image>();
  Frame();
  Frame();
  engine::ui::EventSystem* events = engine::ui::EventSystem::Current();
  ASSERT_NE(events, nullptr);
  auto hit = [&](Vector2 p) { return !events->RaycastAll(p).empty(); };
  EXPECT_TRUE(hit({500, 300}));
  const auto patched = CanvasUpdate::GetCounters().patched_draw_lists;
  box->SetAnchoredPosition({-100, 0});
  Frame();
  // The move has to be patched for this test to mean anything: after a walk, the hits would not
  // show that a patch updates the box.
  EXPECT_EQ(CanvasUpdate::GetCounters().patched_draw_lists, patched + 1);
  EXPECT_FALSE(hit({500, 300}));
  EXPECT_TRUE(hit({300, 300}));
}

}  // namespace
