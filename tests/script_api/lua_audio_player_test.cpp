// The scripts' audio service: switches, music, one-shots, the long sound, and what scripts reach.

#include "script_api/lua_audio_player.h"

#include <gtest/gtest.h>

#include "content/resource_manager.h"
#include "engine/assets/resources.h"
#include "engine/audio/audio_listener.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/player_prefs.h"
#include "engine/lua/lua_env.h"
#include "tests/engine/audio/sound_files.h"
#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;
using sound_files::Format;
using LAP = LuaAudioPlayer;

// A power of two, so sums of frames are exact in floating point and the frame counts below have no
// rounding error: 128 frames are exactly 2 s.
constexpr double kFrame = 1.0 / 64.0;
// The keys double as paths: the fixture writes each file at its key under a temporary resource
// root.
constexpr const char* kMusic = "Assets/ResourcesAb/Music/music_bgm.mp3";
constexpr const char* kOther = "Assets/ResourcesAb/Music/other.ogg";
constexpr const char* kClick = "Assets/ResourcesAb/Sound/click.wav";
constexpr const char* kDeal = "Assets/ResourcesAb/Sound/deal.wav";
constexpr const char* kLong = "Assets/ResourcesAb/Sound/long.wav";  // 2 s

class LuaAudioPlayerTest : public testing_support::EngineTest {
 protected:
  // The last two numbers are the sample rate and the length in samples: 44100 at 44100 Hz gives 1
  // s of music, 16000 at 8000 Hz gives 2 s for the sounds. The files must exist before a test asks
  // for a key.
  LuaAudioPlayerTest() {
    auto res = dir_.Path() / "res";
    EXPECT_EQ(sound_files::Write(res / kMusic, Format::Mp3, 2, 44100, 44100), "");
    EXPECT_EQ(sound_files::Write(res / kOther, Format::OggVorbis, 2, 44100, 44100), "");
    EXPECT_EQ(sound_files::Write(res / kClick, Format::Wav16, 1, 8000, 16000), "");
    EXPECT_EQ(sound_files::Write(res / kDeal, Format::Wav16, 1, 8000, 16000), "");
    EXPECT_EQ(sound_files::Write(res / kLong, Format::Wav16, 1, 8000, 16000), "");
    Resources::SetRoot(res.string());
    ResourceManager::useBundleMode = false;
    GameObject::Create("Main Camera")->AddComponent<AudioListener>();
  }
  // The root is static and outlasts the test, so it is set back for the tests that follow.
  ~LuaAudioPlayerTest() override { Resources::SetRoot("data/resources/"); }

  // The sources on objects with that name.
  static std::vector<AudioSource*> SourcesNamed(const std::string& name) {
    std::vector<AudioSource*> out;
    // Sources that have stopped are listed as well, as long as their object exists.
    for (AudioSource* s : FindObjectsOfType<AudioSource>()) {
      if (s->GetGameObject()->Name() == name) out.push_back(s);
    }
    return out;
  }
};

