/*
 * Fills a table of coin packs keyed by price level when the panel starts, and registers the
 * panel's row template and button handler.
 */
#include "services/ui_shop_panel.h"

#include "engine/reflect/type_registry.h"

void UIShopPanel::Start() {
  _contentTrans = engine::Ref<engine::Transform>(GetTransform()->Find("Root/ItemList/Viewport/Content"));
  // emplace keeps an entry that already exists, so the map is emptied first.
  _allItemList.clear();
  // The leading :: is needed because inside the class ShopItem names the row template field, not
  // the pack struct.
  _allItemList.emplace("price_level_1", ::ShopItem{"10001", "default_icon", 3000});
  _allItemList.emplace("price_level_2", ::ShopItem{"10002", "default_icon", 8000});
  _allItemList.emplace("price_level_3", ::ShopItem{"10003", "default_icon", 17000});
  _allItemList.emplace("price_level_4", ::ShopItem{"10004", "default_icon", 33000});
  _allItemList.emplace("price_level_5", ::ShopItem{"10005", "default_icon", 85000});
  _allItemList.emplace("price_level_6", ::ShopItem{"10006", "default_icon", 175000});
}

void UIShopPanel::OnBuyItemClick(const std::string&) {}

ENGINE_REGISTER_CLASS(UIShopPanel, "UIShopPanel") {
  c.Base<engine::Component>().Factory();
  c.Field("ShopItem", &UIShopPanel::ShopItem);
  c.Method("OnBuyItemClick", &UIShopPanel::OnBuyItemClick);
}
