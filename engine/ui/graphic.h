#pragma once
// Graphics: UI components that draw a mesh in their RectTransform's rectangle.
//
// A graphic keeps a mesh of UI vertices in its rectangle's local space. The mesh is rebuilt in the
// canvas update when it was marked (its colour, sprite or settings changed, SetVerticesDirty) or
// when the rectangle's size changed: OnPopulateMesh fills a VertexHelper, then every enabled
// MeshModifier on the object changes it, in component order. The draw list carries the mesh in
// screen pixels.
//
// For the event system: RaycastTarget() says whether the graphic takes pointer rays at all;
// AcceptsRaycastAt() is the hit-test filter a subclass overrides (a circular image accepts only
// points inside its circle); RaycastFilter components on the object and its ancestors (masks among
// them) may refuse a point too. Depth() is the graphic's place in its canvas's drawing order.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/math.h"
#include "engine/ui/draw_list.h"

namespace engine {
class Camera;
class Texture2D;
}  // namespace engine

namespace engine::ui {

class Canvas;
class Graphic;
class RectTransform;
namespace detail {
struct Patcher;
struct Walker;
void MarkGraphicChanged(Graphic* g);
void WalkCanvases();
}  // namespace detail

// One vertex of a UI mesh.
struct UIVertex {
  Vector3 position;
  Vector3 normal{0, 0, -1};
  Vector4 tangent{1, 0, 0, -1};
  Color32 color{255, 255, 255, 255};
  Vector4 uv0, uv1, uv2, uv3;
  static UIVertex Simple(Vector3 position, Color32 color, Vector2 uv) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = {uv.x, uv.y, 0, 0};
    return v;
  }
};

// The mesh builder handed to OnPopulateMesh and to mesh modifiers: vertices and triangles
// (three vertex indices each).
class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int CurrentVertCount() const { return static_cast<int>(vertices_.size()); }
  int CurrentIndexCount() const { return static_cast<int>(indices_.size()); }
  void AddVert(const UIVertex& v) { vertices_.push_back(v); }
  void AddVert(Vector3 position, Color32 color, Vector2 uv0) { vertices_.push_back(UIVertex::Simple(position, color, uv0)); }
  void AddTriangle(int a, int b, int c) {
    indices_.push_back(a);
    indices_.push_back(b);
    indices_.push_back(c);
  }
  // Four vertices (bottom-left, top-left, top-right, bottom-right) and their two triangles.
  void AddUIVertexQuad(const UIVertex (&quad)[4]);
  // Vertices three to a triangle.
  void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
  // The mesh as a stream of vertices, three per triangle.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;
  UIVertex& Vertex(int i) { return vertices_.at(static_cast<std::size_t>(i)); }
  void PopulateUIVertex(UIVertex& v, int i) const { v = vertices_.at(static_cast<std::size_t>(i)); }
  void SetUIVertex(const UIVertex& v, int i) { vertices_.at(static_cast<std::size_t>(i)) = v; }
  const std::vector<UIVertex>& Vertices() const { return vertices_; }
  const std::vector<int>& Indices() const { return indices_; }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<int> indices_;
};

// A component that changes the meshes of the graphics on its object (an outline, a shadow).
class MeshModifier : public Component {
 public:
  virtual void ModifyMesh(VertexHelper& mesh) = 0;

 protected:
  void OnEnable() override;
  void OnDisable() override;
};

// A component that may refuse pointer rays for the graphics on its object and below it.
class RaycastFilter {
 public:
  virtual ~RaycastFilter() = default;
  virtual bool AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) = 0;
};

class Graphic : public Component {
 public:
  Graphic();
  ~Graphic() override;

  Color GetColor() const { return color_; }
  void SetColor(Color c);
  bool RaycastTarget() const { return raycast_target_; }
  void SetRaycastTarget(bool v) { raycast_target_ = v; }

  RectTransform* GetRectTransform() const;
  // The canvas that draws this graphic (nearest enabled one above it), or none.
  Canvas* GetCanvas() const;
  // The place in the canvas's drawing order at the last canvas update (0 first), or -1.
  int Depth() const { return depth_; }

