/*
 * Declares stateless functions: most easing functions take a start, an end and a progress value,
 * while SmoothStep takes its own input range and returns a weight from 0 to 1.
 */
#pragma once
// Easing curves and a little geometry, on single-precision floats.

#include "engine/core/math.h"

struct Mathfx {
  static float Lerp(float start, float end, float value);
  static float Hermite(float start, float end, float value);
  static float Sinerp(float start, float end, float value);
  static float Coserp(float start, float end, float value);
  static float Berp(float start, float end, float value);
  static float Clerp(float start, float end, float value);
  static float SmoothStep(float x, float min, float max);
  static float Bounce(float x);
  // The bound is strict: a difference equal to `range` does not count as near.
  static bool Approx(float val, float about, float range);
  static bool Approx(engine::Vector3 val, engine::Vector3 about, float range);
  static engine::Vector3 NearestPoint(engine::Vector3 lineStart, engine::Vector3 lineEnd, engine::Vector3 point);
  static engine::Vector3 NearestPointStrict(engine::Vector3 lineStart, engine::Vector3 lineEnd, engine::Vector3 point);
};
