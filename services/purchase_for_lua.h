#pragma once
// The purchase bridge offered to the scripts, and the purchase helper behind it. Neither reaches
// a store: nothing is bought, and no purchase callback is ever called.

#include <memory>
#include <string>
#include <vector>

#include "engine/core/callback.h"
#include "engine/reflect/object.h"

class PurchaseHelper {
 public:
  struct ProductConfig {
    std::string m_ID;
  };

  static inline bool s_Debug = false;
  static constexpr const char* TG = "PurchaseHelper";
  static constexpr const char* kProductIDConsumable = "product_test1";

  PurchaseHelper(std::vector<ProductConfig> productConfigList, bool debug);

  void InitializePurchasing();
  void BuyByProductID(const std::string& productId);

  // Both write "PurchaseHelper:" and the message as an information line while s_Debug is set.
  static void PrintLog(const std::string& msg);
  static void PrintWarning(const std::string& msg);

  std::vector<ProductConfig> m_ProductConfigList;
};

class PurchaseForLua : public engine::Object {
 public:
  static constexpr const char* TG = "PurchaseForLua";

  std::shared_ptr<PurchaseHelper> purchaseHelper;                  // never set
  engine::Callback<void(const std::string& productId)> BuyItemSuccessCallback;  // never set or called

  PurchaseForLua() = default;

  void AddProductConfig(const std::string& itemid, int productType);
  void Init();
  void BuyItem(const std::string& productID, engine::Callback<void(const std::string&)> successCallback);
};
