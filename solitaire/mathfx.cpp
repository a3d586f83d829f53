/*
 * Computes easing curves between two values and nearest points on a line. The easing functions
 * turn a progress value into a weight and blend start and end by it; some clamp the weight, others
 * let it run past the ends. The geometry treats a line of almost no length as the single point
 * lineStart, because Normalised returns zero for it.
 */
#include "solitaire/mathfx.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr float kPi = 3.1415927f;
float Clamp01(float x) { return x > 1 ? 1 : x < 0 ? 0 : x; }
float Dot(engine::Vector3 a, engine::Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
engine::Vector3 Normalised(engine::Vector3 v) {
  float m = v.Magnitude();
  return m > 0.00001f ? v / m : engine::Vector3::Zero();
}
}  // namespace

float Mathfx::Lerp(float start, float end, float value) { return (1.0f - value) * start + value * end; }
float Mathfx::Hermite(float start, float end, float value) {
  return start + (end - start) * Clamp01(value * value * (3.0f - 2.0f * value));
}
float Mathfx::Sinerp(float start, float end, float value) {
  return start + (end - start) * Clamp01(std::sin(value * kPi * 0.5f));
}
float Mathfx::Coserp(float start, float end, float value) {
  return start + (end - start) * Clamp01(1.0f - std::cos(value * kPi * 0.5f));
}
// Overshoots `end` before settling: at v = 0.5 the weight is about 1.05, and at v = 1 the sine
// term has faded out, leaving exactly 1.
float Mathfx::Berp(float start, float end, float value) {
  float v = Clamp01(value);
  float w = (std::sin(v * kPi * (0.2f + 2.5f * v * v * v)) * std::pow(1.0f - v, 2.2f) + v) * (1.0f + 1.2f * (1.0f - v));
  return start + (end - start) * w;
}
// Turns degrees the short way round. From 350 to 10 the difference is -340, so the path is 350 +
// 20 * value; it ends at 370, not wrapped to 10.
float Mathfx::Clerp(float start, float end, float value) {
  float d = end - start;
  if (d < -180.0f) return start + (360.0f - start + end) * value;
  if (d > 180.0f) return start - (360.0f - end + start) * value;
  return start + d * value;
}
float Mathfx::SmoothStep(float x, float min, float max) {
  x = std::clamp(x, min, max);
  float v = (x - min) / (max - min);
  return 3 * v * v - 2 * v * v * v;
}
float Mathfx::Bounce(float x) { return std::fabs(std::sin(6.28f * (x + 1.0f) * (x + 1.0f)) * (1.0f - x)); }
bool Mathfx::Approx(float val, float about, float range) { return std::fabs(val - about) < range; }
bool Mathfx::Approx(engine::Vector3 val, engine::Vector3 about, float range) {
  engine::Vector3 d = val - about;
  return Dot(d, d) < range * range;
}
engine::Vector3 Mathfx::NearestPoint(engine::Vector3 lineStart, engine::Vector3 lineEnd, engine::Vector3 point) {
  engine::Vector3 d = Normalised(lineEnd - lineStart);
  float dd = Dot(d, d);
  if (dd == 0) return lineStart;
  return lineStart + d * (Dot(point - lineStart, d) / dd);
}
engine::Vector3 Mathfx::NearestPointStrict(engine::Vector3 lineStart, engine::Vector3 lineEnd, engine::Vector3 point) {
  engine::Vector3 full = lineEnd - lineStart;
  engine::Vector3 d = Normalised(full);
  float dd = Dot(d, d);
  if (dd == 0) return lineStart;
  // Keeps the distance within the segment: on a segment of length 10, a point projecting to 15
  // gives its end.
  float t = std::clamp(Dot(point - lineStart, d) / dd, 0.0f, full.Magnitude());
  return lineStart + d * t;
}
