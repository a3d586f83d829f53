// Audio sources: playing in real time, pause, loop, one-shots, life cycle, PlayClipAtPoint.

#include <gtest/gtest.h>

#include "engine/assets/resources.h"
#include "engine/assets/scene_file.h"
#include "engine/core/engine.h"
#include "tests/engine/audio/sound_files.h"
#include "engine/reflect/type_registry.h"
#include "tests/engine/audio/audio_fixture.h"

namespace {

using namespace engine;
using audio_test::AudioTest;

// Adds nothing to the fixture; it gives these tests their own suite name.
class AudioSourceTest : public AudioTest {};

TEST_F(AudioSourceTest, PlaysUntilTheClipsLengthOfRealTimeHasPassedWhateverTheTimeScale) {
  // Scaled time stands still for the whole test, so any progress of the clip must come from real
  // time.
  Time::SetTimeScale(0);
  AudioSource* s = Source(Clip(0.5));
  // Source sets the clip after the component exists, and setting a clip starts nothing, though
  // play-on-awake is on by default.
  EXPECT_FALSE(s->IsPlaying());
  s->Play();
  EXPECT_TRUE(s->IsPlaying());
  // The clip lasts 0.5 s, which is 32 frames of 1/64 s. After 31 it still sounds, and the next one
  // ends it and puts the position back to 0.
  Frames(31, kFrame);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_FLOAT_EQ(s->Time(), 31.0f / 64);
  Frame(kFrame);
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_FLOAT_EQ(s->Time(), 0.0f);
  // Play starts over, also in the middle of the clip.
  s->Play();
  Frames(16, kFrame);
  s->Play();
  EXPECT_FLOAT_EQ(s->Time(), 0.0f);
  // Had Play kept the old position, 16 + 31 = 47 frames would be past the end at 32.
  Frames(31, kFrame);
  EXPECT_TRUE(s->IsPlaying());
  s->Stop();
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_FLOAT_EQ(s->Time(), 0.0f);
}

TEST_F(AudioSourceTest, PauseKeepsThePositionAndUnPauseGoesOnFromIt) {
  AudioSource* s = Source(Clip(0.5));
  s->UnPause();  // nothing to go on with
  EXPECT_FALSE(s->IsPlaying());
  s->Play();
  Frames(8, kFrame);
  s->Pause();
  EXPECT_FALSE(s->IsPlaying());
  // Longer than the whole clip, to show that no time counts while paused.
  Frames(100, kFrame);
  EXPECT_FLOAT_EQ(s->Time(), 0.125f);
  s->UnPause();
  EXPECT_TRUE(s->IsPlaying());
  // 8 frames before the pause and 23 after it make 31, one short of the end.
  Frames(23, kFrame);
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_FLOAT_EQ(s->Time(), 0.125f + 23.0f / 64);
  Frame(kFrame);
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioSourceTest, ALoopNeverEndsAndTurnedOffEndsAtTheClipsEnd) {
  AudioSource* s = Source(Clip(0.5));
  s->SetLoop(true);
  s->Play();
  Frames(100, kFrame);  // 1.5625 s: three times round and 0.0625 s into the fourth
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_FLOAT_EQ(s->Time(), 0.0625f);
  s->SetLoop(false);
  EXPECT_FLOAT_EQ(s->Time(), 0.0625f);
  // Turning the loop off keeps the position within the current round: 0.0625 s is 4 frames, and 27
  // more make 31. The next frame reaches the end at 32.
  Frames(27, kFrame);
  EXPECT_TRUE(s->IsPlaying());
  Frame(kFrame);
  EXPECT_FALSE(s->IsPlaying());
}

TEST_F(AudioSourceTest, AClipOfLengthZeroEndsAtOnce) {
  AudioClip* empty = Clip(0);
  AudioSource* s = Source(empty);
  // With a length of zero a loop would have no end to reach, so this checks that the empty clip
  // wins over the loop setting.
  s->SetLoop(true);
  s->Play();
  EXPECT_FALSE(s->IsPlaying());
  s->PlayOneShot(empty);
  EXPECT_FALSE(s->IsPlaying());
  // An empty clip still gives an object, which then goes with the next frame. The Ref is needed
  // because the raw pointer would dangle after that.
  AudioSource* at = AudioSource::PlayClipAtPoint(empty, {1, 2, 3});
  ASSERT_NE(at, nullptr);
  Ref<GameObject> go(at->GetGameObject());
  EXPECT_FALSE(at->IsPlaying());
  Frame(kFrame);
  EXPECT_FALSE(go);
}

TEST_F(AudioSourceTest, OneShotsOverlapTheClipAndFollowPauseAndStop) {
  AudioSource* s = Source(Clip(0.25));
  s->Play();
  // In frames of play, the clip ends at 16, this one-shot at 32, and the one started after 4
  // frames at 36.
  s->PlayOneShot(Clip(0.5), 0.5f);
  Frames(4, kFrame);
  s->PlayOneShot(Clip(0.5), 0.5f);
  Frames(20, kFrame);  // the clip has ended, both one-shots sound
  EXPECT_TRUE(s->IsPlaying());
  // The position belongs to the clip, not to the one-shots, so it is back at 0 although the source
  // still plays.
  EXPECT_FLOAT_EQ(s->Time(), 0.0f);
  s->Pause();
  EXPECT_FALSE(s->IsPlaying());
  Frames(50, kFrame);
  s->UnPause();
  // 24 + 8 = 32 frames of play, as the 50 paused ones don't count. The second one-shot has 4 left
  // and keeps the source playing.
  Frames(8, kFrame);  // the first one-shot has ended at 0.5 s of play
  EXPECT_TRUE(s->IsPlaying());
  s->Stop();
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 0u);

