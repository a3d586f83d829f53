// Clips decoded from files: Resources, asset bundles and the bundle builder.

#include <gtest/gtest.h>

#include <zip.h>

#include <fstream>

#include "engine/assets/asset.h"
#include "engine/assets/asset_bundle.h"
#include "engine/assets/resources.h"
#include "tests/engine/audio/sound_files.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/test_files.h"
#include "tools/bundle_builder/bundle_builder.h"

namespace {

using namespace engine;
using sound_files::Format;
namespace fs = std::filesystem;

// Joins the logged messages one to a line, so that a failed Contains check prints what was logged
// instead.
std::string Lines(const LogCapture& log) {
  std::string out;
  for (const auto& e : log.Entries()) out += e.message + "\n";
  return out;
}

// Points Resources at a "res" folder inside the test's own directory. The root is static state
// that outlives the fixture, so the destructor puts "data/resources/" back; otherwise later tests
// would look for their assets in this folder.
class ClipLoadingTest : public testing_support::EngineTest {
 protected:
  ClipLoadingTest() { Resources::SetRoot((dir_.Path() / "res").string()); }
  ~ClipLoadingTest() override { Resources::SetRoot("data/resources/"); }
  fs::path Res(const std::string& rel) const { return dir_.Path() / "res" / rel; }
};

TEST_F(ClipLoadingTest, DecodesEachFormatWithItsLengthChannelsAndRate) {
  struct Case {
    const char* file;
    Format format;
    int channels, rate;
    long frames;
    bool lossless;
  };
  const Case cases[] = {
      {"a.wav", Format::Wav16, 1, 8000, 4000, true},
      {"b.wav", Format::Wav32Float, 2, 44100, 22050, true},
      {"c.flac", Format::Flac, 2, 22050, 11025, true},
      {"d.ogg", Format::OggVorbis, 2, 44100, 44100, false},
      {"e.mp3", Format::Mp3, 1, 44100, 44100, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(sound_files::Write(Res(std::string("Sounds/") + c.file), c.format, c.channels, c.rate, c.frames,
                                 sound_files::Sine(441, c.rate)),
              "");
    auto* clip = Resources::Load<AudioClip>(std::string("Sounds/") + c.file);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->Channels(), c.channels);
    EXPECT_EQ(clip->Frequency(), c.rate);
    // The lossy formats get 0.06 s of slack, about 2646 frames at 44100 Hz, since their length
    // need not come back to the exact frame.
    EXPECT_NEAR(clip->Length(), static_cast<double>(c.frames) / c.rate, c.lossless ? 1e-6 : 0.06);
    const auto& s = *clip->SampleData();
    // The samples are interleaved, one value per channel in each frame. The size is asserted
    // because the peak check below indexes into the data.
    ASSERT_EQ(s.data.size(), static_cast<std::size_t>(s.Frames()) * c.channels);
    if (c.lossless) {
      // The sine's quarter period: 0.5 at frame rate / (4 * 441).
      long peak = c.rate / (4 * 441);
      // The division that gives the peak truncates, so the expected value is computed at that
      // whole frame instead of being taken as 0.5. At 8000 Hz the frame is 8000 / 1764 = 4, where
      // the sine is about 0.491. Multiplying by the channel count lands on the first channel of
      // that frame.
      EXPECT_NEAR(s.data[peak * c.channels], 0.5 * std::sin(2 * M_PI * 441 * peak / c.rate), 1e-3);
    }
  }
}

TEST_F(ClipLoadingTest, ANameCanBeChangedAndTheSamplesStay) {
  ASSERT_EQ(sound_files::Write(Res("click.wav"), Format::Wav16, 1, 8000, 800), "");
  auto* clip = Resources::Load<AudioClip>("click");
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Name(), "click");
  clip->SetName("click.wav");
  EXPECT_EQ(clip->Name(), "click.wav");
  EXPECT_FLOAT_EQ(clip->Length(), 0.1f);
  EXPECT_EQ(Resources::Load<AudioClip>("click"), clip);  // the same asset, found by its file
}

TEST_F(ClipLoadingTest, AFileThatDoesNotDecodeGivesNoneAndAnErrorNamingIt) {
  testing_support::WriteFile(Res("Sounds/broken.wav"), "RIFF....WAVEnot really");
  testing_support::WriteFile(Res("Sounds/empty.ogg"), "");
  // Loaded without its extension, yet the log must hold "broken.wav": the error names the file
  // that was found, not the name that was asked for.
  EXPECT_EQ(Resources::Load<AudioClip>("Sounds/broken"), nullptr);
  EXPECT_TRUE(log_.Contains("Sounds/broken.wav")) << Lines(log_);
  EXPECT_EQ(Resources::Load<AudioClip>("Sounds/empty.ogg"), nullptr);
  EXPECT_TRUE(log_.Contains("Sounds/empty.ogg")) << Lines(log_);
}

