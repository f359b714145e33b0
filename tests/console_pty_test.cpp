// The console layer on a real pseudo-terminal, through console_probe.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/testing/tempdir.h"
#include "tests/kit/install.h"
#include "tests/kit/pty.h"

namespace {

class ConsolePty : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_FALSE(Dir.Path.empty());
    Log = (Dir.Path / "probe.log").string();
  }
  void TearDown() override { StopProgram(); }
  bool Start(TPtyOptions options = {})
  {
    options.Env.push_back("PROBE_LOG=" + Log);
    if (!StartProgram(ProbePath(), {}, options))
      return false;
    return WaitForText("READY", TimeoutMs(3000));
  }
  std::string LogText() { return ReadFile(Log); }
  TTempDir Dir{"brennick-pty"};
  std::string Log;
};

// Time the process has run on a CPU, in clock ticks.
long CpuTicks(int pid)
{
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; i++) {
    if (i == 14)
      utime = std::stol(field);
    if (i == 15)
      stime = std::stol(field);
  }
  return utime + stime;
}

}  // namespace

TEST_F(ConsolePty, RawWhileRunningAndPutBackAtTheEnd)
{
  ASSERT_TRUE(Start());
  EXPECT_TRUE(TerminalRaw());
  EXPECT_NE(ScreenText().find("size=80x25 at=1,1"), std::string::npos) << ScreenText();
  SendKeys("\x1b[A\x1bOD\x7f");
  ASSERT_TRUE(WaitForText("[0][72][0][75][8]", TimeoutMs(2000))) << ScreenText();
  SendKeys("q");
  ASSERT_TRUE(WaitForExit(TimeoutMs(2000)));
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_NE(ScreenText().find("BYE"), std::string::npos);
  EXPECT_EQ(ProgramErrors(), "");
  EXPECT_EQ(LogText(), "");
}

TEST_F(ConsolePty, StartsWhereTheTerminalsCursorStands)
{
  TPtyOptions options;
  options.TerminalText = "BBS menu\r\n\x1b[4;7H";
  ASSERT_TRUE(Start(options));
  EXPECT_EQ(ScreenRow(4).substr(6, 16), "READY size=80x25") << ScreenText();
  EXPECT_NE(ScreenText().find("at=7,4"), std::string::npos) << ScreenText();
}

TEST_F(ConsolePty, SizeComesFromTheTerminal)
{
  TPtyOptions options;
  options.Cols = 100;
  options.Rows = 30;
  ASSERT_TRUE(Start(options));
  EXPECT_NE(ScreenText().find("size=100x30"), std::string::npos) << ScreenText();
}

TEST_F(ConsolePty, EnterFromTelnetClientsIsOneKey)
{
  ASSERT_TRUE(Start());
  SendKeys(std::string("\r\n\r\0\r", 5));
  SendKeys("x");
  ASSERT_TRUE(WaitForText("[13][13][13][120]", TimeoutMs(2000))) << ScreenText();
}

TEST_F(ConsolePty, ALoneEscapeIsTheEscapeKey)
{
  ASSERT_TRUE(Start());
  SendKeys("\x1b");
  ASSERT_TRUE(WaitForText("[27]", TimeoutMs(2000))) << ScreenText();
  // Function keys are dropped whole, never read as Escape and letters.
  SendKeys("\x1b[15~\x1bOPz");
  ASSERT_TRUE(WaitForText("[27][122]", TimeoutMs(2000))) << ScreenText();
}

TEST_F(ConsolePty, HangupWhileWaitingForAKeyEndsWithinOneSecond)
{
  ASSERT_TRUE(Start());
  PumpOutput(50);
  auto start = std::chrono::steady_clock::now();
  Hangup();
  ASSERT_TRUE(WaitForExit(1000));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  EXPECT_LT(ms, 1000);
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(LogText(), "hangup\n");
  EXPECT_EQ(ProgramErrors(), "");
}

// Interrupt and quit from outside end the call as a hangup does.
TEST_F(ConsolePty, HangupSignalsCutAPauseShort)
{
  for (int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) {
    unlink(Log.c_str());
    TPtyOptions options;
    options.PausePercent = 100;
    ASSERT_TRUE(Start(options));
    SendKeys("p");
    PumpOutput(100);
    auto start = std::chrono::steady_clock::now();
    SignalProgram(sig);
    ASSERT_TRUE(WaitForExit(1000)) << sig;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::steady_clock::now() - start)
                  .count();
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(ExitCode(), 0) << sig;
    EXPECT_EQ(LogText(), "hangup\n") << sig;
    EXPECT_TRUE(TerminalAsAtStart()) << sig;
    // Nothing is drawn once the caller has gone.
    EXPECT_EQ(ScreenText().find("PAUSED"), std::string::npos);
    EXPECT_EQ(ScreenText().find("drawn after"), std::string::npos);
  }
}

