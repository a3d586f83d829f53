#pragma once
// Inert store components that scenes may carry: they hold what the scene sets and do nothing.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/reflect/value.h"

enum class PType { Consumable = 0, NonConsumable = 1, Subscription = 2 };

struct IAPItem {
  std::string productID;
  PType productType = PType::Consumable;
  float price = 0;
  std::int32_t value = 0;
};

// An IAPItem in scene files: a record of its four fields by name.
template <>
struct engine::ValueTraits<IAPItem> {
  static Value To(const IAPItem& item);
  static IAPItem From(const Value& v);
  static TypeDesc Desc() { return {TypeDesc::Kind::Record, typeid(IAPItem)}; }
};

class Purchaser : public engine::Component {
 public:
  std::vector<IAPItem> iapItems;
};

class ShopDialog : public engine::Component {
 public:
  // Text labels set in the scene (unused).
  std::vector<engine::Ref<engine::Component>> numRubyTexts;
  std::vector<engine::Ref<engine::Component>> priceTexts;

  // Logs that in-app purchasing must be enabled; nothing else.
  void OnBuyProduct(int index);
};

class RewardedVideoButton : public engine::Component {};
class RewardedVideoCallBack : public engine::Component {};
class RewardedVideoGroup : public engine::Component {};
class SellReadMe : public engine::Component {};
