#pragma once
// The handler interfaces of the event system, and how events reach them.
//
// A component receives an event kind by implementing its interface (multiple inheritance next to
// Component):
//
//   class Card : public engine::Component, public IBeginDragHandler, public IDragHandler,
//                public IEndDragHandler, public IPointerClickHandler { ... };
//
// The handler of an event is the nearest object at or above the hit that has an active and
// enabled component implementing the interface; every such component of that object gets the
// event, in component order. Enter and exit go to every object of the chain between the old and
// the new object under the pointer (see docs/ui.md, "Events").
//
// Each call is guarded: an exception is logged with the handler's object and the event, and the
// round goes on. Nothing is delivered to a component that is gone, disabled, or whose object is
// inactive or due for destruction.

#include <exception>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/ui/event_data.h"

namespace engine::ui {

class IPointerEnterHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnPointerEnter";
  virtual ~IPointerEnterHandler() = default;
  virtual void OnPointerEnter(PointerEventData* eventData) = 0;
  static void Call(IPointerEnterHandler& h, PointerEventData* d) { h.OnPointerEnter(d); }
};

class IPointerExitHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnPointerExit";
  virtual ~IPointerExitHandler() = default;
  virtual void OnPointerExit(PointerEventData* eventData) = 0;
  static void Call(IPointerExitHandler& h, PointerEventData* d) { h.OnPointerExit(d); }
};

class IPointerDownHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnPointerDown";
  virtual ~IPointerDownHandler() = default;
  virtual void OnPointerDown(PointerEventData* eventData) = 0;
  static void Call(IPointerDownHandler& h, PointerEventData* d) { h.OnPointerDown(d); }
};

class IPointerUpHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnPointerUp";
  virtual ~IPointerUpHandler() = default;
  virtual void OnPointerUp(PointerEventData* eventData) = 0;
  static void Call(IPointerUpHandler& h, PointerEventData* d) { h.OnPointerUp(d); }
};

class IPointerClickHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnPointerClick";
  virtual ~IPointerClickHandler() = default;
  virtual void OnPointerClick(PointerEventData* eventData) = 0;
  static void Call(IPointerClickHandler& h, PointerEventData* d) { h.OnPointerClick(d); }
};

class IInitializePotentialDragHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnInitializePotentialDrag";
  virtual ~IInitializePotentialDragHandler() = default;
  virtual void OnInitializePotentialDrag(PointerEventData* eventData) = 0;
  static void Call(IInitializePotentialDragHandler& h, PointerEventData* d) { h.OnInitializePotentialDrag(d); }
};

class IBeginDragHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnBeginDrag";
  virtual ~IBeginDragHandler() = default;
  virtual void OnBeginDrag(PointerEventData* eventData) = 0;
  static void Call(IBeginDragHandler& h, PointerEventData* d) { h.OnBeginDrag(d); }
};

class IDragHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnDrag";
  virtual ~IDragHandler() = default;
  virtual void OnDrag(PointerEventData* eventData) = 0;
  static void Call(IDragHandler& h, PointerEventData* d) { h.OnDrag(d); }
};

class IEndDragHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnEndDrag";
  virtual ~IEndDragHandler() = default;
  virtual void OnEndDrag(PointerEventData* eventData) = 0;
  static void Call(IEndDragHandler& h, PointerEventData* d) { h.OnEndDrag(d); }
};

class IDropHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnDrop";
  virtual ~IDropHandler() = default;
  virtual void OnDrop(PointerEventData* eventData) = 0;
  static void Call(IDropHandler& h, PointerEventData* d) { h.OnDrop(d); }
};

class IScrollHandler {
 public:
  using Data = PointerEventData;
  static constexpr const char* kEventName = "OnScroll";
  virtual ~IScrollHandler() = default;
  virtual void OnScroll(PointerEventData* eventData) = 0;
  static void Call(IScrollHandler& h, PointerEventData* d) { h.OnScroll(d); }
};

class IUpdateSelectedHandler {
 public:
  using Data = BaseEventData;
  static constexpr const char* kEventName = "OnUpdateSelected";
  virtual ~IUpdateSelectedHandler() = default;
  virtual void OnUpdateSelected(BaseEventData* eventData) = 0;
  static void Call(IUpdateSelectedHandler& h, BaseEventData* d) { h.OnUpdateSelected(d); }
};

