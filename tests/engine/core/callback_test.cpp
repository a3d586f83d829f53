// Callbacks with identity and multicast events.

#include <gtest/gtest.h>

#include "engine/core/callback.h"
#include "engine/core/engine.h"

using namespace engine;

namespace {
// Checks when two callbacks count as the same, how callbacks pass to and from script values, and
// how an event's handler list behaves while it is being invoked. Identity carries the rest: an
// event finds the handler to remove by comparing callbacks, so the tests first settle equality for
// functions, bound members, lambdas and script functions, and the event tests build on it. The
// small functions and types at the top record their calls, so that a test can tell what ran.
int g_free_calls = 0;
void FreeA() { ++g_free_calls; }
// Does the same as FreeA and must still compare unequal to it: identity is the function, not its
// effect.
void FreeB() { ++g_free_calls; }
int Twice(int x) { return 2 * x; }

// Hit adds 1 and Other adds 100, so one total tells which of them ran and how often: 101 is one
// call of each.
struct Target {
  int hits = 0;
  void Hit() { ++hits; }
  void Other() { hits += 100; }
  void Take(int n) { hits += n; }
};

// A script function stand-in: the same function object gives the same identity.
struct FakeScriptFunction : DynamicFunction {
  int calls = 0;
  std::vector<Value> last;
  Value Call(std::span<const Value> args) override {
    ++calls;
    // Copied, because the span only refers to the caller's storage, which may be gone when a test
    // looks at last.
    last.assign(args.begin(), args.end());
    // The argument count serves as the result, so a test can predict what the converted return
    // value must be.
    return Value(static_cast<std::int64_t>(args.size()));
  }
};
}  // namespace

TEST(CallbackTest, FreeFunctionsAreTheSameWhenTheFunctionIs) {
  Action a(&FreeA), a2(&FreeA), b(&FreeB);
  EXPECT_TRUE(a == a2);
  EXPECT_FALSE(a == b);
  g_free_calls = 0;
  a();
  EXPECT_EQ(g_free_calls, 1);
  Callback<int(int)> t(&Twice);
  EXPECT_EQ(t(21), 42);
}

TEST(CallbackTest, BoundMembersAreTheSameForTheSameFunctionOnTheSameTarget) {
  Target x, y;
  auto a = Action::Bind(&x, &Target::Hit);
  EXPECT_TRUE(a == Action::Bind(&x, &Target::Hit));
  EXPECT_FALSE(a == Action::Bind(&y, &Target::Hit));
  EXPECT_FALSE(a == Action::Bind(&x, &Target::Other));
  a();
  EXPECT_EQ(x.hits, 1);
  auto take = Callback<void(int)>::Bind(&x, &Target::Take);
  take(5);
  EXPECT_EQ(x.hits, 6);
}

TEST(CallbackTest, LambdasAreEachTheirOwnButCopiesShareIdentity) {
  int n = 0;
  Action a([&] { ++n; });
  Action b([&] { ++n; });
  Action copy = a;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == copy);
  Action captureless([] {});
  Action captureless2([] {});
  // Having no captures does not make two lambdas equal; only copying a callback passes its
  // identity on.
  EXPECT_FALSE(captureless == captureless2);
  copy();
  EXPECT_EQ(n, 1);
}

TEST(CallbackTest, EmptyCallbacks) {
  Action none;
  Action null(nullptr);
  EXPECT_FALSE(none);
  EXPECT_TRUE(none == null);
  EXPECT_TRUE(none == nullptr);
  EXPECT_FALSE(Action(&FreeA) == none);
  EXPECT_THROW(none(), std::bad_function_call);
  // A typed null pointer must give an empty callback as well, or the callback would test true and
  // then call through null.
  void (*nothing)() = nullptr;
  EXPECT_FALSE(Action(nothing));
}

TEST(CallbackTest, ACallbackMayReplaceOrClearItselfWhileItRuns) {
  struct Holder {
    Action slot;
    std::vector<std::string> seen;
  } h;
  auto text = std::make_shared<std::string>("first");  // freed with the lambda that owns it
  h.slot = Action([&h, text] {
    h.slot = Action([&h] { h.seen.push_back("second"); });  // destroys the running lambda's copy
    h.seen.push_back(*text);                                // its captures are still there
  });
  // Leaves the lambda's capture as the only owner of the string. Unless the call keeps the lambda
  // alive until it returns, *text would be read after the slot's new value had freed it.
  text.reset();
  h.slot();
  h.slot();
  EXPECT_EQ(h.seen, (std::vector<std::string>{"first", "second"}));
  auto flag = std::make_shared<int>(0);
  h.slot = Action([&h, flag] {
    h.slot = nullptr;
    ++*flag;
  });
  h.slot();
  EXPECT_FALSE(h.slot);
  EXPECT_EQ(*flag, 1);
}

