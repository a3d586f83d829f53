#pragma once
// The camera component: what part of the world the screen shows. It looks along its transform's
// forward axis (+z rotated by its rotation), y up. Orthographic cameras show `OrthographicSize`
// world units from the screen's middle to its top edge; perspective ones a vertical field of view.
// Screen points are pixels from the bottom-left corner of the screen; their z is the distance in
// front of the camera.

#include "engine/core/game_object.h"
#include "engine/core/math.h"

namespace engine {

struct Ray {
  Vector3 origin;
  Vector3 direction;  // unit length
};

class Camera : public Component {
 public:
  // The first enabled camera on an active object tagged "MainCamera", or none.
  static Camera* Main();

  bool Orthographic() const { return orthographic; }
  void SetOrthographic(bool v) { orthographic = v; }
  float OrthographicSize() const { return orthographicSize; }
  void SetOrthographicSize(float v) { orthographicSize = v; }
  float FieldOfView() const { return fieldOfView; }
  void SetFieldOfView(float v) { fieldOfView = v; }

  int PixelWidth() const;
  int PixelHeight() const;
  float Aspect() const;

  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Ray ScreenPointToRay(Vector2 screen) const;

  // Serialised fields (scene files), also read and written by scripts.
  bool orthographic = true;
  float orthographicSize = 5.0f;
  float fieldOfView = 60.0f;  // degrees, vertical
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;
  Color backgroundColor{0.19f, 0.3f, 0.47f, 1.0f};
};

}  // namespace engine
