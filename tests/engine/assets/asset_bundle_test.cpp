/*
 * Checks asset bundles from the file on disk to the loaded objects, using bundles built from small
 * sources and zips whose index or members are deliberately broken. The usual path is to write the
 * sources, build, open the bundle, load objects by name and compare them, or the logged error,
 * with what the input implies. The engine keeps one list of open bundles, and a file already on it
 * cannot be opened again, so a test that reuses a path unloads first. Asynchronous requests
 * complete only when a later frame is stepped, so those tests wait for the background read and
 * then step a frame.
 */
#include "engine/assets/asset_bundle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/assets/bundle_impl.h"
#include "engine/assets/image.h"
#include "engine/assets/prefab.h"
#include "engine/core/background_work.h"
#include "engine/core/game_object.h"
#include "tests/engine/assets/bundle_fixture.h"
#include "tests/support/test_files.h"

namespace {

using namespace engine;
using asset_fixtures::BundleTest;
namespace fs = std::filesystem;

// Turns each pair of hex digits into one byte, so "504b" gives the two bytes 0x50 and 0x4b. The
// input must hold only hex digits, since std::stoi throws when a pair does not begin with a
// number.
std::string FromHex(std::string_view hex) {
  std::string out;
  // Testing i + 1 keeps both digits of the pair inside the text; a single digit left at the end is
  // dropped.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// A bundle of one stored index member whose central directory declares 0xfffffff0 bytes.
constexpr std::string_view kForgedSizeBundle =
    "504b030414000000000000619a5d44f78d471a0000001a0000000a000000696e6465782e6a736f6e7b2276657273696f6e223a312c226f626a65637473223a5b5d7d504b0102140314000000000000619a5d44f78d471a000000f0ffffff0a0000000000000000000000800100000000696e6465782e6a736f6e504b0506000000000100010038000000420000000000";

// An object without type information gives "?", so a comparison fails with readable text instead
// of a null dereference. The asset pointer itself must not be null.
std::string TypeNameOf(const Asset* a) { return a->GetTypeInfo() ? a->GetTypeInfo()->Name() : "?"; }

// Objects answer to the bare name and to the name with its extension. One name can belong to
// several objects, and then the requested type decides which of them is returned.
TEST_F(BundleTest, FindsEachKindByNameOrByFileName) {
  WriteIconSources();
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);

  auto* note = bundle->LoadAsset<TextAsset>("note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Text(), "h\xC3\xA9llo\n");
  // The accented letter takes two bytes in UTF-8, so the count is 1 + 2 + 3 + 1 = 7 with the
  // newline, although the text shows six characters.
  EXPECT_EQ(note->GetBytes().size(), 7u);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("note.txt"), note) << "the file name finds the same object";

  auto* music = bundle->LoadAsset<AudioClip>("music_bgm.mp3");
  ASSERT_NE(music, nullptr);
  // The clip is 100 MP3 frames of 1152 samples at 44100 Hz, which is about 2.612 seconds. The
  // tolerance leaves room for float rounding.
  EXPECT_NEAR(music->Length(), 100 * 1152 / 44100.0f, 1e-3);

  auto* bg_texture = bundle->LoadAsset<Texture2D>("bg");
  auto* bg_sprite = bundle->LoadAsset<Sprite>("bg.png");
  ASSERT_TRUE(bg_texture && bg_sprite);
  EXPECT_EQ(bg_texture->Width(), 32);
  EXPECT_EQ(bg_texture->Height(), 16);
  // An image that no atlas uses gives both a texture and a sprite. The sprite covers the full 32 x
  // 16 pixels, and its pivot is the centre in pixels, (16, 8), not a fraction.
  EXPECT_EQ(bg_sprite->GetTexture(), bg_texture);
  EXPECT_EQ(bg_sprite->TextureRect(), (Rect{0, 0, 32, 16}));
  EXPECT_EQ(bg_sprite->Pivot(), (Vector2{16, 8}));

  auto* prefab = bundle->LoadAsset<Prefab>("PopCommon.prefab");
  ASSERT_NE(prefab, nullptr);
  EXPECT_EQ(prefab->Name(), "PopCommon");
  EXPECT_EQ(prefab->Origin(), bundle);

  // Without a type the first object of the name (the atlas); with one, that class or a subclass.
  Asset* card = bundle->LoadAsset("card");
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(TypeNameOf(card), "SpriteAtlas");
  EXPECT_EQ(TypeNameOf(bundle->LoadAsset("card", *TypeRegistry::Get().Of<Texture2D>())), "Texture2D");
  // Asset is the base class, so the atlas, its texture and any other object would match; the first
  // object in the index wins, as it does with no type at all.
  EXPECT_EQ(bundle->LoadAsset("card", *TypeRegistry::Get().Of<Asset>()), card);
  EXPECT_EQ(bundle->LoadAsset<Sprite>("card"), nullptr) << "an atlas image gives no sprite of its own";
  EXPECT_EQ(bundle->LoadAsset<Sprite>("note"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
  // The lookup compares complete names. "music" is only the beginning of "music_bgm" and must not
  // be found.
  EXPECT_TRUE(bundle->Contains("music_bgm.mp3"));
  EXPECT_FALSE(bundle->Contains("music"));
}

// Rects are authored in pixels from the top left, while loaded sprites measure from the bottom
// left. These expectations pin that conversion and the values derived from it.
TEST_F(BundleTest, AtlasSpritesCarryRectPivotBorderAndUv) {
  WriteIconSources();
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);
  auto* atlas = bundle->LoadAsset<SpriteAtlas>("card");
  ASSERT_NE(atlas, nullptr);
  ASSERT_EQ(atlas->SpriteCount(), 2);
  std::vector<Sprite*> sprites = atlas->GetSprites();
  EXPECT_EQ(sprites[0]->Name(), "club_1");
  Sprite* club2 = atlas->GetSprite("club_2");
  ASSERT_EQ(club2, sprites[1]);
  EXPECT_EQ(bundle->LoadAsset<Sprite>("club_2"), club2) << "the atlas and the bundle share its sprites";
  EXPECT_EQ(club2->GetTexture(), atlas->GetTexture());
  // Authored [64, 0, 64, 48] from the top of a 96-pixel-high image is y = 48 from the bottom.
  EXPECT_EQ(club2->TextureRect(), (Rect{64, 48, 64, 48}));
  // The authored pivot [0.5, 0] is scaled by the sprite's own size of 64 x 48, giving (32, 0).
  // Unlike the rect, its y is not flipped.
  EXPECT_EQ(club2->Pivot(), (Vector2{32, 0}));
  EXPECT_EQ(club2->Border(), (Vector4{1, 2, 3, 4}));
  // The UV corners are the rect divided by the 128 x 96 texture: 64/128 and 48/96 for the lower
  // corner, 128/128 and 96/96 for the upper one.
  EXPECT_EQ(club2->OuterUV(), (Vector4{0.5f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(sprites[0]->OuterUV(), (Vector4{0, 0, 0.5f, 1.0f}));
}

TEST_F(BundleTest, LoadAllGivesEveryObjectInIndexOrderWithItsExactType) {
  WriteIconSources();
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);
  std::vector<std::string> seen;
  for (Asset* a : bundle->LoadAllAssets()) seen.push_back(a->Name() + ":" + TypeNameOf(a));
  // The expected order follows the source paths in byte order, where the capital P of the Prefabs
  // folder sorts before lower-case names. bg.png gives two entries, and the atlas is followed by
  // its texture and its sprites. A change to the order in which the index is written shows up
  // here.
  EXPECT_EQ(seen, (std::vector<std::string>{"PopCommon:Prefab", "bg:Texture2D", "bg:Sprite", "card:SpriteAtlas",
                                            "card:Texture2D", "club_1:Sprite", "club_2:Sprite",
                                            "music_bgm:AudioClip", "note:TextAsset"}));
  // The lists hold pointers, so equality means the very same objects came back, not equal copies.
  EXPECT_EQ(bundle->LoadAllAssets(), bundle->LoadAllAssets()) << "a repeated load gives the same objects";
}

TEST_F(BundleTest, UnloadWithObjectsDestroysThemAndFreesTheFile) {
  WriteIconSources();
  std::string path = Build();
  AssetBundle* bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  // A Ref tests false once its object has been destroyed, which a raw pointer cannot tell. The
  // handles are taken before the unload so that they can be examined after it.
  Ref<AssetBundle> bundle_ref(bundle);
  Ref<SpriteAtlas> atlas(bundle->LoadAsset<SpriteAtlas>("card"));
  Ref<Sprite> sprite(atlas->GetSprite("club_1"));
  Ref<Texture2D> texture(sprite->GetTexture());
  ASSERT_TRUE(atlas && sprite && texture);

  bundle->Unload(true);
  EXPECT_FALSE(bundle_ref);
  EXPECT_FALSE(atlas);
  EXPECT_FALSE(sprite);
  EXPECT_FALSE(texture);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  // Going through a dead Ref throws instead of reaching freed memory.
  EXPECT_THROW(atlas->SpriteCount(), MissingReferenceError);

  AssetBundle* again = AssetBundle::LoadFromFile(path);
  ASSERT_NE(again, nullptr) << "an unloaded file opens again";
  EXPECT_NE(again->LoadAsset<SpriteAtlas>("card"), nullptr);
}

// Unload(false) closes the bundle but leaves its loaded objects usable. They then live until a
// sweep for unused assets, which spares the objects of bundles that are still open.
TEST_F(BundleTest, UnloadWithoutObjectsKeepsThemUntilTheUnusedSweep) {
  WriteIconSources();
  std::string path = Build();
  AssetBundle* bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  Ref<AssetBundle> bundle_ref(bundle);
  Ref<SpriteAtlas> atlas(bundle->LoadAsset<SpriteAtlas>("card"));
  Ref<TextAsset> note(bundle->LoadAsset<TextAsset>("note"));

  bundle->Unload(false);
  EXPECT_FALSE(bundle_ref);
  ASSERT_TRUE(atlas && note);
  EXPECT_EQ(atlas->SpriteCount(), 2);
  EXPECT_EQ(note->Text(), "h\xC3\xA9llo\n");

  // The file opens again and gives new objects beside the old ones.
  AssetBundle* again = AssetBundle::LoadFromFile(path);
  ASSERT_NE(again, nullptr);
  Ref<TextAsset> new_note(again->LoadAsset<TextAsset>("note"));
  // The reopened bundle does not adopt the objects left by the earlier one, so two separate "note"
  // objects exist at this point.
  EXPECT_NE(new_note.Get(), note.Get());

  // The test still holds atlas and note through Ref, yet both go: a local Ref does not count as a
  // use that keeps an asset alive.
  Resources::UnloadUnusedAssets();
  EXPECT_FALSE(atlas);
  EXPECT_FALSE(note);
  EXPECT_TRUE(new_note) << "objects of an open bundle are never swept";
}

TEST_F(BundleTest, ASecondOpenOfTheSameFileGivesNone) {
  WriteIconSources();
  std::string path = Build();
  AssetBundle* first = AssetBundle::LoadFromFile(path);
  ASSERT_NE(first, nullptr);
  // Puts a "." folder before the file name. The text differs but the file is the same, so
  // comparing the path strings alone would let the second open through.
  std::string other_spelling = (fs::path(path).parent_path() / "." / fs::path(path).filename()).string();
  for (const std::string& p : {path, other_spelling}) {
    log_.Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(p), nullptr) << p;
    EXPECT_TRUE(log_.Contains(LogLevel::Error, "another asset bundle with the same file is already loaded")) << p;
  }
  // The asynchronous open must refuse the file too. The loop steps frames because a request can
  // only finish in one, and its limit of 200 rounds keeps a stuck request from hanging the test.
  auto request = AssetBundle::LoadFromFileAsync(path);
  for (int i = 0; i < 200 && !request->IsDone(); ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->GetAssetBundle(), nullptr);
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), (std::vector<AssetBundle*>{first}));
}

TEST_F(BundleTest, MissingOrBrokenFilesGiveNoneAndAnError) {
  using asset_fixtures::WriteZip;
  // This index is valid in itself but needs the member files/t.txt. An archive holding only the
  // index therefore fails because of the missing member and for no other reason.
  const std::string good_index = R"({"version": 1, "objects": [{"name": "t", "type": "TextAsset", "files": ["files/t.txt"]}]})";
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* reason;
  };
  // Each entry writes one broken file and names a part of the error it must produce. The first
  // writes nothing at all, so its path does not exist.
  const Case cases[] = {
      {"missing.ab", [](const fs::path&) {}, "does not exist"},
      {"text.ab", [](const fs::path& p) { asset_fixtures::WriteFile(p, "just some text"); }, "not a valid bundle archive"},
      {"no_index.ab", [](const fs::path& p) { WriteZip(p, {{"files/t.txt", "x"}}); }, "no readable index"},
      {"bad_json.ab", [](const fs::path& p) { WriteZip(p, {{"index.json", "{"}}); }, "not valid JSON"},
      {"missing_member.ab", [&](const fs::path& p) { WriteZip(p, {{"index.json", good_index}}); }, "is missing"},
      {"escaping_member.ab",
       [](const fs::path& p) {
         // The archive really contains a member named ../t.txt, so the open must fail because of
         // the path and not because the member is absent.
         WriteZip(p, {{"index.json", R"({"version": 1, "objects": [{"name": "t", "type": "TextAsset", "files": ["../t.txt"]}]})"},
                      {"../t.txt", "x"}});
       },
       "is not allowed"},
      {"newer.ab", [](const fs::path& p) { WriteZip(p, {{"index.json", R"({"version": 9, "objects": []})"}}); }, "version 9"},
      {"bad_ref.ab",
       [](const fs::path& p) {
         // The sprite is object 0 and its reference is also 0, so it names itself instead of an
         // earlier texture.
         WriteZip(p, {{"index.json", R"({"version": 1, "objects": [{"name": "s", "type": "Sprite", "refs": [0], "rect": [0,0,1,1]}]})"}});
       },
       "refs"},
      {"unknown_type.ab",
       [](const fs::path& p) { WriteZip(p, {{"index.json", R"({"version": 1, "objects": [{"name": "m", "type": "Mesh"}]})"}}); },
       "unknown type"},
      // An index whose central directory declares a size the archive cannot hold (here 4 GB for a
      // 26-byte stored member): refused before anything is allocated.
      {"forged_size.ab", [](const fs::path& p) { asset_fixtures::WriteFile(p, FromHex(kForgedSizeBundle)); },
       "more than the archive"},
      // An index far larger than any index (17 MiB, deflated to a few kB): refused before it is inflated.
      {"huge_index.ab",
       [&](const fs::path& p) { WriteZip(p, {{"index.json", std::string(17 << 20, ' ') + good_index}, {"files/t.txt", "x"}}); },
       "more than an index may have"},
  };
  for (const auto& c : cases) {
    fs::path p = dir_.Path() / c.name;
    c.make(p);
    // Without clearing, an error logged for an earlier case could satisfy the check for this one.
    log_.Clear();
    EXPECT_EQ(AssetBundle::LoadFromFile(p.string()), nullptr) << c.name;
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.reason)) << c.name << ": " << testing::PrintToString(log_.Messages(LogLevel::Error));

    // Takes the same file through the asynchronous path, which must end with a finished request
    // and no bundle. A failure must not leave the request waiting for ever.
    auto request = AssetBundle::LoadFromFileAsync(p.string());
    ASSERT_NE(request, nullptr);
    Frame();
    // Once no background work is pending, the read's result is there for the next frame.
    ASSERT_TRUE(BackgroundWork::WaitIdle(30.0));
    Frame();
    EXPECT_TRUE(request->IsDone()) << c.name;
    EXPECT_EQ(request->GetAssetBundle(), nullptr) << c.name;
  }
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// An image member is judged from its first bytes before it is inflated in full, and an object
// that failed to load is not read again: each of these bundles is about 100 kB, and its member
// inflates to 32 MiB.
TEST_F(BundleTest, AnImageThatCannotBeUsedIsRefusedFromItsFirstBytesAndItsMemberReadOnce) {
  using asset_fixtures::WriteZip;
  const std::string png = testing_support::PngOfSize(2, 2);
  // A PNG starts with 8 signature bytes, followed by the IHDR chunk: 4 for its length, 4 for its
  // type, 13 of data and 4 of checksum, which makes 33.
  const std::string header = png.substr(0, 33);  // signature and IHDR
  std::string huge = header;
  // Width and height are two big-endian 32-bit numbers at offset 16, after the signature and the
  // chunk's length and type; 0x000186a0 is 100000. The explicit length of 8 is needed because the
  // text begins with a zero byte, where a plain C string would end.
  huge.replace(16, 8, std::string("\x00\x01\x86\xa0\x00\x01\x86\xa0", 8));  // 100000 x 100000
  const std::size_t tail = std::size_t{32} << 20;
  struct Case {
    const char* what;
    std::string member;
    const char* reason;
    bool read_whole;  // the header passes: the member is read in full, once
  };
  const Case cases[] = {
      {"a small image's header with a huge member", header + std::string(tail, '\0'),
       "more than an image of 2 x 2 pixels takes", false},
      {"a huge image", huge + std::string(tail, '\0'), "more than this build takes", false},
      {"not an image", std::string(tail, 'x'), "not a PNG or JPEG image", false},
      {"a header that passes, then damage", header + std::string(std::size_t{1} << 20, '\x07'), "cannot be decoded", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = dir_.Path() / ("image_" + std::to_string(n++) + ".ab");
    WriteZip(p, {{"index.json", R"({"version": 1, "objects": [{"name": "img", "type": "Texture2D", "files": ["files/img.png"]},
                  {"name": "s", "type": "Sprite", "refs": [0], "rect": [0, 0, 1, 1]}]})"},
                 {"files/img.png", c.member}});
    // The repeated filler byte deflates to very little, so a small file really does stand for a
    // much larger member. The test would prove nothing if the file itself were large.
    ASSERT_LT(fs::file_size(p), std::uintmax_t{1} << 20);
    AssetBundle* bundle = AssetBundle::LoadFromFile(p.string());
    ASSERT_NE(bundle, nullptr);
    log_.Clear();
    // BytesGiven is a running total. Taking it after the open leaves the index out of the
    // difference computed below.
    const std::uint64_t opened = bundle->Internals().data.zip->BytesGiven();  // the index
    // The sprite refers to the texture, so both calls need the same image. Sixteen requests must
    // together cost no more than one read.
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(bundle->LoadAsset<Texture2D>("img"), nullptr);
      EXPECT_EQ(bundle->LoadAsset<Sprite>("s"), nullptr);
    }
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.reason)) << testing::PrintToString(log_.Messages(LogLevel::Error));
    const std::uint64_t given = bundle->Internals().data.zip->BytesGiven() - opened;
    // A case refused by its header may use only the header bytes. The damaged case may add its
    // member once; a second full read of that 1 MiB member would already break the limit.
    EXPECT_LE(given, kImageHeaderBytes + (c.read_whole ? c.member.size() : 0));
    bundle->Unload(true);
  }
}