TEST_F(ConsolePty, PausesSleepForRealScaledByTheEnvironment)
{
  TPtyOptions options;
  options.PausePercent = 10;  // the probe's 3000 ms become 300
  ASSERT_TRUE(Start(options));
  auto start = std::chrono::steady_clock::now();
  SendKeys("p");
  ASSERT_TRUE(WaitForText("PAUSED", TimeoutMs(2000)));
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  start)
                .count();
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, TimeoutMs(800));
}

TEST_F(ConsolePty, CrashPutsTheTerminalBack)
{
  ASSERT_TRUE(Start());
  SendKeys("s");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  // A sanitizer may take the crash over and exit with its own code.
  EXPECT_TRUE(ExitSignal() == SIGSEGV || ExitCode() != 0);
  EXPECT_TRUE(TerminalAsAtStart());
}

TEST_F(ConsolePty, RunErrorPutsTheTerminalBackThenReports)
{
  ASSERT_TRUE(Start());
  SendKeys("e");
  ASSERT_TRUE(WaitForExit(TimeoutMs(2000)));
  EXPECT_EQ(ExitCode(), 217);
  EXPECT_TRUE(TerminalAsAtStart());
  std::string screen = ScreenText();
  EXPECT_NE(screen.find("An unhandled exception occurred at $"), std::string::npos) << screen;
  EXPECT_NE(screen.find("EInOutError: Disk full"), std::string::npos) << screen;
  EXPECT_EQ(ProgramErrors(), "");
}

// The same whether the query asks for the cursor or measures the screen
// (a pty without a size).
TEST_F(ConsolePty, StartUpIsQuickWhetherOrNotTheTerminalAnswers)
{
  for (bool sized : {true, false})
    for (bool answers : {true, false}) {
      TPtyOptions options;
      options.PtySize = sized;
      options.AnswerCursorQuery = answers;
      auto start = std::chrono::steady_clock::now();
      ASSERT_TRUE(Start(options));
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start)
                    .count();
      EXPECT_LT(ms, TimeoutMs(answers ? 100 : 300)) << answers << sized;
      StopProgram();
    }
}

// A line delivers an arrow's bytes apart: within the wait for the rest of
// the sequence they are still one key, and a lone Escape is the Escape key.
TEST_F(ConsolePty, AnArrowSplitByTheLineIsOneKey)
{
  ASSERT_TRUE(Start());
  SendKeys("xy\x1b");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SendKeys("[");
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  SendKeys("Ac");
  ASSERT_TRUE(WaitForText("[120][121][0][72][99]", TimeoutMs(2000))) << ScreenText();
  SendKeys("\x1b");
  ASSERT_TRUE(WaitForText("[99][27]", TimeoutMs(2000))) << ScreenText();
}

TEST_F(ConsolePty, ALateCursorReportIsNoKey)
{
  TPtyOptions options;
  options.AnswerCursorQuery = false;
  ASSERT_TRUE(Start(options));
  SendKeys("x\x1b[12;40Ry");
  ASSERT_TRUE(WaitForText("[120][121]", TimeoutMs(2000))) << ScreenText();
}

TEST_F(ConsolePty, IdleDoorUsesNoCpu)
{
  ASSERT_TRUE(Start());
  PumpOutput(100);
  long before = CpuTicks(ProgramPid());
  PumpOutput(2000);
  long after = CpuTicks(ProgramPid());
  ASSERT_GE(before, 0);
  EXPECT_LE(after - before, 1);  // a clock tick is 10 ms
}

TEST_F(ConsolePty, BoxCharactersInEitherCharacterSet)
{
  for (bool utf8 : {true, false}) {
    TPtyOptions options;
    options.Utf8 = utf8;
    ASSERT_TRUE(Start(options));
    SendKeys("b");
    ASSERT_TRUE(WaitForText("\xc9\xcd\xbb\xb0\xb1\xb2\xdb", TimeoutMs(2000)))
        << utf8 << ScreenText();
    // UTF-8 mode sends no byte of the code page itself.
    bool rawCp437 = ProgramOutput().find('\xc9') != std::string::npos;
    EXPECT_EQ(rawCp437, !utf8);
    StopProgram();
  }
}

TEST_F(ConsolePty, Utf8KeysArriveAsCodePage437)
{
  ASSERT_TRUE(Start());
  SendKeys("\xc3\xa9\xe2\x82\xac!");  // e acute, a euro sign (none in CP437), !
  ASSERT_TRUE(WaitForText("[130][33]", TimeoutMs(2000))) << ScreenText();
}

