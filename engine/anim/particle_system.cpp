/*
 * Runs a particle effect from a set of settings that are read from JSON or a Value, clamped and
 * copied into the component's `main`. Update calls Simulate each frame, which first ages and moves
 * the living particles and then works out how many new ones the rate and the bursts call for. Play
 * resets the emission clock, and Stop ends emission while living particles carry on. Timed
 * emission and Emit both add particles through Spawn, which keeps the number within maxParticles.
 */
#include "engine/anim/particle_system.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/assets/data_asset.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// Converts recursively. Integers are tested before numbers in general, since is_number() is true
// for both; 5 stays an integer and 5.0 becomes a double. What is left at the end is an object.
Value FromJson(const nlohmann::json& j) {
  if (j.is_null()) return Value();
  if (j.is_boolean()) return Value(j.get<bool>());
  if (j.is_number_integer()) return Value(j.get<std::int64_t>());
  if (j.is_number()) return Value(j.get<double>());
  if (j.is_string()) return Value(j.get<std::string>());
  if (j.is_array()) {
    Value::List list;
    for (const auto& e : j) list.push_back(FromJson(e));
    return Value(std::move(list));
  }
  Value::Record record;
  for (const auto& [k, e] : j.items()) record.emplace_back(k, FromJson(e));
  return Value(std::move(record));
}

// Throws on a value that is not a number. When an asset is being loaded,
// ParticleSystemSettings::FromJson catches this and turns it into its error text.
float NumberOf(const Value& v, const std::string& key) {
  if (!v.IsNumber()) throw ValueError("the particle setting '" + key + "' is a number");
  return static_cast<float>(v.AsDouble());
}

}  // namespace

// The keys must match those in From, which throws on a key it does not know; a setting added to
// one has to be added to the other.
Value ValueTraits<ParticleSettings>::To(const ParticleSettings& s) {
  Value::List bursts;
  for (const auto& b : s.bursts) bursts.emplace_back(Value::Record{{"time", b.time}, {"count", b.count}});
  return Value(Value::Record{{"duration", s.duration},
                             {"looping", s.looping},
                             {"playOnAwake", s.playOnAwake},
                             {"startDelay", s.startDelay},
                             {"startLifetime", s.startLifetime},
                             {"startSpeed", s.startSpeed},
                             {"startSize", s.startSize},
                             {"startColor", ValueTraits<Color>::To(s.startColor)},
                             {"gravityModifier", s.gravityModifier},
                             {"simulationSpeed", s.simulationSpeed},
                             {"maxParticles", s.maxParticles},
                             {"rateOverTime", s.rateOverTime},
                             {"bursts", Value(std::move(bursts))},
                             {"spreadAngle", s.spreadAngle},
                             {"randomSeed", s.randomSeed}});
}

// Starts from the defaults and overwrites what the record names; nil gives the defaults unchanged.
// Times, rate, simulation speed and particle limit are raised to 0 when negative, so a duration of
// -2 becomes 0, while start speed, size, gravity and spread keep their sign.
ParticleSettings ValueTraits<ParticleSettings>::From(const Value& v) {
  ParticleSettings s;
  if (v.IsNil()) return s;
  for (const auto& [key, e] : v.AsRecord()) {
    if (key == "duration") s.duration = std::max(0.0f, NumberOf(e, key));
    else if (key == "looping") s.looping = e.AsBool();
    else if (key == "playOnAwake") s.playOnAwake = e.AsBool();
    else if (key == "startDelay") s.startDelay = std::max(0.0f, NumberOf(e, key));
    else if (key == "startLifetime") s.startLifetime = std::max(0.0f, NumberOf(e, key));
    else if (key == "startSpeed") s.startSpeed = NumberOf(e, key);
    else if (key == "startSize") s.startSize = NumberOf(e, key);
    else if (key == "startColor") s.startColor = ValueTraits<Color>::From(e);
    else if (key == "gravityModifier") s.gravityModifier = NumberOf(e, key);
    else if (key == "simulationSpeed") s.simulationSpeed = std::max(0.0f, NumberOf(e, key));
    else if (key == "maxParticles") s.maxParticles = std::max<int>(0, static_cast<int>(e.AsInt()));
    else if (key == "rateOverTime") s.rateOverTime = std::max(0.0f, NumberOf(e, key));
    else if (key == "spreadAngle") s.spreadAngle = NumberOf(e, key);
    else if (key == "randomSeed") s.randomSeed = static_cast<int>(e.AsInt());
    else if (key == "bursts") {
      for (const auto& b : e.AsList()) {
        ParticleBurst burst;
        const Value* t = b.Find("time");
        const Value* n = b.Find("count");
        if (!t || !n) throw ValueError("a particle burst is {\"time\": seconds, \"count\": particles}");
        burst.time = NumberOf(*t, "bursts.time");
        burst.count = static_cast<int>(n->AsInt());
        s.bursts.push_back(burst);
      }
      // Simulate walks the bursts with one index and stops at the first that is not due, so they
      // must be in order of time. The stable sort keeps bursts of equal time in file order.
      std::stable_sort(s.bursts.begin(), s.bursts.end(), [](auto& a, auto& b) { return a.time < b.time; });
    } else if (key != "type") {
      throw ValueError("'" + key + "' is not a particle setting");
    }
  }
  return s;
}

