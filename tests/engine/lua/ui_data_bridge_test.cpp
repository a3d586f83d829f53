// Scripts reach persistent events and plain records through the registry.

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/core/persistent_event.h"
#include "engine/reflect/record.h"
#include "tests/engine/lua/lua_fixture.h"

namespace {

using namespace engine;

class Note : public Record {
 public:
  // The script reads and writes these members by the names given in the registration below, so the
  // strings there must match the keys used in the Lua text.
  std::string text;
  int count = 0;
};

class Board : public Component {
 public:
  PersistentEvent<> onClick;
  PersistentEvent<int> onValue;
  std::shared_ptr<Note> note;
  void Mark() { ++marks; }
  int marks = 0;
};

}  // namespace

ENGINE_REGISTER_CLASS(Note, "Tests.Bridge.Note") {
  // `Constructor<>` takes no arguments, which is the form the script uses when it calls
  // `Tests.Bridge.Note()`.
  c.Base<engine::Record>().Factory().Constructor<>();
  c.Field("text", &Note::text);
  c.Field("count", &Note::count);
}
ENGINE_REGISTER_CLASS(Board, "Tests.Bridge.Board") {
  c.Base<engine::Component>().Factory();
  c.Field("onClick", &Board::onClick);
  c.Field("onValue", &Board::onValue);
  c.Field("note", &Board::note);
  c.Field("marks", &Board::marks);
  c.Method("Mark", &Board::Mark);
}

namespace {

class UiDataBridgeTest : public testing_support::LuaTest {};

TEST_F(UiDataBridgeTest, ScriptsAddAndRemoveListenersAndTheSceneBoundOnesStay) {
  GameObject* go = GameObject::Create("Board");
  Board* board = go->AddComponent<Board>();
  // A persistent call finds its method by name on the target, so "Mark" has to equal the name
  // registered for `Board::Mark`.
  PersistentCall mark;
  mark.target = Ref<Object>(board);
  mark.method = "Mark";
  board->onClick.AddPersistentCall(mark);
  env_->Globals().Set("board", Value::FromObject(board));
  // The first Invoke adds f and g, the second only g, and the third nothing. Mark runs in all
  // three, because RemoveAllListeners drops script listeners but leaves the persistent call, hence
  // a count of 1 and marks of 3. RemoveListener needs the same function value that was added,
  // which is why f has a name.
  Value got = Eval(R"(
    local seen = {}
    local function f() seen[#seen + 1] = 'f' end
    board.onClick:AddListener(f)
    board.onClick:AddListener(function() seen[#seen + 1] = 'g' end)
    board.onClick:Invoke()
    board.onClick:RemoveListener(f)
    board.onClick:Invoke()
    board.onClick:RemoveAllListeners()
    board.onClick:Invoke()
    board.onValue:AddListener(function(v) seen[#seen + 1] = 'v' .. v end)
    board.onValue:Invoke(4)
    return table.concat(seen, ',') .. ' ' .. board.onClick:GetPersistentEventCount() .. ' ' .. board.marks)");
  EXPECT_EQ(got.AsString(), "f,g,g,v4 1 3");
}

TEST_F(UiDataBridgeTest, RecordsAreWrittenAsTablesAndReadAsObjects) {
  GameObject* go = GameObject::Create("Board");
  Board* board = go->AddComponent<Board>();
  env_->Globals().Set("board", Value::FromObject(board));
  // The table becomes a Note held by the component, and `n` refers to that same object, so 2 + 1
  // is visible from C++ as 3.
  Value got = Eval(R"(
    board.note = { text = 'hi', count = 2 }
    local n = board.note
    n.count = n.count + 1
    local made = Tests.Bridge.Note()
    made.text = 'made'
    return n.text .. n.count .. ' ' .. made.text)");
  EXPECT_EQ(got.AsString(), "hi3 made");
  ASSERT_TRUE(board->note);
  EXPECT_EQ(board->note->count, 3) << "the script changed the component's own record";
  // A misspelled key raises an error naming it instead of being dropped silently.
  EXPECT_NE(ErrorOf("board.note = { txt = 'x' }").find("no field 'txt'"), std::string::npos);
}

}  // namespace
