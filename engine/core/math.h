/*
 * Defines plain value types for positions, rotations, colours and rectangles, and the ValueTraits
 * that carry most of them through the registry. The types are built from brace lists, so the order
 * of their fields is part of their contract. To writes the components as a list in that order, and
 * From reads them back through detail::ComponentOf, which also accepts records and fills gaps with
 * defaults.
 */
#pragma once
// Small vector maths for transforms and the UI: 32-bit float vectors, quaternions and colours.

#include <cmath>
#include <cstdint>
#include <ostream>

#include "engine/reflect/value.h"

namespace engine {

struct Vector2 {
  float x = 0, y = 0;
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vector2 operator*(Vector2 a, float s) { return {a.x * s, a.y * s}; }
  // Exact comparison of every field; use Approximately for results of arithmetic.
  friend bool operator==(Vector2, Vector2) = default;
  float Magnitude() const { return std::sqrt(x * x + y * y); }
};

struct Vector3 {
  float x = 0, y = 0, z = 0;
  static constexpr Vector3 Zero() { return {0, 0, 0}; }
  static constexpr Vector3 One() { return {1, 1, 1}; }
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend Vector3 operator*(Vector3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  // Nothing guards against s being zero; float division then gives infinities or NaN.
  friend Vector3 operator/(Vector3 a, float s) { return {a.x / s, a.y / s, a.z / s}; }
  friend bool operator==(Vector3, Vector3) = default;
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  // t is not clamped: from 0 to 10, t = 1.5 gives 15. At t = 1 rounding may leave the result a
  // hair away from b.
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  float Magnitude() const { return std::sqrt(x * x + y * y + z * z); }
};

struct Quaternion {
  // w defaults to 1, so a default quaternion is the identity and rotates nothing.
  float x = 0, y = 0, z = 0, w = 1;
  static constexpr Quaternion Identity() { return {0, 0, 0, 1}; }
  // Rotation by Euler angles in degrees, applied z, then x, then y.
  static Quaternion Euler(float x_deg, float y_deg, float z_deg);
  static Quaternion Euler(Vector3 e) { return Euler(e.x, e.y, e.z); }
  Vector3 EulerAngles() const;  // degrees, each in [0, 360)
  // The conjugate equals the inverse only at length 1; for other lengths a division by the squared
  // length would be needed.
  Quaternion Inverse() const { return {-x, -y, -z, w}; }  // for unit quaternions
  // Hamilton product, which depends on the order: a * b rotates by b first, then by a.
  friend Quaternion operator*(Quaternion a, Quaternion b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
  }
  friend Vector3 operator*(Quaternion q, Vector3 v);
  friend bool operator==(Quaternion, Quaternion) = default;
};

struct Color {
  // Alpha defaults to opaque, so a default Color equals Black(), not Clear().
  float r = 0, g = 0, b = 0, a = 1;
  static constexpr Color White() { return {1, 1, 1, 1}; }
  static constexpr Color Black() { return {0, 0, 0, 1}; }
  static constexpr Color Clear() { return {0, 0, 0, 0}; }
  friend bool operator==(Color, Color) = default;
};

// A colour of 8-bit channels (UI vertices, pixels, the draw list).
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(Color32, Color32) = default;
  // Clamps before the cast, since converting a float outside the range of the integer type is
  // undefined. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
  static Color32 From(Color c) {
    auto q = [](float v) { return static_cast<std::uint8_t>(v <= 0 ? 0 : v >= 1 ? 255 : v * 255.0f + 0.5f); };
    return {q(c.r), q(c.g), q(c.b), q(c.a)};
  }
  // From() restores the same bytes: 128 becomes about 0.502, which scales back to 128.
  Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

std::ostream& operator<<(std::ostream& out, Vector2 v);
std::ostream& operator<<(std::ostream& out, Vector3 v);
std::ostream& operator<<(std::ostream& out, Quaternion q);
std::ostream& operator<<(std::ostream& out, Color c);

// The tolerance is absolute and inclusive. Near 1000 neighbouring floats are about 0.00006 apart,
// so the default eps accepts only equal values there.
inline bool Approximately(float a, float b, float eps = 1e-5f) { return std::fabs(a - b) <= eps; }
bool Approximately(Vector3 a, Vector3 b, float eps = 1e-4f);

// Vectors, quaternions and colours cross the registry as lists of numbers ([x, y, z]) and are
// also read from records with the component names ({"x": 1, "y": 2}).
namespace detail {
// The index serves lists and the name serves records, so both must point at the same component.
// Throws ValueError for a value that is not a list, a record or nil.
float ComponentOf(const Value& v, std::size_t index, const char* name, float fallback);
}

template <>
struct ValueTraits<Vector2> {
  static Value To(Vector2 v) { return Value(Value::List{v.x, v.y}); }
  // Missing components become 0, so nil reads as the zero vector.
  static Vector2 From(const Value& v) { return {detail::ComponentOf(v, 0, "x", 0), detail::ComponentOf(v, 1, "y", 0)}; }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Vector2)}; }
};
template <>
struct ValueTraits<Vector3> {
  static Value To(Vector3 v) { return Value(Value::List{v.x, v.y, v.z}); }
  static Vector3 From(const Value& v) {
    return {detail::ComponentOf(v, 0, "x", 0), detail::ComponentOf(v, 1, "y", 0), detail::ComponentOf(v, 2, "z", 0)};
  }
  // Describes the stored form, a list, together with the C++ type, which tells apart types that
  // share that form.
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Vector3)}; }
};
template <>
struct ValueTraits<Quaternion> {
  static Value To(Quaternion q) { return Value(Value::List{q.x, q.y, q.z, q.w}); }
  // The fallback for w is 1, so nil reads as the identity and not as an all-zero quaternion, which
  // is no rotation.
  static Quaternion From(const Value& v) {
    return {detail::ComponentOf(v, 0, "x", 0), detail::ComponentOf(v, 1, "y", 0), detail::ComponentOf(v, 2, "z", 0),
            detail::ComponentOf(v, 3, "w", 1)};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Quaternion)}; }
};
template <>
struct ValueTraits<Color> {
  static Value To(Color c) { return Value(Value::List{c.r, c.g, c.b, c.a}); }
  // Alpha may be left out: [1, 0, 0] reads as opaque red.
  static Color From(const Value& v) {
    return {detail::ComponentOf(v, 0, "r", 0), detail::ComponentOf(v, 1, "g", 0), detail::ComponentOf(v, 2, "b", 0),
            detail::ComponentOf(v, 3, "a", 1)};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Color)}; }
};

