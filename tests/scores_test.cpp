// The score table through the real program under a pseudo-terminal.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "scores/scores.h"
#include "tests/harness.h"
#include "tests/installed.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a missing score file shows up as a
// wrong size or an empty table.
std::string ReadWhole(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a command line through the shell and gives what it printed: the
// host's base64 stands for a peer board.
std::string Shell(const std::string& command)
{
  std::string out;
  // The command's exit status is dropped; a failure is seen only through missing output or files.
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

class ScoreTable : public InstalledProgram {
 protected:
  // Columns count from 1: Cells(32, 3, 11) takes 11 characters of row 3 from string index 31.
  std::string Cells(int x, int y, int count) { return ScreenRow(y).substr(x - 1, count); }
};

TEST_F(ScoreTable, Top10OnAFreshInstallationShowsThePlaceholders)
{
  ASSERT_TRUE(Start({"top10"}));
  ASSERT_TRUE(WaitForText("Press [ENTER] to continue", TimeoutMs(5000))) << ScreenText();
  // The prompt alone does not prove that drawing has ended, so the rows are read after the output
  // settles.
  WaitForQuiet(TimeoutMs(200), TimeoutMs(2000));
  EXPECT_EQ("Top Scorers", Cells(32, 3, 11));
  std::string today = DateText();
  for (int r = 1; r <= 10; r++) {
    // Rank 1 stands on row 8 and rank 10 on row 17.
    int y = r + 7;
    EXPECT_EQ("Empty", Cells(12, y, 5)) << ScreenText();
    EXPECT_EQ("Local", Cells(28, y, 5));
    EXPECT_EQ(today, Cells(48, y, static_cast<int>(today.size())));
    EXPECT_EQ("Arcade", Cells(57, y, 6));
  }
  // The score is right-aligned in nine columns, here six blanks and three digits.
  EXPECT_EQ("      100", Cells(64, 8, 9));
  EXPECT_EQ(ProgramRunning(), true) << "waits for a key";
  SendKeys("x");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  EXPECT_EQ(0, ExitCode());
  EXPECT_TRUE(TerminalAsAtStart());
  // Showing the table is enough to create the file: ten ranks in 960 bytes, 96 for each.
  EXPECT_EQ(960u, ReadWhole(Home / "brennick.dat").size());
  EXPECT_FALSE(fs::exists(Work / "brennick.dat")) << "kept beside the program";
}

TEST_F(ScoreTable, TornScoreFileEndsWithTheErrorReport)
{
  // The temporary stream closes at the end of the statement, so all 100 bytes are on disk before
  // the program starts. A full table has 960.
  std::ofstream(Home / "brennick.dat", std::ios::binary) << std::string(100, 'x');
  ASSERT_TRUE(Start({"TOP10"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << ScreenText();
  EXPECT_EQ(217, ExitCode());
  // Matched only up to the $, which leaves open whatever address follows.
  EXPECT_NE(std::string::npos, ProgramOutput().find("An unhandled exception occurred at $"));
  EXPECT_TRUE(TerminalAsAtStart());
  EXPECT_EQ(100u, ReadWhole(Home / "brennick.dat").size()) << "left as it was";
}

}  // namespace

namespace {

// A whole game and a menu start with InterBBS set up: packets go to a hub
// directory through a copying upload command.
class Exchange : public ScoreTable {
 protected:
  void SetUp() override
  {
    // Comes first, since the lines below build on Home and Root.
    ScoreTable::SetUp();
    const char* data = getenv("BRENNICK_TEST_DATA");
    ASSERT_NE(data, nullptr);
    for (const char* dir : {"files", "images"})
      if (fs::exists(fs::path(data) / dir))
        fs::copy(fs::path(data) / dir, Home / dir, fs::copy_options::recursive);
    Hub = Root / "hub";
    fs::create_directories(Hub);
    fs::create_directories(Home / "in");
    fs::create_directories(Home / "out");
    // The board name is quoted here, yet the tests expect it in records without the quotes. The
    // hub path ends in a slash, so cp keeps each packet's own name.
    std::ofstream(Home / "brennick.ini")
        << "[Main]\nIBBS=1\nBBS=\"Test Board\"\n[IBBS]\nUpload_Command=cp %f " << Hub.string()
        << "/\nDownload_Command=\n";
  }
  // Starts the program from Work, not from its own directory, and returns true once the menu shows
  // after the name is entered. The seed is passed in the environment so that a run can be
  // repeated.
  bool StartAs(const std::string& name, const std::string& seed)
  {
    THarnessOptions options;
    options.WorkDir = Work.string();
    options.Env = {"BRENNICK_SEED=" + seed};
    if (!StartProgram((Home / "brennick").string(), {"NOLOGO"}, options)) return false;
    if (!WaitForText("Enter Name:", TimeoutMs(5000))) return false;
    SendKeys(name + "\r");
    return WaitForText("Play Arcade", TimeoutMs(5000));
  }
  std::vector<TScoreRecord> Table()
  {
    std::string bytes = ReadWhole(Home / "brennick.dat");
    std::vector<TScoreRecord> table;
    // Takes whole records only and ignores a shorter tail. The result may be empty, so callers
    // check the size before indexing.
    for (size_t at = 0; at + kScoreRecordSize <= bytes.size(); at += kScoreRecordSize)
      table.push_back(UnpackScoreRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + at));
    return table;
  }
  fs::path Hub;
};

TEST_F(Exchange, ArcadeGameEntersTheTableAndLeavesAPacket)
{
  ASSERT_TRUE(StartAs("Bob", "7")) << ScreenText();
  WaitForQuiet(TimeoutMs(200), TimeoutMs(3000));
  SendKeys("\r");  // Play Arcade
  // Draw without holding until the game ends and the table shows.
  bool shown = false;
  // The limit of 200 turns ends the test if the game never does.
  for (int turn = 0; turn < 200 && !shown; turn++) {
    WaitForQuiet(TimeoutMs(100), TimeoutMs(3000));
    // Looked for before the next keys go out, as they could otherwise answer the prompt and close
    // the table.
    if (ScreenText().find("Press [ENTER] to continue") != std::string::npos) {
      shown = true;
      break;
    }
    SendKeys("\x1b[B ");
  }
  ASSERT_TRUE(shown) << ScreenText();
  std::vector<TScoreRecord> table = Table();
  ASSERT_EQ(10u, table.size());
  EXPECT_EQ("Bob", table[0].Name);
  EXPECT_EQ("Test Board", table[0].Bbs);
  EXPECT_EQ(0, table[0].Mode);
  EXPECT_EQ(DateText(), table[0].Date);
  // The best placeholder has 100, so Bob needs more than that for first place.
  EXPECT_GT(table[0].Cash, 100);
  EXPECT_EQ("Bob", Cells(12, 8, 3));
  EXPECT_EQ("Test Board", Cells(28, 8, 10));
  EXPECT_EQ("Arcade", Cells(57, 8, 6));

  // The packet goes out after the table: copied to the hub by the upload
  // command, deleted from the outgoing directory.
  SendKeys("\r");
  // The hub is listed only once the menu is back, which the test takes as the sign that the upload
  // is over.
  ASSERT_TRUE(WaitForText("Play Arcade", TimeoutMs(5000))) << ScreenText();
  std::vector<fs::path> sent;
  for (const auto& entry : fs::directory_iterator(Hub)) sent.push_back(entry.path());
  ASSERT_EQ(1u, sent.size());
  // Searching backwards from position 0 can match only there, so this tests for a prefix.
  EXPECT_EQ(0, sent[0].filename().string().rfind("zolta-", 0));
  EXPECT_EQ(".ibs", sent[0].extension().string());
  EXPECT_TRUE(fs::is_empty(Home / "out"));
  // The fields are name, cash, board, date and mode, parted by ^ and closed by a semicolon. A win
  // of 250 would begin ZOLTA^Bob^250^Test Board.
  std::string line = "ZOLTA^Bob^" + std::to_string(table[0].Cash) + "^Test Board^" + DateText() + "^0;";
  EXPECT_EQ(line, Shell("base64 -d '" + sent[0].string() + "'"));
  // Row 25 is where the import notice appears; no packet came in during this run.
  EXPECT_EQ(std::string::npos, ScreenRow(25).find("InterBBS"));

  SendKeys("\x1b[F\r");  // End, then Enter on " Exit"
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << ScreenText();
  EXPECT_EQ(0, ExitCode());
}

TEST_F(Exchange, PacketsRankedWhenTheMenuStarts)
{
  // The download command brings a peer's packet (encoded by coreutils
  // base64) before the scan; another packet was already there.
  const char* data = getenv("BRENNICK_TEST_DATA");
  ASSERT_NE(data, nullptr);
  // Replaces the settings from SetUp. IBBS is 0 here, and the waiting packets are still expected
  // to be fetched and ranked.
  std::ofstream(Home / "brennick.ini")
      << "[Main]\nIBBS=0\n[IBBS]\nDownload_Command=cp " << data << "/test/scores/peer.ibs "
      << (Home / "in").string() << "/\n";
  Shell("printf '%s' 'ZOLTA^Frank^3000^Hub BBS^6-3-25^2;' | base64 > '" + (Home / "in/zolta-12.ibs").string() + "'");
  ASSERT_TRUE(StartAs("Bob", "7")) << ScreenText();
  ASSERT_TRUE(WaitForText("New Scores from InterBBS imported!", TimeoutMs(5000))) << ScreenText();
  EXPECT_EQ("New Scores from InterBBS imported!", ScreenRow(25).substr(0, 34));
  // Both packets, the fetched one and the one already there, must be gone after ranking.
  EXPECT_TRUE(fs::is_empty(Home / "in"));
  std::vector<TScoreRecord> table = Table();
  ASSERT_EQ(10u, table.size());
  // Frank's 3000 leads the table, and the closing 2 of his packet comes back as Mode. No game was
  // played, so the names below him come from the peer's packet.
  EXPECT_EQ("Frank", table[0].Name);
  EXPECT_EQ("Hub BBS", table[0].Bbs);
  EXPECT_EQ(2, table[0].Mode);
  EXPECT_EQ("Carol", table[1].Name);
  EXPECT_EQ("Erin", table[2].Name);
  EXPECT_EQ("Dave", table[3].Name);
  SendKeys("\x1b[F\r");
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000))) << ScreenText();
  EXPECT_EQ(0, ExitCode());
}

}  // namespace
