#include "scores/ibbs.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <chrono>
#include <cstdio>
#include <set>

#include "base/log.h"
#include "base/random.h"
#include "base/strutil.h"
#include "base/testing/tempdir.h"
#include "scores/config.h"
#include "scores/testing/test_support.h"

namespace {

TScoreRecord Bob()
{
  TScoreRecord r;
  r.Name = "Bob";
  r.Cash = 1500;
  r.Date = "5-3-25";
  r.Mode = 0;
  r.Bbs = "Local";
  return r;
}

const char kBobLine[] = "ZOLTA^Bob^1500^Local^5-3-25^0;";

std::vector<std::string> Names(const std::string& dir)
{
  return DirNames(dir);
}

bool HaveTool(const std::string& name)
{
  return Shell("command -v " + name + " >/dev/null 2>&1 && echo yes") == "yes\n";
}

TEST(Base64, BothWaysAndLenient)
{
  struct {
    const char* Plain;
    const char* Encoded;
  } vectors[] = {{"", ""},
                 {"f", "Zg=="},
                 {"fo", "Zm8="},
                 {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="},
                 {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"},
                 {kBobLine, "Wk9MVEFeQm9iXjE1MDBeTG9jYWxeNS0zLTI1XjA7"}};
  for (const auto& v : vectors) {
    EXPECT_EQ(v.Encoded, EncodeBase64(v.Plain)) << v.Plain;
    EXPECT_EQ(v.Plain, DecodeBase64(v.Encoded)) << v.Encoded;
  }
  // Characters outside the alphabet are passed over; "=" ends the data.
  EXPECT_EQ("foobar", DecodeBase64(" Zm9v\tYm*Fy\r"));
  EXPECT_EQ("fo", DecodeBase64("Zm8=Zm9v"));
  EXPECT_EQ("", DecodeBase64("!!!"));
  std::string all;
  for (int i = 0; i < 256; i++)
    all += static_cast<char>(i);
  EXPECT_EQ(all, DecodeBase64(EncodeBase64(all)));
  EXPECT_EQ(std::string::npos,
            EncodeBase64(all).find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
}

TEST(RecordLine, JoinsTheFieldsAsCutBehindTheTag)
{
  EXPECT_EQ(kBobLine, RecordLine(Bob()));
  TScoreRecord r = Bob();
  r.Cash = -42;
  r.Mode = 2;
  r.Name = std::string(35, 'x');
  EXPECT_EQ("ZOLTA^" + std::string(30, 'x') + "^-42^Local^5-3-25^2;", RecordLine(r));
}

// Packet lines split at "^", fields counted from 1, a missing field empty.
TEST(RecordLine, SplitsFieldsOfReceivedLines)
{
  struct {
    const char* Line;
    const char* Name;
    int32_t Cash;
    const char* Bbs;
    const char* Date;
    int Mode;
  } cases[] = {
      {kBobLine, "Bob", 1500, "Local", "5-3-25", 0},
      {"ZOLTA^Ann^-7^Far BBS^1-1-25^2;", "Ann", -7, "Far BBS", "1-1-25", 2},
      {"ZOLTA^Ann^12^B^D^2", "Ann", 12, "B", "D", 2},     // no ";": field taken whole
      {"ZOLTA^Ann^12^B^D^258;", "Ann", 12, "B", "D", 2},  // low 8 bits
      {"ZOLTA^Ann^12^B^D^1;tail", "Ann", 12, "B", "D", 1},
      {"ZOLTA^Ann^12x^B^D^x;", "Ann", 0, "B", "D", 0},  // not numbers
      {"ZOLTA^Ann", "Ann", 0, "", "", 0},               // fields missing
      {"ZOLTA^^5^^^;", "", 5, "", "", 0},               // empty fields
      // A "^" inside a name shifts the later fields.
      {"ZOLTA^Bo^b^1500^Local^5-3-25^0;", "Bo", 0, "1500", "Local", 0},
  };
  for (const auto& c : cases) {
    TScoreRecord r = RecordFromLine(c.Line);
    EXPECT_EQ(c.Name, r.Name) << c.Line;
    EXPECT_EQ(c.Cash, r.Cash) << c.Line;
    EXPECT_EQ(c.Bbs, r.Bbs) << c.Line;
    EXPECT_EQ(c.Date, r.Date) << c.Line;
    EXPECT_EQ(c.Mode, r.Mode) << c.Line;
  }
  TScoreRecord r = RecordFromLine("ZOLTA^" + std::string(40, 'n') + "^1^" + std::string(50, 'b') +
                                  "^" + std::string(20, 'd') + "^0;");
  EXPECT_EQ(30u, r.Name.size());
  EXPECT_EQ(40u, r.Bbs.size());
  EXPECT_EQ(15u, r.Date.size());
}

TEST(SplitCommandLine, WordsAndQuotes)
{
  using W = std::vector<std::string>;
  struct {
    const char* Line;
    W Want;
  } cases[] = {
      {"cp /a/zolta-1.ibs /b/", W{"cp", "/a/zolta-1.ibs", "/b/"}},
      {"  cp\t a \r\n b  ", W{"cp", "a", "b"}},
      {"", W{}},
      {" \t ", W{}},
      {"\"/opt/my tools/send\" x", W{"/opt/my tools/send", "x"}},
      {"'/opt/my tools/send' 'a b'", W{"/opt/my tools/send", "a b"}},
      {"rsync -e \"ssh -p 2222\" f", W{"rsync", "-e", "ssh -p 2222", "f"}},
      {"tool --dir=\"a b\" c", W{"tool", "--dir=a b", "c"}},
      {"say \"it's\" ''", W{"say", "it's", ""}},
      {"echo hi > out | cat $HOME *", W{"echo", "hi", ">", "out", "|", "cat", "$HOME", "*"}},
      {"open \"never closed", W{"open", "never closed"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, SplitCommandLine(c.Line)) << c.Line;
}

class Exchange : public TempHome {
 protected:
  std::string In, Out, Sent;

  void SetUp() override
  {
    TempHome::SetUp();
    In = Home + "in/";
    Out = Home + "out/";
    Sent = Home + "sent/";
    mkdir(In.c_str(), 0755);
    mkdir(Out.c_str(), 0755);
    mkdir(Sent.c_str(), 0755);
    Randomize(3);
    CreateScoreFile();
    PacketSettleMs = 0;
    CommandTimeout = 60;
    SetCommandWatch(nullptr);
  }

  void Packet(const std::string& name, const std::string& content)
  {
    WriteFile(In + name, content);
  }

  std::vector<TScoreRecord> Table()
  {
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    return std::vector<TScoreRecord>(table, table + kScoreRanks);
  }

  int RankOf(const std::string& name)
  {
    std::vector<TScoreRecord> table = Table();
    for (int r = 0; r < kScoreRanks; r++)
      if (table[r].Name == name)
        return r + 1;
    return 0;
  }
};

TEST_F(Exchange, RunExternalStartsWithoutShellAndInputFromDevNull)
{
  RunExternal("echo hi > " + Home + "redirected");
  EXPECT_FALSE(Exists(Home + "redirected"));
  WriteFile(Home + "input", "stale");
  RunExternal("cp /dev/stdin " + Home + "input");
  EXPECT_EQ("", ReadFile(Home + "input"));
  // A program path with a blank, in quotes.
  mkdir((Home + "my tools").c_str(), 0755);
  WriteFile(Home + "my tools/mark it", "#!/bin/sh\necho \"$1\" > \"$2\"\n");
  chmod((Home + "my tools/mark it").c_str(), 0755);
  RunExternal("\"" + Home + "my tools/mark it\" 'two words' " + Home + "marker");
  EXPECT_EQ("two words\n", ReadFile(Home + "marker"));
  // The command leads a session of its own: the caller's terminal is not
  // its controlling terminal.
  RunExternal("sh -c 'echo $$ $(cut -d\" \" -f6 /proc/$$/stat) > " + Home + "session'");
  int pid = 0, session = 0;
  ASSERT_EQ(2, sscanf(ReadFile(Home + "session").c_str(), "%d %d", &pid, &session));
  EXPECT_EQ(pid, session);
  EXPECT_NE(getsid(0), session);
}

TEST_F(Exchange, RunExternalSurvivesFailuresAndLeavesNoZombie)
{
  RunExternal("nil");
  RunExternal("/no/such/program with args");
  RunExternal("false");
  RunExternal("");
  // Megabytes of output are read and dropped, never blocking the command.
  auto start = std::chrono::steady_clock::now();
  RunExternal("head -c 30000000 /dev/zero");
  // The command ended, though a program it left in the background still
  // holds the output open.
  RunExternal("sh -c 'sleep 20 & echo $! > " + Home + "pid'");
  RunExternal("sh -c 'yes & echo $! > " + Home + "pid2'");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  for (const char* file : {"pid", "pid2"}) {
    int background = atoi(ReadFile(Home + file).c_str());
    if (background > 0)
      kill(background, SIGKILL);
  }
  EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST_F(Exchange, ExportCopiedByUploadCommand)
{
  IbbsEnabled = true;
  BbsName = "The Far Side BBS!";
  for (const char* marker : {"%f", "%F"}) {
    UploadCommand = std::string("cp ") + marker + " " + Sent;
    RecordResult(Bob());
    std::vector<std::string> sent = Names(Sent);
    ASSERT_EQ(1u, sent.size()) << marker;
    std::string packet = ReadFile(Sent + sent[0]);
    ASSERT_FALSE(packet.empty());
    EXPECT_EQ('\n', packet.back());
    std::string line = DecodeBase64(packet);
    // The record line, then its id after the mode's ";".
    EXPECT_EQ(kBobLine, line.substr(0, sizeof kBobLine - 1));
    std::string id = PacketIdOf(line);
    EXPECT_EQ(16u, id.size()) << line;
    EXPECT_EQ(line, kBobLine + id);
    // The board and the id name it, so no two results anywhere share a name.
    EXPECT_EQ(PacketName(BbsName, id, ".ibs"), sent[0]);
    EXPECT_EQ("zolta-thefarsidebb-" + id + ".ibs", sent[0]);
    if (HaveTool("base64")) {
      EXPECT_EQ(line, Shell("base64 -d '" + Sent + sent[0] + "'"));
    }
    EXPECT_TRUE(Names(Out).empty()) << "the packet is deleted after the command";
    remove((Sent + sent[0]).c_str());
  }
}

TEST(PacketName, BoardLettersAndId)
{
  EXPECT_EQ("zolta-local-00ff.ibs", PacketName("Local", "00ff", ".ibs"));
  EXPECT_EQ("zolta-board-1.txt", PacketName("^^ //", "1", ".txt"));
  EXPECT_EQ("zolta-abcdefghijkl-9.ibs", PacketName("ABCDEFGHIJKLMNOP", "9", ".ibs"));
}

TEST_F(Exchange, ExportConditions)
{
  // Without %f the command runs unchanged and the packet still goes.
  IbbsEnabled = true;
  UploadCommand = "touch " + Home + "ran";
  RecordResult(Bob());
  EXPECT_TRUE(Exists(Home + "ran"));
  EXPECT_TRUE(Names(Out).empty());
  remove((Home + "ran").c_str());

  // The default "nil" cannot start; the packet is written and waits.
  UploadCommand = "nil";
  RecordResult(Bob());
  EXPECT_EQ(1u, Names(Out).size());
  UploadCommand = "rm %f";
  EXPECT_EQ(0, SendWaitingPackets());
  EXPECT_TRUE(Names(Out).empty());

  UploadCommand = "touch " + Home + "ran";
  IbbsEnabled = false;
  RecordResult(Bob());
  IbbsEnabled = true;
  OutgoingDir = Home + "missing/";
  RecordResult(Bob());
  EXPECT_FALSE(Exists(Home + "ran"));
  OutgoingDir = Out;
  UploadCommand = "";
  RecordResult(Bob());
  EXPECT_TRUE(Names(Out).empty());
  // A directory given without its "/".
  OutgoingDir = Home + "out";
  UploadCommand = "cp %f " + Sent;
  RecordResult(Bob());
  EXPECT_EQ(1u, Names(Sent).size());
  // Every result was ranked, sent or not, and no record is left.
  EXPECT_EQ(1, RankOf("Bob"));
  for (const std::string& name : Names(Home))
    EXPECT_FALSE(NameMatches(name, kResultPrefix, "")) << name;
}

// A packet that cannot be placed does not lose the result: it is in the
// table, and its record waits beside it until the packet can be written.
TEST_F(Exchange, PacketThatCannotBeWrittenWaitsAsItsRecord)
{
  IbbsEnabled = true;
  UploadCommand = "cp %f " + Sent;
  PacketPostfix = ".ibs/x";  // inside a directory that is not there
  EXPECT_EQ(-1, QuitCode([] { RecordResult(Bob()); }));
  EXPECT_EQ(1, RankOf("Bob"));
  EXPECT_TRUE(Names(Sent).empty());
  std::vector<TResultFile> waiting = ListResultFiles(true);
  ASSERT_EQ(1u, waiting.size());
  mkdir((Out + PacketName(BbsName, waiting[0].Id, ".ibs")).c_str(), 0755);
  RecoverResults();
  EXPECT_TRUE(ListResultFiles(true).empty());
  PacketPostfix = ".ibs";
  EXPECT_EQ(1, RankOf("Bob")) << "ranked once";
  EXPECT_EQ(1u, Names(Out).size());
}

TEST_F(Exchange, ImportPeerPacketBroughtByDownloadCommand)
{
  // The fixture's lines were encoded by coreutils base64: two good lines
  // (LF, CR LF), a garbled one, one ending in CR, one without the tag.
  DownloadCommand = "cp " + FixturePath("peer.ibs") + " " + In;
  EXPECT_TRUE(ImportScores());
  EXPECT_TRUE(Names(In).empty());
  std::vector<TScoreRecord> table = Table();
  EXPECT_EQ("Carol", table[0].Name);
  EXPECT_EQ(2500, table[0].Cash);
  EXPECT_EQ("Far Away BBS", table[0].Bbs);
  EXPECT_EQ("4-3-25", table[0].Date);
  EXPECT_EQ(2, table[0].Mode);
  EXPECT_EQ("Erin", table[1].Name);
  EXPECT_EQ("Dave", table[2].Name);
  EXPECT_EQ(0, RankOf("Mallory"));

  if (HaveTool("base64")) {
    Shell("printf '%s' 'ZOLTA^Frank^3000^Peer^6-3-25^0;' | base64 > " + In + "live.ibs");
    EXPECT_TRUE(ImportScores());
    EXPECT_EQ(1, RankOf("Frank"));
  }
}

TEST_F(Exchange, ImportRanksEveryGoodLineAndDeletesEveryPacket)
{
  DownloadCommand = "";
  Packet("two.ibs", EncodeBase64("ZOLTA^Ann^700^B^1-3-25^0;") + "\n" +
                        EncodeBase64("ZOLTA^Ben^600^B^1-3-25^2;") + "\n");
  Packet("mixed.ibs", "@@garbled@@\n" + EncodeBase64("ZOLTA^Cat^500^B^1-3-25^0;") + "\n");
  Packet("junk.ibs", "nothing here\n\n");
  Packet("empty.ibs", "");
  // Only the first 255 characters of a line count; the rest is skipped.
  Packet("long.ibs", std::string(259, ' ') + EncodeBase64("ZOLTA^Long^800^B^1-3-25^0;") + "\n" +
                         EncodeBase64("ZOLTA^Dan^400^B^1-3-25^0;") + "\n");
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, RankOf("Ann"));
  EXPECT_EQ(2, RankOf("Ben"));
  EXPECT_EQ(3, RankOf("Cat"));
  EXPECT_EQ(4, RankOf("Dan"));
  EXPECT_EQ(0, RankOf("Long"));
  // An empty file may be a packet whose writer has not written yet.
  EXPECT_EQ(std::vector<std::string>{"empty.ibs"}, Names(In));

  Packet("junk.ibs", "nothing here\n");
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ(std::vector<std::string>{"empty.ibs"}, Names(In));
}

TEST_F(Exchange, TaggedButUnrankableLines)
{
  DownloadCommand = "";
  std::string before = ReadFile(ScoreFilePath());
  Packet("zero.ibs", EncodeBase64("ZOLTA^Zero^0^B^1-3-25^0;") + "\n");
  EXPECT_TRUE(ImportScores());  // the menu shows its notice
  Packet("noname.ibs", EncodeBase64("ZOLTA^^900^B^1-3-25^0;") + "\n");
  Packet("caret.ibs", EncodeBase64("ZOLTA^Bo^b^1500^Local^5-3-25^0;") + "\n");
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(before, ReadFile(ScoreFilePath()));
  EXPECT_TRUE(Names(In).empty());
}

TEST_F(Exchange, ImportLeavesOtherEntriesAlone)
{
  DownloadCommand = "";
  std::string good = EncodeBase64("ZOLTA^Hidden^9000^B^1-3-25^0;") + "\n";
  mkdir((In + "folder.ibs").c_str(), 0755);
  Packet(".dot.ibs", good);
  Packet(".zolta-1.ibs.77.claim", good);
  Packet("other.txt", good);
  Packet("zolta-1.IBS", good);
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ(0, RankOf("Hidden"));
  EXPECT_EQ((std::vector<std::string>{".dot.ibs", ".zolta-1.ibs.77.claim", "folder.ibs",
                                      "other.txt", "zolta-1.IBS"}),
            Names(In));
  // Another ending reads those files instead.
  PacketPostfix = ".txt";
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, RankOf("Hidden"));
  EXPECT_FALSE(Exists(In + "other.txt"));
}

TEST_F(Exchange, ImportWithoutIncomingDirRunsNothing)
{
  IncomingDir = Home + "nowhere/";
  DownloadCommand = "touch " + Home + "ran";
  EXPECT_FALSE(ImportScores());
  EXPECT_FALSE(Exists(Home + "ran"));
  // With the directory there, the command runs also when export is off.
  IncomingDir = Home + "in";
  IbbsEnabled = false;
  EXPECT_FALSE(ImportScores());
  EXPECT_TRUE(Exists(Home + "ran"));
}

// An unreadable packet is moved aside with a log line, so the next start
// does not meet it again; the others are ranked.
TEST_F(Exchange, UnreadablePacketIsMovedAside)
{
  DownloadCommand = "";
  Packet("locked.ibs", EncodeBase64(kBobLine) + "\n");
  Packet("fine.ibs", EncodeBase64("ZOLTA^Fine^4000^B^1-3-25^0;") + "\n");
  chmod((In + "locked.ibs").c_str(), 0);
  chmod(Home.c_str(), 0777);
  chmod(In.c_str(), 0777);
  chmod(ScoreFilePath().c_str(), 0666);
  // Root reads every file, so the import runs as nobody in a child.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
      _exit(1);
    _exit(QuitCode([] { ImportScores(); }) == -1 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(std::vector<std::string>{"locked.ibs.unreadable"}, Names(In));
  EXPECT_EQ(1, RankOf("Fine"));
}

// Nodes whose menus start together: each packet is ranked once.
TEST_F(Exchange, ConcurrentImportsRankEachPacketOnce)
{
  DownloadCommand = "";
  const int kPackets = 40, kNodes = 4;
  for (int i = 0; i < kPackets; i++) {
    std::string line = "ZOLTA^P";
    line += std::to_string(i) + "^" + std::to_string(1000 + i) + "^B^1-3-25^0;";
    std::string name = std::to_string(i);
    name += ".ibs";
    Packet(name, EncodeBase64(line) + "\n");
  }
  std::vector<pid_t> nodes;
  for (int n = 0; n < kNodes; n++) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int code = QuitCode([] { ImportScores(); });
      _exit(code == -1 ? 0 : code);
    }
    nodes.push_back(pid);
  }
  for (pid_t pid : nodes) {
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::vector<TScoreRecord> table = Table();
  for (int r = 0; r < kScoreRanks; r++) {
    EXPECT_EQ("P" + std::to_string(kPackets - 1 - r), table[r].Name) << "rank " << r + 1;
  }
  EXPECT_TRUE(Names(In).empty());
}

}  // namespace