// The index reader must agree with an ordinary JSON parser on nesting, repeated keys and key
// order, and must report values of the wrong type by name.
TEST_F(BundleTest, TheIndexReadsAsAParsedDocumentWould) {
  using asset_fixtures::WriteZip;
  struct Case {
    const char* what;
    const char* index;
    const char* error;  // null: opens, with the text asset "t"
  };
  // In the cases that open, wrong handling would be visible. The nested "name" and "files" must
  // not replace the object's own, the first "files/none" does not exist in the archive, and the
  // first "objects" list has an entry without a type, so keeping either earlier value would fail.
  const Case cases[] = {
      {"unknown fields at every level",
       R"({"format": {"objects": [1, {"b": []}]}, "version": 1, "objects": [{"name": "t", "extra": {"name": "no",
          "files": [1]}, "type": "TextAsset", "files": ["files/t.txt"], "more": [[{"type": 3}]]}]})",
       nullptr},
      {"a key given twice keeps its last value",
       R"({"version": 1, "objects": [{"name": "no", "type": "Sprite", "files": ["files/none"], "name": "t",
          "type": "TextAsset", "files": ["files/t.txt"]}]})",
       nullptr},
      {"objects given twice",
       R"({"version": 1, "objects": [{"name": "a"}], "objects": [{"name": "t", "type": "TextAsset", "files": ["files/t.txt"]}]})",
       nullptr},
      {"version after objects", R"({"objects": [{"name": "t", "type": "TextAsset", "files": ["files/t.txt"]}], "version": 1})",
       nullptr},
      {"a list for an object", R"({"version": 1, "objects": [["name", "t"]]})", "object 0 is not a JSON object"},
      {"a list inside files", R"({"version": 1, "objects": [{"name": "t", "type": "TextAsset", "files": [["files/t.txt"]]}]})",
       "\"files\" holds a non-string"},
      {"a list for a rect", R"({"version": 1, "objects": [{"name": "t", "type": "TextAsset", "files": ["files/t.txt"],
          "rect": [[1, 2], 3, 4, 5]}]})", "\"rect\" is not"},
      {"version as text", R"({"version": "1", "objects": []})", "has no \"version\""},
      {"version as a list", R"({"version": [1], "objects": []})", "has no \"version\""},
      {"objects as an object", R"({"version": 1, "objects": {"0": {}}})", "no \"objects\" list"},
      {"a list at the root", R"([{"version": 1, "objects": []}])", "not a JSON object"},
      {"text after the document", R"({"version": 1, "objects": []} x)", "not valid JSON"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // A fresh file name for each case keeps one case from meeting a path that another has used.
    fs::path p = dir_.Path() / ("index_" + std::to_string(n++) + ".ab");
    WriteZip(p, {{"index.json", c.index}, {"files/t.txt", "x"}});
    log_.Clear();
    AssetBundle* bundle = AssetBundle::LoadFromFile(p.string());
    if (!c.error) {
      ASSERT_NE(bundle, nullptr) << c.what << ": " << testing::PrintToString(log_.Messages(LogLevel::Error));
      auto* text = bundle->LoadAsset<TextAsset>("t");
      ASSERT_NE(text, nullptr) << c.what;
      EXPECT_EQ(text->Text(), "x") << c.what;
      bundle->Unload(true);
      continue;
    }
    EXPECT_EQ(bundle, nullptr) << c.what;
    EXPECT_TRUE(log_.Contains(LogLevel::Error, c.error)) << c.what << ": " << testing::PrintToString(log_.Messages(LogLevel::Error));
  }
}

