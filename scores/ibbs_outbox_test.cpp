// The exchange on a bad day: uploads that fail, packets that come twice or
// half-written, claims left behind.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "base/command.h"
#include "base/random.h"
#include "scores/ibbs.h"
#include "scores/testing/test_support.h"

namespace {

std::vector<std::string> Names(const std::string& dir)
{
  return DirNames(dir);
}

void SetAge(const std::string& path, time_t secondsAgo)
{
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time(nullptr) - secondsAgo;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

class Outbox : public TempHome {
 protected:
  std::string In, Out, Sent;

  void SetUp() override
  {
    TempHome::SetUp();
    In = Home + "in/";
    Out = Home + "out dir/";  // a blank in the path stays inside its word
    Sent = Home + "sent/";
    mkdir(In.c_str(), 0755);
    mkdir(Out.c_str(), 0755);
    mkdir(Sent.c_str(), 0755);
    OutgoingDir = Out;
    StartExchange();
  }

  int RankOf(const std::string& name)
  {
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    for (int r = 0; r < kScoreRanks; r++)
      if (table[r].Name == name)
        return r + 1;
    return 0;
  }

  int Ranked(const std::string& name)
  {
    TScoreRecord table[kScoreRanks];
    ReadScoreTable(table);
    return static_cast<int>(std::count_if(table, table + kScoreRanks,
                                          [&](const TScoreRecord& r) { return r.Name == name; }));
  }

  void Packet(const std::string& name, const std::string& content, time_t age = 0)
  {
    WriteFile(In + name, content);
    SetAge(In + name, age);
  }

  static std::string Line(const std::string& name, int32_t cash, const std::string& id)
  {
    return EncodeBase64(RecordLine(Rec(name, cash, 0, "Far"), id)) + "\n";
  }
};

// A failed upload keeps the packet; the next attempt offers every waiting
// packet, oldest first, and stops at the first failure.
TEST_F(Outbox, FailedUploadsWaitAndGoOldestFirst)
{
  std::string tries = Home + "tries";
  UploadCommand = "sh -c 'echo \"$1\" >> " + tries + "; exit 1' sh %f";
  RecordResult(Rec("Ann", 300, 0, "Far"));
  RecordResult(Rec("Ben", 200, 0, "Far"));
  RecordResult(Rec("Cat", 100, 0, "Far"));
  std::vector<std::string> waiting = Names(Out);
  ASSERT_EQ(3u, waiting.size());
  // Each attempt stopped at its first packet: one try per export.
  std::string tried = ReadFile(tries);
  EXPECT_EQ(3, static_cast<int>(std::count(tried.begin(), tried.end(), '\n')));
  for (size_t i = 0; i < waiting.size(); i++)
    SetAge(Out + waiting[i], 1000 - static_cast<time_t>(i));  // name order is age order
  EXPECT_EQ(3, SendWaitingPackets());

  std::string order = Home + "order";
  UploadCommand = "sh -c 'basename \"$1\" >> " + order + " && cp \"$1\" " + Sent + "' sh %f";
  EXPECT_EQ(0, SendWaitingPackets());
  EXPECT_TRUE(Names(Out).empty());
  std::string want;
  for (const std::string& name : waiting)
    want += name + "\n";
  EXPECT_EQ(want, ReadFile(order));
  EXPECT_EQ(waiting, Names(Sent));
}

// A hangup while the upload runs ends it, and the packet waits.
TEST_F(Outbox, HangupDuringUploadKeepsThePacket)
{
  static int calls;
  calls = 0;
  SetCommandWatch([](int64_t elapsed) { return elapsed <= 0 || ++calls < 2; });
  UploadCommand = "sleep 30";
  RecordResult(Rec("Ann", 300, 0, "Far"));
  EXPECT_EQ(1u, Names(Out).size());
  SetCommandWatch([](int64_t) { return false; });
  UploadCommand = "cp %f " + Sent;
  EXPECT_EQ(1, SendWaitingPackets());
  EXPECT_TRUE(Names(Sent).empty()) << "never started with the caller gone";
  SetCommandWatch(nullptr);
  EXPECT_EQ(0, SendWaitingPackets());
  EXPECT_EQ(1u, Names(Sent).size());
}

// Each id is ranked once, whichever packet brings it; lines without an id
// are ranked as they always were; a board's own packets handed back to it
// are not ranked again.
TEST_F(Outbox, EachIdRankedOnce)
{
  Packet("a.ibs", Line("Ann", 900, "id-1") + Line("Ben", 800, "id-2"));
  Packet("b.ibs", Line("Ann", 900, "id-1"));  // sent twice
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, Ranked("Ann"));
  EXPECT_EQ(1, Ranked("Ben"));
  Packet("c.ibs", Line("Ben", 800, "id-2") + Line("Ann", 900, "id-1"));
  EXPECT_FALSE(ImportScores()) << "nothing new to announce";
  EXPECT_EQ(1, Ranked("Ann"));
  EXPECT_TRUE(Names(In).empty());

  Packet("old.ibs", Line("Old", 700, "") + Line("Old", 700, ""));
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(2, Ranked("Old"));
  TRememberedIds ids;
  ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
  ASSERT_EQ(4u, ids.Entries.size());
  EXPECT_EQ("id-1", ids.Entries[0].Id);
  EXPECT_EQ("id-2", ids.Entries[1].Id);
  EXPECT_GT(ids.Entries[0].Time, 0);
  // The same packet once more (a claim renamed back after a crash): its
  // lines without ids are known by the ids made for them.
  Packet("old.ibs", Line("Old", 700, "") + Line("Old", 700, ""));
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ(2, Ranked("Old"));

  UploadCommand = "cp %f " + In;
  RecordResult(Rec("Mine", 950, 0, "Far"));
  ASSERT_EQ(1u, Names(In).size());
  EXPECT_EQ(1, Ranked("Mine")) << "ranked here as it ended";
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ(1, Ranked("Mine"));
}

// Ids are kept at least kRememberedDays and at least the newest
// kRememberedIds; the file is cut back only once it has grown well past
// that.
TEST(RememberedIds, KeptByAgeAndCount)
{
  const int64_t now = 100 * 86400, young = now - 86400, old = now - 61 * 86400;
  std::vector<TRememberedEntry> entries;
  for (int i = 0; i < kRememberedIds + 10; i++)
    entries.push_back({"n" + std::to_string(i), i < 5 ? young : old});
  entries.push_back({"legacy", 0});
  std::vector<TRememberedEntry> kept = KeptRememberedIds(entries, now);
  ASSERT_EQ(static_cast<size_t>(kRememberedIds) + 5, kept.size());
  EXPECT_EQ("n0", kept[0].Id) << "young ones stay, however many are newer";
  EXPECT_EQ("n4", kept[4].Id);
  EXPECT_EQ("n11", kept[5].Id) << "then the newest kRememberedIds";
  EXPECT_EQ("legacy", kept.back().Id);
}

TEST_F(Outbox, RememberedIdsFileIsCutBack)
{
  const int64_t now = time(nullptr);
  std::vector<std::string> more;
  for (int i = 0; i < kRememberedIds + kRememberedSlack; i++)
    more.push_back("n" + std::to_string(i));
  ASSERT_TRUE(AppendRememberedIds(IdsFilePath(), more, now - 90 * 86400));
  TRememberedIds ids;
  ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
  ASSERT_TRUE(PruneRememberedIds(IdsFilePath(), ids, now));
  ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
  EXPECT_EQ(static_cast<size_t>(kRememberedIds), ids.Entries.size());
  EXPECT_FALSE(IdRemembered(ids, "n0"));
  EXPECT_TRUE(IdRemembered(ids, "n" + std::to_string(kRememberedSlack)));
}

// A crash may cut the last id short: the ids added after it are not glued
// to the fragment, and an old file of bare ids still reads.
TEST_F(Outbox, RememberedIdsAfterATornLine)
{
  WriteFile(IdsFilePath(), "id-1\nid-2\nid-");
  ASSERT_TRUE(AppendRememberedIds(IdsFilePath(), {"id-3"}, 1000));
  TRememberedIds ids;
  ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
  for (const char* id : {"id-1", "id-2", "id-3"})
    EXPECT_TRUE(IdRemembered(ids, id)) << id;
  EXPECT_FALSE(IdRemembered(ids, "id-id-3"));
}

// Two installations that share one table by a symbolic link share its
// ids: a packet ranked by one is not ranked again by the other.
TEST_F(Outbox, LinkedTableSharesItsIds)
{
  std::string shared = Home + "shared/";
  ASSERT_EQ(0, mkdir(shared.c_str(), 0755));
  for (const char* board : {"a/", "b/"}) {
    ASSERT_EQ(0, mkdir((Home + board).c_str(), 0755));
    ASSERT_EQ(0, symlink("../shared/brennick.dat", (Home + board + kScoreFileName).c_str()));
  }
  HomeDir = Home + "a/";
  CreateScoreFile();
  Packet("x.ibs", Line("Ann", 900, "id-x"));
  EXPECT_TRUE(ImportScores());
  HomeDir = Home + "b/";
  Packet("x.ibs", Line("Ann", 900, "id-x"));
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ(1, Ranked("Ann"));
  EXPECT_TRUE(Exists(shared + kIdsFileName));
  EXPECT_FALSE(Exists(Home + "a/" + kIdsFileName));
}

TEST(PacketId, AfterTheModeOnly)
{
  struct {
    const char* Line;
    const char* Want;
  } cases[] = {
      {"ZOLTA^Ann^12^B^D^1;0123abcd", "0123abcd"},
      {"ZOLTA^Ann^12^B^D^1;", ""},
      {"ZOLTA^Ann^12^B^D^1", ""},
      {"ZOLTA^Ann^12^B^D^1;has blank", ""},
      {"ZOLTA^Ann^12^B^D^1;0123456789abcdef0123456789abcdefX", ""},  // 33 characters
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.Want, PacketIdOf(c.Line)) << c.Line;
  // A reader that knows no ids cuts the field at ";".
  EXPECT_EQ(1, RecordFromLine("ZOLTA^Ann^12^B^D^1;0123abcd").Mode);
  EXPECT_NE(NewPacketId(), NewPacketId());
}

// A packet is read only when its last line is ended and it has not changed
// for a while; until then it stays under its name. An empty one is never
// whole: its writer may only have stalled.
TEST_F(Outbox, OnlyWholePacketsAreRead)
{
  PacketSettleMs = 60000;
  std::string whole = Line("Zed", 15000, "z1");
  Packet("cut.ibs", whole.substr(0, 18), 120);
  Packet("new.ibs", Line("Yan", 14000, "y1"));
  Packet("made.ibs", "");  // just made by a writer that has not written yet
  EXPECT_FALSE(ImportScores());
  EXPECT_EQ((std::vector<std::string>{"cut.ibs", "made.ibs", "new.ibs"}), Names(In));
  EXPECT_EQ(0, RankOf("Zed"));
  EXPECT_EQ(0, RankOf("Yan"));
  Packet("cut.ibs", whole, 120);
  SetAge(In + "new.ibs", 120);
  SetAge(In + "made.ibs", 120);
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, RankOf("Zed"));
  EXPECT_EQ(2, RankOf("Yan"));
  EXPECT_EQ(std::vector<std::string>{"made.ibs"}, Names(In));
}

