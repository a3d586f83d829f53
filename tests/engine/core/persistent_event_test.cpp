// Persistent events: scene-bound listeners called by name, run-time listeners by identity.

#include "engine/core/persistent_event.h"

#include <gtest/gtest.h>

#include "engine/core/game_object.h"
#include "engine/reflect/record.h"
#include "tests/support/engine_fixture.h"

using namespace engine;

namespace {

// Shared by all receivers, so the order of its entries is the order in which listeners ran. The
// fixture empties it before each test.
std::vector<std::string> g_calls;

class Receiver : public Component {
 public:
  // With the fixture's object this gives "T.Ping", so the entry tells which receiver was reached
  // as well as which method.
  void Ping() { g_calls.push_back(Name() + ".Ping"); }
  void TakeInt(int v) { g_calls.push_back("int " + std::to_string(v)); }
  void TakeFloat(float v) { g_calls.push_back("float " + std::to_string(v)); }
  void TakeBool(bool v) { g_calls.push_back(v ? "bool true" : "bool false"); }
  void TakeString(std::string v) { g_calls.push_back("string " + v); }
  void TakeObject(GameObject* v) { g_calls.push_back("object " + (v ? v->Name() : std::string("none"))); }
  void TakeTwo(int a, std::string b) { g_calls.push_back("two " + std::to_string(a) + " " + b); }
  std::string label;
};

// A plain component holding events, as the widgets will.
class Emitter : public Component {
 public:
  PersistentEvent<> onClick;
  PersistentEvent<int, std::string> onPair;
};

}  // namespace

// Stored listeners name their method as text and are matched against these registered names. A
// Receiver method that is not listed here cannot be called from a loaded event, and the test with
// "Pong" shows what such a name leads to.
ENGINE_REGISTER_CLASS(Receiver, "Tests.Events.Receiver") {
  c.Base<engine::Component>().Factory();
  c.Method("Ping", &Receiver::Ping);
  c.Method("TakeInt", &Receiver::TakeInt);
  c.Method("TakeFloat", &Receiver::TakeFloat);
  c.Method("TakeBool", &Receiver::TakeBool);
  c.Method("TakeString", &Receiver::TakeString);
  c.Method("TakeObject", &Receiver::TakeObject);
  c.Method("TakeTwo", &Receiver::TakeTwo);
  c.Field("label", &Receiver::label);
}
ENGINE_REGISTER_CLASS(Emitter, "Tests.Events.Emitter") {
  c.Base<engine::Component>().Factory();
  // Registering the events as fields is what lets the last test read, restore and store them
  // through the type registry.
  c.Field("onClick", &Emitter::onClick);
  c.Field("onPair", &Emitter::onPair);
}

