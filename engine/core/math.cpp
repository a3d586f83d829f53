/*
 * Implements the rotation maths, stream output and tolerant comparison for the vector types, and
 * reads single components out of registry values. Euler and EulerAngles are a pair that must agree
 * on the y * x * z order; changing one means changing the other.
 */
#include "engine/core/math.h"

namespace engine {

namespace {
constexpr float kDeg2Rad = 3.14159265358979f / 180.0f;
constexpr float kRad2Deg = 180.0f / 3.14159265358979f;
// Brings an angle into [0, 360). fmod keeps the sign, so -90 becomes 270, and a value within about
// 0.0001 of 360 becomes 0, so rounding noise does not show up as a full turn.
float Wrap360(float a) {
  float r = std::fmod(a, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f - 1e-4f) r = 0;
  return r;
}
}  // namespace

Quaternion Quaternion::Euler(float x_deg, float y_deg, float z_deg) {
  auto axis = [](float deg, float ax, float ay, float az) {
    // A quaternion stores the half angle: 90 degrees about y gives y = w = sin 45 = 0.7071.
    float h = deg * kDeg2Rad * 0.5f;
    float s = std::sin(h);
    return Quaternion{ax * s, ay * s, az * s, std::cos(h)};
  };
  // z first, then x, then y: q = qy * qx * qz
  return axis(y_deg, 0, 1, 0) * axis(x_deg, 1, 0, 0) * axis(z_deg, 0, 0, 1);
}

Vector3 Quaternion::EulerAngles() const {
  // Inverse of Euler() above (y * x * z order).
  float sinx = 2.0f * (w * x - y * z);
  float ex;
  // Rounding can push sinx slightly past 1, where asin would return NaN.
  if (std::fabs(sinx) >= 1.0f) {
    ex = std::copysign(90.0f, sinx);
  } else {
    ex = std::asin(sinx) * kRad2Deg;
  }
  float ey = std::atan2(2.0f * (w * y + x * z), 1.0f - 2.0f * (x * x + y * y)) * kRad2Deg;
  float ez = std::atan2(2.0f * (w * z + x * y), 1.0f - 2.0f * (x * x + z * z)) * kRad2Deg;
  return {Wrap360(ex), Wrap360(ey), Wrap360(ez)};
}

// Expanded form of the product, valid for unit quaternions. For 90 degrees about y and v = (0, 0,
// 1), the first two terms vanish and the cross term gives (1, 0, 0).
Vector3 operator*(Quaternion q, Vector3 v) {
  // v' = q * v * q^-1
  Vector3 u{q.x, q.y, q.z};
  float s = q.w;
  auto dot = [](Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  auto cross = [](Vector3 a, Vector3 b) {
    return Vector3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  };
  return u * (2.0f * dot(u, v)) + v * (s * s - dot(u, u)) + cross(u, v) * (2.0f * s);
}

std::ostream& operator<<(std::ostream& out, Vector2 v) { return out << '(' << v.x << ", " << v.y << ')'; }
std::ostream& operator<<(std::ostream& out, Vector3 v) { return out << '(' << v.x << ", " << v.y << ", " << v.z << ')'; }
std::ostream& operator<<(std::ostream& out, Quaternion q) {
  return out << '(' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << ')';
}
std::ostream& operator<<(std::ostream& out, Color c) {
  return out << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

// Compares each axis on its own, so the distance between two accepted points can exceed eps.
bool Approximately(Vector3 a, Vector3 b, float eps) {
  return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}

namespace detail {
// Lists are read by position and records by name. A missing component or a nil value gives the
// fallback, so [1, 2] read as a Vector3 is (1, 2, 0). Surplus list elements are ignored.
float ComponentOf(const Value& v, std::size_t index, const char* name, float fallback) {
  if (v.GetKind() == Value::Kind::List) {
    const auto& l = v.AsList();
    return index < l.size() ? static_cast<float>(l[index].AsDouble()) : fallback;
  }
  if (v.GetKind() == Value::Kind::Record) {
    const Value* e = v.Find(name);
    return e ? static_cast<float>(e->AsDouble()) : fallback;
  }
  if (v.IsNil()) return fallback;
  throw ValueError("a vector is written as a list of numbers or a record of its components");
}
}  // namespace detail

}  // namespace engine
