// Acceptance run: the league's hub and scripts without a game. A board's
// key can only put its own packets and get the league's files; the check
// command fails on each thing that would make a send or a fetch fail, with
// one line saying which; the spool keeps packets for the league's
// retention; packet names are checked strictly.
#include "tests/league_fixture.h"

#include <functional>

namespace {

using namespace accept;

// A command line calling the shared shell library as the scripts call it.
std::string LibraryLine(const std::string& call)
{
  // The call sits inside single quotes, so it may use double quotes for its arguments but must
  // hold no single quote itself; the outer shell then leaves it alone and the inner sh parses it.
  return "sh -c '. " + (TestDataDir() / "league/brennick-league.sh").string() + "; " + call + "'";
}

// The exit status of a call of the shared shell library.
int Library(const std::string& call)
{
  // The call's own output is thrown away, so the number printed by echo is all that atoi gets to
  // read.
  return atoi(Shell(LibraryLine(call) + " >/dev/null 2>&1; echo $?").c_str());
}

// Each name goes through two functions that judge differently: one tests the whole name, the other
// only reads the board out of it. So "zolta-cape-1.ibs.sig" is no packet, yet still gives "cape".
// A board has at most 12 letters here: "abcdefghijkl" passes, and one letter more fails both.
TEST(LeagueNames, OnlyStrictPacketNamesPass)
{
  struct {
    const char* Name;
    bool Packet;
    const char* Board;  // empty: no board read from it
  } cases[] = {
      {"zolta-caperock-4f1c09a2d6b3e871.ibs", true, "caperock"},
      {"zolta-abcdefghijkl-9.ibs", true, "abcdefghijkl"},
      {"zolta-abcdefghijklm-9.ibs", false, ""},
      {"zolta-Cape-1.ibs", false, ""},
      {"zolta--1.ibs", false, ""},
      {"zolta-cape-.ibs", false, "cape"},
      {"zolta-cape-1.IBS", false, "cape"},
      {"zolta-cape-1.ibs.sig", false, "cape"},
      {"zolta-cape-a-1.ibs", false, "cape"},
      {"zolta-cape-1 2.ibs", false, "cape"},
      {"../zolta-cape-1.ibs", false, "cape"},
      {"zolta-cape-1/../x.ibs", false, ""},
      {"zolta-cape-$(id).ibs", false, "cape"},
      {"zolta-cape", false, ""},
      {"cape-1.ibs", false, ""},
  };
  for (const auto& c : cases) {
    // The double quotes are for the inner sh: they keep "zolta-cape-1 2.ibs" one argument instead
    // of two.
    std::string name = std::string("\"") + c.Name + "\"";
    // A refusal must be exactly 1. Any other failure, such as 127 for a function the shell can't
    // find, does not count as one.
    EXPECT_EQ(Library("league_is_packet_name " + name + " .ibs"), c.Packet ? 0 : 1) << c.Name;
    std::string board = Shell(LibraryLine("league_board_of " + name) + " 2>/dev/null");
    // Where no board is expected the output must be empty, without even a blank line.
    EXPECT_EQ(board, *c.Board ? std::string(c.Board) + "\n" : "") << c.Name;
  }
  // Quoted, the star arrives as a literal ending; taken as a pattern it would match any name.
  EXPECT_EQ(Library("league_is_packet_name zolta-cape-1.ibs \"*\""), 1)
      << "the ending is checked too";
  EXPECT_EQ(Library("league_is_packet_name zolta-cape-1.txt .txt"), 0);
}

// The scripts run under any POSIX shell: dash on Debian, others elsewhere.
TEST(LeagueScripts, PosixShellWithoutWarnings)
{
  if (!Tool("/usr/bin/shellcheck"))
    GTEST_SKIP() << "shellcheck is not installed";
  std::string dir = (TestDataDir() / "league").string();
  // The status is printed after shellcheck's own output, so "0\n" alone proves both that it
  // succeeded and that it said nothing. Findings below warning level don't count.
  std::string out = Shell(
      "cd " + dir +
      " && shellcheck -s sh -x -S warning brennick-send brennick-fetch "
      "brennick-hub brennick-league.sh brennick-check.sh brennick-ftn-send "
      "brennick-ftn-fetch brennick-ftn-hub brennick-ftn.sh brennick-ftn-check.sh 2>&1; echo $?");
  EXPECT_EQ(out, "0\n") << out;
}

// Boards are picked by index, 0 being alpha and 1 beta. Packets that only have to be in the spool
// go through the shipped script; requests the script would not make are sent directly with
// Request.
class LeagueHub : public TLeague {
 protected:
  // A packet of board b's door in its out/, sent with the shipped script.
  std::string SendPacket(int b, const std::string& id, const std::string& player)
  {
    // The id is used twice, in the file name and after the semicolon of the encoded line, so
    // different ids give different packets even for the same player.
    std::string name = "zolta-" + std::string(Names[b]) + "-" + id + ".ibs";
    fs::path packet = Boards[b] / "out" / name;
    WriteFile(packet, EncodeLine("ZOLTA^" + player + "^500^X^1-1-26^0;" + id));
    TRun send = Script(b, "brennick-send", packet.string());
    EXPECT_EQ(send.Status, 0) << send.Err;
    fs::remove(packet);
    return name;
  }
  std::string Digest(const fs::path& file) const
  {
    // Reading from standard input makes sha256sum print the digest and a dash; cut keeps the 64
    // hex digits and substr drops the newline, which must not end up in a request.
    return Shell("sha256sum <" + file.string() + " | cut -c1-64").substr(0, 64);
  }
};

TEST_P(LeagueHub, ABoardKeyCanOnlyPutItsOwnAndGet)
{
  std::string alphas = SendPacket(0, "00000000000000a1", "Ann");
  std::string before = ReadFile(Spool / alphas);
  fs::path other = Temp.Path / "other.ibs";
  WriteFile(other, "not Ann's\n");
  std::string digest = Digest(other);
  // The digest in these puts is the true one of the file sent along, so they can only be refused
  // for the name, not for damaged content.
  for (const std::string& request :
       std::vector<std::string>{"",
                                "sh",
                                "sh -c id",
                                "bash -i",
                                "rm -f " + (Spool / alphas).string(),
                                "scp -t " + Spool.string(),
                                "rsync --server -t . " + Spool.string(),
                                "put " + alphas + " " + digest,
                                "put " + alphas + ".sig " + digest,
                                "put zolta-beta-1.ibs/../../x " + digest,
                                "put ../zolta-beta-1.ibs " + digest,
                                "get ../allowed_signers",
                                "get /etc/passwd",
                                "get " + alphas + ";id",
                                "get *",
                                "list;id",
                                "list x",
                                "check now",
                                "pack",
                                "pack ../allowed_signers",
                                "pack " + alphas + " /etc/passwd"}) {
    TRun run = Request(1, request, other.string());
    EXPECT_NE(run.Status, 0) << "[" << request << "] was allowed";
    // The prefix shows that the hub's script answered beta; a failed ssh connection would also
    // give a nonzero status.
    EXPECT_TRUE(Contains(run.Err, "brennick-league: beta: hub ")) << request << ": " << run.Err;
  }
  // The -tt forces a terminal. A shell reading /dev/null would meet end of file and exit 0, so a
  // nonzero status means none was given.
  TRun tty = RunLine(SshAs(1, "-tt") + " </dev/null");
  EXPECT_NE(tty.Status, 0) << "no shell for a board's key";
  EXPECT_EQ(ReadFile(Spool / alphas), before) << "alpha's packet untouched";

  // A board's own name: stored once, the same bytes again succeed, other
  // bytes never replace it.
  EXPECT_EQ(Request(1, "put zolta-beta-1.ibs " + digest, other.string()).Status, 0);
  EXPECT_EQ(Request(1, "put zolta-beta-1.ibs " + digest, other.string()).Status, 0);
  fs::path changed = Temp.Path / "changed.ibs";
  WriteFile(changed, "changed\n");
  // The digest matches the new bytes, so the refusal comes from the name being taken, not from a
  // broken transfer.
  TRun overwrite = Request(1, "put zolta-beta-1.ibs " + Digest(changed), changed.string());
  EXPECT_NE(overwrite.Status, 0);
  EXPECT_TRUE(Contains(overwrite.Err, "already in the spool")) << overwrite.Err;
  EXPECT_EQ(ReadFile(Spool / "zolta-beta-1.ibs"), "not Ann's\n");
  // A signature sent again with other bytes (a send that failed after it)
  // replaces the earlier one only until its packet is there.
  EXPECT_EQ(Request(1, "put zolta-beta-3.ibs.sig " + digest, other.string()).Status, 0);
  EXPECT_EQ(Request(1, "put zolta-beta-3.ibs.sig " + Digest(changed), changed.string()).Status, 0);
  EXPECT_EQ(ReadFile(Spool / "zolta-beta-3.ibs.sig"), "changed\n");
  EXPECT_EQ(Request(1, "put zolta-beta-3.ibs " + digest, other.string()).Status, 0);
  EXPECT_NE(Request(1, "put zolta-beta-3.ibs.sig " + digest, other.string()).Status, 0);
  EXPECT_EQ(ReadFile(Spool / "zolta-beta-3.ibs.sig"), "changed\n");
  // Cut off on the way: the digest does not match, nothing is stored.
  TRun cut = Request(1, "put zolta-beta-2.ibs " + digest, changed.string());
  EXPECT_TRUE(Contains(cut.Err, "incomplete")) << cut.Err;
  EXPECT_FALSE(fs::exists(Spool / "zolta-beta-2.ibs"));
  EXPECT_EQ(Files(Spool), (std::vector<std::string>{alphas, alphas + ".sig", "zolta-beta-1.ibs",
                                                    "zolta-beta-3.ibs", "zolta-beta-3.ibs.sig"}));
  // A put that escaped the spool with "../" would have left its file here.
  EXPECT_EQ(Files(Hub), (std::vector<std::string>{"allowed_signers"}));
}

TEST_P(LeagueHub, CheckFailsOnWhatWouldFailASend)
{
  TRun ok = Check(0);
  ASSERT_EQ(ok.Status, 0) << ok.Err;
  // The settings named without a directory are read from the one it runs in.
  TRun here = RunLine("cd " + Boards[0].string() + " && league/brennick-send league.conf --check");
  EXPECT_EQ(here.Status, 0) << here.Err;
  // fs::remove takes away a directory only while it is empty, so in/ and out/ must hold nothing
  // during this test.
  fs::path in = Boards[0] / "in";
  // Kept so that mending restores the exact bytes. The "signer missing" case drops the first line,
  // which is alpha's.
  std::string signers = ReadFile(Hub / "allowed_signers");
  std::string hosts = ReadFile(Ssh / "known_hosts");
  struct TCase {
    const char* What;
    std::function<void()> Break, Mend;
    const char* Said;
  };
  std::vector<TCase> cases = {
      {"hub down", [&] { StopHub(); }, [&] { ASSERT_EQ(StartHub(), ""); }, "Connection refused"},
      {"host key unknown", [&] { WriteFile(Ssh / "known_hosts", ""); },
       [&] { WriteFile(Ssh / "known_hosts", hosts); }, "Host key verification failed"},
      {"signer missing",
       [&] { WriteFile(Hub / "allowed_signers", signers.substr(signers.find('\n') + 1)); },
       [&] { WriteFile(Hub / "allowed_signers", signers); }, "no line for alpha"},
      {"spool missing", [&] { fs::rename(Spool, Hub / "gone"); },
       [&] { fs::rename(Hub / "gone", Spool); }, "no spool directory"},
      {"no inbox", [&] { fs::remove(in); }, [&] { fs::create_directory(in); },
       "no incoming directory"},
      {"no outbox", [&] { fs::remove(Boards[0] / "out"); },
       [&] { fs::create_directory(Boards[0] / "out"); }, "no outgoing directory"},
      {"key open to others",
       [&] { fs::permissions(Key(0), fs::perms::others_read, fs::perm_options::add); },
       [&] { fs::permissions(Key(0), fs::perms::others_read, fs::perm_options::remove); },
       "readable by others"},
  };
  // Root ignores permission bits, so an unwritable spool would not stop it, while only root can
  // give the inbox to another user. Each kind of run gets the case it can produce.
  if (geteuid() == 0) {
    cases.push_back({"inbox of another user", [&] { Shell("chown 65534 " + in.string()); },
                     [&] { Shell("chown 0 " + in.string()); }, "not owned by"});
  } else {
    cases.push_back(
        {"spool unwritable",
         [&] { fs::permissions(Spool, fs::perms::owner_write, fs::perm_options::remove); },
         [&] { fs::permissions(Spool, fs::perms::owner_write, fs::perm_options::add); },
         "cannot write into"});
  }
  for (const TCase& c : cases) {
    c.Break();
    TRun run = Check(0);
    // Mended before anything is judged, so a failed expectation does not leave the next case
    // broken as well.
    c.Mend();
    // A failed ASSERT inside a Mend only returns from that lambda; this stops the test itself, for
    // example when the hub does not start again.
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(run.Status, 0) << c.What;
    EXPECT_TRUE(Contains(run.Err, c.Said)) << c.What << ": " << run.Err;
    // rfind with position 0 matches only at the very start of the text.
    EXPECT_EQ(run.Err.rfind("brennick-league: alpha: check", 0), 0u) << c.What << ": " << run.Err;
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1) << c.What << ": " << run.Err;
  }
  EXPECT_EQ(Check(0).Status, 0) << Check(0).Err;
  EXPECT_EQ(Files(Spool), std::vector<std::string>{}) << "the check's writes are gone";
}