  s->PlayOneShot(nullptr);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "PlayOneShot was called with no audio clip"));
}

TEST_F(AudioSourceTest, PlaysOnCreationWhenEnabledAndStopsWhenDisabled) {
  GameObject* go = GameObject::Create("Music");
  // Inactive first, so that the clip can be set before the component wakes; activation then starts
  // it without a call to Play.
  go->SetActive(false);
  auto* s = go->AddComponent<AudioSource>();
  s->SetClip(Clip(2));
  EXPECT_TRUE(s->PlayOnAwake());
  go->SetActive(true);
  EXPECT_TRUE(s->IsPlaying());
  Frames(10, kFrame);
  s->SetEnabled(false);
  EXPECT_FALSE(s->IsPlaying());
  s->Play();
  EXPECT_FALSE(s->IsPlaying());
  EXPECT_TRUE(log_.Contains(LogLevel::Warning, "Can not play a disabled audio source ('Music')"));
  // Set before enabling, so that the source stays silent until Play is called.
  s->SetPlayOnAwake(false);
  s->SetEnabled(true);
  EXPECT_FALSE(s->IsPlaying());
  s->Play();
  Ref<AudioSource> kept(s);
  // The source is playing at this point, so the voice count afterwards shows that destroying the
  // object also ends its voice.
  Destroy(go);
  Frame(kFrame);
  EXPECT_FALSE(kept);
  EXPECT_EQ(AudioMixer::Get().VoiceCount(), 0u);
}

TEST_F(AudioSourceTest, PlayClipAtPointMakesAnObjectThatGoesWhenTheClipIsOverInScaledTime) {
  struct Case {
    float time_scale;
    int frames_alive;  // frames of 1/64 s at this time scale before the object goes
  };
  // A 1 s clip: at time scale 0.5 the destruction comes after 0.5 s of scaled time, i.e. 1 s.
  for (Case c : {Case{1.0f, 64}, Case{0.5f, 64}, Case{2.0f, 64}}) {
    SCOPED_TRACE(c.time_scale);
    Time::SetTimeScale(c.time_scale);
    AudioSource* s = AudioSource::PlayClipAtPoint(Clip(1), {1, 2, 3}, 0.25f);
    ASSERT_NE(s, nullptr);
    Ref<GameObject> go(s->GetGameObject());
    EXPECT_EQ(go->Name(), "One shot audio");
    EXPECT_EQ(go->GetTransform()->Position(), (Vector3{1, 2, 3}));
    EXPECT_FLOAT_EQ(s->SpatialBlend(), 1.0f);
    EXPECT_FLOAT_EQ(s->Volume(), 0.25f);
    EXPECT_TRUE(s->IsPlaying());
    Frames(c.frames_alive - 1, kFrame);
    EXPECT_TRUE(go);
    Frame(kFrame);
    EXPECT_FALSE(go);
  }
  // At time scale 0 the destruction waits (0.01 of the length, in scaled time) until time runs.
  Time::SetTimeScale(0);
  Ref<GameObject> go(AudioSource::PlayClipAtPoint(Clip(1), {})->GetGameObject());
  // 3.125 s of real time, well past the clip's end, yet the object stays because scaled time has
  // not moved.
  Frames(200, kFrame);
  EXPECT_TRUE(go);
  Time::SetTimeScale(1);
  // One frame at scale 1 adds 1/64 s, about 0.0156, which is more than the 0.01 s left to wait.
  Frame(kFrame);
  EXPECT_FALSE(go);
  EXPECT_EQ(AudioSource::PlayClipAtPoint(nullptr, {}), nullptr);
}