std::unique_ptr<ParticleSystemSettings> ParticleSystemSettings::FromJson(const std::string& name, std::string_view json,
                                                                         std::string* error,
                                                                         std::vector<std::string>* warnings) {
  nlohmann::json j = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) {
    if (error) *error = "the particle settings '" + name + "' are not a JSON object";
    return nullptr;
  }
  auto made = std::make_unique<ParticleSystemSettings>(name);
  // One bad setting rejects the whole asset, since the first exception ends the conversion.
  try {
    // The qualification is needed: inside this member a plain FromJson would name the member
    // itself, not the converter above.
    made->settings = ValueTraits<ParticleSettings>::From(engine::FromJson(j));
  } catch (const std::exception& e) {
    if (error) *error = "the particle settings '" + name + "': " + e.what();
    return nullptr;
  }
  return made;
}

// The values are copied, so later changes to the asset do not reach `main` by themselves. Null
// clears the reference and leaves `main` as it was.
void ParticleSystem::SetSettings(ParticleSystemSettings* s) {
  settings = s;
  if (s) main = s->settings;
}

void ParticleSystem::Awake() {
  // An asset overrides what `main` held. The copy comes before the playOnAwake test, so the
  // asset's flag decides.
  if (ParticleSystemSettings* s = settings.Get()) main = s->settings;
  if (main.playOnAwake) Play();
}

void ParticleSystem::Play() {
  // Seeding happens once per component, at the first Play or Emit; later calls carry on with the
  // same random sequence. The sum is unsigned, so a seed of -1 wraps to 0 without overflow.
  if (!seeded_) {
    rng_.seed(static_cast<std::uint32_t>(main.randomSeed) + 1u);
    seeded_ = true;
  }
  // A system that has finished emitting but still has living particles passes this test and starts
  // a new round beside them.
  if (playing_ && emitting_) return;  // already playing: nothing restarts
  playing_ = true;
  emitting_ = true;
  time_ = 0;
  delay_left_ = main.startDelay;
  emit_carry_ = 0;
  next_burst_ = 0;
}

// Leaves the particles in place, and Simulate goes on moving them until they expire. Clear removes
// them at once.
void ParticleSystem::Stop() {
  playing_ = false;
  emitting_ = false;
}

void ParticleSystem::Clear() { particles_.clear(); }

// Works without Play: the particles are added at once and still age in Simulate, which does that
// before it looks at the playing flags.
void ParticleSystem::Emit(int count) {
  if (!seeded_) {
    rng_.seed(static_cast<std::uint32_t>(main.randomSeed) + 1u);
    seeded_ = true;
  }
  if (count > 0) Spawn(count);
}

bool ParticleSystem::IsPlaying() const { return playing_; }
bool ParticleSystem::IsEmitting() const { return playing_ && emitting_; }

void ParticleSystem::Spawn(int count) {
  // With a limit of 100 and 95 alive, a request for 10 adds 5; the rest is lost, not put off. The
  // room is negative when the limit was lowered below the current number, hence the max with 0.
  const int room = main.maxParticles - static_cast<int>(particles_.size());
  count = std::min(count, std::max(room, 0));
  if (count <= 0) return;
  Transform* t = GetTransform();
  const Vector3 origin = t ? t->Position() : Vector3{};
  std::uniform_real_distribution<float> unit(-0.5f, 0.5f);
  constexpr float kDegToRad = 3.14159265f / 180.0f;
  for (int i = 0; i < count; ++i) {
    // A spread of 30 gives angles from 75 to 105 degrees. Directions have no z part, so particles
    // leave in the x-y plane.
    float angle = 90.0f + unit(rng_) * main.spreadAngle;  // around up (+y)
    Vector3 dir{std::cos(angle * kDegToRad), std::sin(angle * kDegToRad), 0};
    Particle p;
    p.position = origin;
    p.velocity = dir * main.startSpeed;
    // Lifetime, size, colour and speed are copied at birth, so changing them in `main` affects new
    // particles only. Gravity is read in each step and acts on all.
    p.lifetime = main.startLifetime;
    p.size = main.startSize;
    p.color = main.startColor;
    particles_.push_back(p);
  }
}