// A four-component vector (sprite borders: left, bottom, right, top).
struct Vector4 {
  // Unlike Quaternion, w starts at 0, and the traits below use the same fallback.
  float x = 0, y = 0, z = 0, w = 0;
  friend bool operator==(Vector4, Vector4) = default;
};

// An axis-aligned rectangle: its corner with the smallest coordinates, and its size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  // Computed from the corner and the size: x = 10 and width = 5 give 15.
  float XMax() const { return x + width; }
  float YMax() const { return y + height; }
  friend bool operator==(Rect, Rect) = default;
};

template <>
struct ValueTraits<Vector4> {
  static Value To(Vector4 v) { return Value(Value::List{v.x, v.y, v.z, v.w}); }
  static Vector4 From(const Value& v) {
    return {detail::ComponentOf(v, 0, "x", 0), detail::ComponentOf(v, 1, "y", 0), detail::ComponentOf(v, 2, "z", 0),
            detail::ComponentOf(v, 3, "w", 0)};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Vector4)}; }
};
// A rectangle crosses the registry as [x, y, width, height] (or a record with those names).
template <>
struct ValueTraits<Rect> {
  static Value To(Rect r) { return Value(Value::List{r.x, r.y, r.width, r.height}); }
  // The third and fourth numbers are a size, not the opposite corner: [10, 20, 5, 5] ends at (15,
  // 25).
  static Rect From(const Value& v) {
    return {detail::ComponentOf(v, 0, "x", 0), detail::ComponentOf(v, 1, "y", 0), detail::ComponentOf(v, 2, "width", 0),
            detail::ComponentOf(v, 3, "height", 0)};
  }
  static TypeDesc Desc() { return {TypeDesc::Kind::List, typeid(Rect)}; }
};

}  // namespace engine