TEST_F(LuaAudioPlayerTest, TheSwitchesAreOnAtFirstAndOnlyStopLaterCalls) {
  EXPECT_TRUE(LAP::GetMusicEnableState());
  EXPECT_TRUE(LAP::GetSoundEnableState());
  LAP::SetMusicEnable(false);
  LAP::SetSoundEnbale(false);
  // The fallback of -1 tells a stored 0 from a key that was never written.
  EXPECT_EQ(PlayerPrefs::GetInt("isEnableMusic", -1), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("isEnableSound", -1), 0);
  LAP::PlayMusic(kMusic);
  LAP::PlaySound(kClick);
  LAP::PlayLongSound(kLong, 1.0f);
  Frames(2, kFrame);
  // All three kinds of playing were asked for, so each one checks its switch before it makes an
  // object.
  EXPECT_EQ(FindObjectOfType<AudioSource>(), nullptr);  // not even a music source was made
  EXPECT_EQ(LAP::MusicSource(), nullptr);

  PlayerPrefs::SetInt("isEnableMusic", 7);  // anything but 0 reads as on
  EXPECT_TRUE(LAP::GetMusicEnableState());
  LAP::PlayMusic(kMusic);
  Frame(kFrame);
  ASSERT_NE(LAP::MusicSource(), nullptr);
  EXPECT_TRUE(LAP::MusicSource()->IsPlaying());
  LAP::SetMusicEnable(false);  // the track goes on
  Frame(kFrame);
  EXPECT_TRUE(LAP::MusicSource()->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, MusicLoopsAndTheSameKeyDoesNotRestartIt) {
  LAP::PlayMusic(kMusic);
  Frame(kFrame);
  AudioSource* music = LAP::MusicSource();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetGameObject()->Name(), "AudioSource");
  EXPECT_FLOAT_EQ(music->SpatialBlend(), 1.0f);
  EXPECT_TRUE(music->Loop());
  EXPECT_TRUE(music->PlayOnAwake());
  // The first frame starts the track at time 0. These 16 and the one after the repeated call make
  // the 17 frames expected below; a restart would give 0.
  Frames(16, kFrame);
  LAP::PlayMusic(kMusic);
  Frame(kFrame);
  EXPECT_NEAR(music->Time(), 17 * kFrame, 1e-4);  // not restarted

  LAP::PlayMusic(kOther);
  Frame(kFrame);
  ASSERT_NE(music->Clip(), nullptr);
  EXPECT_EQ(music->Clip()->Name(), "other");
  EXPECT_FLOAT_EQ(music->Time(), 0.0f);
  // 100 frames are about 1.56 s.
  Frames(100, kFrame);  // beyond its 1 s: it loops
  EXPECT_TRUE(music->IsPlaying());

  // Pause, resume (from the start: a play), stop.
  LAP::PauseMusic();
  EXPECT_FALSE(music->IsPlaying());
  // Although named as a resume, this begins the track again, as the time of 0 shows. The long
  // sound's UnPause goes on from where it was.
  LAP::ResumeMusic();
  EXPECT_TRUE(music->IsPlaying());
  EXPECT_FLOAT_EQ(music->Time(), 0.0f);
  LAP::StopMusic();
  EXPECT_FALSE(music->IsPlaying());
  LAP::PlayMusic(kOther);  // the same clip, not playing: it starts
  Frame(kFrame);
  EXPECT_TRUE(music->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, TheMusicSourceIsTheScenesFirstActiveSourceOrANewOneAndSurvivesLoads) {
  // The inactive source is made first, so the test would fail if the lookup simply took the first
  // source it met.
  SceneManager::SetBuildList({{"home", "", [] {
                                 GameObject::Create("Inactive")->AddComponent<AudioSource>()->GetGameObject()->SetActive(false);
                                 GameObject::Create("BGM")->AddComponent<AudioSource>()->SetSpatialBlend(0.25f);
                               }},
                              {"table", "", [] {}}});
  SceneManager::LoadSceneNow(0);
  // The first call here that needs the music source, so this is where "BGM" is found and adopted.
  LAP::AdjustVolume(0.5f);
  AudioSource* music = LAP::MusicSource();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetGameObject()->Name(), "BGM");
  EXPECT_FLOAT_EQ(music->SpatialBlend(), 0.25f);  // a found source keeps its own
  EXPECT_FLOAT_EQ(LAP::GetVolume(), 0.5f);
  SceneManager::LoadSceneNow(1);
  // The adopted object outlives the scene that made it.
  EXPECT_EQ(LAP::MusicSource(), music);
  EXPECT_EQ(GameObject::Find("Inactive"), nullptr);
  // Each call switches between muted and audible; there is no argument to ask for one of them.
  LAP::Mute();
  EXPECT_TRUE(music->Mute());
  LAP::Mute();
  EXPECT_FALSE(music->Mute());
}

