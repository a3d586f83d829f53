/*
 * Converts points between the world and screen pixels for a camera, and finds the main one. Both
 * directions go through camera space: the transform's position and rotation are taken off or put
 * back (its scale is not used), and one pixels-per-unit factor is applied around the screen's
 * middle. ScreenPointToRay is built on ScreenToWorldPoint, so the two projections have to stay
 * each other's inverse.
 */
#include "engine/ui/camera.h"

#include <cmath>
#include <numbers>

#include "engine/core/application.h"
#include "engine/ui/detail/ui_state.h"

namespace engine {

namespace {
Vector3 Normalized(Vector3 v) {
  float m = v.Magnitude();
  return m > 0 ? v / m : Vector3{0, 0, 1};
}
// On a 1080 pixel high screen a field of 60 degrees gives 540 / tan(30°), about 935. A field of 0
// falls back to half the height, so that no division by zero follows.
float HalfHeightFactor(const Camera& c) {  // pixels per world unit at distance 1 (perspective)
  float half = static_cast<float>(c.PixelHeight()) * 0.5f;
  float t = std::tan(c.fieldOfView * 0.5f * std::numbers::pi_v<float> / 180.0f);
  return t > 0 ? half / t : half;
}
}  // namespace

Camera* Camera::Main() {
  for (Camera* c : FindObjectsOfType<Camera>()) {
    if (c->IsActiveAndEnabled() && c->CompareTag("MainCamera")) return c;
  }
  return nullptr;
}

int Camera::PixelWidth() const { return Screen::Width(); }
int Camera::PixelHeight() const { return Screen::Height(); }
float Camera::Aspect() const {
  int h = PixelHeight();
  return h > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(h) : 1.0f;
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
  const Transform* t = GetTransform();
  Vector3 local = t ? t->Rotation().Inverse() * (world - t->Position()) : world;
  float w = static_cast<float>(PixelWidth()), h = static_cast<float>(PixelHeight());
  if (orthographic) {
    // Size 5 on a 1000 pixel high screen gives 500 / 5 = 100 pixels per unit.
    float s = orthographicSize != 0 ? (h * 0.5f) / orthographicSize : 0.0f;
    return {w * 0.5f + local.x * s, h * 0.5f + local.y * s, local.z};
  }
  // A point in the camera's own plane has no projection. Points behind it have a negative z and
  // come out mirrored.
  if (local.z == 0) return {w * 0.5f, h * 0.5f, 0};
  float f = HalfHeightFactor(*this);
  return {w * 0.5f + local.x * f / local.z, h * 0.5f + local.y * f / local.z, local.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 screen) const {
  float w = static_cast<float>(PixelWidth()), h = static_cast<float>(PixelHeight());
  Vector3 local;
  if (orthographic) {
    // The offset is divided by this factor, so size 0 gives 1 here and not 0.
    float s = orthographicSize != 0 ? (h * 0.5f) / orthographicSize : 1.0f;
    local = {(screen.x - w * 0.5f) / s, (screen.y - h * 0.5f) / s, screen.z};
  } else {
    float f = HalfHeightFactor(*this);
    local = {(screen.x - w * 0.5f) * screen.z / f, (screen.y - h * 0.5f) * screen.z / f, screen.z};
  }
  const Transform* t = GetTransform();
  return t ? t->Position() + t->Rotation() * local : local;
}

Ray Camera::ScreenPointToRay(Vector2 screen) const {
  const Transform* t = GetTransform();
  Vector3 forward = t ? t->Rotation() * Vector3{0, 0, 1} : Vector3{0, 0, 1};
  // Orthographic rays are parallel: the pixel moves the origin, not the direction.
  if (orthographic) return {ScreenToWorldPoint({screen.x, screen.y, nearClipPlane}), Normalized(forward)};
  Vector3 origin = t ? t->Position() : Vector3{};
  return {origin, Normalized(ScreenToWorldPoint({screen.x, screen.y, 1.0f}) - origin)};
}

}  // namespace engine

using engine::Camera;

ENGINE_REGISTER_CLASS(Camera, "Camera") {
  c.Base<engine::Component>().Factory();
  c.Field("orthographic", &Camera::orthographic);
  c.Field("orthographicSize", &Camera::orthographicSize);
  c.Field("fieldOfView", &Camera::fieldOfView);
  c.Field("nearClipPlane", &Camera::nearClipPlane);
  c.Field("farClipPlane", &Camera::farClipPlane);
  c.Field("depth", &Camera::depth);
  c.Field("backgroundColor", &Camera::backgroundColor);
  c.StaticProperty("main", [] { return Camera::Main(); });
  c.Property("pixelWidth", &Camera::PixelWidth);
  c.Property("pixelHeight", &Camera::PixelHeight);
  c.Property("aspect", &Camera::Aspect);
  c.Method("WorldToScreenPoint", &Camera::WorldToScreenPoint);
  c.Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint);
}