TEST(CallbackTest, ScriptFunctionsHaveTheIdentityOfTheFunction) {
  auto f = std::make_shared<FakeScriptFunction>();
  // Two conversions of one function object make two callbacks that compare equal, so a handler
  // added from a script can be removed through a later conversion.
  auto a = ValueTraits<Callback<void(int, std::string)>>::From(Value(std::shared_ptr<DynamicFunction>(f)));
  auto b = ValueTraits<Callback<void(int, std::string)>>::From(Value(std::shared_ptr<DynamicFunction>(f)));
  EXPECT_TRUE(a == b);
  a(3, "x");
  EXPECT_EQ(f->calls, 1);
  ASSERT_EQ(f->last.size(), 2u);
  EXPECT_EQ(f->last[0].AsInt(), 3);
  EXPECT_EQ(f->last[1].AsString(), "x");
  auto other = std::make_shared<FakeScriptFunction>();
  auto c = ValueTraits<Callback<void(int, std::string)>>::From(Value(std::shared_ptr<DynamicFunction>(other)));
  EXPECT_FALSE(a == c);
  auto counted = ValueTraits<Callback<int()>>::From(Value(std::shared_ptr<DynamicFunction>(f)));
  EXPECT_EQ(counted(), 0);  // the result converted back
  EXPECT_FALSE(ValueTraits<Action>::From(Value()));
}

TEST(CallbackTest, ANativeCallbackCanBeHandedToScripts) {
  int got = 0;
  Callback<int(int)> cb([&](int x) {
    got = x;
    return x + 1;
  });
  Value v = ValueTraits<Callback<int(int)>>::To(cb);
  ASSERT_EQ(v.GetKind(), Value::Kind::Function);
  Value arg(41);
  // The way out to scripts: 41 is converted from a Value to int for the lambda, and its 42 comes
  // back as a Value.
  EXPECT_EQ(v.AsFunction()->Call(std::span<const Value>(&arg, 1)).AsInt(), 42);
  EXPECT_EQ(got, 41);
  // An empty callback becomes nil rather than a function that throws when called, which mirrors
  // nil turning into an empty callback.
  EXPECT_TRUE(ValueTraits<Callback<int(int)>>::To(Callback<int(int)>()).IsNil());
}

TEST(EventTest, InvokeCallsInOrder) {
  std::vector<int> seen;
  Event<int> e;
  e += [&](int x) { seen.push_back(x); };
  e += [&](int x) { seen.push_back(10 * x); };
  EXPECT_EQ(e.Count(), 2u);
  e.Invoke(2);
  EXPECT_EQ(seen, (std::vector<int>{2, 20}));
  e.Clear();
  EXPECT_TRUE(e.Empty());
  e.Add(nullptr);  // an empty handler is not added
  EXPECT_TRUE(e.Empty());
}

TEST(EventTest, RemovalIsByIdentityAndTakesTheLastMatch) {
  Target t;
  Event<> e;
  e += Action::Bind(&t, &Target::Hit);
  e += Action::Bind(&t, &Target::Other);
  e += Action::Bind(&t, &Target::Hit);
  e -= Action::Bind(&t, &Target::Hit);  // a fresh callback with the same identity
  EXPECT_EQ(e.Count(), 2u);
  e.Invoke();
  EXPECT_EQ(t.hits, 101);  // Hit, then Other: the last Hit went
  EXPECT_TRUE(e.Remove(Action::Bind(&t, &Target::Hit)));
  EXPECT_FALSE(e.Remove(Action::Bind(&t, &Target::Hit)));  // none left
  EXPECT_EQ(e.Count(), 1u);
  // A lambda can be removed only through a callback that shares its identity, so whoever adds one
  // and wants to remove it must keep the Action.
  Action lambda([] {});
  e += lambda;
  EXPECT_FALSE(e.Remove(Action([] {})));  // another lambda is another callback
  EXPECT_TRUE(e.Remove(lambda));
}

TEST(EventTest, HandlersMayChangeTheListDuringInvoke) {
  Event<> e;
  std::vector<std::string> seen;
  Action second([&] { seen.push_back("second"); });
  Action added([&] { seen.push_back("added"); });
  Action first([&] {
    seen.push_back("first");
    e -= second;  // still called in this round: the round runs on a snapshot
    e += added;   // called from the next round on
  });
  e += first;
  e += second;
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
  seen.clear();
  // first runs again and adds added once more, but this round's snapshot was taken before that, so
  // added is seen once.
  e.Invoke();
  EXPECT_EQ(seen, (std::vector<std::string>{"first", "added"}));
}

TEST(EventTest, AHandlerMayRemoveItselfAndClearTheEvent) {
  Event<> e;
  int calls = 0;
  Action self;
  // Assigned after its declaration because the lambda names self. It is captured by reference, so
  // self has to live as long as the handler may be called.
  self = Action([&] {
    ++calls;
    e -= self;
    e.Clear();
  });
  e += self;
  e += [&] { ++calls; };
  e.Invoke();
  // The first handler empties the list, yet the second one still runs, since the round works on
  // its snapshot: 1 + 1 = 2.
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(e.Empty());
}

TEST(EventTest, AnExceptionStopsTheRoundAndReachesTheCaller) {
  Event<> e;
  int after = 0;
  e += [] { throw std::runtime_error("handler failed"); };
  e += [&] { ++after; };
  // Invoke does not catch what a handler throws, so handlers later in the list miss that round.
  EXPECT_THROW(e.Invoke(), std::runtime_error);
  EXPECT_EQ(after, 0);
}
