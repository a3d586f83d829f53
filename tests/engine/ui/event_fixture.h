#pragma once
// A UI test with an event system, pointers driven through the injection interface one frame at a
// time, and a component that records every event it receives.

#include <string>
#include <vector>

#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "tests/engine/ui/ui_fixture.h"

namespace ui_test {

// Records "object:Event" for every event kind into a shared log.
class Recorder : public engine::Component,
                 public engine::ui::IPointerEnterHandler,
                 public engine::ui::IPointerExitHandler,
                 public engine::ui::IPointerDownHandler,
                 public engine::ui::IPointerUpHandler,
                 public engine::ui::IPointerClickHandler,
                 public engine::ui::IInitializePotentialDragHandler,
                 public engine::ui::IBeginDragHandler,
                 public engine::ui::IDragHandler,
                 public engine::ui::IEndDragHandler,
                 public engine::ui::IDropHandler,
                 public engine::ui::IScrollHandler,
                 public engine::ui::ISelectHandler,
                 public engine::ui::IDeselectHandler,
                 public engine::ui::IMoveHandler,
                 public engine::ui::ISubmitHandler,
                 public engine::ui::ICancelHandler {
 public:
  using PED = engine::ui::PointerEventData;
  std::vector<std::string>* log = nullptr;
  std::function<void(const std::string&, PED*)> hook;  // runs after the event is logged
  engine::ui::MoveDirection last_move = engine::ui::MoveDirection::None;
  int last_click_count = 0;

  void Note(const std::string& e, PED* d) {
    if (log) log->push_back(Name() + ":" + e);
    if (hook) hook(e, d);
  }
  void OnPointerEnter(PED* d) override { Note("Enter", d); }
  void OnPointerExit(PED* d) override { Note("Exit", d); }
  void OnPointerDown(PED* d) override { Note("Down", d); }
  void OnPointerUp(PED* d) override { Note("Up", d); }
  void OnPointerClick(PED* d) override {
    last_click_count = d->clickCount;
    Note("Click", d);
  }
  void OnInitializePotentialDrag(PED* d) override { Note("PotentialDrag", d); }
  void OnBeginDrag(PED* d) override { Note("BeginDrag", d); }
  void OnDrag(PED* d) override { Note("Drag", d); }
  void OnEndDrag(PED* d) override { Note("EndDrag", d); }
  void OnDrop(PED* d) override { Note("Drop", d); }
  void OnScroll(PED* d) override { Note("Scroll", d); }
  void OnSelect(engine::ui::BaseEventData*) override { Note("Select", nullptr); }
  void OnDeselect(engine::ui::BaseEventData*) override { Note("Deselect", nullptr); }
  void OnMove(engine::ui::AxisEventData* d) override {
    last_move = d->moveDir;
    Note("Move", nullptr);
  }
  void OnSubmit(engine::ui::BaseEventData*) override { Note("Submit", nullptr); }
  void OnCancel(engine::ui::BaseEventData*) override { Note("Cancel", nullptr); }
};

class EventTest : public UiTest {
 protected:
  EventTest() {
    canvas_ = MakeCanvas();
    Frame();  // the event system is made in the canvas update
  }

  // A centred image of `size` at `position` (canvas units from the screen's centre) with a recorder.
  Recorder* Box(const char* name, engine::Vector2 position, engine::Vector2 size, engine::Transform* parent = nullptr,
                bool record = true) {
    auto* rt = Centered(parent ? parent : canvas_->GetTransform(), name, position, size);
    rt->GetGameObject()->AddComponent<engine::ui::Image>();
    if (!record) return nullptr;
    auto* r = rt->GetGameObject()->AddComponent<Recorder>();
    r->log = &log;
    return r;
  }
  // Screen point of a position given from the screen's centre (800 x 600).
  static engine::Vector2 At(float x, float y) { return {400 + x, 300 + y}; }

  void Press(engine::Vector2 p, int id = 0) {
    engine::ui::InjectedPointers::Press(p, id);
    Frame();
  }
  void Move(engine::Vector2 p, int id = 0) {
    engine::ui::InjectedPointers::Move(p, id);
    Frame();
  }
  void Release(engine::Vector2 p, int id = 0) {
    engine::ui::InjectedPointers::Release(p, id);
    Frame();
  }
  void Tap(engine::Vector2 p, int id = 0) {
    engine::ui::InjectedPointers::Tap(p, id);
    Frame();
  }
  // The log without enter and exit events (and cleared).
  std::vector<std::string> Take(bool keep_hover = false) {
    std::vector<std::string> out;
    for (auto& e : log) {
      if (keep_hover || (e.find(":Enter") == std::string::npos && e.find(":Exit") == std::string::npos)) {
        out.push_back(e);
      }
    }
    log.clear();
    return out;
  }

  engine::ui::Canvas* canvas_ = nullptr;
  std::vector<std::string> log;
};

}  // namespace ui_test
