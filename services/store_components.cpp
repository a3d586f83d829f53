/*
 * Converts shop items to and from the engine's generic values and registers the store components
 * by name. To and From use the same four record keys, so they have to change together. No purchase
 * happens here: a buy request to ShopDialog ends in an error line.
 */
#include "services/store_components.h"

#include "engine/core/log.h"
#include "engine/reflect/type_registry.h"

engine::Value engine::ValueTraits<IAPItem>::To(const IAPItem& item) {
  return Value(Value::Record{{"productID", Value(item.productID)},
                             {"productType", Value(static_cast<std::int64_t>(item.productType))},
                             {"price", Value(item.price)},
                             {"value", Value(item.value)}});
}

IAPItem engine::ValueTraits<IAPItem>::From(const Value& v) {
  IAPItem item;
  // Nil or absent fields keep the defaults of IAPItem, so a record holding only a price of 0.99
  // yields an item with that price and the rest untouched.
  if (v.IsNil()) return item;
  if (const Value* f = v.Find("productID"); f && !f->IsNil()) item.productID = f->AsString();
  if (const Value* f = v.Find("productType"); f && !f->IsNil()) item.productType = static_cast<PType>(f->AsInt());
  if (const Value* f = v.Find("price"); f && !f->IsNil()) item.price = static_cast<float>(f->AsDouble());
  if (const Value* f = v.Find("value"); f && !f->IsNil()) item.value = static_cast<std::int32_t>(f->AsInt());
  return item;
}

// The argument is ignored, so the same error is logged whichever product was asked for.
void ShopDialog::OnBuyProduct(int) {
  engine::Log::Error("ShopDialog: in-app purchasing must be enabled to use this function.");
}

ENGINE_REGISTER_ENUM(PType, "PType") {
  e.Value("Consumable", PType::Consumable);
  e.Value("NonConsumable", PType::NonConsumable);
  e.Value("Subscription", PType::Subscription);
}

ENGINE_REGISTER_CLASS(Purchaser, "Purchaser") {
  c.Base<engine::Component>().Factory();
  c.Field("iapItems", &Purchaser::iapItems);
}

ENGINE_REGISTER_CLASS(ShopDialog, "ShopDialog") {
  c.Base<engine::Component>().Factory();
  c.Field("numRubyTexts", &ShopDialog::numRubyTexts);
  c.Field("priceTexts", &ShopDialog::priceTexts);
  c.Method("OnBuyProduct", &ShopDialog::OnBuyProduct);
}

// This class and the three after it expose no fields or methods by name, just their base and
// factory.
ENGINE_REGISTER_CLASS(RewardedVideoButton, "RewardedVideoButton") { c.Base<engine::Component>().Factory(); }
ENGINE_REGISTER_CLASS(RewardedVideoCallBack, "RewardedVideoCallBack") { c.Base<engine::Component>().Factory(); }
ENGINE_REGISTER_CLASS(RewardedVideoGroup, "RewardedVideoGroup") { c.Base<engine::Component>().Factory(); }
ENGINE_REGISTER_CLASS(SellReadMe, "SellReadMe") { c.Base<engine::Component>().Factory(); }
