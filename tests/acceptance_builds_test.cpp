// Acceptance run across builds: the door built for every machine writes
// the same files byte for byte, and reads what every other build wrote.
// BRENNICK_BUILDS names the builds, separated by spaces, each as
// "name,program" or "name,program,emulator":
//
//   native,build/native/brennick arm,build/arm/brennick,qemu-arm-static
//
// Without it the build under test (BRENNICK_BIN, BRENNICK_EMULATOR) is
// the one build.
#include "tests/acceptance.h"

#include <cstdlib>
#include <sstream>

#include "game/play.h"
#include "scores/scores.h"

namespace {

using namespace accept;

struct TBuild {
  std::string Name;
  fs::path Program;
  std::string Emulator;
};

std::vector<TBuild> BuildsUnderTest()
{
  const char* list = getenv("BRENNICK_BUILDS");
  if (!list || !*list)
    return {{"this", BrennickPath(), TestEmulator()}};
  std::vector<TBuild> builds;
  std::istringstream entries(list);
  std::string entry;
  while (entries >> entry) {
    std::vector<std::string> fields;
    std::istringstream parts(entry);
    std::string field;
    while (std::getline(parts, field, ','))
      fields.push_back(field);
    fields.resize(3);
    builds.push_back({fields[0], fs::absolute(fields[1]), fields[2]});
  }
  return builds;
}

// Where two tables part, for a failure message: the whole table in
// bytes says little.
std::string Difference(const std::string& a, const std::string& b)
{
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at])
    at++;
  if (at == a.size() && at == b.size())
    return "the same bytes";
  return "they part at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + " (record " + std::to_string(at / kScoreRecordSize + 1) + ", byte " +
         std::to_string(at % kScoreRecordSize) + ")";
}

// Every board is the same board, so that the same game gives the same
// table on every build.
class Builds : public TDoorTest {
 protected:
  void SetUp() override
  {
    TDoorTest::SetUp();
    All = BuildsUnderTest();
    for (const TBuild& b : All) {
      ASSERT_TRUE(fs::exists(b.Program)) << b.Name << ": " << b.Program;
      // The kit stretches its waits when one program runs emulated.
      if (!b.Emulator.empty() && TestEmulator().empty())
        setenv("BRENNICK_EMULATOR", b.Emulator.c_str(), 1);
    }
  }

  std::string Board() const
  {
    return "[Main]\nIBBS=1\nBBS=\"Alpha Board\"\n[IBBS]\nUpload_Command=cp %f " +
           (Temp.Path / "sent" / "%b").string() + "/\nDownload_Command=\n";
  }

  // A board of its own for a build: the door, its in/ and out/, and the
  // directory its upload command copies each packet into.
  fs::path Install(const TBuild& b, const std::string& role)
  {
    const fs::path home = Temp.Path / (role + "-" + b.Name);
    const fs::path sent = Temp.Path / "sent" / (role + "-" + b.Name);
    std::string ini = Board();
    ini.replace(ini.find("%b"), 2, sent.filename().string());
    EXPECT_TRUE(MakeInstall(home, b.Program, ini)) << b.Name;
    fs::create_directories(home / "in");
    fs::create_directories(home / "out");
    fs::create_directories(sent);
    return home;
  }

  bool StartOn(const TBuild& b, const fs::path& home, const std::vector<std::string>& args)
  {
    TPtyOptions options;
    options.Utf8 = Utf8();
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + std::to_string(Seed)};
    options.Emulator = b.Emulator;
    return StartProgram((home / "brennick").string(), args, options);
  }

  // A caller from the BBS reaches the menu (which ranks what came in),
  // looks at the top scorers and leaves.
  void CallAndLeave(const TBuild& b, const fs::path& home, const std::vector<TScoreRow>& want)
  {
    WriteFile(Work / "door32.sys", "2\n5\n38400\nSome BBS 1.12\n3\nBea Bell\nBea\n100\n45\n1\n1\n");
    ASSERT_TRUE(StartOn(b, home, {"door32.sys"})) << b.Name;
    ExpectMenu();
    ChooseMenu(6);
    ASSERT_TRUE(WaitForText("Top Scorers", TimeoutMs(5000))) << Shown();
    ASSERT_TRUE(WaitIdle());
    for (int r = 0; r < 10; r++) {
      const std::string row = ScreenRow(r + 8);
      EXPECT_EQ(row.substr(11, 12), PadTo(want[r].Name, 12)) << "rank " << r + 1;
      EXPECT_EQ(row.substr(27, want[r].Bbs.size()), want[r].Bbs) << "rank " << r + 1;
      const std::string cash = std::to_string(want[r].Cash);
      EXPECT_EQ(row.substr(63, 9), std::string(9 - cash.size(), ' ') + cash) << "rank " << r + 1;
    }
    SendKeys(kEnter);
    ExitFromMenu();
    StopProgram();
  }

  static std::vector<fs::path> FilesIn(const fs::path& dir)
  {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir))
      files.push_back(e.path());
    return files;
  }

  // Copies of the packets into a board's incoming directory, old enough
  // to be read at once. Builds that drew the same name for their packet
  // must not overwrite each other here: each copy's name begins with its
  // build's (the end of a name is what marks a packet).
  void Deliver(const std::vector<fs::path>& packets, const fs::path& home)
  {
    for (size_t b = 0; b < packets.size(); b++) {
      const fs::path& p = packets[b];
      const fs::path to = home / "in" / (All[b].Name + "-" + p.filename().string());
      fs::copy_file(p, to, fs::copy_options::overwrite_existing);
      fs::last_write_time(to, fs::file_time_type::clock::now() - std::chrono::minutes(1));
    }
  }

  std::vector<TBuild> All;
};