// Waits (in real time, bounded) until the worker has read the file, without stepping a frame.
void WaitForRead(const AssetBundleCreateRequest& request) {
  // A progress of 0.9 marks the end of the background read; the rest is reached only when a frame
  // hands over the result. The loop sleeps about two seconds at the least before giving up.
  for (int i = 0; i < 2000 && request.Progress() < 0.9f; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // A fatal assertion leaves only this helper. The calling test is marked as failed but carries on
  // with its next line.
  ASSERT_GE(request.Progress(), 0.9f);
}

// Records when a coroutine that awaits the request resumes and what it finds. The frame number
// stays at -1 until then, so a test can tell "not yet resumed" from any real frame.
class Awaiter : public Component {
 public:
  std::shared_ptr<AssetBundleCreateRequest> request;
  std::int64_t done_frame = -1;
  Ref<AssetBundle> bundle;
  Routine Wait() {
    co_await request;
    done_frame = Time::FrameCount();
    bundle = request->GetAssetBundle();
  }
};

TEST_F(BundleTest, AsyncOpenCompletesOnALaterFrameOnly) {
  WriteIconSources();
  std::string path = Build();
  Frame();
  auto request = AssetBundle::LoadFromFileAsync(path);
  WaitForRead(*request);
  // The data has been read by now, but no frame has been stepped since the request was made.
  // Completion has to wait for the frame, so callers never see it in the middle of their own code.
  EXPECT_FALSE(request->IsDone()) << "never inside the frame that asked";
  EXPECT_EQ(request->GetAssetBundle(), nullptr);
  EXPECT_LT(request->Progress(), 1.0f);
  Frame();
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Progress(), 1.0f);
  ASSERT_NE(request->GetAssetBundle(), nullptr);
  EXPECT_NE(request->GetAssetBundle()->LoadAsset<TextAsset>("note"), nullptr);
}