TEST_F(AudioSourceTest, SceneFilesSetTheSettingsThroughTheirChecks) {
  AudioSource* s = Source(nullptr);
  const TypeInfo* type = TypeRegistry::Get().Of<AudioSource>();
  ASSERT_NE(type, nullptr);
  // Writes through the reflected property instead of calling the setter. The ASSERT leaves just
  // the lambda, which keeps a missing property from being dereferenced.
  auto set = [&](const char* name, Value v) {
    const PropertyInfo* p = type->FindProperty(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_TRUE(p->is_field) << name;
    p->set(s, v);
  };
  set("volume", Value(3.0));
  set("spatialBlend", Value(-1.0));
  set("priority", Value(1000));
  set("loop", Value(true));
  set("mute", Value(true));
  set("playOnAwake", Value(false));
  AudioClip* clip = Clip(1);
  set("clip", Value::FromObject(clip));
  // Values out of range are clamped, not refused: 3 becomes 1, -1 becomes 0 and a priority of 1000
  // becomes 256.
  EXPECT_FLOAT_EQ(s->Volume(), 1.0f);
  EXPECT_FLOAT_EQ(s->SpatialBlend(), 0.0f);
  EXPECT_EQ(s->Priority(), 256);
  EXPECT_TRUE(s->Loop());
  EXPECT_TRUE(s->Mute());
  EXPECT_FALSE(s->PlayOnAwake());
  EXPECT_EQ(s->Clip(), clip);
}

TEST_F(AudioSourceTest, ASceneFileSetsUpASourceThatPlaysOnCreation) {
  ASSERT_EQ(sound_files::Write(dir_.Path() / "res/Music/bgm.wav", sound_files::Format::Wav16, 2, 22050, 22050), "");
  // The scene names its clip relative to this root, so the root must be in place before the
  // objects are built. It is global, hence the reset after Build.
  Resources::SetRoot((dir_.Path() / "res").string());
  std::string error;
  auto doc = SceneDocument::Parse(R"({"objects": [{"name": "BGM", "components": [{"type": "AudioSource",
      "fields": {"clip": {"asset": "Music/bgm"}, "loop": true, "volume": 0.5, "priority": 7}}]}]})",
                                  "bgm.scene", &error);
  ASSERT_TRUE(doc) << error;
  auto roots = doc->Build();
  Resources::SetRoot("data/resources/");
  ASSERT_EQ(roots.size(), 1u);
  auto* s = roots[0]->GetComponent<AudioSource>();
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->Clip(), nullptr);
  EXPECT_FLOAT_EQ(s->Clip()->Length(), 1.0f);
  // Nothing called Play: the scene's clip is in place when the source wakes, and play-on-awake is
  // on by default.
  EXPECT_TRUE(s->IsPlaying());
  EXPECT_TRUE(s->Loop());
  EXPECT_FLOAT_EQ(s->Volume(), 0.5f);
  EXPECT_EQ(s->Priority(), 7);
  // 1.5625 s is longer than the 1 s clip, so it still plays because the `loop` field from the
  // scene took effect.
  Frames(100, kFrame);
  EXPECT_TRUE(s->IsPlaying());
}

}  // namespace
