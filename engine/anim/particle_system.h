#pragma once
// Particle systems: a component that emits, moves and ages simple particles in scaled time, and
// the renderer the desktop draws them with (one sprite a particle). Tests read the particles.
// Settings may come from a ParticleSystemSettings data asset (docs/anim.md, "Particles").
//
// Play starts (or restarts after Stop) the system's clock: it emits rateOverTime particles a
// second and its bursts while the clock is within the duration, and goes round again when
// looping. Stop stops emitting; the particles alive go on until their lifetime ends. Emit(n)
// emits at once, playing or not. isPlaying is true from Play to Stop, and for a system that does
// not loop, until its duration has passed and its last particle has died.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/renderer.h"
#include "engine/assets/asset.h"
#include "engine/core/math.h"

namespace engine {

class Sprite;

struct ParticleBurst {
  float time = 0;
  int count = 0;
  friend bool operator==(const ParticleBurst&, const ParticleBurst&) = default;
};

// What a system emits. Field names are those of the data file and of the component's fields.
struct ParticleSettings {
  float duration = 5;
  bool looping = true;
  bool playOnAwake = true;
  float startDelay = 0;
  float startLifetime = 5;
  float startSpeed = 5;
  float startSize = 1;
  Color startColor = Color::White();
  float gravityModifier = 0;   // world units per second², downwards
  float simulationSpeed = 1;
  int maxParticles = 1000;
  float rateOverTime = 10;
  std::vector<ParticleBurst> bursts;
  float spreadAngle = 360;     // degrees around the up direction; 360 is every direction (in x, y)
  int randomSeed = 0;          // the same seed gives the same particles
};

// Settings cross the registry as a record of the names above ({"duration": 2, "bursts":
// [{"time": 0, "count": 30}], ...}); entries left out keep their defaults, unknown ones are
// errors.
template <>
struct ValueTraits<ParticleSettings> {
  static Value To(const ParticleSettings& s);
  static ParticleSettings From(const Value& v);
  static TypeDesc Desc() { return {TypeDesc::Kind::Record, typeid(ParticleSettings)}; }
};

class ParticleSystemSettings : public Asset {
 public:
  explicit ParticleSystemSettings(std::string name) : Asset(std::move(name)) {}
  static std::unique_ptr<ParticleSystemSettings> FromJson(const std::string& name, std::string_view json,
                                                          std::string* error, std::vector<std::string>* warnings);
  ParticleSettings settings;
};

struct Particle {
  Vector3 position;  // world space
  Vector3 velocity;
  float age = 0;
  float lifetime = 0;
  float size = 1;
  Color color;
};

class ParticleSystem : public Component {
 public:
  ParticleSettings main;
  // When set, its settings replace `main` when the system wakes (and on SetSettings).
  Ref<ParticleSystemSettings> settings;

  void SetSettings(ParticleSystemSettings* s);

  void Play();
  void Stop();   // stops emitting; live particles finish their lifetime
  void Clear();  // removes every live particle
  void Emit(int count);
  void Simulate(float seconds);  // advances as a frame of that much scaled time would

  bool IsPlaying() const;
  bool IsEmitting() const;
  bool IsStopped() const { return !IsPlaying() && particles_.empty(); }
  bool IsAlive() const { return IsPlaying() || !particles_.empty(); }
  int ParticleCount() const { return static_cast<int>(particles_.size()); }
  float Time() const { return time_; }  // seconds into the current round
  float Duration() const { return main.duration; }
  float StartLifetime() const { return main.startLifetime; }
  const std::vector<Particle>& Particles() const { return particles_; }

  void Awake() override;
  void Update() override;

 private:
  void Spawn(int count);

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  float time_ = 0;          // in the current round, after the start delay
  float delay_left_ = 0;
  float emit_carry_ = 0;    // fractions of a particle owed by the rate
  std::size_t next_burst_ = 0;
  std::minstd_rand rng_;
  bool seeded_ = false;
};

// Draws a system's particles (the desktop backend): a sprite (none: a plain square) tinted by
// each particle's colour, sized by its size, in the renderer's sorting layer and order.
class ParticleSystemRenderer : public Renderer {
 public:
  Ref<Sprite> sprite;
};

}  // namespace engine