TEST_P(LeagueHub, SpoolKeepsPacketsForTheRetention)
{
  std::string old = SendPacket(0, "0000000000000001", "Ann");
  std::string young = SendPacket(0, "0000000000000002", "Bea");
  // Beta must have seen both packets before one is pruned, or the later look at league.seen would
  // prove nothing about forgetting.
  EXPECT_EQ(Fetch(1).Status, 0);
  for (const std::string& file : {old, old + ".sig"})
    Shell("touch -d '31 days ago' " + (Spool / file).string());
  for (const std::string& file : {young, young + ".sig"})
    Shell("touch -d '29 days ago' " + (Spool / file).string());
  // Any put prunes: 30 days by default.
  std::string fresh = SendPacket(2, "0000000000000003", "Cid");
  // The put came from the third board, yet alpha's packet went: pruning goes by age, whoever
  // sends. 31 days is over the limit of 30, 29 is not.
  EXPECT_EQ(SpoolPackets(), (std::vector<std::string>{young, fresh}));
  EXPECT_FALSE(fs::exists(Spool / (old + ".sig")));
  EXPECT_EQ(Fetch(1).Status, 0);
  EXPECT_EQ(ReadFile(Boards[1] / "league.seen"), young + "\n" + fresh + "\n")
      << "what the spool let go is forgotten";
  WriteFile(Hub / "hub.conf", "RETENTION_DAYS=10\n");
  SendPacket(2, "0000000000000004", "Dan");
  // With 10 days the 29-day-old packet goes too, leaving Cid's and Dan's.
  EXPECT_EQ(SpoolPackets().size(), 2u) << "the hub's own setting";
}

// One value is enough, as no door draws a screen here; without an instantiation the TEST_P cases
// would not run.
INSTANTIATE_TEST_SUITE_P(Charsets, LeagueHub, ::testing::Values(false), CharsetName);

}  // namespace
