// Acceptance run: installations a sysop got wrong. A door that could not
// record a game says so before the menu and plays none, as does one whose
// settings cannot be read; drop files that are not files (a FIFO, a
// device, a directory) count as missing and hold nothing up, and a signal
// ends the run at once.
#include "tests/acceptance.h"

#include "game/start.h"

#include <signal.h>
#include <sys/stat.h>

#include <functional>

namespace {

using namespace accept;

class SetUp : public TDoorTest {};

// A table linked into a directory that does not exist, and InterBBS on
// with a packet directory that is a file (whatever the user, so the run as
// root sees them too): the caller gets the sentence, the run ends with its
// exit code, and no game is played.
TEST_P(SetUp, DoorThatCannotRecordSaysSoAndPlaysNoGame)
{
  const std::string ibbs = "[Main]\nIBBS=1\n";
  struct TCase {
    const char* Name;
    std::function<void()> Prepare;
  } cases[] = {
      {"table linked into a missing directory",
       [&] { fs::create_symlink(Home / "gone" / "brennick.dat", ScoreFile()); }},
      {"incoming directory is a file",
       [&] {
         WriteFile(Home / "brennick.ini", ibbs);
         WriteFile(Home / "in", "not a directory");
         fs::create_directory(Home / "out");
       }},
      {"outgoing directory is a file",
       [&] {
         WriteFile(Home / "brennick.ini", ibbs);
         fs::create_directory(Home / "in");
         WriteFile(Home / "out", "not a directory");
       }},
      // Settings that cannot be read are no silent defaults.
      {"settings that are a FIFO",
       [&] { ASSERT_EQ(0, mkfifo((Home / "brennick.ini").c_str(), 0600)); }},
      {"settings that are a directory", [&] { fs::create_directory(Home / "brennick.ini"); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    fs::remove(ScoreFile());
    fs::remove_all(Home / "in");
    fs::remove_all(Home / "out");
    fs::remove_all(Home / "brennick.ini");
    fs::remove(Home / "brennick.log");
    c.Prepare();
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Ann");
    ASSERT_TRUE(WaitForText(kNotSetUpText, TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), kNotSetUpExit);
    EXPECT_TRUE(TerminalAsAtStart());
    EXPECT_EQ(ProgramErrors(), "");
    EXPECT_FALSE(Sent(" Main Menu "));
    EXPECT_FALSE(Sent("An unhandled exception"));
    EXPECT_FALSE(fs::exists(Home / "gone")) << "no table made";
    StopProgram();
    int said = 0;
    for (const TLogLine& l : ReadLog(Home / "brennick.log"))
      said += l.Event.starts_with("door not set up, no game played: ");
    EXPECT_EQ(said, 1) << ReadFile(Home / "brennick.log");
  }
  fs::remove_all(Home / "brennick.ini");
}

// InterBBS on with one packet directory missing: that direction of the
// exchange is off, the log warns of it, and the door plays as usual.
TEST_P(SetUp, MissingPacketDirectoryTurnsItsDirectionOff)
{
  WriteFile(Home / "brennick.ini", "[Main]\nIBBS=1\n");
  struct TCase {
    const char* Missing;
    const char* There;
    const char* Warning;
  } cases[] = {
      {"in", "out", "not found: the import is off"},
      {"out", "in", "not found: the export is off"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Missing);
    fs::remove_all(Home / "in");
    fs::remove_all(Home / "out");
    fs::remove(Home / "brennick.log");
    fs::create_directory(Home / c.There);
    ASSERT_TRUE(Start({"-L"}));
    AnswerName("Ann");
    ExpectMenu();
    ExitFromMenu();
    StopProgram();
    int warnings = 0;
    for (const TLogLine& l : ReadLog(Home / "brennick.log"))
      if (l.Event.find("warning: packet directory") == 0 &&
          l.Event.find(c.Warning) != std::string::npos)
        warnings++;
    EXPECT_EQ(warnings, 1) << ReadFile(Home / "brennick.log");
    EXPECT_FALSE(fs::exists(Home / c.Missing)) << "nothing made";
  }
}

// A drop file that is a FIFO with no writer, /dev/zero or a directory is
// no drop file: the door asks for the name at once, and SIGTERM there ends
// it with exit code 0.
TEST_P(SetUp, FilesThatAreNotFilesHoldNothingUp)
{
  const fs::path drop = Work / "door32.sys";
  for (const char* kind : kNotAFileKinds) {
    SCOPED_TRACE(kind);
    fs::remove_all(drop);
    ASSERT_TRUE(MakeNotAFile(drop, kind));
    ASSERT_TRUE(Start({drop.string()}));
    ASSERT_TRUE(WaitForText("Enter Name:", TimeoutMs(5000))) << Shown();
    SignalProgram(SIGTERM);
    ASSERT_TRUE(WaitForExit(TimeoutMs(3000))) << "still running after SIGTERM";
    EXPECT_EQ(ExitCode(), 0);
    EXPECT_EQ(ProgramErrors(), "");
    EXPECT_TRUE(TerminalAsAtStart());
    StopProgram();
  }
}

INSTANTIATE_TEST_SUITE_P(Charsets, SetUp, ::testing::Bool(), CharsetName);

}  // namespace