int Replaced = 0;

// An import changes the table once however many packets it reads, and not
// at all when none of their results enters; the ids are remembered still.
TEST_F(Outbox, ImportReplacesTheTableOnceOrNever)
{
  SetScoreTableHook([] { Replaced++; });
  const struct {
    int Packets;
    int32_t Cash;  // of the first; the others count up
    int Replaced;
  } cases[] = {{600, 1000, 1}, {300, -5000, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Packets);
    for (int i = 0; i < c.Packets; i++)
      Packet("p" + std::to_string(i) + ".ibs",
             Line("P" + std::to_string(i), c.Cash + i, "b" + std::to_string(c.Cash + i)));
    Replaced = 0;
    EXPECT_TRUE(ImportScores());
    EXPECT_EQ(c.Replaced, Replaced);
    EXPECT_TRUE(Names(In).empty());
    TRememberedIds ids;
    ASSERT_TRUE(LoadRememberedIds(IdsFilePath(), ids));
    EXPECT_TRUE(IdRemembered(ids, "b" + std::to_string(c.Cash + c.Packets - 1)));
  }
  EXPECT_EQ(1, RankOf("P599"));
  SetScoreTableHook(nullptr);
}

int DeadPid()
{
  pid_t pid = fork();
  if (pid == 0)
    _exit(0);
  waitpid(pid, nullptr, 0);
  return pid;
}