TEST_F(BundleTest, ARoutineAwaitsTheOpen) {
  WriteIconSources();
  std::string path = Build();
  auto* awaiter = GameObject::Create("loader")->AddComponent<Awaiter>();
  awaiter->request = AssetBundle::LoadFromFileAsync(path);
  WaitForRead(*awaiter->request);
  // The read is already finished when the routine starts, so the frame number measured below
  // depends on the engine's stepping and not on the speed of the disk.
  std::int64_t asked = Time::FrameCount();
  awaiter->StartCoroutine(awaiter->Wait());
  // StartCoroutine has returned with the routine suspended at its co_await, even though the read
  // was done.
  EXPECT_EQ(awaiter->done_frame, -1);
  Frame();
  EXPECT_EQ(awaiter->done_frame, asked + 1);
  EXPECT_TRUE(awaiter->bundle);
}

TEST_F(BundleTest, AsyncAssetLoadsCompleteOnALaterFrame) {
  WriteIconSources();
  AssetBundle* bundle = AssetBundle::LoadFromFile(Build());
  ASSERT_NE(bundle, nullptr);
  auto one = bundle->LoadAssetAsync("club_1", *TypeRegistry::Get().Of<Sprite>());
  auto all = bundle->LoadAllAssetsAsync();
  // The name exists but belongs to a sprite. The request must still complete, with a null asset
  // and an empty list, instead of handing back an object of another type.
  auto absent = bundle->LoadAssetAsync("club_1", *TypeRegistry::Get().Of<TextAsset>());
  EXPECT_FALSE(one->IsDone());
  EXPECT_EQ(one->GetAsset(), nullptr);
  EXPECT_FALSE(all->IsDone());
  Frame();
  ASSERT_TRUE(one->IsDone() && all->IsDone() && absent->IsDone());
  EXPECT_EQ(one->GetAsset(), bundle->LoadAsset<Sprite>("club_1"));
  EXPECT_EQ(one->AllAssets().size(), 1u);
  EXPECT_EQ(all->AllAssets(), bundle->LoadAllAssets());
  EXPECT_EQ(all->GetAsset(), bundle->LoadAllAssets().front());
  EXPECT_EQ(absent->GetAsset(), nullptr);
  EXPECT_TRUE(absent->AllAssets().empty());

  // A request whose bundle goes away first finishes with nothing.
  auto orphan = bundle->LoadAllAssetsAsync();
  // The unload comes before the frame that would have completed the request, so the request must
  // not touch the destroyed bundle or its objects.
  bundle->Unload(true);
  Frame();
  EXPECT_TRUE(orphan->IsDone());
  EXPECT_TRUE(orphan->AllAssets().empty());
}