namespace {

// Runs the probe with pipes for standard input and output, not a terminal,
// or with both on one socket. closeOutput: the reader of its output goes
// away at once. remote: the caller counts as remote (PROBE_REMOTE).
int RunOnPipes(const std::string& keys, bool closeOutput, const std::string& log,
               std::string& output, bool socket = false, bool remote = false)
{
  int in[2], out[2];
  if (socket) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, in) != 0)
      return -1;
    out[0] = dup(in[1]);
    out[1] = dup(in[0]);
  } else if (pipe(in) != 0 || pipe(out) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    for (int fd = 3; fd < 256; fd++)
      close(fd);
    setenv("PROBE_LOG", log.c_str(), 1);
    if (remote)
      setenv("PROBE_REMOTE", "1", 1);
    std::string emulator = TestEmulator();
    std::string probe = ProbePath();
    if (emulator.empty())
      execl(probe.c_str(), probe.c_str(), nullptr);
    else
      execlp(emulator.c_str(), emulator.c_str(), probe.c_str(), nullptr);
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  if (closeOutput)
    close(out[0]);
  ssize_t n = write(in[1], keys.data(), keys.size());
  (void)n;
  if (socket)
    shutdown(in[1], SHUT_WR);
  close(in[1]);
  if (!closeOutput) {
    char buf[4096];
    while ((n = read(out[0], buf, sizeof buf)) > 0)
      output.append(buf, n);
    close(out[0]);
  }
  int status = 0;
  for (int i = 0; i < 500; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -2;
}

}  // namespace

TEST_F(ConsolePty, NotATerminalTextWithoutMovesOrColours)
{
  std::string output;
  EXPECT_EQ(RunOnPipes("\x1b[Aq", false, Log, output), 0);
  EXPECT_EQ(output, "READY size=80x25 at=1,1\n[0][72]BYE\n");
  EXPECT_EQ(LogText(), "");
}

TEST_F(ConsolePty, EndOfInputIsTheCallerLeaving)
{
  std::string output;
  EXPECT_EQ(RunOnPipes("x", false, Log, output), 0);
  EXPECT_EQ(output, "READY size=80x25 at=1,1\n[120]");
  EXPECT_EQ(LogText(), "hangup\n");
}

TEST_F(ConsolePty, ABrokenPipeIsTheCallerLeavingNotACrash)
{
  std::string output;
  EXPECT_EQ(RunOnPipes("xyz", true, Log, output), 0);
  EXPECT_EQ(LogText(), "hangup\n");
}

// A remote caller on pipes or a socket: the screen's size asked of the
// caller's terminal, moves and colours sent, every line end CR LF, keys
// read as they come, even those that came with the terminal's answer.
TEST_F(ConsolePty, ARemoteCallerWithoutATerminalGetsAnsi)
{
  for (bool socket : {false, true}) {
    SCOPED_TRACE(socket ? "socket" : "pipes");
    std::string output;
    EXPECT_EQ(RunOnPipes("\x1b[24;100Rl\x1b[Aq", false, Log, output, socket, true), 0);
    const std::string query = "\0337\x1b[999;999H\x1b[6n\0338";
    EXPECT_EQ(output.substr(0, query.size()), query);
    EXPECT_NE(output.find("READY size=100x24"), std::string::npos) << output;
    EXPECT_NE(output.find("[0][72]"), std::string::npos) << output;
    EXPECT_NE(output.find("BYE"), std::string::npos) << output;
    EXPECT_NE(output.find("\x1b[", query.size()), std::string::npos) << output;
    EXPECT_GE(std::count(output.begin(), output.end(), '\n'), 8);  // the screen scrolled
    for (size_t i = output.find('\n'); i != std::string::npos; i = output.find('\n', i + 1))
      ASSERT_TRUE(i > 0 && output[i - 1] == '\r') << i << output;
    EXPECT_EQ(LogText(), "");
  }
}

// A pty that reports no size: the start-up query also measures the
// terminal's screen; a terminal that never answers leaves 80 x 25.
TEST_F(ConsolePty, SizeAskedOfTheTerminalWhenThePtyHasNone)
{
  for (bool answers : {true, false}) {
    SCOPED_TRACE(answers);
    TPtyOptions options;
    options.Cols = 90;
    options.Rows = 24;
    options.PtySize = false;
    options.AnswerCursorQuery = answers;
    options.TerminalText = "BBS menu\r\n\x1b[4;7H";
    ASSERT_TRUE(Start(options));
    EXPECT_NE(ScreenText().find(answers ? "size=90x24" : "size=80x25"), std::string::npos)
        << ScreenText();
    SendKeys("x");
    ASSERT_TRUE(WaitForText("[120]", TimeoutMs(2000))) << ScreenText();
    StopProgram();
  }
}
