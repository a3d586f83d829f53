#pragma once
// The how-to-play viewer: a page-by-page picture book below its own object,
//
//   Root                 shown while the viewer is open
//     Images             Button (a tap on the picture turns the page); the pages "Image1".."ImageN"
//     BtnPre             previous page
//     BtnNext            next page; its faces "Next" and "Done", the page label "PageNum"
//     BtnSkip            closes the viewer
//
// Set up when it first runs (Start, or the first ShowHowToPlay before that): the objects are
// found, the buttons bound and Root hidden. While open the screen is held in portrait (no turning
// to landscape); closing releases it, asks for the banner and stores "FirstGame" 0.

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/text.h"

class GuiderManager : public engine::Component {
 public:
  static constexpr const char* kPageLabelFormat = "{0} / {1}";
  static constexpr const char* kFirstGameKey = "FirstGame";

  engine::Ref<engine::GameObject> PopSetting;  // the settings menu, closed when the viewer opens
  engine::Ref<engine::GameObject> root, images;
  engine::Ref<engine::ui::Text> pageNumText;
  int curIdex = 1;  // the page shown, from 1
  bool isAniming = false;

  void Start() override;

  // Opens the viewer on page 1 (the scene's how-to-play button).
  void ShowHowToPlay();
  void ShowNext();
  void ShowPre();
  // Closes the viewer (skip, or next on the last page).
  void Destroy();

  // The number of pages: the children of `images`.
  int PageCount() const;
  bool IsOpen() const;

 private:
  bool SetUp();
  void SetPage(int number, bool shown);
  void SetNextFace(bool done);
  void UpdateLabel();
  bool set_up_ = false;
};
