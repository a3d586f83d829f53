/*
 * Runs two per-frame schedules for components: coroutines, and methods called by name after a
 * delay. StartRoutine runs a coroutine up to its first wait, and ResumeRoutines then polls that
 * wait once a pass and resumes the coroutine when it is met. Invoke and InvokeRepeating only queue
 * an entry, which RunInvokes calls once its time has come. User code may start, stop or queue more
 * during a pass, so stopping only marks list items, and each pass removes the marked ones at its
 * end.
 */
#include "engine/core/routine.h"

#include <algorithm>

#include "engine/core/detail/state.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

bool RoutineHandle::IsRunning() const {
  auto s = state_.lock();
  return s && !s->done && !s->stop_requested;
}

RoutineHandle Engine::StartRoutine(Component* owner, Routine routine) {
  GameObject* go = owner->GetGameObject();
  // On this return the Routine parameter still owns the suspended coroutine and destroys it, so
  // none of its body has run.
  if (!go || !go->ActiveInHierarchy() || owner->doomed_) {
    Log::Error("Coroutine couldn't be started because the the game object '" + (go ? go->Name() : std::string()) +
               "' is inactive!");
    return {};
  }
  // Ownership of the coroutine frame passes to the state; from here only Resume or StopRoutine
  // destroys it.
  Routine::Handle h = routine.Release();
  if (!h) return {};
  auto state = std::make_shared<detail::RoutineState>();
  state->handle = h;
  state->owner = Ref<Component>(owner);
  state->owner_raw = owner;
  // Listed before the first resume, so that StopRoutinesOf, called from the routine's own first
  // stretch, finds it.
  routines_.push_back(state);
  Resume(state);
  return RoutineHandle(state);
}

// A coroutine must not be destroyed while it executes. The running flag makes StopRoutine leave a
// mere request in that case, and the check after the resume carries it out.
void Engine::Resume(const std::shared_ptr<detail::RoutineState>& s) {
  s->running = true;
  s->handle.resume();
  s->running = false;
  s->suspended_frame = frame_count_;
  // The error lives in the promise, inside the coroutine frame, so it has to be taken out before
  // destroy.
  if (std::exception_ptr error = std::exchange(s->handle.promise().error, nullptr)) {
    detail::ReportCallFailure(s->owner.Get(), "Coroutine", error);
  }
  if (s->handle.done() || s->stop_requested) {
    s->done = true;
    s->handle.destroy();
    s->handle = {};
  }
}

void Engine::StopRoutine(const RoutineHandle& h) {
  auto s = h.State().lock();
  if (!s || s->done) return;
  s->stop_requested = true;
  if (!s->running) {
    s->done = true;
    if (s->handle) s->handle.destroy();
    s->handle = {};
  }
}

void Engine::StopRoutinesOf(const Component* owner) {
  for (const auto& s : routines_) {
    if (s->owner_raw == owner && !s->done) StopRoutine(RoutineHandle(s));
  }
}

void Engine::ResumeRoutines() {
  // The count is fixed up front: routines started during this pass are appended behind it and wait
  // for the next one. The shared_ptr is copied because such an append can move the vector's
  // storage.
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    std::shared_ptr<detail::RoutineState> s = routines_[i];
    if (s->done) continue;
    Component* owner = s->owner.Get();
    // An inactive owner ends the routine for good; it does not continue when the object is
    // activated again.
    if (!owner || owner->doomed_ || !owner->GetGameObject()->ActiveInHierarchy()) {
      StopRoutine(RoutineHandle(s));
      continue;
    }
    // A routine that suspended in frame 10 is first looked at in frame 11, even if its wait is
    // already over.
    if (frame_count_ <= s->suspended_frame) continue;
    const Routine::Wait& w = s->handle.promise().wait;
    bool ready = false;
    try {
      switch (w.kind) {
        case Routine::Wait::Kind::Frame: ready = true; break;
        case Routine::Wait::Kind::Seconds: ready = time_ >= w.until; break;
        case Routine::Wait::Kind::Realtime: ready = realtime_ >= w.until; break;
        case Routine::Wait::Kind::Until: ready = !w.condition || w.condition(); break;
        case Routine::Wait::Kind::While: ready = !w.condition || !w.condition(); break;
        case Routine::Wait::Kind::Operation: ready = !w.operation || w.operation->IsDone(); break;
        case Routine::Wait::Kind::Other: {
          // An expired handle counts as ended. List order matters: a routine listed before its
          // waiter can end and release it in the same pass, while one listed after it releases it
          // a frame later.
          auto other = w.other.lock();
          ready = !other || other->done;
          break;
        }
      }
    } catch (...) {
      detail::ReportCallFailure(owner, "routine condition", std::current_exception());
      StopRoutine(RoutineHandle(s));
      continue;
    }
    if (ready) Resume(s);
  }
  std::erase_if(routines_, [](const auto& s) { return s->done; });
}

