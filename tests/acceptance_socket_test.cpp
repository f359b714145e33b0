// Acceptance run, part fourteen: the caller's line handed over as a
// socket. A BBS that shares the caller's telnet socket names it in
// door32.sys (comm type 2, the descriptor on line 2) and the door plays the
// whole call on it as a telnet peer, its standard input and output unused.
// A drop file naming anything but a socket keeps standard I/O. A host that
// cannot share its socket has the door connect to a port, bridged by socat.
#include "tests/acceptance.h"

#include "game/play.h"
#include "tests/kit/net.h"

#include <unistd.h>

namespace {

using namespace accept;

const std::string IAC = "\xff", WILL = "\xfb", DO = "\xfd", SB = "\xfa", SE = "\xf0", NOP = "\xf1";
const std::string ECHO_ = "\x01", SGA = "\x03", NAWS = "\x1f";
using namespace std::string_literals;

class Socket : public TDoorTest {
 protected:
  // door32.sys for Rita on node 1, comm type 2 and handle on lines 1 and 2;
  // her name ends in CP437 255 (a no-break space).
  void WriteDropFile(const std::string& handle)
  {
    WriteFile(Work / "door32.sys", "2\n" + handle +
                                       "\n38400\nSome BBS 1.12\n3\nRita Remote\nRita\xff\n"
                                       "100\n45\n1\n1\n");
  }

  bool StartOn(TWire wire, const std::string& emulator = TestEmulator(),
               const std::string& program = {}, const std::vector<std::string>& args = {"door32.sys"})
  {
    TPtyOptions options;
    options.Utf8 = Utf8();
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    options.Wire = wire;
    options.Emulator = emulator;
    return StartProgram(program.empty() ? (Home / "brennick").string() : program, args, options);
  }

  std::vector<std::string> Events()
  {
    std::vector<std::string> events;
    for (const TLogLine& line : ReadLog(Home / "brennick.log"))
      events.push_back(line.Event);
    return events;
  }

  std::string StartEvent(const std::string& line) const
  {
    return "start: door32.sys door32.sys" + line + ", terminal 80x25, " +
           (Utf8() ? "utf8" : "cp437");
  }
};

// The whole call on the inherited socket: the door offers to echo and to
// suppress go-ahead, the caller's option talk is no key, CR LF and CR NUL
// are one Enter each, 255 goes out doubled, a game is dealt, and the
// caller's close is a hangup that records the game as quit. Nothing ever
// comes on standard output.
TEST_P(Socket, AWholeCallOnTheSocketTheDropFileNames)
{
  const int first = FirstWin();
  WriteDropFile("5");
  ASSERT_TRUE(StartOn(TWire::DoorSocket));
  ExpectMenu();
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(ProgramOutput().substr(0, 6), IAC + WILL + ECHO_ + IAC + WILL + SGA);

  // A client's answers and its window size, among no keys: the menu stays.
  const TScreen menu = TerminalScreen();
  SendKeys(IAC + DO + ECHO_ + IAC + DO + SGA + IAC + WILL + NAWS + IAC + SB + NAWS +
           "\x00\x50\x00\x19"s + IAC + SE + IAC + NOP);
  ASSERT_TRUE(WaitIdle());
  EXPECT_EQ(ScreenDifferences(menu, TerminalScreen()), "");

  // The status screen shows the name; CR LF leaves it with one Enter.
  ASSERT_TRUE(KeysWhenIdle("U"));
  ASSERT_TRUE(WaitForText("Name : Rita\xff", TimeoutMs(5000))) << Shown();
  EXPECT_NE(ProgramOutput().find("Rita\xff\xff"), std::string::npos);
  EXPECT_EQ(ProgramOutput().find("Rita\xff\xff\xff"), std::string::npos);
  ASSERT_TRUE(KeysWhenIdle("\r\n"));
  ExpectMenu();
  ASSERT_FALSE(HasFatalFailure());

  // CR NUL takes the first entry: an Arcade game.
  const std::vector<TScoreRow> before = ReadScores(ScoreFile());
  Mode = kModeArcade;
  Masks.clear();
  Game = ReplayGame(Seed, Mode, Masks);
  ASSERT_TRUE(KeysWhenIdle("\r\0"s));
  ExpectTable();
  Draw(first);
  ExpectTable();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_GE(Game.Score, 100);

  ::Hangup();
  ASSERT_TRUE(WaitForExit(TimeoutMs(3000))) << "still running after the hangup";
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ExitSignal(), 0);
  EXPECT_EQ(ProgramErrors(), "");
  EXPECT_EQ(StdoutBytes(), "");
  ExpectRecordedFirst(before, {"Rita\xff", Game.Score, Today(), kModeArcade, "Local"});
  const std::vector<std::string> want = {
      StartEvent(", socket 5 (telnet)"),
      "hangup: the line closed",
      "game quit at hangup: Arcade, cash " + std::to_string(Game.Score) + ", rank 1",
  };
  EXPECT_EQ(Events(), want);
}

