// Helpers of the scores tests: a fresh HomeDir in a temp directory, and the
// fixture directory. Whole files are read and written with
// base/testing/tempdir.h.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <string>

#include "base/command.h"
#include "base/fatal.h"
#include "base/home.h"
#include "base/random.h"
#include "base/testing/tempdir.h"
#include "scores/config.h"
#include "scores/ibbs.h"
#include "scores/ibbs_import.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"
#include "scores/spool.h"

inline bool Exists(const std::string& path)
{
  return access(path.c_str(), F_OK) == 0;
}

// $BRENNICK_TEST_DATA/test/scores/ + name.
inline std::string FixturePath(const std::string& name)
{
  const char* data = getenv("BRENNICK_TEST_DATA");
  return std::string(data ? data : "data") + "/test/scores/" + name;
}

// A score record with the fields the tests vary.
inline TScoreRecord Rec(const std::string& name, int32_t cash, uint8_t mode = 0,
                        const std::string& bbs = "Local", const std::string& date = "5-3-25")
{
  TScoreRecord r;
  r.Name = name;
  r.Cash = cash;
  r.Date = date;
  r.Mode = mode;
  r.Bbs = bbs;
  return r;
}

// A run-time error in a test: the report's kind and text, thrown where the
// program would end with exit code 217.
struct TRunErrorQuit {
  std::string Kind;
  std::string Text;
};

inline void ThrowRunError(const std::string& kind, const std::string& text, uintptr_t)
{
  throw TRunErrorQuit{kind, text};
}

// 217 when a routine stops the program with the run-time error, -1 when it
// returns. Quit is what the stop is thrown as: TRunErrorQuit, or the
// console's TConsoleQuit in a test that runs the console.
template <typename Quit = TRunErrorQuit, typename F>
int QuitCode(F f)
{
  try {
    f();
  } catch (const Quit&) {
    return 217;
  }
  return -1;
}

// Every test gets an empty HomeDir of its own and the default settings,
// with the InterBBS directories at HomeDir + "in/" and "out/".
class TempHome : public ::testing::Test {
 protected:
  TTempDir Temp{"brennick-scores"};
  std::string Home;

  void SetUp() override
  {
    ASSERT_FALSE(Temp.Path.empty());
    Home = Temp.Path.string() + "/";
    HomeDir = Home;
    SetRunErrorHandler(ThrowRunError);
    IbbsEnabled = false;
    BbsName = "Local";
    PacketPostfix = ".ibs";
    IncomingDir = Home + "in/";
    OutgoingDir = Home + "out/";
    UploadCommand = "nil";
    DownloadCommand = "nil";
  }

  void TearDown() override { SetRunErrorHandler(nullptr); }

  // How the exchange tests start: export on, no download, packets read as
  // soon as they are written, no watch on commands, a table on seed 7.
  void StartExchange()
  {
    IbbsEnabled = true;
    DownloadCommand = "";
    PacketSettleMs = 0;
    CommandTimeout = 60;
    SetCommandWatch(nullptr);
    Randomize(7);
    CreateScoreFile();
  }
};
