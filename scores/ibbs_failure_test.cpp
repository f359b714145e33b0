// The league's commands on a bad day, as the sysop's log tells of them,
// and the one time limit the start's sends and download share.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/command.h"
#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "scores/testing/test_support.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

class CommandLog : public TempHome {
 protected:
  std::string Log;

  void SetUp() override
  {
    TempHome::SetUp();
    mkdir((Home + "in").c_str(), 0755);
    mkdir((Home + "out").c_str(), 0755);
    Log = Home + "brennick.log";
    LogOpen(Log);
    StartExchange();
  }

  void TearDown() override
  {
    LogOpen("");
    TempHome::TearDown();
  }

  // The events of the log with the given text in them.
  std::vector<std::string> Lines(const std::string& with)
  {
    std::vector<std::string> found;
    std::string text = ReadFile(Log);
    size_t at = 0;
    while (at < text.size()) {
      std::string line = NextLine(text, at, std::string::npos);
      if (line.find(with) != std::string::npos)
        found.push_back(line.substr(line.find(": ") + 2));
    }
    return found;
  }

  // A result whose packet waits in out/: its upload failed.
  void LeaveWaiting()
  {
    UploadCommand = "false";
    RecordResult(Rec("Ann", 300, 0, "Far"));
    ASSERT_EQ(1u, DirNames(Home + "out").size());
    remove(Log.c_str());
  }
};

// What a failing upload wrote on its standard error is in its log line,
// made safe; what it wrote on its output is not.
TEST_F(CommandLog, FailedUploadSaysWhy)
{
  struct {
    std::string Command;
    int32_t Timeout;
    std::string Why;
  } cases[] = {
      {"sh -c 'echo progress 99%; echo \"rsync: write failed: No space left on device (28)\" >&2; "
       "exit 11'",
       60, "exit status 11; stderr: rsync: write failed: No space left on device (28)"},
      {"sh -c 'printf \"\\033[31mHost key verification failed.\\033[0m\\r\\n\\001\\033]0;x\\007\" "
       ">&2; "
       "exit 255'",
       60, "exit status 255; stderr: Host key verification failed."},
      {"nil", 60,
       "exit status 127 (command not found); set Upload_Command= (empty) in brennick.ini to run "
       "none; stderr: nil: " +
           std::string(strerror(ENOENT))},
      {"sh -c 'echo connecting to hub >&2; exec sleep 30'", 1,
       "cut off at the limit of 1 s (Command_Timeout); stderr: connecting to hub"},
  };
  LeaveWaiting();
  for (const auto& c : cases) {
    UploadCommand = c.Command;
    CommandTimeout = c.Timeout;
    remove(Log.c_str());
    EXPECT_EQ(1, SendWaitingPackets());
    std::vector<std::string> lines = Lines("not sent");
    ASSERT_EQ(1u, lines.size()) << c.Command;
    EXPECT_TRUE(lines[0].ends_with(" not sent: " + c.Why)) << lines[0];
    EXPECT_EQ(std::string::npos, lines[0].find("progress")) << "standard output stays out";
  }
}

// The default command names no program: the start says so once, with the
// way to turn it off.
TEST_F(CommandLog, MissingDownloadCommandIsOneHelpfulLine)
{
  IbbsEnabled = false;
  DownloadCommand = "nil";
  EXPECT_FALSE(ExchangeAtStart());
  std::vector<std::string> lines = Lines("command");
  ASSERT_EQ(1u, lines.size()) << ReadFile(Log);
  EXPECT_EQ(
      "warning: download command: exit status 127 (command not found); set "
      "Download_Command= (empty) in brennick.ini to run none; stderr: nil: " +
          std::string(strerror(ENOENT)),
      lines[0]);
}

