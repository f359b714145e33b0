// Acceptance run: the league on a bad day. One board's inbox has no room,
// another board has no inbox for a while, the spool holds stray
// directories and forged packets, a fourth board joins late; at the end
// every true result is on every board's table exactly once and no forged
// one anywhere. And a hub that never answers holds the caller at the start
// for one Command_Timeout, not one for each command.
#include "tests/league_fixture.h"

namespace {

using namespace accept;

class LeagueBadDay : public TLeague {
 protected:
  // Makes board b's inbox refuse every packet: a file system with no room
  // left (as root, in a mount namespace of the fetch's own), else no write
  // permission. Returns how.
  std::string BreakInbox(int b)
  {
    fs::path in = Boards[b] / "in";
    std::string fetch = (Boards[b] / "league/brennick-fetch").string();
    std::string conf = (Boards[b] / "league.conf").string();
    if (geteuid() != 0) {
      fs::permissions(in, fs::perms::owner_read | fs::perms::owner_exec);
      return "no write permission";
    }
    if (RunLine("unshare -m true").Status == 0) {
      fs::path shim = Boards[b] / "full-fetch";
      WriteFile(shim,
                "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs -o size=8k full \"$1\" && "
                "head -c 1M /dev/zero >\"$1/.fill\" 2>/dev/null; exec \"$2\" \"$3\" \"$1\"' "
                "sh " +
                    in.string() + " " + fetch + " " + conf + "\n");
      fs::permissions(shim, fs::perms::owner_all);
      WriteFile(Boards[b] / "brennick.ini", BoardIni(b, 20, "league.conf", shim.string()));
      return "no space left";
    }
    // Root without mount namespaces: the fetch's staging place is taken.
    WriteFile(in / ".brennick-fetch", "");
    return "staging place taken";
  }

  void MendInbox(int b)
  {
    fs::path in = Boards[b] / "in";
    fs::permissions(in, fs::perms::owner_all);
    fs::remove(in / ".brennick-fetch");
    WriteFile(Boards[b] / "brennick.ini", BoardIni(b, 20, "league.conf"));
  }

  // A packet in the spool as someone with the hub's files in hand could
  // leave it: text under name, with a signature made by key over signed.
  void Plant(const std::string& name, const std::string& text, const fs::path& key,
             const std::string& signedText)
  {
    fs::path scratch = Temp.Path / "plant" / name;
    fs::create_directories(scratch.parent_path());
    WriteFile(scratch, signedText);
    Shell("ssh-keygen -q -Y sign -n brennick-league -f " + key.string() + " " + scratch.string());
    fs::copy_file(scratch.string() + ".sig", Spool / (name + ".sig"));
    WriteFile(Spool / name, text);
  }
};

TEST_P(LeagueBadDay, EveryResultOnceOnEveryBoard)
{
  fs::create_directories(Spool / "lost+found");
  fs::create_directories(Spool / "zolta-stray-1.ibs");
  std::string how = BreakInbox(1);
  SCOPED_TRACE("beta's inbox: " + how);

  // gamma has no inbox for its game: the door fetches nothing there, and
  // the result still goes out.
  fs::remove(Boards[2] / "in");
  const char* players[3] = {"Ann", "Bea", "Cid"};
  for (int b = 0; b < 3; b++) {
    Play(b, players[b]);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b] << ": sent at once";
  }
  fs::create_directories(Boards[2] / "in");
  EXPECT_EQ(SpoolPackets().size(), 3u) << "each result in the spool once";

  // beta's broken inbox keeps nobody else waiting.
  Visit(0);
  Visit(2);
  for (int b : {0, 2}) {
    for (const char* name : players)
      EXPECT_EQ(RowsNamed(ReadScores(Boards[b] / "brennick.dat"), name), 1)
          << name << " on " << Names[b];
  }
  Visit(1);
  EXPECT_EQ(RowsNamed(ReadScores(Boards[1] / "brennick.dat"), "Ann"), 0)
      << "nothing fits in beta's inbox";
  std::string betaLog = ReadFile(Boards[1] / "brennick.log");
  EXPECT_TRUE(Contains(betaLog, "download command: ")) << betaLog;
  EXPECT_TRUE(Contains(betaLog, "brennick-league: beta: "))
      << "the cause in beta's log: " << betaLog;