// ---------------------------------------------------------------------------------------------
// Delayed calls by name

void Component::Invoke(std::string_view method, float delay) {
  Engine& e = Engine::Require();
  auto entry = std::make_unique<detail::InvokeEntry>();
  entry->target = Ref<Component>(this);
  entry->raw = this;
  entry->method = std::string(method);
  // A negative delay counts as zero, and even then the call waits for RunInvokes. The method name
  // is not checked until the call is due.
  entry->due = e.time_ + std::max(0.0f, delay);
  e.invokes_.push_back(std::move(entry));
}

void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
  Engine& e = Engine::Require();
  auto entry = std::make_unique<detail::InvokeEntry>();
  entry->target = Ref<Component>(this);
  entry->raw = this;
  entry->method = std::string(method);
  entry->due = e.time_ + std::max(0.0f, delay);
  // With a rate of 0 the due time never advances, so the method runs once on every pass.
  entry->rate = std::max(0.0f, rate);
  entry->repeating = true;
  e.invokes_.push_back(std::move(entry));
}

void Component::CancelInvoke() { Engine::Require().CancelInvokesOf(this, {}, true); }
void Component::CancelInvoke(std::string_view method) { Engine::Require().CancelInvokesOf(this, method, false); }

bool Component::IsInvoking() const {
  Engine* e = Engine::Current();
  if (!e) return false;
  return std::any_of(e->invokes_.begin(), e->invokes_.end(),
                     [this](const auto& i) { return i->raw == this && !i->cancelled; });
}

bool Component::IsInvoking(std::string_view method) const {
  Engine* e = Engine::Current();
  if (!e) return false;
  return std::any_of(e->invokes_.begin(), e->invokes_.end(),
                     [&](const auto& i) { return i->raw == this && !i->cancelled && i->method == method; });
}

// Only marks entries, because it can be called from a method that RunInvokes is in the middle of
// calling.
void Engine::CancelInvokesOf(const Component* owner, std::string_view method, bool all) {
  for (auto& i : invokes_) {
    if (i->raw == owner && (all || i->method == method)) i->cancelled = true;
  }
}

void Engine::RunInvokes() {
  const std::size_t n = invokes_.size();
  for (std::size_t i = 0; i < n; ++i) {
    detail::InvokeEntry* entry = invokes_[i].get();
    if (entry->cancelled) continue;
    Component* c = entry->target.Get();
    if (!c || c->doomed_) {
      entry->cancelled = true;
      continue;
    }
    if (time_ < entry->due) continue;
    // Updated before the call, so a one-shot no longer counts as IsInvoking inside its own method.
    // The next due time builds on the last one, not on the current time: with due 2.0, rate 0.5
    // and time 3.2 the method runs once now and catches up by one call per pass.
    if (entry->repeating) {
      entry->due += entry->rate;
    } else {
      entry->cancelled = true;
    }
    const TypeInfo* type = c->GetTypeInfo();
    const MethodInfo* m = type ? type->FindMethod(entry->method, 0) : nullptr;
    // A name that cannot be called is reported once and cancelled, repeating or not.
    if (!m || m->is_static || !m->params.empty()) {
      Log::Error("Trying to Invoke method: " + BareTypeName(typeid(*c)) + "." + entry->method + " couldn't be called.");
      entry->cancelled = true;
      continue;
    }
    std::string method = entry->method;  // the entry list may grow during the call
    detail::Guarded(c, ("Invoke of " + method).c_str(), [&] { m->invoke(c, {}); });
  }
  std::erase_if(invokes_, [](const auto& i) { return i->cancelled; });
}

}  // namespace engine
