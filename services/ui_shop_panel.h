#pragma once
// The coin shop panel: when it starts it finds its list's content node and fills the six coin
// packs. It makes no rows and sells nothing; a pack button changes nothing.

#include <map>
#include <memory>
#include <string>

#include "engine/core/game_object.h"
#include "services/purchase_for_lua.h"

// One coin pack.
struct ShopItem {
  std::string ItemID;
  std::string IconFileName;
  std::int32_t CoinNum = 0;
};

using ShopItemList = std::map<std::string, ShopItem>;

class UIShopPanel : public engine::Component {
 public:
  engine::Ref<engine::GameObject> ShopItem;       // template of a pack row (set in the scene)
  std::shared_ptr<PurchaseForLua> purchase;       // never set
  ShopItemList _allItemList;
  engine::Ref<engine::Transform> _contentTrans;   // "Root/ItemList/Viewport/Content"

  void Start() override;
  void OnBuyItemClick(const std::string& productID);
};