  // Forged packets: beta's name signed with gamma's key, and alpha's
  // signature over a packet whose text was changed.
  const std::string forged = "zolta-beta-0f0f0f0f0f0f0f0f.ibs";
  const std::string altered = "zolta-alpha-0e0e0e0e0e0e0e0e.ibs";
  Plant(forged, EncodeLine("ZOLTA^Mal^90000^Beta^1-1-26^0;0f0f0f0f0f0f0f0f"), Key(2),
        EncodeLine("ZOLTA^Mal^90000^Beta^1-1-26^0;0f0f0f0f0f0f0f0f"));
  Plant(altered, EncodeLine("ZOLTA^Mel^90000^Alpha^1-1-26^0;0e0e0e0e0e0e0e0e"), Key(0),
        EncodeLine("ZOLTA^Ned^900^Alpha^1-1-26^0;0e0e0e0e0e0e0e0e"));
  TRun gamma = Fetch(2);
  EXPECT_NE(gamma.Status, 0) << "a refusal is a failure to see in the log";
  for (const std::string& name : {forged, altered})
    EXPECT_TRUE(Contains(gamma.Err, "brennick-league: gamma: verify " + name + ": refused"))
        << gamma.Err;
  EXPECT_EQ(Files(Boards[2] / "in"), std::vector<std::string>{}) << "never moved into the inbox";
  EXPECT_EQ(Fetch(2).Status, 0) << "refused once, then passed over: " << Fetch(2).Err;

  // delta joins late and catches up with everything in the spool.
  Install(3);
  ASSERT_FALSE(HasFatalFailure());
  Join(3);
  Play(3, "Dot");
  ASSERT_FALSE(HasFatalFailure());
  for (const char* name : players)
    EXPECT_EQ(RowsNamed(ReadScores(Boards[3] / "brennick.dat"), name), 1) << name << " on delta";

  // beta's inbox mended: it gets what it missed.
  MendInbox(1);
  for (int round = 0; round < 2; round++)
    for (int b = 0; b < kBoards; b++)
      Visit(b);
  for (int b = 0; b < kBoards; b++) {
    std::vector<TScoreRow> table = ReadScores(Boards[b] / "brennick.dat");
    for (const char* name : {"Ann", "Bea", "Cid", "Dot"})
      EXPECT_EQ(RowsNamed(table, name), 1) << name << " on " << Names[b];
    for (const char* name : {"Mal", "Mel", "Ned"})
      EXPECT_EQ(RowsNamed(table, name), 0) << name << " on " << Names[b];
    EXPECT_TRUE(fs::is_empty(Boards[b] / "out")) << Names[b];
    EXPECT_EQ(Files(Boards[b] / "in"), std::vector<std::string>{}) << Names[b];
  }
}

TEST_P(LeagueBadDay, HungHubHoldsTheStartForOneBudget)
{
  // A packet waits in alpha's out/, and the hub accepts and never answers.
  const int budget = 4;
  WriteFile(Boards[0] / "brennick.ini", BoardIni(0, budget, "silent.conf",
                                                 (Boards[0] / "league/brennick-fetch").string() +
                                                     " " + (Boards[0] / "silent.conf").string() +
                                                     " " + (Boards[0] / "in/").string()));
  Play(0, "Ann");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Files(Boards[0] / "out").size(), 1u);
  auto start = Clock::now();
  ASSERT_TRUE(Start({"-L"}, 0, Boards[0]));
  AnswerName("Sysop");
  ExpectMenu();
  auto held = Clock::now() - start;
  ExitFromMenu();
  StopProgram();
  // Slack for starting the door, well short of a second budget.
  EXPECT_LT(held, std::chrono::seconds(budget) + std::chrono::milliseconds(2500))
      << "held " << std::chrono::duration_cast<std::chrono::milliseconds>(held).count() << " ms";
  EXPECT_EQ(Files(Boards[0] / "out").size(), 1u) << "the packet waits";
}

INSTANTIATE_TEST_SUITE_P(Charsets, LeagueBadDay, ::testing::Values(false), CharsetName);

}  // namespace