  // The texture the mesh is drawn with (none: white).
  virtual const Texture2D* MainTexture() const { return nullptr; }

  // Marks the mesh for a rebuild in the next canvas update.
  void SetVerticesDirty();
  // Marks the layout around this graphic (its preferred size changed).
  void SetLayoutDirty();
  void SetAllDirty() {
    SetVerticesDirty();
    SetLayoutDirty();
  }
  // Rebuilds the mesh now (the canvas update calls this; so may code that needs it at once).
  void Rebuild();
  const VertexHelper& Mesh() const { return mesh_; }

  // The hit-test filter: whether a point of the screen that lies in the rectangle counts as a hit.
  virtual bool AcceptsRaycastAt(Vector2 screen_point, const Camera* event_camera) { return true; }
  // The whole ray test the event system runs for this graphic: active and enabled, a raycast
  // target, the point inside the rectangle, the filter of the graphic and the RaycastFilter
  // components of the object and its ancestors (up to and including the canvas's object), and
  // the canvas groups above letting rays through.
  bool Raycast(Vector2 screen_point, const Camera* event_camera);

  // Drawing (the UI layer's). Brings the mesh up to date (rebuilt when marked or when the
  // rectangle's size changed).
  void UpdateMeshIfNeeded();
  // The same, with the graphic's rectangle known (the canvas walk hands it down).
  void UpdateMeshIfNeeded(Rect rect);
  // Appends the mesh's triangles (three vertices each) and glyphs in screen pixels, transformed
  // by `m` (rows of a 2x4 affine map from local space to the screen), alpha multiplied in.
  struct EmitTarget {
    std::vector<DrawVertex>& vertices;
    std::vector<DrawGlyph>& glyphs;
  };
  virtual void Emit(const float (&m)[2][4], float alpha, EmitTarget& out);
  // The font of the glyphs Emit gives (none for graphics without text).
  virtual const Font* GlyphFont() const { return nullptr; }
  void SetDepth(int d) { depth_ = d; }
  // Whether the graphic is drawn at all (a mask that hides its graphic turns it off).
  virtual bool DrawsItself() const { return true; }
  bool Maskable() const { return maskable_; }
  void SetMaskable(bool v);
  // Kept for authored components that switch the old mesh path off; it changes nothing here.
  bool useLegacyMeshGeneration = false;

 protected:
  // Fills the mesh: the default is one quad over the rectangle in the graphic's colour.
  virtual void OnPopulateMesh(VertexHelper& mesh);
  // Called after a rebuild (a subclass keeps what it needs of the mesh).
  virtual void OnRebuilt() {}
  // Whether the mesh must be rebuilt although it was not marked (its texture went away, the
  // canvas's scale changed under a text).
  virtual bool NeedsRebuild() const { return false; }
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  Color color_ = Color::White();
  bool raycast_target_ = true;
  bool maskable_ = true;
  VertexHelper mesh_;
  // The mesh's triangles as a stream of local-space draw vertices (three per triangle), made at
  // each rebuild: what Emit transforms, compact and in one block.
  std::vector<DrawVertex> stream_;

 private:
  friend struct detail::Patcher;
  friend struct detail::Walker;
  friend void detail::MarkGraphicChanged(Graphic* g);
  friend void detail::WalkCanvases();
  bool mesh_dirty_ = true;
  Rect built_rect_{0, 0, -1, -1};
  int depth_ = -1;
  // The full canvas walk that last drew this graphic, and its batch there (depth_ is its slot).
  std::uint64_t walk_gen_ = 0;
  std::uint32_t walk_batch_ = 0;
  // The canvas update this graphic was last queued as changed for.
  std::uint64_t dirty_stamp_ = 0;
  // The canvas update that last wrote it again in place.
  std::uint64_t written_stamp_ = 0;
};

// Kept as the name authored graphics derive from: every graphic here takes part in masking.
using MaskableGraphic = Graphic;

}  // namespace engine::ui
