#pragma once
// Orientation adaptation: adapters keep a landscape and a portrait configuration of one component
// of their object and write the fitting one into it when the manager sees the screen's
// orientation flip (docs/anim.md, "Orientation adapters").
//
// Order of calls: AdaptManager records itself as the instance when it wakes (Awake) and reads the
// orientation; each frame (Update) it compares the screen's height with its width, and on a flip
// calls OnChange on every registered adapter, then OnLandscape or OnPortrait on every one. An
// adapter registers when it wakes (and is applied at once) and unregisters when it is destroyed;
// deactivating its object does not unregister it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "engine/core/callback.h"
#include "engine/core/game_object.h"

namespace ScreenAdapt {

class IAdaptBase {
 public:
  virtual ~IAdaptBase() = default;
  virtual void OnChange() = 0;
  virtual void OnLandscape() = 0;
  virtual void OnPortrait() = 0;
};

class AdaptManager : public engine::Component {
 public:
  // The manager created most recently; none once it is destroyed (never a dangling one).
  static AdaptManager* Instance();
  // Landscape exactly when the screen is less high than wide; a square screen is portrait.
  static bool IsLandscape();

  // Appends the adapter and applies it at once; an adapter already listed changes nothing.
  void Register(IAdaptBase* adaptBase);
  void Remove(IAdaptBase* adaptBase);
  // The registered adapters that are alive, in registration order.
  std::vector<IAdaptBase*> Registered() const;

  bool currentIsLandscape = false;

  void Awake() override;
  void Update() override;

  // What an adapter does when it wakes: registers with the instance. With no manager made in
  // this run it logs an error and stays unregistered; with a manager that has been destroyed
  // since, it is applied once and stays unregistered.
  static void RegisterAdapter(IAdaptBase* adapter);

 private:
  enum class Call { Change, Landscape, Portrait };
  void CallFunction(IAdaptBase* adaptBase);
  // Calls every registered adapter, index 0 upward while below the list's current length (an
  // adapter registered by a callee is reached at the end). One removed during the pass is
  // skipped, never touched; the list is compacted once the outermost pass is over.
  void Pass(Call call);

  struct Entry {
    engine::Ref<engine::Component> component;  // the adapter as a component: reads none once gone
    IAdaptBase* adapter = nullptr;
  };
  std::vector<Entry> adaptBases_;
  int passes_running_ = 0;
};

// An event that carries one string: handlers bound in scene files (an object and a registered
// method taking a string) and handlers added by code.
struct StringEventListener {
  engine::Ref<engine::Object> target;
  std::string method;
};
class StringEvent {
 public:
  std::vector<StringEventListener> persistent;  // from scene files
  engine::Event<const std::string&> runtime;
  // Calls the scene-bound handlers in order, then the others. A handler whose object is gone is
  // skipped; one whose method is missing or throws is logged, and the rest still run.
  void Invoke(const std::string& value) const;
};

// The base of every adapter: its hooks are empty here.
class AdaptBehaviour : public engine::Component {
 public:
  virtual void ApplyLandscapeConfig() {}
  virtual void ApplyPortraitConfig() {}
};

template <class T, class T1>
class AdaptBase : public AdaptBehaviour, public IAdaptBase {
 public:
  std::optional<T> LandscapeConfig;
  std::optional<T> PortraitConfig;

  static bool IsLandscape() { return AdaptManager::IsLandscape(); }
  // The configuration that fits the screen now (tested afresh, not the manager's flag).
  std::optional<T>& CurrentConfig() { return IsLandscape() ? LandscapeConfig : PortraitConfig; }

  void Awake() override { AdaptManager::RegisterAdapter(this); }
  void OnDestroy() override {
    if (AdaptManager* m = AdaptManager::Instance()) m->Remove(this);
  }

  // Applies the current configuration; an absent one is an error that ends the manager's pass.
  void OnChange() override {
    std::optional<T>& config = CurrentConfig();
    if (!config) {
      throw engine::MissingReferenceError(AdapterName() + " on '" + Name() + "' has no " +
                                          (IsLandscape() ? "LandscapeConfig" : "PortraitConfig") +
                                          "; fill both configurations (Copy Property) in the scene.");
    }
    ApplyConfig(*config);
  }
  void OnLandscape() override {}
  void OnPortrait() override {}

  void ApplyLandscapeConfig() override {
    AdaptBehaviour::ApplyLandscapeConfig();
    if (LandscapeConfig) ApplyConfig(*LandscapeConfig);
  }
  void ApplyPortraitConfig() override {
    AdaptBehaviour::ApplyPortraitConfig();
    if (PortraitConfig) ApplyConfig(*PortraitConfig);
  }
  void Copy2LandscapeConfig() {
    if (!LandscapeConfig) LandscapeConfig.emplace();
    CopyProperty(*LandscapeConfig);
  }
  void Copy2PortraitConfig() {
    if (!PortraitConfig) PortraitConfig.emplace();
    CopyProperty(*PortraitConfig);
  }
  // The authoring reset: both configurations start as snapshots of the component.
  virtual void Reset() {
    Copy2LandscapeConfig();
    Copy2PortraitConfig();
  }

  virtual void ApplyConfig(T& config) {}
  virtual void CopyProperty(T& config) {}

  // The adapted component, looked up once (a lookup that found nothing is kept too).
  T1* mComponent() {
    if (!_mComponent) _mComponent = LookUp();
    return _mComponent.Get();
  }
  // The adapted component, or an error naming what is missing (it ends the manager's pass).
  T1& Adapted() {
    T1* c = mComponent();
    if (!c) {
      throw engine::MissingReferenceError(AdapterName() + " on '" + Name() + "' finds no " + ComponentName() +
                                          " on its object; put the adapter next to the component it adapts.");
    }
    return *c;
  }

  template <class T2>
  T2* GetBehaviour() {
    auto [it, inserted] = ComponentDict.try_emplace(std::type_index(typeid(T2)));
    if (inserted && GetGameObject()) it->second = GetGameObject()->template GetComponent<T2>();
    return dynamic_cast<T2*>(it->second.Get());
  }

 protected:
  virtual T1* LookUp() { return GetBehaviour<T1>(); }
  virtual std::string AdapterName() const = 0;
  virtual std::string ComponentName() const = 0;

  engine::Ref<T1> _mComponent;
  std::map<std::type_index, engine::Ref<engine::Component>> ComponentDict;
};

}  // namespace ScreenAdapt