// Each build plays the same seeded game and exports it; every table must
// be the same bytes. Then each build starts on a table another build
// wrote, ranks the packet of every build (its own too: that board has not
// seen it), and all those tables must again be the same bytes. At last
// the next build takes over that board and gets the same packets again:
// the ids the other build remembered keep them out, its table and log
// read on. As every build writes identical tables, a table read by one
// build stands for the table of any.
TEST_P(Builds, FilesAreTheSameOnEveryBuild)
{
  const int first = FirstWin();
  const size_t n = All.size();
  ASSERT_LE(n + 1, 10u) << "each build's game and the first one's must fit in the table";
  std::vector<std::string> tables(n);
  std::vector<fs::path> packets;
  for (size_t b = 0; b < n; b++) {
    SCOPED_TRACE("written by " + All[b].Name);
    const fs::path home = Install(All[b], "write");
    ASSERT_TRUE(StartOn(All[b], home, {"-L"}));
    AnswerName("Ann");
    ExpectMenu();
    BeginGame(kModeArcade);
    Draw(first);
    LoseToTheEnd();
    ASSERT_FALSE(HasFatalFailure());
    ExpectEnteredTable("Ann", Game.Score, "Alpha Board", "Arcade");
    ExitFromMenu();
    StopProgram();
    tables[b] = ReadFile(home / "brennick.dat");
    ASSERT_EQ(ReadScores(home / "brennick.dat").size(), 10u) << "a whole table";
    EXPECT_TRUE(tables[b] == tables[0])
        << "the tables of " << All[0].Name << " and " << All[b].Name << ": "
        << Difference(tables[0], tables[b]);
    const std::vector<fs::path> sent = FilesIn(Temp.Path / "sent" / ("write-" + All[b].Name));
    ASSERT_EQ(sent.size(), 1u) << "one game, one packet";
    packets.push_back(sent[0]);
  }
  const std::vector<TScoreRow> written = ReadScores(Temp.Path / ("write-" + All[0].Name) / "brennick.dat");
  ASSERT_EQ(written.size(), 10u);
  const TScoreRow ann = written[0];
  EXPECT_EQ(ann.Name, "Ann");
  EXPECT_EQ(ann.Cash, Game.Score);
  EXPECT_EQ(ann.Bbs, "Alpha Board");

  // Ann's game from the table, then one more for each packet, above the
  // placeholders.
  std::vector<TScoreRow> ranked(n + 1, ann);
  ranked.insert(ranked.end(), written.begin() + 1, written.end());
  ranked.resize(10);
  std::string reference;
  for (size_t r = 0; r < n; r++) {
    const TBuild& reader = All[r];
    const TBuild& writer = All[(r + n - 1) % n];
    SCOPED_TRACE(reader.Name + " reads what " + writer.Name + " wrote");
    const fs::path home = Install(reader, "read");
    fs::copy_file(Temp.Path / ("write-" + writer.Name) / "brennick.dat", home / "brennick.dat");
    Deliver(packets, home);
    CallAndLeave(reader, home, ranked);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(home / "in")) << "every packet read";
    const std::string table = ReadFile(home / "brennick.dat");
    if (r == 0)
      reference = table;
    EXPECT_TRUE(table == reference) << "the tables of " << All[0].Name << " and " << reader.Name
                                    << ": " << Difference(reference, table);

    const TBuild& next = All[(r + 1) % n];
    SCOPED_TRACE(next.Name + " takes over the board of " + reader.Name);
    fs::remove(home / "brennick");
    ASSERT_TRUE(MakeInstall(home, next.Program, ReadFile(home / "brennick.ini")));
    Deliver(packets, home);
    CallAndLeave(next, home, ranked);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(fs::is_empty(home / "in"));
    const std::string again = ReadFile(home / "brennick.dat");
    EXPECT_TRUE(again == table) << "no packet ranked twice: " << Difference(table, again);
    EXPECT_FALSE(ReadLog(home / "brennick.log").empty());
  }
}

// The door's files are bytes: the caller's terminal does not matter here.
INSTANTIATE_TEST_SUITE_P(Charsets, Builds, ::testing::Values(false), CharsetName);

}  // namespace
