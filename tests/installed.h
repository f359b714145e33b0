// A copy of the program in a directory of its own, as a sysop installs it,
// started from another working directory: the program keeps its score file
// beside itself, so each test's table is its own and tests may run side by
// side.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/harness.h"

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override
  {
    std::string pattern = (std::filesystem::temp_directory_path() / "brennick_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Root = pattern;
    Home = Root / "home";
    Work = Root / "work";
    std::filesystem::create_directories(Home);
    std::filesystem::create_directories(Work);
    ASSERT_FALSE(BrennickPath().empty()) << "BRENNICK_BIN is not set";
    std::filesystem::copy_file(BrennickPath(), Home / "brennick");
  }
  void TearDown() override
  {
    StopProgram();
    std::filesystem::remove_all(Root);
  }
  // Starts the installed program from Work with a fixed seed.
  bool Start(const std::vector<std::string>& args, int pausePercent = 0)
  {
    THarnessOptions options;
    options.PausePercent = pausePercent;
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=7"};
    return StartProgram((Home / "brennick").string(), args, options);
  }
  std::filesystem::path Root, Home, Work;
};