TEST_F(BundleTest, ANewEngineStartsWithNothingLoaded) {
  WriteIconSources();
  std::string path = Build();
  AssetBundle* bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  Ref<AssetBundle> bundle_ref(bundle);
  Ref<Asset> note(bundle->LoadAsset("note"));
  auto pending = AssetBundle::LoadFromFileAsync(path);
  WaitForRead(*pending);
  // Ends the engine while a bundle is open and a request has been read but not delivered, so both
  // have to be dealt with across the change of engine.
  engine_.reset();
  EXPECT_FALSE(bundle_ref) << "what an engine loaded goes when it ends";
  EXPECT_FALSE(note);
  Restart();
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  Frame();
  // The old request is not left hanging: a frame of the new engine finishes it, though empty. Code
  // that polls IsDone therefore still ends.
  EXPECT_TRUE(pending->IsDone());
  EXPECT_EQ(pending->GetAssetBundle(), nullptr) << "a request of the old engine gives nothing to the new one";
  // The path opens again, so the earlier engine's claim on the file ended with it.
  EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
}

TEST_F(BundleTest, ScriptsReachBundlesThroughTheRegistry) {
  WriteIconSources();
  const std::string built = Build();
  const TypeInfo* bundle_type = TypeRegistry::Get().Find("AssetBundle");
  ASSERT_NE(bundle_type, nullptr);
  // Scripts name bundle files inside the app's folders only (persistent data, streaming assets).
  const fs::path streaming = dir_.Path() / "streaming";
  fs::create_directories(streaming / "android");
  fs::copy_file(built, streaming / "android" / "icons.ab");
  // The second path starts inside the streaming folder but climbs out through "..", reaching the
  // same file as the first. Checking only the beginning of the text would accept it.
  for (const std::string& outside : {built, (streaming / ".." / "icons.ab").string(), std::string("/etc/hostname"),
                                     std::string("")}) {
    SCOPED_TRACE(outside);
    for (const char* method : {"LoadFromFile", "LoadFromFileAsync"}) {
      std::vector<Value> refused{Value(outside)};
      try {
        // These methods are static, so no instance is passed. The call is expected to throw, and
        // the next line runs only if it did not.
        bundle_type->FindMethod(method, 1)->invoke(nullptr, refused);
        ADD_FAILURE() << method << " did not refuse";
      } catch (const ValueError& e) {
        EXPECT_NE(std::string(e.what()).find("is refused"), std::string::npos) << e.what();
      }
    }
  }
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  std::vector<Value> open_args{Value((streaming / "android" / "icons.ab").string())};
  Value opened = bundle_type->FindMethod("LoadFromFile", 1)->invoke(nullptr, open_args);
  Object* bundle = opened.AsObject();
  ASSERT_NE(bundle, nullptr);
  // A class crosses as its registered name.
  std::vector<Value> args{Value("club_2"), Value("Sprite")};
  Value sprite = CallMethod(*bundle, "LoadAsset", args);
  ASSERT_NE(sprite.AsObject(), nullptr);
  const TypeInfo* sprite_type = sprite.AsObject()->GetTypeInfo();
  ASSERT_NE(sprite_type, nullptr);
  EXPECT_TRUE(sprite_type->IsA(*TypeRegistry::Get().Of<Asset>()));
  // The property arrives as a generic Value, so both sides are compared through their debug text,
  // with the expected rect converted in the same way.
  EXPECT_EQ(sprite_type->FindProperty("rect")->get(sprite.AsObject()).ToDebugString(),
            ValueTraits<Rect>::To(Rect{64, 48, 64, 48}).ToDebugString());
  EXPECT_EQ(sprite_type->FindProperty("name")->get(sprite.AsObject()).AsString(), "club_2");
  // An unknown class name is an error for the script, unlike a missing asset, which simply gives
  // null.
  std::vector<Value> bad{Value("club_2"), Value("NoSuchClass")};
  EXPECT_THROW(CallMethod(*bundle, "LoadAsset", bad), ValueError);
  std::vector<Value> unload{Value(true)};
  CallMethod(*bundle, "Unload", unload);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

}  // namespace