TEST_F(LuaAudioPlayerTest, NeverAdoptsItsOwnSoundsAndFindsOrMakesAGoneMusicSourceAgain) {
  // A one-shot and the long sound exist before the music source is first looked up... (the long
  // sound's own call looks the music source up first, so the music object is removed after it).
  LAP::PlayLongSound(kLong, 0.5f);
  Frame(kFrame);
  ASSERT_NE(LAP::LongSoundSource(), nullptr);
  ASSERT_NE(LAP::MusicSource(), nullptr);
  // Takes effect at the end of the frame, so the one-shot below is made while the music object
  // still exists.
  Destroy(LAP::MusicSource()->GetGameObject());
  auto* clip = Resources::Load<AudioClip>(kDeal);
  LAP::PlayClipAtPoint(clip, {1, 0, 0}, 1.0f);
  Frame(kFrame);
  EXPECT_EQ(LAP::MusicSource(), nullptr);  // gone, reads as none

  // ...and the music is played: a new music source, not the one-shot nor the long sound.
  LAP::PlayMusic(kMusic);
  Frame(kFrame);
  AudioSource* music = LAP::MusicSource();
  ASSERT_NE(music, nullptr);
  EXPECT_EQ(music->GetGameObject()->Name(), "AudioSource");
  EXPECT_TRUE(music->IsPlaying());
  // The long sound kept its clip and volume, so the lookup did not take it over as the music
  // source.
  EXPECT_EQ(LAP::LongSoundSource()->Clip()->Name(), "long.wav");
  EXPECT_FLOAT_EQ(LAP::LongSoundSource()->Volume(), 0.5f);

  // Destroyed between the request and the load's completion (it goes at the end of the frame
  // in which the load completes): the track goes to a new music source.
  LAP::StopMusic();
  LAP::PlayMusic(kMusic);
  // The request is already under way when the object is marked for destruction, so the finished
  // load cannot rely on the source it had at first.
  Destroy(music->GetGameObject());
  Frame(kFrame);
  ASSERT_NE(LAP::MusicSource(), nullptr);
  EXPECT_TRUE(LAP::MusicSource()->IsPlaying());
  // One source only: the old object is gone and a single new one took its place.
  EXPECT_EQ(SourcesNamed("AudioSource").size(), 1u);
}

TEST_F(LuaAudioPlayerTest, StopSoundStopsAndRemovesTheOneShotsOfThatClipOnly) {
  LAP::PlaySound(kClick);
  LAP::PlaySound(kDeal);
  Frame(kFrame);
  auto shots = SourcesNamed("One shot audio");
  ASSERT_EQ(shots.size(), 2u);
  for (AudioSource* s : shots) {
    EXPECT_TRUE(s->IsPlaying());
    // A blend of 0 makes the sound independent of the listener's position, unlike the music
    // source, which is made with 1.
    EXPECT_FLOAT_EQ(s->SpatialBlend(), 0.0f);
    EXPECT_FLOAT_EQ(s->Volume(), 1.0f);
    EXPECT_EQ(s->GetGameObject()->GetTransform()->Position(), (Vector3{0, 0, 0}));
  }
  EXPECT_EQ(shots[0]->Clip()->Name(), "click.wav");  // renamed to the key's last segment
  // These references turn false when their object is destroyed, while the plain pointers in
  // `shots` would be left dangling.
  Ref<AudioSource> click(shots[0]), deal(shots[1]);
  // Takes the clip's name, the last segment of the key, and not the whole key.
  LAP::StopSound("click.wav");
  // The sound is silent at once; its object goes by the end of the next frame.
  EXPECT_FALSE(click->IsPlaying());
  Frame(kFrame);
  EXPECT_FALSE(click);
  ASSERT_TRUE(deal);
  EXPECT_TRUE(deal->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, AOneShotGoesAfterItsLengthTimesTheTimeScaleOfGameTime) {
  auto* clip = Resources::Load<AudioClip>(kClick);  // 2 s
  ASSERT_NE(clip, nullptr);
  // The lifetime is 2 s x 0.5 = 1 s of game time. Each frame adds 1/128 s at this scale, so the
  // object is still there after 127 frames and gone after 128.
  Time::SetTimeScale(0.5f);
  LAP::PlayClipAtPoint(clip, {0, 0, 0}, 1.0f);
  Ref<GameObject> shot(SourcesNamed("One shot audio").at(0)->GetGameObject());
  Frames(127, kFrame);  // 1 s of game time takes 2 s at this scale
  EXPECT_TRUE(shot);
  Frame(kFrame);
  EXPECT_FALSE(shot);

  // With a scale of 0 the lifetime does not become 0: the factor has a floor of 0.01.
  Time::SetTimeScale(0);
  LAP::PlayClipAtPoint(clip, {0, 0, 0}, 1.0f);
  Ref<GameObject> waiting(SourcesNamed("One shot audio").at(0)->GetGameObject());
  Frames(500, kFrame);
  EXPECT_TRUE(waiting);  // game time stands still
  Time::SetTimeScale(1);
  // One frame adds 0.015625 s, still less than 0.02 s; the second brings it to 0.03125 s.
  Frame(kFrame);
  EXPECT_TRUE(waiting);
  Frame(kFrame);  // 0.02 s of game time (0.01 x 2 s) has passed
  EXPECT_FALSE(waiting);

  LAP::PlayClipAtPoint(nullptr, {0, 0, 0}, 1.0f);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "PlayClipAtPoint was called with no audio clip"));
}

