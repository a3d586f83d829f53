/*
 * Steps a particle system through frames of chosen length and checks its particle counts, ages and
 * play state after each step. Each playing test fills in a settings object, hands it to a helper
 * that wakes the system with it, then advances time. The frame lengths are binary fractions, so
 * the running times are exact and the expected counts can be worked out by hand.
 */
#include "engine/anim/particle_system.h"

#include <gtest/gtest.h>

#include "tests/support/engine_fixture.h"

namespace {

using namespace engine;

class ParticleSystemTest : public testing_support::EngineTest {
 protected:
  // The object is inactive while the component is added, so the system can't wake on default
  // settings. The settings must be in place before SetActive(true), because playOnAwake and the
  // first burst depend on them.
  ParticleSystem* Make(ParticleSettings s) {
    auto* go = GameObject::Create("Stars");
    go->SetActive(false);
    auto* ps = go->AddComponent<ParticleSystem>();
    ps->main = s;
    go->SetActive(true);  // wakes with these settings
    return ps;
  }
};

TEST_F(ParticleSystemTest, RateBurstsDurationAndLifetimeInScaledTime) {
  ParticleSettings s;
  s.duration = 1;
  s.looping = false;
  s.startLifetime = 0.5f;
  s.rateOverTime = 8;
  s.bursts = {{0.25f, 3}};
  auto* ps = Make(s);
  EXPECT_TRUE(ps->IsPlaying());
  Frame(0.125);  // 1 from the rate
  EXPECT_EQ(ps->ParticleCount(), 1);
  Frame(0.125);  // 1 more and the burst of 3
  EXPECT_EQ(ps->ParticleCount(), 5);
  Time::SetTimeScale(0);
  Frame(0.125);
  EXPECT_EQ(ps->ParticleCount(), 5) << "nothing ages or emits at time scale 0";
  Time::SetTimeScale(1);
  Frame(0.25);  // t 0.5: the first particle (born at 0.125) is 0.375 old; 2 more
  EXPECT_EQ(ps->ParticleCount(), 7);
  Frame(0.25);  // t 0.75: those born at 0.125 and 0.25 are gone (5 of them); 2 more
  EXPECT_EQ(ps->ParticleCount(), 4);
  EXPECT_FLOAT_EQ(ps->Time(), 0.75f);
  Frame(0.25);  // t 1.0: the round ends; the last 2 of the rate
  EXPECT_FALSE(ps->IsEmitting());
  EXPECT_TRUE(ps->IsPlaying()) << "particles still alive";
  // Emission has ended and a particle lives 0.5 s, so one more second outlasts the youngest. With
  // looping off, the system then stops by itself.
  Frames(4, 0.25);
  EXPECT_EQ(ps->ParticleCount(), 0);
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsStopped());
}

TEST_F(ParticleSystemTest, EmitStopClearAndLimits) {
  ParticleSettings s;
  s.playOnAwake = false;
  s.maxParticles = 40;
  s.startLifetime = 1;
  s.startSpeed = 2;
  // Without gravity the speed stays constant, which lets the distance below be a plain product.
  s.gravityModifier = 0;
  auto* ps = Make(s);
  EXPECT_FALSE(ps->IsPlaying());
  ps->Emit(30);
  EXPECT_EQ(ps->ParticleCount(), 30) << "emits without playing";
  ps->Emit(30);
  EXPECT_EQ(ps->ParticleCount(), 40) << "no more than maxParticles";
  Frame(0.25);
  for (const Particle& p : ps->Particles()) {
    EXPECT_NEAR(p.position.Magnitude(), 0.5f, 1e-4f);  // speed 2 for 0.25 s from the origin
    EXPECT_FLOAT_EQ(p.age, 0.25f);
  }
  ps->Play();
  EXPECT_TRUE(ps->IsPlaying());
  ps->Stop();
  EXPECT_FALSE(ps->IsPlaying());
  EXPECT_TRUE(ps->IsAlive());
  EXPECT_EQ(ps->ParticleCount(), 40) << "stop lets live particles finish";
  ps->Clear();
  EXPECT_EQ(ps->ParticleCount(), 0);
  // Zero and negative counts add nothing.
  ps->Emit(0);
  ps->Emit(-3);
  EXPECT_EQ(ps->ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, LoopingGoesRoundAndSameSeedSameParticles) {
  ParticleSettings s;
  s.duration = 0.5f;
  s.startLifetime = 10;
  s.rateOverTime = 0;
  s.bursts = {{0, 2}};
  auto* a = Make(s);
  auto* b = Make(s);
  // Four frames of 0.25 s make 1 s, or two rounds of 0.5 s. The rate is 0 and lifetimes are 10 s,
  // so 2 bursts of 2 leave exactly 4 particles.
  Frames(4, 0.25);  // two rounds, each starting with its burst
  EXPECT_EQ(a->ParticleCount(), 4);
  ASSERT_EQ(a->ParticleCount(), b->ParticleCount());
  for (int i = 0; i < a->ParticleCount(); ++i) EXPECT_EQ(a->Particles()[i].velocity, b->Particles()[i].velocity);
}

TEST_F(ParticleSystemTest, SettingsReadFromRecords) {
  auto s = ValueTraits<ParticleSettings>::From(
      Value(Value::Record{{"duration", 2}, {"looping", false}, {"bursts", Value(Value::List{Value(Value::Record{{"time", 0.5}, {"count", 30}})})}}));
  EXPECT_FLOAT_EQ(s.duration, 2);
  EXPECT_FALSE(s.looping);
  ASSERT_EQ(s.bursts.size(), 1u);
  EXPECT_EQ(s.bursts[0].count, 30);
  // A misspelt key is refused, not ignored.
  EXPECT_THROW(ValueTraits<ParticleSettings>::From(Value(Value::Record{{"speeed", 1}})), ValueError);
}

}  // namespace
