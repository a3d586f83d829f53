/*
 * Gives scripts a PurchaseForLua object whose only visible effect is a log line from
 * AddProductConfig; PurchaseHelper keeps a product list and two log functions that depend on a
 * debug flag.
 */
#include "services/purchase_for_lua.h"

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

PurchaseHelper::PurchaseHelper(std::vector<ProductConfig> productConfigList, bool debug)
    : m_ProductConfigList(std::move(productConfigList)) {
  // The flag is static, so the helper constructed last decides the logging for them all.
  s_Debug = debug;
}

void PurchaseHelper::InitializePurchasing() {}
void PurchaseHelper::BuyByProductID(const std::string&) {}

void PurchaseHelper::PrintLog(const std::string& msg) {
  if (s_Debug) engine::Log::Info(std::string(TG) + ":" + msg);
}

void PurchaseHelper::PrintWarning(const std::string& msg) {
  if (s_Debug) engine::Log::Info(std::string(TG) + ":" + msg);
}

// The id is only logged, not stored, and the product type is ignored.
void PurchaseForLua::AddProductConfig(const std::string& itemid, int) {
  engine::Log::Info(std::string(TG) + "添加的商品ID是： " + itemid);
}

void PurchaseForLua::Init() {}

void PurchaseForLua::BuyItem(const std::string&, engine::Callback<void(const std::string&)>) {}

ENGINE_REGISTER_CLASS(PurchaseForLua, "PurchaseForLua") {
  c.Constructor<>();
  c.Method("AddProductConfig", &PurchaseForLua::AddProductConfig);
  c.Method("Init", &PurchaseForLua::Init);
  c.Method("BuyItem", &PurchaseForLua::BuyItem);
}
