#pragma once
// Two graphics for authored screens.
//
// CircleImage draws its sprite as a filled disc: a fan of `segementCount` triangles about the
// middle of its rectangle, radius half the rectangle's width. Rim vertices up to `fillPercent` of
// the rim carry the tint, the rest are black; the centre is the tint when the fill is whole, else a
// grey of the fill's brightness. Its hit test accepts only points inside the rim of the last mesh
// build (an even-odd count of rim edges crossed by a ray towards +x).
//
// Empty4Raycast draws nothing and still takes pointer rays over its rectangle (invisible click
// areas and blockers).

#include <optional>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/image.h"

namespace Example2_2 {

class CircleImage : public engine::ui::Image {
 public:
  int segementCount = 100;      // stored with the screen
  int circleVertexCount = 0;    // segementCount + 2 at each build
  float fillPercent = 1.0f;     // stored with the screen
  // The rim vertices of the last build, in rim order (none before the first build).
  std::optional<std::vector<engine::ui::UIVertex>> uIVerticesList;

  int SegementCount() const { return segementCount; }
  void SetSegementCount(int n);
  float FillPercent() const { return fillPercent; }
  void SetFillPercent(float f);

  void AddVertexs(engine::ui::VertexHelper& vh, int meshVertexCount);
  void AddTriangle(engine::ui::VertexHelper& vh);
  static engine::ui::UIVertex GetUIVertex(engine::Vector2 pos, engine::Vector2 uvPos, engine::Color32 color);

  bool AcceptsRaycastAt(engine::Vector2 screen_point, const engine::Camera* event_camera) override;
  bool ClickPointIsVaild(engine::Vector2 localPoint) const;
  // Rim edges crossed by a ray from `p` towards +x. An edge counts when p.y lies in the half-open
  // range between its ends' heights, so a point level with a vertex is counted once, not twice.
  static int GetCrossPointNum(engine::Vector2 p, const std::vector<engine::ui::UIVertex>& vertices);
  static bool IsYInRange(engine::Vector2 p, engine::Vector3 a, engine::Vector3 b);

 protected:
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override;
};

}  // namespace Example2_2

class Empty4Raycast : public engine::ui::MaskableGraphic {
 public:
  Empty4Raycast() { useLegacyMeshGeneration = false; }

 protected:
  void OnPopulateMesh(engine::ui::VertexHelper& vh) override { vh.Clear(); }
};
