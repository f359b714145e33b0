#include "game/bulletin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "base/log.h"
#include "game/scorerow.h"
#include "scores/config.h"
#include "scores/scores.h"
#include "scores/testing/test_support.h"

namespace {

namespace fs = std::filesystem;

// A table whose rank 1 is the given record, the others plain results.
void TableWith(TScoreRecord* table, const TScoreRecord& first)
{
  table[0] = first;
  for (int r = 1; r < kScoreRanks; r++)
    table[r] = Rec("Player" + std::to_string(r), 1000 - r * 10, r % 3, "Board", "1-2-26");
}

// The text split at CR LF; a line end of any other kind fails the test.
std::vector<std::string> CrLfLines(const std::string& text)
{
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "the text ends in CR LF";
    if (end == std::string::npos)
      break;
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The ANSI text with its colour sequences and its opening clear taken out;
// any other escape sequence stays, for the test to find.
std::string WithoutSgr(const std::string& text)
{
  std::string out;
  std::string rest = text;
  const std::string clear = "\x1b[0m\x1b[2J\x1b[H";
  EXPECT_EQ(rest.substr(0, clear.size()), clear);
  for (size_t i = clear.size(); i < rest.size(); i++) {
    if (rest[i] == '\x1b' && i + 1 < rest.size() && rest[i + 1] == '[') {
      size_t j = i + 2;
      while (j < rest.size() && (isdigit(static_cast<unsigned char>(rest[j])) || rest[j] == ';'))
        j++;
      if (j < rest.size() && rest[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += rest[i];
  }
  return out;
}

// Names and board names come from callers and from other boards. Each
// case: the record's name, then its name cell as each bulletin shows it
// (cut to 12 like the screen's; the HTML one without the padding).
struct THostile {
  const char* Name;
  std::string Ansi;  // CP437, as the screen shows it
  std::string Ascii;
  std::string Html;
};

const THostile kHostile[] = {
    {"<script>alert(1)</script>", "<script>aler", "<script>aler", "&#60;script&#62;aler"},
    {"Tom & \"Jerry\"", "Tom & \"Jerry", "Tom & \"Jerry", "Tom &#38; &#34;Jerry"},
    {"\x1b[2J\x1b]0;pwn\x07", "?[2J?]0;pwn?", "?[2J?]0;pwn?",
     "&#63;&#91;2J&#63;&#93;0&#59;pwn&#63;"},
    {"Jos\x82 \x9b\xe1", "Jos\x82 \x9b\xe1     ", "Jose cs     ", "Jos&#233; &#162;&#223;"},
    {"|12Pipe@X@", "|12Pipe@X@  ", "|12Pipe@X@  ", "&#124;12Pipe&#64;X&#64;"},
    {"\x7f\x01\xff'", "??\xff'        ", "?? '        ", "&#63;&#63;&#160;&#39;"},
};

TEST(Bulletins, HostileNamesAreInertInEveryFormat)
{
  for (const THostile& c : kHostile) {
    SCOPED_TRACE(c.Ascii);
    TScoreRecord table[kScoreRanks];
    TableWith(table, Rec(c.Name, 5000, 0, c.Name));
    const std::string row = TopScorerLine(TopScorerRow(1, table[0]));
    const std::string indent(kRankColumn - 1, ' ');

    std::vector<std::string> ansi = CrLfLines(WithoutSgr(BulletinAnsi(table, c.Name)));
    ASSERT_EQ(ansi.size(), static_cast<size_t>(kBulletinRows));
    const std::string& listed = ansi[kBulletinFirstRow - 1];
    EXPECT_EQ(listed.substr(kRankColumn - 1, kRowWidth), row);
    EXPECT_EQ(listed.substr(kNameColumn - 1, 12), c.Ansi);
    for (const std::string& line : ansi)
      for (char ch : line)
        EXPECT_GE(static_cast<uint8_t>(ch), 32) << "a control byte in the ANSI bulletin";

    std::vector<std::string> ascii = CrLfLines(BulletinAscii(table, c.Name));
    bool found = false;
    for (const std::string& line : ascii) {
      for (char ch : line)
        EXPECT_TRUE(ch >= 32 && ch <= 126) << "not plain ASCII: " << int(ch);
      found = found || line.substr(0, kNameColumn - 1 + 12) == indent + " 1  " + c.Ascii;
    }
    EXPECT_TRUE(found) << BulletinAscii(table, c.Name);

    const std::string html = BulletinHtml(table, c.Name);
    EXPECT_NE(html.find("<span class=\"name\">" + c.Html + "</span>"), std::string::npos) << html;
    EXPECT_EQ(html.find("<script"), std::string::npos);
    for (char ch : html)
      EXPECT_TRUE((ch >= 32 && ch <= 126) || ch == '\n') << "a raw byte in the page: " << int(ch);
  }
}

// Every byte there is, as names of 12: the plain text stays printable
// ASCII, the page holds no raw byte, the ANSI screen no control byte.
TEST(Bulletins, EveryByteIsShownSafely)
{
  for (int from = 0; from < 256; from += 12) {
    std::string name;
    for (int b = from; b < from + 12 && b < 256; b++)
      name += static_cast<char>(b);
    SCOPED_TRACE(from);
    TScoreRecord table[kScoreRanks];
    TableWith(table, Rec(name, 5000, 0, name, name));
    for (char ch : BulletinAscii(table, name))
      ASSERT_TRUE((ch >= 32 && ch <= 126) || ch == '\r' || ch == '\n') << int(ch);
    for (char ch : BulletinHtml(table, name))
      ASSERT_TRUE((ch >= 32 && ch <= 126) || ch == '\n') << int(ch);
    for (char ch : WithoutSgr(BulletinAnsi(table, name)))
      ASSERT_TRUE(static_cast<uint8_t>(ch) >= 32 || ch == '\r' || ch == '\n') << int(ch);
  }
}

// The board name stands in the titles of the page and the screens; it is
// escaped there as everywhere.
TEST(Bulletins, BoardNameInTitlesIsEscaped)
{
  TScoreRecord table[kScoreRanks];
  TableWith(table, Rec("Ann", 5000));
  const std::string bbs = "</title><script>alert('x')</script>";
  const std::string html = BulletinHtml(table, bbs);
  EXPECT_NE(html.find("<title>Top Scorers &#8211; Brennick at &#60;&#47;title&#62;&#60;script"),
            std::string::npos)
      << html;
  EXPECT_EQ(html.find("<script"), std::string::npos);
  // The one end of the title is the page's own.
  EXPECT_EQ(html.substr(html.find("</title>"), 16), "</title>\n<style>");
  EXPECT_NE(BulletinAscii(table, "Owl\x1b[5m").find("the top ten at Owl?[5m"), std::string::npos);
  EXPECT_NE(WithoutSgr(BulletinAnsi(table, "Owl\x1b[5m")).find("at Owl?[5m"), std::string::npos);
}

// The page stands alone: no script, no style sheet, picture or font
// fetched from anywhere.
TEST(Bulletins, PageNeedsNothingFromOutside)
{
  TScoreRecord table[kScoreRanks];
  TableWith(table, Rec("Ann", 5000));
  const std::string html = BulletinHtml(table, "Owl");
  for (const char* outside : {"<script", "<link", "<img", "<iframe", "<object", "<embed",
                              "src=", "href=", "url(", "@import"})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;
  EXPECT_EQ(html.substr(0, 15), "<!DOCTYPE html>");
  EXPECT_NE(html.find("<meta name=\"viewport\" content=\"width=device-width"), std::string::npos);
}

// The ANSI screen: kBulletinRows lines, none reaching the last column (a
// terminal that wraps there would add blank lines), the rows of the list
// where the header says.
TEST(Bulletins, AnsiScreenFitsEightyColumns)
{
  TScoreRecord table[kScoreRanks];
  TableWith(table, Rec("Bob", 1234567890, 2, std::string(40, 'B')));
  std::vector<std::string> lines = CrLfLines(WithoutSgr(BulletinAnsi(table, std::string(300, 'X'))));
  ASSERT_EQ(lines.size(), static_cast<size_t>(kBulletinRows));
  for (const std::string& line : lines)
    EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(lines[kBulletinFirstRow - 3].substr(kRankColumn - 1, std::string(kTopScorersHeading).size()),
            kTopScorersHeading);
  for (int r = 1; r <= kScoreRanks; r++)
    EXPECT_EQ(lines[kBulletinFirstRow + r - 2].substr(kRankColumn - 1, kRowWidth),
              TopScorerLine(TopScorerRow(r, table[r - 1])))
        << "rank " << r;
}

class BulletinFiles : public TempHome {
 protected:
  void SetUp() override
  {
    TempHome::SetUp();
    BulletinDir = "bul";
    Dir = Home + "bul/";
    fs::create_directory(Dir);
    LogOpen(Home + "brennick.log");
  }
  void TearDown() override
  {
    BulletinDir = "";
    LogOpen("");
    TempHome::TearDown();
  }
  ino_t Inode(const std::string& name)
  {
    struct stat st = {};
    stat((Dir + name).c_str(), &st);
    return st.st_ino;
  }
  std::string Dir;
};

const char* const kNames[] = {kBulletinAnsiName, kBulletinAsciiName, kBulletinHtmlName};

TEST_F(BulletinFiles, WrittenFromTheTableAndRewrittenOnlyWhenChanged)
{
  ASSERT_TRUE(InsertScore(Rec("Ann", 700)));  // a fresh table, Ann first
  ASSERT_TRUE(WriteBulletins());
  TScoreRecord table[kScoreRanks];
  ReadScoreTable(table);
  EXPECT_EQ(ReadFile(Dir + kBulletinAnsiName), BulletinAnsi(table, BbsName));
  EXPECT_EQ(ReadFile(Dir + kBulletinAsciiName), BulletinAscii(table, BbsName));
  EXPECT_EQ(ReadFile(Dir + kBulletinHtmlName), BulletinHtml(table, BbsName));
  EXPECT_EQ(DirNames(Dir).size(), 3u) << "no temporary file left";

  ino_t before[3];
  for (int i = 0; i < 3; i++)
    before[i] = Inode(kNames[i]);
  ASSERT_TRUE(WriteBulletins());
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(Inode(kNames[i]), before[i]) << kNames[i] << " left as it was";

  ASSERT_TRUE(InsertScore(Rec("Zed", 900)));
  ASSERT_TRUE(WriteBulletins());
  for (int i = 0; i < 3; i++)
    EXPECT_NE(Inode(kNames[i]), before[i]) << kNames[i] << " replaced whole";
  EXPECT_NE(ReadFile(Dir + kBulletinHtmlName).find("Zed"), std::string::npos);
}

// No table (after RESET): ten empty places.
TEST_F(BulletinFiles, NoTableIsAnEmptyOne)
{
  ASSERT_TRUE(WriteBulletins());
  const std::string html = ReadFile(Dir + kBulletinHtmlName);
  size_t blanks = 0;
  for (size_t at = 0; (at = html.find("<tr class=\"blank\">", at)) != std::string::npos; at++)
    blanks++;
  EXPECT_EQ(blanks, 10u);
}

// A bulletin that cannot be written is a warning in the log; the others
// are written all the same, and nothing stops the program.
TEST_F(BulletinFiles, FailuresAreWarningsOnly)
{
  fs::create_directory(Dir + kBulletinAnsiName);
  EXPECT_FALSE(WriteBulletins());
  EXPECT_TRUE(fs::is_directory(Dir + kBulletinAnsiName));
  EXPECT_TRUE(fs::is_regular_file(Dir + kBulletinAsciiName));
  EXPECT_TRUE(fs::is_regular_file(Dir + kBulletinHtmlName));
  EXPECT_EQ(DirNames(Dir).size(), 3u) << "no temporary file left";
  std::string log = ReadFile(Home + "brennick.log");
  EXPECT_NE(log.find("warning: bulletin " + Dir + kBulletinAnsiName + " not written: "),
            std::string::npos)
      << log;

  BulletinDir = Home + "missing";
  EXPECT_FALSE(WriteBulletins());
  log = ReadFile(Home + "brennick.log");
  EXPECT_NE(log.find("warning: bulletin directory " + Home + "missing/: No such file"),
            std::string::npos)
      << log;
  EXPECT_FALSE(fs::exists(Home + "missing"));

  BulletinDir = "";
  EXPECT_FALSE(WriteBulletins());
}

TEST_F(BulletinFiles, DirectoryFromTheSetting)
{
  const struct {
    std::string Setting, Path;
  } cases[] = {{"", ""},
               {"bul", Home + "bul/"},
               {"/srv/www/", "/srv/www/"},
               {"/srv/www", "/srv/www/"},
               {"text/menu", "text/menu/"}};
  for (const auto& c : cases) {
    BulletinDir = c.Setting;
    EXPECT_EQ(BulletinDirPath(), c.Path) << c.Setting;
  }
}

}  // namespace