// Binary noise on standard error makes one line of at most 300
// characters of it, printable and whole. (The noise may open an escape
// string that runs to its line's end, as on a terminal: the last words
// come on a line of their own.)
TEST_F(CommandLog, BinaryNoiseIsCutAndMadeSafe)
{
  DownloadCommand =
      "sh -c 'head -c 200000 /dev/urandom >&2; printf \"\\n\\033[2Jgave up\\n\" >&2; exit 3'";
  ImportScores();
  std::string text = ReadFile(Log);
  ASSERT_EQ(1, std::count(text.begin(), text.end(), '\n')) << "one line";
  std::vector<std::string> lines = Lines("download command: exit status 3; stderr: ");
  ASSERT_EQ(1u, lines.size());
  std::string said = lines[0].substr(lines[0].find("stderr: ") + 8);
  EXPECT_TRUE(said.ends_with("gave up")) << said;
  EXPECT_EQ(said, LogText(said)) << "valid UTF-8 without control characters";
  EXPECT_EQ(std::string::npos, said.find('\x1b'));
  size_t chars = 0;
  for (char ch : said)
    chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  EXPECT_LE(chars, kCommandErrorChars);
}

// Before the menu the waiting send and the download share one
// Command_Timeout: a hub that hangs holds the start that long, not twice.
TEST_F(CommandLog, StartSharesOneTimeout)
{
  LeaveWaiting();
  CommandTimeout = 1;
  const int64_t limitMs = 1000, slackMs = kCommandGraceMs + 700;
  struct {
    const char* Upload;
    const char* Sent;        // the upload's line
    const char* Downloaded;  // the download's line
  } cases[] = {
      {"sleep 30",
       "not sent: cut off at the limit of 1 s (Command_Timeout, shared by the start's sends and "
       "download)",
       "download command: not run: the start's Command_Timeout of 1 s was used up"},
      {"sleep 0.4", " sent",
       "download command: cut off at the limit of 1 s (Command_Timeout, shared by the start's "
       "sends and download)"},
  };
  for (const auto& c : cases) {
    if (DirNames(Home + "out").empty())
      LeaveWaiting();
    CommandTimeout = 1;
    UploadCommand = c.Upload;
    DownloadCommand = "sleep 30";
    remove(Log.c_str());
    auto start = Clock::now();
    ExchangeAtStart();
    int64_t took = MsSince(start);
    EXPECT_GE(took, limitMs) << c.Upload;
    EXPECT_LT(took, limitMs + slackMs) << c.Upload;
    std::vector<std::string> sent = Lines("packet zolta-");
    ASSERT_FALSE(sent.empty()) << c.Upload;
    EXPECT_TRUE(sent[0].ends_with(c.Sent)) << sent[0];
    std::vector<std::string> fetched = Lines("download command");
    ASSERT_EQ(1u, fetched.size()) << c.Upload;
    EXPECT_EQ(std::string("warning: ") + c.Downloaded, fetched[0]);
    EXPECT_FALSE(CommandBudgetOpen()) << "the budget ends with the start";
  }
}

// The watch can tell the download from the sends: Importing holds while
// the import runs, its download command included.
TEST_F(CommandLog, ImportingWhileFetching)
{
  static std::vector<bool> seen;
  seen.clear();
  LeaveWaiting();
  UploadCommand = "true";
  DownloadCommand = "true";
  SetCommandWatch([](int64_t elapsed) {
    if (elapsed == 0)
      seen.push_back(Importing);
    return true;
  });
  ExchangeAtStart();
  SetCommandWatch(nullptr);
  EXPECT_EQ((std::vector<bool>{false, true}), seen) << "the upload, then the download";
  EXPECT_FALSE(Importing);
}

// An outgoing directory deeper than 255 characters is used whole, in the
// packet's path and in the command that sends it.
TEST_F(CommandLog, LongPathsAreUsedWhole)
{
  const std::string out = Home + std::string(200, 'o') + "/" + std::string(100, 'p') + "/";
  const std::string sent = Home + "sent/";
  ASSERT_EQ(0, mkdir((Home + std::string(200, 'o')).c_str(), 0755));
  ASSERT_EQ(0, mkdir(out.c_str(), 0755));
  ASSERT_EQ(0, mkdir(sent.c_str(), 0755));
  OutgoingDir = out;
  UploadCommand = "cp %f " + sent;
  RecordResult(Rec("Ann", 300, 0, "Far"));
  EXPECT_TRUE(DirNames(out).empty()) << ReadFile(Log);
  EXPECT_EQ(1u, DirNames(sent).size());
}

}  // namespace
