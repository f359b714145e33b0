#include "base/log.h"
#include "base/fatal.h"
#include "base/testing/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> LinesOf(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

class Log : public ::testing::Test {
 protected:
  void SetUp() override { LogSetCaller(0, ""); }
  void TearDown() override
  {
    LogOpen("");
    LogSetCaller(0, "");
  }
  TTempDir Temp{"brennick_log"};
};

}  // namespace

TEST_F(Log, LineHasTimeNodePidAndCaller)
{
  LogSetCaller(3, "Bob");
  std::time_t when = 1700000000;
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  EXPECT_EQ(LogLine(when, "start"),
            std::string(stamp) + " node 3 pid " + std::to_string(getpid()) + " Bob: start");
  LogSetCaller(0, "");
  EXPECT_NE(LogLine(when, "x").find(" node 0 pid "), std::string::npos);
  EXPECT_NE(LogLine(when, "x").find(" -: x"), std::string::npos) << "no caller yet";
}

// A caller's name and a text from outside may hold line ends and escapes:
// none of them reaches the file, so every event stays one line.
TEST_F(Log, ControlBytesAreMadeSafe)
{
  LogSetCaller(1, "Eve\nnode 9 pid 1 Mallory: game end\x1b[2J");
  std::string line = LogLine(0, "text\r\nwith\tcontrols\x7f");
  EXPECT_EQ(line.find_first_of(std::string("\r\n\t\x1b\x7f", 5)), std::string::npos) << line;
  EXPECT_NE(line.find("Eve?node 9 pid 1 Mallory: game end?[2J: text??with?controls?"),
            std::string::npos)
      << line;
}

// What a terminal showing the log could act on never reaches it: C1 codes
// raw or as UTF-8, marks that turn or break a line, and a name's PC bytes become the characters they stand
// for, so every line is valid UTF-8.
TEST(LogText, ValidUtf8WithoutControls)
{
  const struct {
    std::string In, Out;
  } cases[] = {
      {"plain", "plain"},
      {"csi\x9b" "2J", "csi\u00a2" "2J"},        // CP437 0x9B is the cent sign
      {"c1\xc2\x9b" "2J", "c1?2J"},              // U+009B as UTF-8
      {"nel\xc2\x85.", "nel?."},                 // U+0085
      {"\xa5" "and\xa3", "\u00d1" "and\u00fa"},   // CP437 name bytes
      {"caf\xc3\xa9", "caf\u00e9"},                // UTF-8 stays
      {"\xe2\x82\xac", "\u20ac"},
      {"\xc0\xaf", "\u2514\u00bb"},              // overlong: taken byte by byte
      {"\xed\xa0\x80", "\u03c6\u00e1\u00c7"},     // a surrogate is no character
      {"cut\xe2\x82", "cut\u0393\u00e9"},
      {std::string("nul\0", 4) + "\x1b\x7f", "nul???"},
      {"ab\xe2\x80\xae" "dc", "ab?dc"},           // U+202E turns the line around
      {"a\xe2\x80\xa8" "b", "a?b"},               // U+2028 breaks it
      {"\xe2\x81\xa6" "x\xe2\x81\xa9", "?x?"},  // isolates
  };
  for (const auto& c : cases)
    EXPECT_EQ(LogText(c.In), c.Out) << c.In;
}

TEST_F(Log, EventsAndWarningsAreAppended)
{
  std::string path = (Temp.Path / "brennick.log").string();
  WriteFile(path, "an older line\n");
  LogOpen(path);
  EXPECT_EQ(LogPath(), path);
  LogEvent("one");
  LogWarning("two");
  std::vector<std::string> lines = LinesOf(ReadFile(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "an older line");
  EXPECT_TRUE(lines[1].ends_with(": one")) << lines[1];
  EXPECT_TRUE(lines[2].ends_with(": warning: two")) << lines[2];
}

// No log, a log in a directory that is not there, or one the door may not
// write: the event is dropped and the program goes on.
TEST_F(Log, ALogThatCannotBeWrittenIsSkipped)
{
  std::string readOnly = (Temp.Path / "ro.log").string();
  WriteFile(readOnly, "");
  chmod(readOnly.c_str(), 0444);
  for (const std::string& path :
       {std::string(), (Temp.Path / "no" / "such" / "dir.log").string(), readOnly}) {
    SCOPED_TRACE(path);
    LogOpen(path);
    LogEvent("dropped");
    LogWarning("dropped");
  }
  if (geteuid() != 0) {
    EXPECT_EQ(ReadFile(readOnly), "");
  }
  EXPECT_FALSE(std::filesystem::exists(Temp.Path / "no"));
}

// Two processes writing long lines at once: every line comes out whole.
TEST_F(Log, LinesFromTwoProcessesNeverInterleave)
{
  std::string path = (Temp.Path / "shared.log").string();
  LogOpen(path);
  const int kLines = 300;
  const std::string body(2000, 'x');
  pid_t children[2];
  for (int c = 0; c < 2; c++) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      LogSetCaller(c + 1, "caller" + std::to_string(c + 1));
      for (int i = 0; i < kLines; i++)
        LogEvent("line " + std::to_string(i) + " " + body);
      _exit(0);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> lines = LinesOf(ReadFile(path));
  ASSERT_EQ(lines.size(), 2u * kLines);
  const std::regex whole(R"(\S+ \S+ node [12] pid \d+ caller[12]: line \d+ x{2000})");
  int next[3] = {0, 0, 0};
  for (const std::string& line : lines) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line.substr(0, 120);
    int node = line[line.find(" node ") + 6] - '0';
    EXPECT_EQ(line.find("caller" + std::to_string(node)) != std::string::npos, true);
    size_t at = line.find(": line ") + 7;
    EXPECT_EQ(std::stoi(line.substr(at)), next[node]++) << "one process's lines in order";
  }
}

// The run-time error report goes to the log before the program ends.
TEST_F(Log, RunErrorIsLogged)
{
  std::string path = (Temp.Path / "error.log").string();
  LogOpen(path);
  SetRunErrorHandler([](const std::string&, const std::string&, uintptr_t) { throw 217; });
  EXPECT_THROW(RunError("EInOutError", "Disk full\n"), int);
  SetRunErrorHandler(nullptr);
  std::vector<std::string> lines = LinesOf(ReadFile(path));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(": run-time error: EInOutError: Disk full?")) << lines[0];
}