// Line 2 names no socket (standard error, a pipe here; a descriptor not
// open; -1): the call goes on standard I/O as before, and the log names
// no socket.
TEST_P(Socket, ADescriptorThatIsNoSocketKeepsStandardIo)
{
  for (const char* handle : {"2", "9", "-1"}) {
    SCOPED_TRACE(handle);
    fs::remove(Home / "brennick.log");
    WriteDropFile(handle);
    ASSERT_TRUE(StartOn(TWire::Pipes));
    ExpectMenu();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(ProgramOutput().find(IAC + WILL), std::string::npos);
    ASSERT_TRUE(KeysWhenIdle(kEnd + kEnter));
    ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
    EXPECT_EQ(ExitCode(), 0);
    const std::vector<std::string> events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events[0], StartEvent(""));
    StopProgram();
  }
}

// The guide's recipe for a host whose door connects to a port: the host
// listens, socat connects to it and runs the door on a pty, and the caller
// reaches the menu over the connection and leaves by Exit.
TEST_P(Socket, TheSocatBridgeToAListeningHost)
{
  int port = -1;
  int listener = SilentListener(port);
  ASSERT_GE(listener, 0);
  WriteDropFile("-1");
  std::string door = (Home / "brennick").string() + " door32.sys";
  if (UnderEmulator())
    door = TestEmulator() + " " + door;
  ASSERT_TRUE(StartOn(TWire::Pipes, "", "socat",
                      {"TCP:127.0.0.1:" + std::to_string(port),
                       "EXEC:" + door + ",pty,setsid,ctty,raw,echo=0"}));
  int caller = AcceptWithin(listener, TimeoutMs(5000));
  close(listener);
  ASSERT_GE(caller, 0) << "socat never connected";
  TakeCallerLine(caller);
  ExpectMenu();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(KeysWhenIdle(kEnd + kEnter));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(Events().at(0), StartEvent(""));
}

class SocketLimits : public Socket {
 protected:
  std::string Ini() override { return "[Main]\nInactivity=1\n"; }
};

// A caller on the socket who stops reading in the middle of a game: once
// nothing has gone for the inactivity limit (a shortened minute), the door
// records the game as quit, logs why and exits 0. The pauses run, so the
// draw's animation writes more than the socket holds.
TEST_P(SocketLimits, ASocketThatTakesNoOutputEndsAtTheInactivityLimit)
{
  const int minuteMs = TimeoutMs(2000);
  WriteDropFile("5");
  PlayUntilTheLineTakesNoOutput(TWire::DoorSocket, minuteMs);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(StdoutBytes(), "");
  std::vector<std::string> events = Events();
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[events.size() - 2], "inactivity: the line took no output for 1 minute");
  EXPECT_EQ(events.back(), "game quit at the inactivity limit: Arcade, cash 0, not ranked");
}

// No key on the socket for the inactivity limit: the goodbye goes out on
// it, the call ends with 0.
TEST_P(SocketLimits, NoKeyOnTheSocketEndsAtTheInactivityLimit)
{
  const int minuteMs = TimeoutMs(1000);
  WriteDropFile("5");
  TPtyOptions options;
  options.Utf8 = Utf8();
  options.WorkDir = Work.string();
  options.Wire = TWire::DoorSocket;
  options.Env = {"BRENNICK_MINUTE_MS=" + std::to_string(minuteMs)};
  ASSERT_TRUE(StartProgram((Home / "brennick").string(), {"door32.sys"}, options));
  ExpectMenu();
  ASSERT_TRUE(WaitForExit(minuteMs + TimeoutMs(5000))) << Shown();
  EXPECT_EQ(ExitCode(), 0);
  EXPECT_EQ(ScreenRow(1), PadTo("No key for 1 minute: goodbye!"));
  EXPECT_EQ(StdoutBytes(), "");
  EXPECT_EQ(Events().back(), "inactivity: no key for 1 minute");
}

INSTANTIATE_TEST_SUITE_P(Charsets, SocketLimits, ::testing::Values(false), CharsetName);

// CP437 only: a UTF-8 line carries no byte 255.
INSTANTIATE_TEST_SUITE_P(Charsets, Socket, ::testing::Values(false), CharsetName);

}  // namespace