// StopAllSound pauses the long sound but stops the others, so a later resume brings back only the
// long one.
TEST_F(LuaAudioPlayerTest, StopAllThenResumeAllLeavesOnlyTheLongSoundPlaying) {
  LAP::PlayMusic(kMusic);
  LAP::PlaySound(kClick);
  LAP::PlayLongSound(kLong, 1.0f);
  Frame(kFrame);
  AudioSource* long_sound = LAP::LongSoundSource();
  ASSERT_NE(long_sound, nullptr);
  EXPECT_EQ(long_sound->GetGameObject()->Name(), "LongSoundAS");
  Frames(8, kFrame);
  LAP::StopAllSound();
  for (AudioSource* s : FindObjectsOfType<AudioSource>()) EXPECT_FALSE(s->IsPlaying()) << s->GetGameObject()->Name();
  Frames(8, kFrame);
  LAP::ResumeAllSound();
  EXPECT_TRUE(long_sound->IsPlaying());
  // The first frame starts it at 0 and eight more play; the eight frames while it was paused add
  // nothing.
  EXPECT_NEAR(long_sound->Time(), 8 * kFrame, 1e-4);  // it went on where it was paused
  EXPECT_FALSE(LAP::MusicSource()->IsPlaying());
  EXPECT_FALSE(SourcesNamed("One shot audio").at(0)->IsPlaying());

  // A second long sound replaces the first on the same source; pause and un-pause it.
  LAP::PlayLongSound(kClick, 0.25f);
  Frame(kFrame);
  // The object is used again and only its clip is changed, so a pointer to the source stays good
  // across calls.
  EXPECT_EQ(LAP::LongSoundSource(), long_sound);
  EXPECT_EQ(long_sound->Clip()->Name(), "click.wav");
  EXPECT_FALSE(long_sound->Loop());
  LAP::PauseLongSound();
  EXPECT_FALSE(long_sound->IsPlaying());
  LAP::UnPauseLongSound();
  EXPECT_TRUE(long_sound->IsPlaying());
  LAP::StopLongSound();
  EXPECT_FALSE(long_sound->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, TheLongSoundGoesWithItsSceneAndIsMadeAgain) {
  // Two empty scenes, so no source but the service's own can be found.
  SceneManager::SetBuildList({{"a", "", [] {}}, {"b", "", [] {}}});
  SceneManager::LoadSceneNow(0);
  // Without a long-sound source its members do nothing.
  LAP::PauseLongSound();
  LAP::UnPauseLongSound();
  LAP::StopLongSound();
  LAP::PlayLongSound(kLong, 1.0f);
  Frame(kFrame);
  // A reference that notices destruction, needed to look at the source after its scene is gone.
  Ref<AudioSource> first(LAP::LongSoundSource());
  ASSERT_TRUE(first);
  SceneManager::LoadSceneNow(1);
  // Unlike the music object, this one is not kept across scene loads, so callers may find no
  // long-sound source after one.
  EXPECT_FALSE(first);
  EXPECT_EQ(LAP::LongSoundSource(), nullptr);
  LAP::StopLongSound();
  LAP::PlayLongSound(kLong, 1.0f);
  Frame(kFrame);
  ASSERT_NE(LAP::LongSoundSource(), nullptr);
  EXPECT_TRUE(LAP::LongSoundSource()->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, AKeyThatGivesNoClipPlaysNothing) {
  LAP::PlaySound("Assets/ResourcesAb/Sound/missing.wav");
  LAP::PlayLongSound("Assets/ResourcesAb/Sound/missing.wav", 1.0f);
  Frame(kFrame);
  EXPECT_TRUE(SourcesNamed("One shot audio").empty());
  // The source is made only once a clip has been loaded, so a failed load leaves nothing behind.
  EXPECT_EQ(LAP::LongSoundSource(), nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Exception, "no audio clip was loaded for 'Assets/ResourcesAb/Sound/missing.wav'"));

  LAP::PlayMusic(kMusic);
  Frame(kFrame);
  ASSERT_TRUE(LAP::MusicSource()->IsPlaying());
  LAP::PlayMusic("Assets/ResourcesAb/Music/missing.mp3");
  Frame(kFrame);
  // A failed music load does not leave the old track playing: the clip is cleared and the source
  // falls silent.
  EXPECT_EQ(LAP::MusicSource()->Clip(), nullptr);
  EXPECT_FALSE(LAP::MusicSource()->IsPlaying());
}

TEST_F(LuaAudioPlayerTest, ScriptsReachTheTwentyOneMembers) {
  lua::LuaEnv env;
  // Scripts look members up by these exact strings, so "SetSoundEnbale" must keep this spelling.
  const char* names[] = {"SetMusicEnable", "GetMusicEnableState", "SetSoundEnbale", "GetSoundEnableState",
                         "PlayMusic", "PauseMusic", "ResumeMusic", "StopMusic", "PlayClipAtPoint", "PlaySound",
                         "StopSound", "PlayLongSound", "StopLongSound", "PauseLongSound", "UnPauseLongSound",
                         "StopAllSound", "ResumeAllSound", "AdjustVolume", "GetVolume", "Mute", "GetAudioClip"};
  for (const char* n : names) {
    EXPECT_EQ(env.DoString(std::string("return type(LuaAudioPlayer.") + n + ")").at(0).AsString(), "function") << n;
  }
  // Sound is switched off and on again inside the chunk, and `report.sound` keeps the state in
  // between. The clip callback runs later, in the frame below, and passes the position as a plain
  // table with x, y and z.
  env.DoString(R"(
    LuaAudioPlayer.SetSoundEnbale(false)
    report = { sound = LuaAudioPlayer.GetSoundEnableState() }
    LuaAudioPlayer.SetSoundEnbale(true)
    LuaAudioPlayer.GetAudioClip("Assets/ResourcesAb/Sound/click.wav", function(op)
      report.length = op.asset.length
      LuaAudioPlayer.PlayClipAtPoint(op.asset, {x = 1, y = 2, z = 3}, 0.5)
    end)
    LuaAudioPlayer.PlayMusic("Assets/ResourcesAb/Music/music_bgm.mp3")
    LuaAudioPlayer.AdjustVolume(0.75)
  )");
  Frame(kFrame);
  EXPECT_FALSE(env.DoString("return report.sound").at(0).AsBool());
  // The script sees the clip's length in seconds: 16000 samples at 8000 Hz.
  EXPECT_DOUBLE_EQ(env.DoString("return report.length").at(0).AsDouble(), 2.0);
  EXPECT_DOUBLE_EQ(env.DoString("return LuaAudioPlayer.GetVolume()").at(0).AsDouble(), 0.75);
  auto shots = SourcesNamed("One shot audio");
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0]->GetGameObject()->GetTransform()->Position(), (Vector3{1, 2, 3}));
  EXPECT_FLOAT_EQ(shots[0]->Volume(), 0.5f);
  EXPECT_TRUE(LAP::MusicSource()->IsPlaying());
}

}  // namespace