namespace {

class PersistentEventTest : public testing_support::EngineTest {
 protected:
  PersistentEventTest() {
    g_calls.clear();
    target_ = GameObject::Create("T");
    receiver_ = target_->AddComponent<Receiver>();
  }
  // Builds one listener in its stored form: the target, the method name, then the extra entries.
  // The key of an extra entry gives the kind of argument, so {"int", 4} calls the method with the
  // int 4; without extras the method is called with no argument. Other keys are settings, such as
  // "enabled" and "dynamic".
  static Value Call(Object* target, const char* method, std::initializer_list<std::pair<std::string, Value>> extra = {}) {
    Value::Record r{{"target", Value::FromObject(target)}, {"method", Value(method)}};
    for (const auto& e : extra) r.push_back(e);
    return Value(std::move(r));
  }
  GameObject* target_;
  Receiver* receiver_;
};

TEST_F(PersistentEventTest, SceneBoundCallsPassTheirArgumentAndRunBeforeRunTimeListeners) {
  PersistentEvent<> e;
  e.Load(Value(Value::List{
      Call(receiver_, "Ping"),
      Call(receiver_, "TakeInt", {{"int", Value(4)}}),
      Call(receiver_, "TakeFloat", {{"float", Value(0.5)}}),
      Call(receiver_, "TakeBool", {{"bool", Value(true)}}),
      Call(receiver_, "TakeString", {{"string", Value("hi")}}),
      Call(receiver_, "TakeObject", {{"object", Value::FromObject(target_)}}),
      Call(target_, "SetActive", {{"bool", Value(false)}}),  // a method of the game object itself
      Call(receiver_, "label", {{"string", Value("set")}}),  // a writable field or property
  }));
  e.AddListener([] { g_calls.push_back("run-time"); });
  e.Invoke();
  // Eight stored listeners leave six entries, because SetActive and label write nothing to
  // g_calls; their effects are checked below. std::to_string prints six decimals, which turns 0.5
  // into "0.500000".
  EXPECT_EQ(g_calls, (std::vector<std::string>{"T.Ping", "int 4", "float 0.500000", "bool true", "string hi",
                                               "object T", "run-time"}));
  EXPECT_FALSE(target_->ActiveSelf());
  EXPECT_EQ(receiver_->label, "set");
}

TEST_F(PersistentEventTest, TheEventsOwnValuesGoToDynamicListeners) {
  PersistentEvent<int, std::string> e;
  // "dynamic" makes the listener take the values given to Invoke instead of a stored argument, so
  // 3 and "x" arrive as "two 3 x".
  e.Load(Value(Value::List{Call(receiver_, "TakeTwo", {{"dynamic", Value(true)}})}));
  e.Invoke(3, "x");
  EXPECT_EQ(g_calls, (std::vector<std::string>{"two 3 x"}));
}

TEST_F(PersistentEventTest, RemovingRunTimeListenersLeavesTheSceneBoundOnes) {
  PersistentEvent<> e;
  e.Load(Value(Value::List{Call(receiver_, "Ping")}));
  int a = 0, b = 0;
  // The actions are kept in variables because RemoveListener needs the same one that was added; a
  // new Action around an equal lambda would not be a match.
  Action fa([&] { ++a; });
  Action fb([&] { ++b; });
  e.AddListener(fa);
  e.AddListener(fb);
  e.RemoveListener(fa);
  e.Invoke();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  e.RemoveAllListeners();
  EXPECT_EQ(e.RuntimeListenerCount(), 0);
  e.Invoke();
  EXPECT_EQ(b, 1);
  EXPECT_EQ(g_calls.size(), 2u) << "the scene-bound listener ran both times";
  EXPECT_EQ(e.GetPersistentEventCount(), 1);
  EXPECT_EQ(e.GetPersistentTarget(0), receiver_);
  EXPECT_EQ(e.GetPersistentMethodName(0), "Ping");
  // Switching a listener off keeps it in the list but skips it, so the count of calls stays at 2
  // after the third Invoke.
  e.SetPersistentListenerEnabled(0, false);
  e.Invoke();
  EXPECT_EQ(g_calls.size(), 2u) << "a switched-off listener is not called";
}

TEST_F(PersistentEventTest, AListenerWhoseTargetOrMethodIsGoneWarnsOnceAndIsSkipped) {
  GameObject* other = GameObject::Create("Other");
  // The Ref turns false once the component is destroyed, which lets the test confirm that the
  // target is really gone before it invokes the event.
  Ref<Receiver> doomed(other->AddComponent<Receiver>());
  PersistentEvent<> e;
  // Three entries fail in different ways: a target about to be destroyed, a method that does not
  // exist, and a method that exists but does not take a string. The fourth is good and must still
  // run after them.
  e.Load(Value(Value::List{Call(doomed.Get(), "Ping"), Call(receiver_, "Pong"), Call(receiver_, "TakeInt", {{"string", Value("no")}}),
                           Call(receiver_, "Ping")}));
  Destroy(other);
  // Destroy takes effect as the frame runs, so without this call the listener would still find a
  // living target.
  Frame();
  ASSERT_FALSE(doomed);
  e.Invoke();
  // The second Invoke calls the good listener again but adds no warnings: three broken entries
  // give three warnings in all, not six.
  e.Invoke();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"T.Ping", "T.Ping"}));
  EXPECT_EQ(log_.Count(LogLevel::Warning), 3u);
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "'Ping' is skipped: its target 'Other' (Receiver) has been destroyed"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "has no method 'Pong' taking ()"));
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "has no method 'TakeInt' taking (string)"));
}

