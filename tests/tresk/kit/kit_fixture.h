#pragma once
// The kit's test scene on a fresh engine: the data folder copied beside the test's preferences,
// the sounds written there, frames stepped by hand.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/engine_fixture.h"
#include "tresk/kit/audio.h"
#include "tresk/kit/cutils.h"
#include "tresk/kit/dialogs.h"
#include "tresk/kit/kit.h"
#include "tresk/kit/screen_fader.h"

namespace kit_test {

class KitTest : public testing_support::EngineTest {
 protected:
  // Build list: 0 "KitScene" (controller, dialogs, overlay), 1 "KitOther" (a controller only).
  KitTest();
  ~KitTest() override;

  // A fresh engine over the same folders, set up as at the start.
  void Renew();
  // Loads a scene now and runs its first frame.
  void Load(int index = 0);
  // Steps `seconds` of game time in frames of 1/64 s.
  void Play(double seconds) { Frames(static_cast<int>(seconds * 64 + 0.5)); }

  tresk::DialogController* Controller() const { return tresk::DialogController::instance.Get(); }

  std::filesystem::path data_;

 private:
  void Prepare();
};

}  // namespace kit_test
