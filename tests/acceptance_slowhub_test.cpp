// Acceptance run: the league's commands at the start of a call. A hub
// that hangs holds the caller one Command_Timeout before the menu, shared
// by the waiting send and the download, and the caller reads what is
// going on; a download command that names no program is one line of the
// log with the way to turn it off, and the shipped settings run none.
#include "tests/acceptance.h"

#include "scores/packet.h"
#include "scores/record.h"

namespace {

using namespace accept;

class SlowHub : public TDoorTest {
 protected:
  // A packet an earlier call left waiting in out/.
  void LeaveWaitingPacket()
  {
    fs::create_directories(Home / "out");
    TScoreRecord record;
    record.Name = "Ann";
    record.Cash = 300;
    record.Date = "5-3-25";
    record.Bbs = "Local";
    const std::string id = "5eed5eed5eed5eed";
    WriteFile(Home / "out" / PacketName(record.Bbs, id, ".ibs"), PacketLine(record, id) + "\n");
  }

  // The log's lines of this one call by Sam, with the text in them.
  std::vector<std::string> Events(const std::string& with)
  {
    std::vector<std::string> found;
    for (const std::string& e : LogEvents(Home / "brennick.log", 0, "Sam"))
      if (e.find(with) != std::string::npos)
        found.push_back(e);
    return found;
  }
};

// The upload takes two seconds and goes; the download hangs and is cut
// off when the start's four seconds are over, not four seconds after it
// began.
TEST_P(SlowHub, OneTimeoutBeforeTheMenu)
{
  WriteFile(Home / "brennick.ini",
            "[Main]\nIBBS=1\n[IBBS]\nUpload_Command=sleep 2\nDownload_Command=sleep 30\n"
            "Command_Timeout=4\n");
  fs::create_directories(Home / "in");
  LeaveWaitingPacket();
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Sam");
  ASSERT_TRUE(WaitForText("Sending scores...", TimeoutMs(5000))) << Shown();
  auto sending = std::chrono::steady_clock::now();
  EXPECT_EQ(CellAttr(1, 25), 0x0F);
  ASSERT_TRUE(WaitForText("Fetching scores...", TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ScreenRow(25), PadTo("Fetching scores..."));
  ASSERT_TRUE(WaitForText(" Main Menu ", TimeoutMs(8000))) << Shown();
  // The notice came a second into the upload; the budget ends three
  // seconds later. The download's own four seconds would make it five (the
  // log's line below tells the two apart under an emulator too).
  const int ms = MsSince(sending);
  EXPECT_GE(ms, 2000);
  EXPECT_LT(ms, 4500 + (UnderEmulator() ? 1500 : 0));
  ExpectMenu();
  EXPECT_EQ(ScreenRow(25).find("scores..."), std::string::npos) << "the notice is gone";
  ExitFromMenu();
  StopProgram();

  EXPECT_EQ(Events(" sent").size(), 1u) << "the waiting packet went";
  EXPECT_TRUE(fs::is_empty(Home / "out"));
  std::vector<std::string> fetched = Events("download command");
  ASSERT_EQ(fetched.size(), 1u);
  EXPECT_EQ(fetched[0],
            "warning: download command: cut off at the limit of 4 s (Command_Timeout, shared by "
            "the start's sends and download)");
}

// Without the keys the commands are a program named nil, found nowhere:
// each start says so once, with the way out. The shipped settings run no
// command.
TEST_P(SlowHub, MissingCommandIsOneHelpfulLine)
{
  fs::create_directories(Home / "in");
  WriteFile(Home / "brennick.ini", "[Main]\nIBBS=0\n");
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Sam");
  ExitFromMenu();
  StopProgram();
  std::vector<std::string> lines = Events("command");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("warning: download command: exit status 127 (command not found); set "
                           "Download_Command= (empty) in brennick.ini to run none; stderr: nil: ",
                           0),
            0u)
      << lines[0];

  fs::remove(Home / "brennick.log");
  fs::copy_file(TestDataDir() / "brennick.ini", Home / "brennick.ini",
                fs::copy_options::overwrite_existing);
  ASSERT_TRUE(Start({"-L"}));
  AnswerName("Sam");
  ExitFromMenu();
  StopProgram();
  EXPECT_TRUE(Events("command").empty()) << "the shipped settings run none";
}

INSTANTIATE_TEST_SUITE_P(Charsets, SlowHub, ::testing::Values(false), CharsetName);

}  // namespace