TEST_F(PersistentEventTest, StoredFormsRoundTripAndBadEntriesAreReported) {
  PersistentEvent<> e;
  // One listener is on and one is off. If the round trip lost the "enabled" entry, the copy would
  // also record "T.Ping".
  const Value stored(Value::List{Call(receiver_, "TakeInt", {{"int", Value(2)}}),
                                 Call(receiver_, "Ping", {{"enabled", Value(false)}})});
  e.Load(stored);
  PersistentEvent<> copy;
  copy.Load(e.Save());
  copy.Invoke();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"int 2"}));

  // Load is not handed this object, so it has to exist before the call whose problems it collects.
  RecordIssues issues;
  // The entries are, in order: not a record, two arguments at once, no method, an unknown key, and
  // a good one. That gives four issues, with the double argument at index 1 and the colour at
  // index 3.
  e.Load(Value(Value::List{Value(3), Call(receiver_, "Ping", {{"int", Value(1)}, {"bool", Value(true)}}),
                           Value(Value::Record{{"target", Value::FromObject(receiver_)}}),
                           Call(receiver_, "Ping", {{"colour", Value(1)}}), Call(receiver_, "Ping")}));
  // The event held two listeners before this Load and holds one after it, so loading replaces the
  // old list instead of adding to it.
  EXPECT_EQ(e.GetPersistentEventCount(), 1);
  ASSERT_EQ(issues.Lines().size(), 4u);
  EXPECT_NE(issues.Lines()[1].find("one argument at most"), std::string::npos);
  EXPECT_NE(issues.Lines()[3].find("unknown entry \"colour\""), std::string::npos);
}

TEST_F(PersistentEventTest, AComponentFieldGivesScriptsTheEventAndFilesItsListeners) {
  Emitter* emitter = target_->AddComponent<Emitter>();
  const PropertyInfo* field = TypeRegistry::Get().Of<Emitter>()->FindProperty("onClick");
  ASSERT_NE(field, nullptr);
  // Comparing addresses proves that the getter hands out the component's own event. With a copy,
  // listeners added by a script would be lost.
  EXPECT_EQ(field->get(emitter).AsObject(), &emitter->onClick) << "scripts reach the event object";
  field->Restore(emitter, Value(Value::List{Call(receiver_, "Ping")}));
  int runtime = 0;
  emitter->onClick.AddListener([&] { ++runtime; });
  // By name, as a script would: AddListener through the registry, then Invoke.
  Value invoke_args[] = {Value()};
  // Invoke takes no arguments here, but C++ has no arrays of length zero, so the array holds one
  // unused value and the span is cut to a count of 0.
  CallMethod(emitter->onClick, "Invoke", std::span<Value>(invoke_args, 0));
  EXPECT_EQ(runtime, 1);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"T.Ping"}));
  const Value saved = field->Stored(emitter);
  // The event has two listeners at this point, yet one is stored: run-time listeners are not part
  // of the saved form.
  ASSERT_EQ(saved.AsList().size(), 1u);
  EXPECT_EQ(saved.AsList()[0].Find("method")->AsString(), "Ping");
  // Writing the stored form replaces the scene-bound listeners and keeps the run-time ones.
  field->Restore(emitter, Value(Value::List{}));
  emitter->onClick.Invoke();
  EXPECT_EQ(runtime, 2);
  EXPECT_EQ(g_calls.size(), 1u);
}

}  // namespace
