// The store calls complete nothing: no callback, no purchase, no row; only their log lines.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "services/purchase_for_lua.h"
#include "services/store_components.h"
#include "services/store_review_prompt.h"
#include "services/ui_shop_panel.h"
#include "tests/services/services_fixture.h"

// Checks that the shop and purchase code reports through the log at most and changes nothing in
// the game. The fixture supplies a fresh engine and a captured log; components are added to new
// objects and given a frame to start before their state is read. Calls that take a callback are
// followed by a few more frames, so that a late call would be noticed. The last test needs no
// engine, as it only converts a record to an item and back.
class StoreTest : public services_tests::ServicesTest {};

TEST_F(StoreTest, PurchaseBridgeBuysNothingAndNeverCallsBack) {
  PurchaseForLua purchase;
  bool called = false;
  purchase.Init();
  purchase.BuyItem("10001", [&](const std::string&) { called = true; });
  Frames(3);
  EXPECT_FALSE(called);
  EXPECT_TRUE(log_.Entries().empty());
  // Init and BuyItem left the log empty, so the one line checked next comes from this call.
  purchase.AddProductConfig("10001", 0);
  EXPECT_EQ(log_.Messages(engine::LogLevel::Info), (std::vector<std::string>{"PurchaseForLua添加的商品ID是： 10001"}));
}

// The constructor's second argument sets a debug flag shared by the static print functions: "one"
// is dropped under false, while "two" and "three" pass under true.
TEST_F(StoreTest, PurchaseHelperLogsOnlyInDebug) {
  PurchaseHelper quiet({{"a"}}, false);
  PurchaseHelper::PrintLog("one");
  PurchaseHelper loud({{"a"}, {"b"}}, true);
  PurchaseHelper::PrintLog("two");
  PurchaseHelper::PrintWarning("three");
  loud.BuyByProductID("a");
  // PrintWarning writes at Info level with the same prefix, and the purchase call adds no Info
  // line even in debug.
  EXPECT_EQ(log_.Messages(engine::LogLevel::Info),
            (std::vector<std::string>{"PurchaseHelper:two", "PurchaseHelper:three"}));
  EXPECT_EQ(loud.m_ProductConfigList.size(), 2u);
  // The flag is static and outlives this test, so it is put back for the tests that follow.
  PurchaseHelper::s_Debug = false;
}

TEST_F(StoreTest, ReviewPromptIsKnownOnceStartedAndNeverCallsBack) {
  EXPECT_EQ(StoreReviewPrompt::Instance(), nullptr);
  auto* first = engine::GameObject::Create("a")->AddComponent<StoreReviewPrompt>();
  EXPECT_EQ(StoreReviewPrompt::Instance(), nullptr);  // recorded when it starts
  Frame();
  EXPECT_EQ(StoreReviewPrompt::Instance(), first);
  auto* second = engine::GameObject::Create("b")->AddComponent<StoreReviewPrompt>();
  Frame();
  // The prompt that started last takes over the instance from the first.
  EXPECT_EQ(StoreReviewPrompt::Instance(), second);
  bool called = false;
  second->OpenReview([&] { called = true; });
  engine::Destroy(second->GetGameObject());
  Frames(3);
  EXPECT_FALSE(called);
  // Destroying the current prompt leaves the instance null; it does not fall back to the first
  // one, which still exists.
  EXPECT_EQ(StoreReviewPrompt::Instance(), nullptr);
}

TEST_F(StoreTest, ShopPanelFillsTheSixPacksAndItsButtonsChangeNothing) {
  engine::GameObject* panel = engine::GameObject::Create("Shop");
  engine::Transform* parent = panel->GetTransform();
  // Each object becomes the parent of the next, giving Shop/Root/ItemList/Viewport/Content. The
  // chain is built before the panel is added, and parent ends on Content, the transform the panel
  // has to find.
  for (const char* name : {"Root", "ItemList", "Viewport", "Content"}) {
    engine::GameObject* child = engine::GameObject::Create(name);
    child->GetTransform()->SetParent(parent);
    parent = child->GetTransform();
  }
  auto* shop = panel->AddComponent<UIShopPanel>();
  Frame();
  EXPECT_EQ(shop->_contentTrans.Get(), parent);
  const std::pair<const char*, ShopItem> packs[] = {
      {"price_level_1", {"10001", "default_icon", 3000}},  {"price_level_2", {"10002", "default_icon", 8000}},
      {"price_level_3", {"10003", "default_icon", 17000}}, {"price_level_4", {"10004", "default_icon", 33000}},
      {"price_level_5", {"10005", "default_icon", 85000}}, {"price_level_6", {"10006", "default_icon", 175000}}};
  ASSERT_EQ(shop->_allItemList.size(), 6u);
  // The list is walked in step with the expected packs, so their order is checked as well as their
  // values.
  auto it = shop->_allItemList.begin();
  for (const auto& [key, item] : packs) {
    EXPECT_EQ(it->first, key);
    EXPECT_EQ(it->second.ItemID, item.ItemID);
    EXPECT_EQ(it->second.IconFileName, item.IconFileName);
    EXPECT_EQ(it->second.CoinNum, item.CoinNum);
    ++it;
  }
  std::vector<engine::Value> args{engine::Value("10001")};
  engine::CallMethod(*shop, "OnBuyItemClick", args);  // as a scene button calls it
  EXPECT_EQ(shop->_allItemList.size(), 6u);
  // Only direct children count, so the single child is Root.
  EXPECT_EQ(panel->GetTransform()->ChildCount(), 1);
  EXPECT_TRUE(log_.Entries().empty());
}

TEST_F(StoreTest, ShopDialogSaysPurchasingIsOff) {
  auto* dialog = engine::GameObject::Create("Dialog")->AddComponent<ShopDialog>();
  Frame();
  dialog->OnBuyProduct(2);
  EXPECT_EQ(log_.Count(engine::LogLevel::Error), 1u);
  // The error is the only entry, so the dialog logs nothing else while starting or buying.
  EXPECT_EQ(log_.Entries().size(), 1u);
}

TEST(StoreItemsTest, AnIapItemReadsFromItsSceneRecord) {
  engine::Value record(engine::Value::Record{{"productID", engine::Value("coins_1")},
                                             {"productType", engine::Value(2)},
                                             {"price", engine::Value(0.99)},
                                             {"value", engine::Value(500)}});
  IAPItem item = engine::ValueTraits<IAPItem>::From(record);
  EXPECT_EQ(item.productID, "coins_1");
  EXPECT_EQ(item.productType, PType::Subscription);
  EXPECT_FLOAT_EQ(item.price, 0.99f);
  EXPECT_EQ(item.value, 500);
  // The round trip shows that To writes the fields under names that From can read.
  IAPItem back = engine::ValueTraits<IAPItem>::From(engine::ValueTraits<IAPItem>::To(item));
  EXPECT_EQ(back.productID, "coins_1");
  EXPECT_EQ(back.value, 500);
}