void ParticleSystem::Simulate(float seconds) {
  // A simulation speed of 0 freezes both movement and emission, because the step then ends on the
  // next line.
  const float dt = seconds * main.simulationSpeed;
  if (dt <= 0) return;
  // Age and move what lives; what has reached its lifetime goes.
  const float fall = 9.81f * main.gravityModifier * dt;
  // Velocity changes before position, so the new speed already counts in this step. With
  // gravityModifier 1 and a step of 0.1 s, the upward speed drops by 0.981.
  for (Particle& p : particles_) {
    p.age += dt;
    p.velocity.y -= fall;
    p.position = p.position + p.velocity * dt;
  }
  // Removal comes before emission, so expired particles make room under the limit. New ones start
  // at age 0 and first move in the next step.
  std::erase_if(particles_, [](const Particle& p) { return p.age >= p.lifetime; });

  if (!playing_ || !emitting_) return;
  float left = dt;
  // What the delay does not use goes to emission: a delay of 0.3 s in a step of 0.5 s leaves 0.2
  // s. Play sets the delay, so later rounds of a loop have none.
  if (delay_left_ > 0) {
    float used = std::min(delay_left_, left);
    delay_left_ -= used;
    left -= used;
    if (left <= 0) return;
  }
  // Rounds of `duration`: the rate and the bursts due within this step, round after round.
  while (left > 0) {
    const float duration = main.duration;
    // Cuts the step at the end of the round. With duration 1, clock 0.8 and 0.5 s left, this pass
    // covers 0.2 s and the next 0.3 s. A duration of 0 takes all that is left.
    const float span = duration > 0 ? std::min(left, duration - time_) : left;
    const float end = time_ + span;
    // The index moves on past each fired burst, so none fires twice in a round. A burst exactly at
    // the duration still fires; a later one does not.
    while (next_burst_ < main.bursts.size() && main.bursts[next_burst_].time <= end &&
           main.bursts[next_burst_].time <= duration) {
      Spawn(main.bursts[next_burst_].count);
      ++next_burst_;
    }
    // Fractions are carried over, or a low rate would never emit: at 10 per second and steps of
    // 0.016 s, each adds 0.16, and the seventh reaches 1.12, emits one and keeps 0.12.
    emit_carry_ += main.rateOverTime * span;
    int whole = static_cast<int>(emit_carry_);
    if (whole > 0) {
      Spawn(whole);
      emit_carry_ -= static_cast<float>(whole);
    }
    time_ = end;
    left -= span;
    if (duration <= 0 || time_ >= duration) {
      // The clock rests at the duration and emission ends, while playing_ stays true until Update
      // finds no particles left.
      if (!main.looping) {
        time_ = duration;
        emitting_ = false;
        break;
      }
      // The bursts start over with the clock. With a duration of 0 each step is a round of its
      // own, so a looping system fires its bursts at time 0 in every step.
      time_ = 0;
      next_burst_ = 0;
      if (duration <= 0) break;
    }
  }
}

void ParticleSystem::Update() {
  Simulate(engine::Time::DeltaTime());
  // A system that does not loop ends once its round is over and its particles are gone.
  if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

}  // namespace engine

namespace {
// Fits the reader to the data asset hook, which has no warning list, hence the null.
std::unique_ptr<engine::Asset> MakeParticleSettings(const std::string& name, std::string_view json, std::string* error) {
  return engine::ParticleSystemSettings::FromJson(name, json, error, nullptr);
}
}  // namespace

ENGINE_REGISTER_CLASS(engine::ParticleSystemSettings, "ParticleSystemSettings") { c.Base<engine::Asset>(); }
ENGINE_REGISTER_DATA_ASSET("ParticleSystemSettings", MakeParticleSettings);

// The lambdas forward to the component's methods. Simulate is offered as well, and a call to it
// comes on top of the step Update makes each frame.
ENGINE_REGISTER_CLASS(engine::ParticleSystem, "ParticleSystem") {
  using engine::ParticleSystem;
  c.Base<engine::Component>().Factory();
  c.Field("main", &ParticleSystem::main);
  c.Field("settings", &ParticleSystem::settings);
  c.Method("Play", [](ParticleSystem& p) { p.Play(); });
  c.Method("Stop", [](ParticleSystem& p) { p.Stop(); });
  c.Method("Clear", [](ParticleSystem& p) { p.Clear(); });
  c.Method("Emit", [](ParticleSystem& p, int n) { p.Emit(n); });
  c.Method("Simulate", [](ParticleSystem& p, float s) { p.Simulate(s); });
  c.Method("IsAlive", [](ParticleSystem& p) { return p.IsAlive(); });
  // These are registered with a getter alone; playback changes through the methods above.
  c.Property("isPlaying", &ParticleSystem::IsPlaying);
  c.Property("isEmitting", &ParticleSystem::IsEmitting);
  c.Property("isStopped", &ParticleSystem::IsStopped);
  c.Property("particleCount", &ParticleSystem::ParticleCount);
  c.Property("time", &ParticleSystem::Time);
  c.Property("duration", &ParticleSystem::Duration);
  c.Property("startLifetime", &ParticleSystem::StartLifetime);
}

ENGINE_REGISTER_CLASS(engine::ParticleSystemRenderer, "ParticleSystemRenderer") {
  c.Base<engine::Renderer>().Factory();
  c.Field("sprite", &engine::ParticleSystemRenderer::sprite);
}
