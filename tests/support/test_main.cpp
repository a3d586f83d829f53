#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/core/log.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Tests check the log through captures; the console copy is only wanted when debugging.
  const char* show = std::getenv("APP_TEST_LOG");
  engine::Log::SetStderrEnabled(show && *show == '1');
  return RUN_ALL_TESTS();
}