class ISelectHandler {
 public:
  using Data = BaseEventData;
  static constexpr const char* kEventName = "OnSelect";
  virtual ~ISelectHandler() = default;
  virtual void OnSelect(BaseEventData* eventData) = 0;
  static void Call(ISelectHandler& h, BaseEventData* d) { h.OnSelect(d); }
};

class IDeselectHandler {
 public:
  using Data = BaseEventData;
  static constexpr const char* kEventName = "OnDeselect";
  virtual ~IDeselectHandler() = default;
  virtual void OnDeselect(BaseEventData* eventData) = 0;
  static void Call(IDeselectHandler& h, BaseEventData* d) { h.OnDeselect(d); }
};

class IMoveHandler {
 public:
  using Data = AxisEventData;
  static constexpr const char* kEventName = "OnMove";
  virtual ~IMoveHandler() = default;
  virtual void OnMove(AxisEventData* eventData) = 0;
  static void Call(IMoveHandler& h, AxisEventData* d) { h.OnMove(d); }
};

class ISubmitHandler {
 public:
  using Data = BaseEventData;
  static constexpr const char* kEventName = "OnSubmit";
  virtual ~ISubmitHandler() = default;
  virtual void OnSubmit(BaseEventData* eventData) = 0;
  static void Call(ISubmitHandler& h, BaseEventData* d) { h.OnSubmit(d); }
};

class ICancelHandler {
 public:
  using Data = BaseEventData;
  static constexpr const char* kEventName = "OnCancel";
  virtual ~ICancelHandler() = default;
  virtual void OnCancel(BaseEventData* eventData) = 0;
  static void Call(ICancelHandler& h, BaseEventData* d) { h.OnCancel(d); }
};

namespace detail {
void LogHandlerException(std::exception_ptr e, const char* event, const Component* c);
inline bool Receives(const Component* c) {
  return c && c->IsActiveAndEnabled() && !c->GetGameObject()->IsDestroyRequested();
}
}  // namespace detail

struct ExecuteEvents {
  // Whether `go` has a component that would receive an event of interface I now.
  template <class I>
  static bool CanHandle(const GameObject* go) {
    if (!go || !go->ActiveInHierarchy() || go->IsDestroyRequested()) return false;
    for (const auto& c : go->Components()) {
      if (dynamic_cast<I*>(c.get()) && detail::Receives(c.get())) return true;
    }
    return false;
  }

  // The nearest object at or above `go` that can handle I, or none.
  template <class I>
  static GameObject* GetEventHandler(GameObject* go) {
    for (Transform* t = go ? go->GetTransform() : nullptr; t; t = t->Parent()) {
      if (CanHandle<I>(t->GetGameObject())) return t->GetGameObject();
    }
    return nullptr;
  }

  // Sends the event to every receiving component of `go`; true when at least one got it.
  template <class I>
  static bool Execute(GameObject* go, typename I::Data* data) {
    if (!go || !go->ActiveInHierarchy() || go->IsDestroyRequested()) return false;
    std::vector<Ref<Component>> targets;
    for (const auto& c : go->Components()) {
      if (dynamic_cast<I*>(c.get()) && detail::Receives(c.get())) targets.emplace_back(c.get());
    }
    bool any = false;
    for (const Ref<Component>& r : targets) {
      Component* c = r.Get();
      if (!detail::Receives(c)) continue;  // an earlier handler destroyed or disabled it
      any = true;
      try {
        I::Call(*dynamic_cast<I*>(c), data);
      } catch (...) {
        detail::LogHandlerException(std::current_exception(), I::kEventName, r.Get());
      }
    }
    return any;
  }

  // Sends the event to the nearest handler at or above `go`; gives that object, or none.
  template <class I>
  static GameObject* ExecuteHierarchy(GameObject* go, typename I::Data* data) {
    GameObject* handler = GetEventHandler<I>(go);
    if (handler) Execute<I>(handler, data);
    return handler;
  }
};

}  // namespace engine::ui
