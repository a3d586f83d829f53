// The members offered to the scripts, called through the type registry as the script bridge
// calls them.

#include <fstream>

#include "content/coroutine_starter.h"
#include "content/load_file_utils.h"
#include "content/resource_manager.h"
#include "engine/core/game_object.h"
#include "engine/reflect/type_registry.h"
#include "tests/content/content_fixture.h"

namespace {

using content_test::ContentTest;
using content_test::ManifestJson;
using engine::Value;

// Looks a type up by its registered name and throws when there is none, so callers can chain
// FindProperty or FindMethod on the result without a null check.
const engine::TypeInfo& Type(const char* name) {
  const engine::TypeInfo* t = engine::TypeRegistry::Get().Find(std::string_view(name));
  if (!t) throw std::logic_error(std::string("not registered: ") + name);
  return *t;
}

// Picks the method by name and argument count, so `args` must hold one Value per parameter the
// lookup expects; the null instance passed to invoke marks a static call.
Value CallStatic(const char* cls, const char* method, std::vector<Value> args) {
  const engine::MethodInfo* m = Type(cls).FindMethod(method, args.size());
  if (!m) throw std::logic_error(std::string("no method ") + cls + "." + method);
  return m->invoke(nullptr, args);
}

class ScriptBindingTest : public ContentTest {};

TEST_F(ScriptBindingTest, TheScriptsLoadAnAssetThroughTheRegistry) {
  MakeTextBundle("a.ab", {"a"});
  UseManifest(ManifestJson({{"k/a", "a.ab"}}));
  EXPECT_TRUE(Type("ResourceManager").FindProperty("useBundleMode")->get(nullptr).AsBool());

  Value rm = Type("ResourceManager").FindProperty("Instance")->get(nullptr);
  ASSERT_EQ(rm.AsObject(), &Rm());
  // The type travels as its name, and the empty Value fills the callback slot with nil, so
  // completion has to be polled below.
  std::vector<Value> args{Value("k/a"), Value("TextAsset"), Value()};
  Value op = engine::CallMethod(*rm.AsObject(), "LoadAssetAsync", args);
  ASSERT_NE(op.AsObject(), nullptr);
  const engine::TypeInfo& opType = Type("BundleAssetOperation");
  EXPECT_EQ(opType.FindProperty("url")->get(op.AsObject()).AsString(), "k/a");
  EXPECT_EQ(opType.FindProperty("assetType")->get(op.AsObject()).AsString(), "TextAsset");
  // With no failure to report, the script sees nil here, not an empty string.
  EXPECT_TRUE(opType.FindProperty("error")->get(op.AsObject()).IsNil());
  ASSERT_TRUE(FramesUntil([&] { return opType.FindProperty("isDone")->get(op.AsObject()).AsBool(); }));

  EXPECT_EQ(CallStatic("PathManager", "GetPlatformFileName", {}).AsString(), "android");
  // A failed byte read, std::nullopt in C++, reaches the script as nil.
  EXPECT_TRUE(CallStatic("LoadFileUtils", "LoadPersistOrStreamingAssetsFileByte", {Value((Packaged() / "no-such-file").string())})
                  .IsNil());
  // A type name that is not registered raises even though "k/a" is already cached.
  EXPECT_THROW(engine::CallMethod(*rm.AsObject(), "LoadAssetAsync", args = {Value("k/a"), Value("NoSuchType"), Value()}),
               engine::ValueError);
}

}  // namespace

namespace {

// The routine makers of the web reads are offered too: a script gets a routine, starts it on a
// CoroutineStarter, and hears back once; a routine starts once only.
TEST_F(ScriptBindingTest, TheScriptsStartTheWebReadRoutinesThemselves) {
  const std::string path = (Packaged() / "note.txt").string();
  testing_support::WriteFile(path, "hello");
  auto* starter = engine::GameObject::Create("Starter")->AddComponent<CoroutineStarter>();
  std::vector<std::string> texts;
  auto cb = engine::ValueTraits<LoadFileUtils::StringCallback>::To(
      LoadFileUtils::StringCallback([&](std::optional<std::string> t) { texts.push_back(t.value_or("<none>")); }));
  Value routine = CallStatic("LoadFileUtils", "LoadStreamingAssetsStringImpl", {Value(path), cb});
  ASSERT_NE(routine.AsObject(), nullptr);
  // The same two frames are enough for the read once it is started below, so an empty list here
  // shows that making the routine does not run it.
  Frames(2);
  EXPECT_TRUE(texts.empty()) << "not started by itself";
  std::vector<Value> args{routine};
  engine::CallMethod(*starter, "StartCoroutine", args);
  Frames(2);
  EXPECT_EQ(texts, std::vector<std::string>{"hello"});
  // `args` still holds the routine that already ran, and starting it again raises.
  EXPECT_THROW(engine::CallMethod(*starter, "StartCoroutine", args), engine::ValueError);
  // Checks only that the bytes variant is registered with two parameters; it is not run.
  ASSERT_NE(Type("LoadFileUtils").FindMethod("LoadStreamingAssetsBytesImpl", 2), nullptr);
}

}  // namespace