// Claims of processes that are gone go back under their names and are
// ranked; a living process keeps its claim; a claim is returned when the
// table cannot be rewritten.
TEST_F(Outbox, ClaimsGoBack)
{
  std::string dead = std::to_string(DeadPid());
  std::string alive = std::to_string(getppid());
  Packet(".lost.ibs." + dead + ".claim", Line("Lost", 9000, "l1"));
  Packet(".twice.ibs." + dead + ".claim", Line("Twice", 8000, "t1"));
  Packet("twice.ibs", Line("Again", 7000, "a1"));
  Packet(".busy.ibs." + alive + ".claim", Line("Busy", 6000, "b1"));
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, RankOf("Lost"));
  EXPECT_EQ(2, RankOf("Twice"));
  EXPECT_EQ(3, RankOf("Again"));
  EXPECT_EQ(0, RankOf("Busy"));
  EXPECT_EQ(std::vector<std::string>{".busy.ibs." + alive + ".claim"}, Names(In));

  remove((In + ".busy.ibs." + alive + ".claim").c_str());
  Packet("late.ibs", Line("Late", 9500, "l2"));
  remove(ScoreFilePath().c_str());
  mkdir(ScoreFilePath().c_str(), 0755);  // a table that cannot be rewritten
  EXPECT_EQ(217, QuitCode([] { ImportScores(); }));
  EXPECT_EQ(std::vector<std::string>{"late.ibs"}, Names(In));
}

// A claim whose name and fallback name have both come again replaces
// neither: it waits, and goes back once its name is free.
TEST_F(Outbox, ClaimsNeverReplaceAPacket)
{
  std::string dead = std::to_string(DeadPid());
  std::string claim = ".both.ibs." + dead + ".claim";
  Packet(claim, Line("Lost", 9000, "l1"));
  Packet("both.ibs", Line("Again", 7000, "a1"));
  Packet(dead + "-both.ibs", Line("Third", 8000, "t1"));
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(0, RankOf("Lost"));
  EXPECT_EQ(1, RankOf("Third"));
  EXPECT_EQ(2, RankOf("Again"));
  EXPECT_EQ(std::vector<std::string>{claim}, Names(In));
  EXPECT_TRUE(ImportScores());
  EXPECT_EQ(1, RankOf("Lost"));
  EXPECT_TRUE(Names(In).empty());
}

}  // namespace
