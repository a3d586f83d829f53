// The music player's switch and the sound player's switch and sounds.

#include "engine/assets/asset.h"
#include "engine/core/player_prefs.h"
#include "tests/tresk/kit/kit_fixture.h"

namespace kit_test {
namespace {

using engine::LogLevel;
using tresk::Music;
using tresk::Sound;

// Gives "none" for a source without a clip, so a comparison with a clip name fails cleanly instead
// of dereferencing null. The source itself must not be null.
std::string ClipName(engine::AudioSource* s) { return s->Clip() ? s->Clip()->Name() : "none"; }

TEST_F(KitTest, SwitchingMusicFadesTheOldClipOutOverHalfASecondThenStartsTheNewOne) {
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "music on" : "music off");
    // The first pass ends with music_main in the source, while each pass expects music_menu at its
    // start, so nothing may carry over.
    Renew();
    Load(0);
    Music* music = Music::instance.Get();
    ASSERT_NE(music, nullptr);
    engine::AudioSource* source = music->audioSource.Get();
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(source->IsPlaying());
    ASSERT_EQ(ClipName(source), "music_menu");
    music->SetEnabled(enabled);
    EXPECT_EQ(engine::PlayerPrefs::GetInt("music_enabled", -1), enabled ? 1 : 0);
    EXPECT_EQ(Music::IsMuted(), !enabled);

    music->Play(Music::Type::MainMusic);
    // Play drops the volume to 0.8 at once, before any frame runs. It then falls in a line over
    // 0.5 s: after 0.25 s it is 0.8 * (1 - 0.25 / 0.5) = 0.4.
    EXPECT_NEAR(source->Volume(), 0.8f, 1e-5f);
    Play(0.25);
    EXPECT_NEAR(source->Volume(), 0.4f, 1e-5f);
    Play(0.25);
    EXPECT_EQ(ClipName(source), "music_menu") << "still fading at 0.5 s";
    Play(0.1);
    EXPECT_EQ(ClipName(source), "music_main");
    EXPECT_EQ(music->currentType, Music::Type::MainMusic);
    // The swap restores full volume even with the music off; the switch decides only whether the
    // new clip starts.
    EXPECT_FLOAT_EQ(source->Volume(), 1.0f);
    EXPECT_EQ(source->IsPlaying(), enabled);
  }
}

TEST_F(KitTest, PlayingTheMusicThatPlaysOrNoneDoesNothing) {
  Load(0);
  Music* music = Music::instance.Get();
  engine::AudioSource* source = music->audioSource.Get();
  music->Play(Music::Type::None);
  // A fade begins with an immediate drop to 0.8, so a volume still at 1 proves that none was
  // started.
  EXPECT_FLOAT_EQ(source->Volume(), 1.0f);
  music->Play(Music::Type::MainMusic);
  // Longer than the half-second fade, so the new clip is in place and back at full volume.
  Play(0.7);
  ASSERT_EQ(ClipName(source), "music_main");
  music->Play(Music::Type::MainMusic);
  EXPECT_FLOAT_EQ(source->Volume(), 1.0f) << "no fade: that clip already plays";

  // Turned off with the update, the music stops; turned on, it starts again through the switch.
  music->SetEnabled(false, true);
  EXPECT_FALSE(source->IsPlaying());
  music->SetEnabled(true, true);
  // The restart goes through the fade as well, so the source is checked only after it has run out.
  Play(0.7);
  EXPECT_TRUE(source->IsPlaying());
  music->Stop();
  EXPECT_FALSE(source->IsPlaying());
}

TEST_F(KitTest, TheSoundSwitchMutesBothSourcesAndOnlyPlayingASourceChecksIt) {
  Load(0);
  Sound* sound = Sound::instance.Get();
  ASSERT_NE(sound, nullptr);
  engine::AudioSource* shots = sound->audioSource.Get();
  engine::AudioSource* loop = sound->loopAudioSource.Get();
  ASSERT_TRUE(shots && loop);
  EXPECT_FALSE(shots->Mute() || loop->Mute());

  sound->Play(Sound::Others::Other2, 0.5f);
  EXPECT_FLOAT_EQ(shots->Volume(), 0.5f);
  EXPECT_TRUE(shots->IsPlaying());
  sound->PlayLooping(Sound::Others::Other1, 0.3f);
  EXPECT_FLOAT_EQ(loop->Volume(), 0.3f);
  EXPECT_TRUE(loop->IsPlaying());
  sound->StopLooping();
  EXPECT_FALSE(loop->IsPlaying());

  sound->SetEnabled(false);
  EXPECT_EQ(engine::PlayerPrefs::GetInt("sound_enabled", -1), 0);
  EXPECT_TRUE(shots->Mute() && loop->Mute());
  // The source is given a clip by hand, so the refusal below can come only from the switch. The
  // same call with the same clip plays once the switch is on again.
  loop->SetClip(sound->otherClips[0].Get());
  sound->Play(loop);
  EXPECT_FALSE(loop->IsPlaying()) << "playing a source checks the switch";
  // The shot started earlier may still be sounding; without this stop the check after PlayButton
  // would prove nothing.
  shots->Stop();
  sound->PlayButton();
  EXPECT_TRUE(shots->IsPlaying()) << "the button sound plays, muted";
  sound->SetEnabled(true);
  EXPECT_FALSE(shots->Mute() || loop->Mute());
  sound->Play(loop);
  EXPECT_TRUE(loop->IsPlaying());
}

TEST_F(KitTest, PlayersWithoutSourcesOrClipsLogAndPlayNothing) {
  // The components are added to a bare object with no scene loaded, so their sources and clip
  // lists stay empty.
  auto* go = engine::GameObject::Create("Players");
  auto* music = go->AddComponent<Music>();
  auto* sound = go->AddComponent<Sound>();
  Frame();
  music->Play(Music::Type::MainMusic);
  music->UpdateSetting();
  music->Stop();
  sound->PlayButton();
  sound->Play(Sound::Others::Other1);
  sound->PlayLooping(Sound::Others::Other2);
  sound->StopLooping();
  // The cast picks the clip overload; a bare nullptr would fit the AudioSource one equally well
  // and not compile.
  sound->Play(static_cast<engine::AudioClip*>(nullptr));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Music.Play: the music player has no audio source"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Sound.PlayButton: the sound player has no audio source"));
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Sound.PlayLooping: the sound player has no loop source"));

  // With a source in place the call gets as far as looking up the clip. Other2 has index 1 and the
  // list is empty, hence "no clip 1".
  sound->audioSource = go->AddComponent<engine::AudioSource>();
  sound->Play(Sound::Others::Other2);
  EXPECT_TRUE(log_.Contains(LogLevel::Error, "Sound.Play: there is no clip 1"));
  EXPECT_EQ(log_.Count(LogLevel::Exception), 0u);
}

}  // namespace
}  // namespace kit_test
