/*
 * On Awake, asks the engine to keep its object across scene loads.
 */
#include "foundation/dont_destory.h"

void DontDestory::Awake() { engine::DontDestroyOnLoad(GetGameObject()); }

ENGINE_REGISTER_CLASS(DontDestory, "DontDestory") {
  c.Base<engine::Component>().Factory();
}
