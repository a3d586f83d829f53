#pragma once
// Image (a sprite in the rectangle: simple, sliced, tiled or filled) and RawImage (a texture with
// a uv rectangle).

#include "engine/assets/asset.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"

namespace engine::ui {

enum class ImageType { Simple = 0, Sliced = 1, Tiled = 2, Filled = 3 };
enum class FillMethod { Horizontal = 0, Vertical = 1, Radial90 = 2, Radial180 = 3, Radial360 = 4 };
// Fill origins by method: Horizontal Left 0, Right 1; Vertical Bottom 0, Top 1; Radial90
// BottomLeft 0, TopLeft 1, TopRight 2, BottomRight 3; Radial180 Bottom 0, Left 1, Top 2, Right 3;
// Radial360 Bottom 0, Right 1, Top 2, Left 3.

class Image : public Graphic, public LayoutSource {
 public:
  Sprite* GetSprite() const { return sprite_.Get(); }
  void SetSprite(Sprite* s);
  Sprite* GetOverrideSprite() const { return override_sprite_.Get(); }
  void SetOverrideSprite(Sprite* s);
  // The sprite drawn: the override sprite when set, else the sprite.
  Sprite* ActiveSprite() const;

  ImageType GetImageType() const { return type_; }
  void SetImageType(ImageType t);
  bool PreserveAspect() const { return preserve_aspect_; }
  void SetPreserveAspect(bool v);
  bool FillCenter() const { return fill_center_; }
  void SetFillCenter(bool v);
  FillMethod GetFillMethod() const { return fill_method_; }
  void SetFillMethod(FillMethod m);
  float FillAmount() const { return fill_amount_; }
  void SetFillAmount(float a);  // clamped to 0..1
  bool FillClockwise() const { return fill_clockwise_; }
  void SetFillClockwise(bool v);
  int FillOrigin() const { return fill_origin_; }
  void SetFillOrigin(int o);
  // Canvas units per sprite pixel: reference pixels per unit of the canvas / 100 (the sprites'
  // pixels per unit).
  float PixelsPerUnit() const;
  // Sets the rectangle's size to the sprite's.
  void SetNativeSize();

  const Texture2D* MainTexture() const override;

  // LayoutSource: the preferred size is the sprite's (sliced: its borders' as the minimum).
  float MinWidth() const override;
  float MinHeight() const override;
  float PreferredWidth() const override;
  float PreferredHeight() const override;

 protected:
  void OnPopulateMesh(VertexHelper& mesh) override;
  bool NeedsRebuild() const override { return MainTexture() != built_texture_; }

 private:
  const Texture2D* built_texture_ = nullptr;
  void PopulateSimple(VertexHelper& mesh, Vector4 uv);
  void PopulateSliced(VertexHelper& mesh);
  void PopulateFilled(VertexHelper& mesh, Vector4 uv);
  Rect DrawingRect(bool preserve) const;

  Ref<Sprite> sprite_;
  Ref<Sprite> override_sprite_;
  bool had_sprite_ = false;  // a sprite was set: when it is gone, nothing is drawn (logged once)
  bool logged_missing_ = false;
  ImageType type_ = ImageType::Simple;
  bool preserve_aspect_ = false;
  bool fill_center_ = true;
  FillMethod fill_method_ = FillMethod::Radial360;
  float fill_amount_ = 1.0f;
  bool fill_clockwise_ = true;
  int fill_origin_ = 0;

  friend struct ImageRegistration;
};

class RawImage : public Graphic {
 public:
  Texture2D* GetTexture() const { return texture_.Get(); }
  void SetTexture(Texture2D* t);
  Rect UvRect() const { return uv_rect_; }
  void SetUvRect(Rect r);
  void SetNativeSize();
  const Texture2D* MainTexture() const override { return texture_.Get(); }

 protected:
  void OnPopulateMesh(VertexHelper& mesh) override;

 private:
  Ref<Texture2D> texture_;
  Rect uv_rect_{0, 0, 1, 1};
};

}  // namespace engine::ui