TEST_F(ClipLoadingTest, TheBuilderPacksSoundsThatBundlesDecode) {
  fs::path src = dir_.Path() / "src";
  ASSERT_EQ(sound_files::Write(src / "Music/music_bgm.ogg", Format::OggVorbis, 2, 44100, 88200), "");
  ASSERT_EQ(sound_files::Write(src / "click.flac", Format::Flac, 1, 8000, 400), "");
  std::string error;
  ASSERT_TRUE(tools::BuildBundle(src, dir_.Path() / "sounds.ab", &error)) << error;
  AssetBundle* bundle = AssetBundle::LoadFromFile((dir_.Path() / "sounds.ab").string());
  ASSERT_NE(bundle, nullptr);
  // The sound lies in the Music folder of the source but is found by its file name alone; the
  // click below is found without its extension too.
  auto* music = bundle->LoadAsset<AudioClip>("music_bgm.ogg");
  ASSERT_NE(music, nullptr);
  EXPECT_NEAR(music->Length(), 2.0, 0.06);
  EXPECT_EQ(music->Channels(), 2);
  auto* click = bundle->LoadAsset<AudioClip>("click");
  ASSERT_NE(click, nullptr);
  EXPECT_FLOAT_EQ(click->Length(), 0.05f);
  // Write fills a file with a constant 0.5 when no sample function is given. The clip is mono, so
  // index 10 is frame 10 of 400.
  EXPECT_FLOAT_EQ(click->SampleData()->data[10], 0.5f);

  // A source file that does not decode is refused with its name.
  testing_support::WriteFile(src / "bad.mp3", "ID3 but nothing else");
  // The folder still holds the two sounds that packed before, so one bad file is enough to fail
  // the whole build.
  EXPECT_FALSE(tools::BuildBundle(src, dir_.Path() / "bad.ab", &error));
  EXPECT_NE(error.find("bad.mp3"), std::string::npos) << error;
}

TEST_F(ClipLoadingTest, ABundleMemberThatDoesNotDecodeGivesNoneAndNamesTheMember) {
  // A good bundle, then its member replaced by junk of the same name.
  fs::path src = dir_.Path() / "src";
  ASSERT_EQ(sound_files::Write(src / "click.wav", Format::Wav16, 1, 8000, 400), "");
  std::string error;
  // The builder refuses a sound that does not decode, so the junk can get in only after the bundle
  // is built.
  ASSERT_TRUE(tools::BuildBundle(src, dir_.Path() / "s.ab", &error)) << error;
  {
    int zerr = 0;
    zip_t* z = zip_open((dir_.Path() / "s.ab").string().c_str(), 0, &zerr);
    ASSERT_NE(z, nullptr);
    // libzip does not copy a buffer source and reads it when the archive is closed, so the bytes
    // must live until zip_close.
    static const char junk[] = "not a sound at all";
    zip_source_t* s = zip_source_buffer(z, junk, sizeof junk, 0);
    // Without the overwrite flag, adding a name that the archive already holds fails. Once added,
    // the source belongs to the archive and is not freed here.
    ASSERT_GE(zip_file_add(z, "files/click.wav", s, ZIP_FL_OVERWRITE), 0);
    // Closing writes the change to disk, so it has to come before the bundle is loaded.
    ASSERT_EQ(zip_close(z), 0);
  }
  AssetBundle* bundle = AssetBundle::LoadFromFile((dir_.Path() / "s.ab").string());
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<AudioClip>("click"), nullptr);
  EXPECT_TRUE(log_.Contains("files/click.wav")) << Lines(log_);
}

TEST(AudioClipCreate, MakesAClipFromSamplesAndDropsAPartialFrame) {
  // 201 samples in 2 channels make 100 whole frames and one sample left over; 100 frames at 100 Hz
  // last 1 s.
  auto clip = AudioClip::Create("tone", 2, 100, std::vector<float>(201, 0.25f));
  EXPECT_EQ(clip->Samples(), 100);
  EXPECT_FLOAT_EQ(clip->Length(), 1.0f);
  // Zero channels become one, and a zero rate gives a length of 0 instead of a division by zero.
  auto empty = AudioClip::Create("none", 0, 0, {});
  EXPECT_EQ(empty->Channels(), 1);
  EXPECT_FLOAT_EQ(empty->Length(), 0.0f);
}

}  // namespace
