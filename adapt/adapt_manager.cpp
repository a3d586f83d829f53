/*
 * Watches for the screen turning between landscape and portrait and relays each turn to the
 * registered adapters. RegisterAdapter finds the manager that Awake recorded, and Register lists
 * the adapter and applies it at once; from then on Update drives it through Pass. Adapters may
 * come or go while a pass walks the list, so a removal then blanks its entry and the end of the
 * outermost pass sweeps it out. StringEvent works apart from this, calling scene-bound handlers by
 * object and method name.
 */
#include "adapt/adapt_manager.h"

#include <algorithm>

#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

namespace ScreenAdapt {

namespace {
engine::Ref<AdaptManager> s_instance;
std::uint64_t s_instance_epoch = 0;  // the run in which a manager was last made
}  // namespace

AdaptManager* AdaptManager::Instance() { return s_instance.Get(); }

bool AdaptManager::IsLandscape() { return engine::Screen::Height() < engine::Screen::Width(); }

void AdaptManager::Awake() {
  s_instance = this;
  s_instance_epoch = engine::Engine::Epoch();
  currentIsLandscape = IsLandscape();
}

// The new flag is stored before the passes, so callees see the new orientation and a pass ended by
// an exception is not repeated next frame. Going from 1080x1920 to 1920x1080 runs Change, then
// Landscape; shrinking to 1280x720 afterwards runs nothing.
void AdaptManager::Update() {
  const bool landscape = IsLandscape();
  if (landscape == currentIsLandscape) return;
  currentIsLandscape = landscape;
  Pass(Call::Change);
  Pass(landscape ? Call::Landscape : Call::Portrait);
}

void AdaptManager::Register(IAdaptBase* adaptBase) {
  if (!adaptBase) return;
  for (const Entry& e : adaptBases_) {
    if (e.adapter == adaptBase && e.component) return;
  }
  // The cast yields the component whose lifetime the entry follows. The adapter is listed before
  // it is applied, so it stays registered even if its OnChange throws.
  adaptBases_.push_back({dynamic_cast<engine::Component*>(adaptBase), adaptBase});
  CallFunction(adaptBase);
}

void AdaptManager::Remove(IAdaptBase* adaptBase) {
  auto it = std::find_if(adaptBases_.begin(), adaptBases_.end(), [&](const Entry& e) { return e.adapter == adaptBase; });
  if (it == adaptBases_.end()) return;
  // Erasing now would shift later entries down and make the running index miss one.
  if (passes_running_ > 0) {
    it->component.Reset();  // skipped by the running pass; compacted when it ends
    it->adapter = nullptr;
  } else {
    adaptBases_.erase(it);
  }
}

std::vector<IAdaptBase*> AdaptManager::Registered() const {
  std::vector<IAdaptBase*> out;
  for (const Entry& e : adaptBases_) {
    if (e.component && e.adapter) out.push_back(e.adapter);
  }
  return out;
}

void AdaptManager::CallFunction(IAdaptBase* adaptBase) {
  adaptBase->OnChange();
  if (currentIsLandscape) adaptBase->OnLandscape();
  else adaptBase->OnPortrait();
}

void AdaptManager::Pass(Call call) {
  // The guard counts nested passes. Its destructor also runs when a callee throws, so the count
  // returns to zero and the blanked entries go.
  struct Depth {
    AdaptManager& m;
    explicit Depth(AdaptManager& manager) : m(manager) { ++m.passes_running_; }
    ~Depth() {
      if (--m.passes_running_ == 0) {
        std::erase_if(m.adaptBases_, [](const Entry& e) { return !e.component || !e.adapter; });
      }
    }
  } depth(*this);
  for (std::size_t i = 0; i < adaptBases_.size(); ++i) {
    // Read the entry afresh at each step: callees may append to the list.
    if (!adaptBases_[i].component || !adaptBases_[i].adapter) continue;
    IAdaptBase* a = adaptBases_[i].adapter;
    switch (call) {
      case Call::Change: a->OnChange(); break;
      case Call::Landscape: a->OnLandscape(); break;
      case Call::Portrait: a->OnPortrait(); break;
    }
  }
}

void AdaptManager::RegisterAdapter(IAdaptBase* adapter) {
  if (AdaptManager* m = Instance()) {
    m->Register(adapter);
    return;
  }
  auto* self = dynamic_cast<engine::Component*>(adapter);
  const std::string who = self ? "'" + self->Name() + "'" : std::string("an adapter");
  // A differing epoch means no manager woke in this run; an equal one means it did and has since
  // been destroyed.
  if (s_instance_epoch != engine::Engine::Epoch()) {
    engine::Log::Error("AdaptManager.Instance is not set, so the adapter on " + who +
                       " cannot register and will not follow the screen's orientation. Put an AdaptManager in the "
                       "scene and make sure it is created before the objects with adapters.");
    return;
  }
  engine::Log::Warning("The AdaptManager of this run has been destroyed; the adapter on " + who +
                       " is applied once and will not follow later flips of the orientation.");
  adapter->OnChange();
}

void StringEvent::Invoke(const std::string& value) const {
  for (const StringEventListener& l : persistent) {
    engine::Object* target = l.target.Get();
    if (!target) continue;
    try {
      engine::Value args[] = {engine::Value(value)};
      engine::CallMethod(*target, l.method, args);
    } catch (const std::exception& e) {
      engine::Log::Exception(e, "the handler '" + l.method + "' of a string event on '" + target->Name() + "'");
    }
  }
  runtime.Invoke(value);
}

}  // namespace ScreenAdapt

ENGINE_REGISTER_CLASS(ScreenAdapt::AdaptManager, "ScreenAdapt.AdaptManager") {
  c.Base<engine::Component>().Factory();
  c.StaticProperty("Instance", [] { return ScreenAdapt::AdaptManager::Instance(); });
  c.StaticMethod("IsLandscape", [] { return ScreenAdapt::AdaptManager::IsLandscape(); });
}
// It has no factory of its own: the adapters name it as their base, and the two methods bound here
// reach their overrides through virtual dispatch.
ENGINE_REGISTER_CLASS(ScreenAdapt::AdaptBehaviour, "ScreenAdapt.AdaptBehaviour") {
  c.Base<engine::Component>();
  c.Method("ApplyLandscapeConfig", &ScreenAdapt::AdaptBehaviour::ApplyLandscapeConfig);
  c.Method("ApplyPortraitConfig", &ScreenAdapt::AdaptBehaviour::ApplyPortraitConfig);
}
