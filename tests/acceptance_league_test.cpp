// Acceptance run: a league of three boards over a real ssh server on
// 127.0.0.1, with the shipped scripts. Results cross between all three
// and are ranked once everywhere, through a hub that goes down, a hub that
// never answers, and a packet that arrives half-written.
#include "tests/league_fixture.h"

namespace {

using namespace accept;

class League : public TLeague {
 protected:
  // Packets written in place are read once they have rested for the settle
  // time (BRENNICK_SETTLE_MS, shortened from the 3 s a live board waits).
  static constexpr int kSettleMs = 300;
  void SetUp() override
  {
    setenv("BRENNICK_SETTLE_MS", std::to_string(kSettleMs).c_str(), 1);
    TLeague::SetUp();
  }
  static void Settle() { std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs + 200)); }
};

TEST_P(League, ResultsCrossOnceThroughABadDay)
{
  TRun check = Check(0);
  ASSERT_EQ(check.Status, 0) << "the check command tests the link: " << check.Err;
  TRun fetch = Fetch(1);
  EXPECT_EQ(fetch.Status, 0) << "an empty spool is success: " << fetch.Err;

  // A normal day: one game on every board.
  const char* players[3] = {"Ann", "Bea", "Cid"};
  for (int b = 0; b < 3; b++) {
    Play(b, players[b]);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b] << ": sent at once";
  }

  // The hub goes down while a game ends: the packet waits, and goes at
  // the board's next start once the hub is back.
  StopHub();
  Play(0, "Dan");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(Files(Boards[0] / "out").size(), 1u) << "kept while the hub is down";
  ASSERT_EQ(StartHub(), "");
  Visit(0);
  EXPECT_TRUE(fs::is_empty(Boards[0] / "out")) << "sent once the hub is back";

  // A hub that accepts and never answers: the upload is cut off at the
  // limit, the caller is told, the packet waits.
  WriteFile(Boards[2] / "brennick.ini", BoardIni(2, 2, "silent.conf"));
  auto start = Clock::now();
  Play(2, "Eve");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(Sent("Sending scores...")) << "the caller saw the slow command";
  EXPECT_EQ(Files(Boards[2] / "out").size(), 1u) << "kept after the cut";
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30)) << "ssh alone would wait 60 s";

  // The next start offers Eve's packet to the silent hub before the menu;
  // the caller hangs up meanwhile: the command ends, the door exits at
  // once, the packet waits.
  WriteFile(Boards[2] / "brennick.ini", BoardIni(2, 60, "silent.conf"));
  ASSERT_TRUE(Start({"-L"}, 0, Boards[2]));
  AnswerName("Fay");
  ASSERT_TRUE(WaitForText("Sending scores...", TimeoutMs(10000))) << Shown();
  auto hangup = Clock::now();
  Hangup();
  ASSERT_TRUE(WaitForExit(TimeoutMs(1000))) << "still running after the hangup";
  EXPECT_LT(Clock::now() - hangup, std::chrono::milliseconds(TimeoutMs(1000)));
  EXPECT_EQ(ExitCode(), 0);
  StopProgram();
  // Killed before the door left: this board's ssh to the silent hub is gone.
  const std::string silentSsh = "pgrep -d, -f '[s]sh -p " + std::to_string(SilentPort) +
                                " .*" + Key(2).string() + "' || true";
  std::string left = Shell(silentSsh);
  EXPECT_EQ(left, "") << "the upload command outlived the door: "
                      << Shell("ps -o pid,ppid,pgid,sid,stat,etimes,args -p " + left);
  EXPECT_EQ(Files(Boards[2] / "out").size(), 1u) << "Eve's packet waits";
  WriteFile(Boards[2] / "brennick.ini", BoardIni(2, 20, "league.conf"));

  // A packet written in place into beta's inbox, caught half-way.
  const std::string zed = EncodeLine("ZOLTA^Zed^15000^Elsewhere^1-1-26^0;5eed5eed5eed5eed");
  const fs::path half = Boards[1] / "in/zed.ibs";
  WriteFile(half, zed.substr(0, 18));
  Settle();
  Visit(1);
  ASSERT_TRUE(fs::exists(half)) << "left for the next start";
  EXPECT_EQ(RowsNamed(ReadScores(Boards[1] / "brennick.dat"), "Zed"), 0);
  WriteFile(half, zed);

  // Everyone's next starts: what waits goes, what came is ranked.
  Settle();
  for (int round = 0; round < 2; round++)
    for (int b = 0; b < 3; b++)
      Visit(b);
  for (int b = 0; b < 3; b++) {
    std::vector<TScoreRow> table = ReadScores(Boards[b] / "brennick.dat");
    for (const char* name : {"Ann", "Bea", "Cid", "Dan", "Eve"})
      EXPECT_EQ(RowsNamed(table, name), 1) << name << " on " << Names[b];
    EXPECT_EQ(RowsNamed(table, "Zed"), b == 1 ? 1 : 0) << Names[b];
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b];
    EXPECT_EQ(Files(Boards[b] / "in"), std::vector<std::string>{}) << Names[b];
  }
  EXPECT_EQ(SpoolPackets().size(), 5u) << "each result once in the spool";
}

INSTANTIATE_TEST_SUITE_P(Charsets, League, ::testing::Values(false), CharsetName);

}  // namespace
