/*
 * Checks the text, number, path and file helpers by their results, mostly by running a table of
 * inputs through one loop. Tests that touch the disk use a fixture that owns a new temporary
 * directory and keeps its path in Dir, so no test sees another's files. Two tests change state of
 * the whole process, the alarm and the working directory, and put it back before they end.
 */
#include "base/strutil.h"
#include "base/testing/tempdir.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

TEST(Padding, CutsOrFillsToTheColumn)
{
  EXPECT_EQ(FitText("abc", 5, ' '), "abc  ");
  EXPECT_EQ(FitText("abc", 2, ' '), "ab");
  EXPECT_EQ(FitText("", 3, '.'), "...");
  EXPECT_EQ(RightAlign("7", 2, ' '), " 7");
  EXPECT_EQ(RightAlign("123456789012", 9, ' '), "123456789");  // the first 9, not the last
  EXPECT_EQ(RightAlign("abc", 3, '0'), "abc");
  // PadRight takes the fill before the width, the reverse of FitText and RightAlign. char and int
  // convert silently, so swapped arguments would still compile.
  EXPECT_EQ(PadRight("", ' ', 18), std::string(18, ' '));
  EXPECT_EQ(PadRight("abcdef", '-', 4), "abcd");
  EXPECT_EQ(RepeatChar('\xDC', 3), "\xDC\xDC\xDC");
  EXPECT_EQ(RepeatChar('x', 0), "");
  // Counts are bytes: nothing past 255, nothing below 0.
  EXPECT_EQ(RepeatChar('x', 400).size(), 255u);
  EXPECT_EQ(RepeatChar('x', -3), "");
  // The text is already 300 bytes long, so the cap cuts even where no fill is needed.
  EXPECT_EQ(FitText(std::string(300, 'a'), 300, ' ').size(), 255u);
}

// Value must be 0 in the rows that are not valid, since TextToInt is checked against it in every
// row.
struct TNumberCase {
  const char* Text;
  bool Valid;
  int32_t Value;
};

TEST(TextToInt, AcceptsTheNumberSyntaxAndNothingElse)
{
  // '$', 'x' and "0x" start hexadecimal, '%' binary and '&' octal: "&17" is 1 * 8 + 7 = 15. A sign
  // comes before the prefix, and blanks are skipped only in front of it.
  const TNumberCase cases[] = {
      {"42", true, 42},
      {"  42", true, 42},
      {"\t-17", true, -17},
      {"+5", true, 5},
      {"0042", true, 42},
      {"$1F", true, 31},
      {"x1f", true, 31},
      {"0x10", true, 16},
      {"-0X10", true, -16},
      {"%101", true, 5},
      {"&17", true, 15},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},
      {"99999999999999999999", false, 0},
      {"$100000000", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"$", false, 0},
      {"0x", false, 0},
      {"42a", false, 0},
      {"42 ", false, 0},  // trailing blanks are not allowed
      {"4 2", false, 0},
      {"- 4", false, 0},
      {"%102", false, 0},
      {"&8", false, 0},
      {"1F", false, 0},
      {"COM2", false, 0},
  };
  for (const TNumberCase& c : cases) {
    // No row expects 12345, so a parse that writes before it fails shows up.
    int32_t value = 12345;
    EXPECT_EQ(TryTextToInt(c.Text, value), c.Valid) << '"' << c.Text << '"';
    if (c.Valid)
      EXPECT_EQ(value, c.Value) << '"' << c.Text << '"';
    else
      EXPECT_EQ(value, 12345) << "a failed parse leaves the value alone";
    // TextToInt gives 0 for text it cannot read; a caller that must tell this from a real 0 needs
    // TryTextToInt.
    EXPECT_EQ(TextToInt(c.Text), c.Value) << '"' << c.Text << '"';
  }
}

TEST(Numbers, ToTextAndWithCommas)
{
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(-250), "-250");
  EXPECT_EQ(IntToText(INT32_MIN), "-2147483648");
  // The sign does not count towards a group of three: -123456 has six digits and gets one comma.
  // INT32_MIN has no positive counterpart in 32 bits, so negating it first would overflow.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {1234567, "1,234,567"},
      {-5, "-5"},
      {-123456, "-123,456"},
      {-1000, "-1,000"},
      {INT32_MIN, "-2,147,483,648"},
      {INT32_MAX, "2,147,483,647"},
  };
  for (const auto& [n, text] : cases)
    EXPECT_EQ(WithCommas(n), text) << n;
}

TEST(CaseAndSearch, FoldsOnlyAsciiLetters)
{
  EXPECT_EQ(UpperText("top10 \x82xyz"), "TOP10 \x82XYZ");
  // Positions count from 1, so the "Door" after "c:/" is at 4, and 0 means not found. An empty
  // search text counts as not found too.
  EXPECT_EQ(PosNoCase("DOOR", "c:/Door.sys"), 4);
  EXPECT_EQ(PosNoCase("x", "abc"), 0);
  EXPECT_EQ(PosNoCase("", "abc"), 0);
  EXPECT_EQ(PosNoCase("abcd", "abc"), 0);
  EXPECT_EQ(PosNoCase("c", "abc"), 3);
}

// In "aab" the match at the second byte leaves "ab", which matches again and leaves "b". The last
// case needs 127 * 128 = 16256 replacements, one for each a that passes a b, so a limit on passes
// would break it.
TEST(ReplaceText, ReplacesEveryMatchInAnyCase)
{
  EXPECT_EQ(ReplaceText("up %f now %F", "%f", "/tmp/p.1"), "up /tmp/p.1 now /tmp/p.1");
  EXPECT_EQ(ReplaceText("none here", "%f", "x"), "none here");
  // A new text that holds the old one would match forever: nothing is done.
  EXPECT_EQ(ReplaceText("send %f", "%f", "a%Fb"), "send %f");
  EXPECT_EQ(ReplaceText("abc", "", "x"), "abc");
  // The search starts from the front again, so a joined match is replaced.
  EXPECT_EQ(ReplaceText("aab", "ab", "b"), "b");
  EXPECT_EQ(ReplaceText(std::string(200, 'a'), "a", "bb").size(), 255u);
  // A match moved one place each pass, as often as the text needs.
  EXPECT_EQ(ReplaceText(std::string(127, 'a') + std::string(128, 'b'), "ab", "ba"),
            std::string(128, 'b') + std::string(127, 'a'));
}

TEST(WordAt, SplitsFields)
{
  // With '^' two separators in a row enclose an empty field; with ' ' a run of blanks counts as
  // one and leading blanks are skipped. Field 0 reads as field 1, and a field past the end is
  // empty.
  struct {
    int N;
    const char* Text;
    char Sep;
    const char* Word;
  } cases[] = {
      {1, "a^b^^d", '^', "a"}, {2, "a^b^^d", '^', "b"},       {3, "a^b^^d", '^', ""},
      {4, "a^b^^d", '^', "d"}, {5, "a^b^^d", '^', ""},        {0, "a^b", '^', "a"},
      {2, "a   b", ' ', "b"},  {1, "   a b", ' ', "a"},       {3, "a b", ' ', ""},
      {1, "", '^', ""},        {2, "Bob^1500^", '^', "1500"}, {3, "Bob^1500^", '^', ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WordAt(c.N, c.Text, c.Sep), c.Word) << c.N << " of \"" << c.Text << '"';
}

TEST(SafeText, ShowsControlBytesAsAStandIn)
{
  std::string all;
  for (int b = 0; b < 256; b++)
    all += static_cast<char>(b);
  std::string safe = SafeText(all);
  ASSERT_EQ(safe.size(), 256u);
  for (int b = 0; b < 256; b++) {
    bool control = b < 32 || b == 127;
    // The cast is needed where char is signed: byte 200 would otherwise compare as -56.
    EXPECT_EQ(static_cast<unsigned char>(safe[b]), control ? kSafeStandIn : b) << b;
  }
  EXPECT_EQ(SafeText("Bob\x1b[2J"), "Bob?[2J");
}

// Each test of the file helpers gets a fresh directory of its own.
class FileHelpers : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // A fatal failure here keeps the test body from running. With an empty Dir, paths such as Dir
    // + "/plain" would point into the root directory.
    ASSERT_FALSE(Temp.Path.empty());
    Dir = Temp.Path.string();
  }
  TTempDir Temp{"strutil_test"};
  std::string Dir;
};

TEST_F(FileHelpers, FindAndEraseFiles)
{
  std::string file = Dir + "/brennick.dat";
  EXPECT_FALSE(FileFound(file));
  // The unnamed stream is closed at the end of this statement, so the file is complete before the
  // next check.
  std::ofstream(file) << "x";
  EXPECT_TRUE(FileFound(file));
  EXPECT_FALSE(FileFound(Dir));  // a directory is not a file
  EXPECT_FALSE(FileFound(""));
  EXPECT_TRUE(EraseFile(file));
  EXPECT_FALSE(FileFound(file));
  EXPECT_FALSE(EraseFile(file));
  // Dir is empty by now, so an EraseFile that simply called remove() would delete it.
  EXPECT_FALSE(EraseFile(Dir));
  EXPECT_TRUE(DirFound(Dir));
}

TEST_F(FileHelpers, DirFoundIgnoresTrailingSlashes)
{
  EXPECT_TRUE(DirFound(Dir + "///"));
  // Dropping every trailing slash would turn "/" into an empty path, which counts as missing.
  EXPECT_TRUE(DirFound("/"));
  EXPECT_FALSE(DirFound(""));
  EXPECT_FALSE(DirFound(Dir + "/missing/"));
  std::ofstream(Dir + "/plain") << "x";
  EXPECT_FALSE(DirFound(Dir + "/plain"));
  EXPECT_FALSE(DirFound(Dir + "/plain/"));
}

// Only a regular file is read: a FIFO (no writer: reading it would
// wait for ever), an endless device and a directory count as missing, and
// so does a link to one of them. The alarm turns a hang into a failure.
TEST_F(FileHelpers, OnlyRegularFilesAreRead)
{
  std::string fifo = Dir + "/fifo";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::string link = Dir + "/zero-link";
  ASSERT_EQ(0, symlink("/dev/zero", link.c_str()));
  std::ofstream(Dir + "/plain") << "one\ntwo";
  // Errno is compared only in rows that fail to open, so the 0 of the first row is never used.
  struct {
    std::string Path;
    bool Read;
    int Errno;
  } cases[] = {
      {Dir + "/plain", true, 0}, {fifo, false, ENODEV}, {"/dev/zero", false, ENODEV},
      {link, false, ENODEV},     {Dir, false, EISDIR},  {Dir + "/missing", false, ENOENT},
      {"", false, ENOENT},
  };
  // One limit of 20 seconds covers the whole loop. SIGALRM ends the process by default, so the
  // alarm must be cancelled afterwards or it would strike a later test.
  alarm(20);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(c.Read, RegularFileFound(c.Path));
    int fd = OpenRegularFile(c.Path);
    EXPECT_EQ(c.Read, fd >= 0);
    if (fd >= 0)
      close(fd);
    else
      EXPECT_EQ(c.Errno, errno);
    // A failed read must empty the text, unlike a failed TryTextToInt, which keeps the old value.
    std::string text = "left over";
    EXPECT_EQ(c.Read, ReadTextFile(c.Path, text));
    EXPECT_EQ(c.Read ? "one\ntwo" : "", text);
  }
  alarm(0);
}

// Lines past kMaxLineBytes are cut and their rest skipped, whatever ends
// them; bytes past kMaxFileBytes are not read.
TEST_F(FileHelpers, LinesAndFilesAreCapped)
{
  std::string path = Dir + "/long";
  const std::string longLine(kMaxLineBytes + 100, 'a');
  const std::string cut(kMaxLineBytes, 'a');
  std::ofstream(path) << longLine << "\r\nshort\r" << longLine << "\n" << longLine;
  std::string text;
  ASSERT_TRUE(ReadTextFile(path, text));
  EXPECT_EQ(cut + "\r\nshort\r" + cut + "\n" + cut, text);

  {
    std::ofstream big(path);
    // Each pass writes 1000 bytes. The division drops at most 999 and the ten extra passes add
    // 10000, so the file is at least 9001 bytes over the cap.
    for (int i = 0; i < kMaxFileBytes / 1000 + 10; i++)
      big << std::string(999, 'b') << '\n';
  }
  ASSERT_TRUE(ReadTextFile(path, text));
  EXPECT_EQ(static_cast<size_t>(kMaxFileBytes), text.size());
}

TEST(NextLine, SplitsAtEveryLineEndAndCuts)
{
  const std::string text = "one\r\ntwo\rthree\n\nfour";
  size_t at = 0;
  // The fourth result is a blank line and the last two lie past the end, so an empty result alone
  // does not mean the text is used up.
  for (const char* want : {"one", "two", "three", "", "four", "", ""})
    EXPECT_EQ(want, NextLine(text, at));
  at = 0;
  EXPECT_EQ("on", NextLine(text, at, 2));
  EXPECT_EQ("tw", NextLine(text, at, 2));  // the rest of "one" skipped
}

TEST_F(FileHelpers, DirWriteProblemNamesTheReason)
{
  std::ofstream(Dir + "/plain") << "x";
  // An empty answer means the directory can be written to; otherwise it is the system's text for
  // the error.
  EXPECT_EQ("", DirWriteProblem(Dir));
  EXPECT_EQ("", DirWriteProblem(Dir + "/"));
  EXPECT_EQ(strerror(ENOENT), DirWriteProblem(Dir + "/missing/"));
  EXPECT_EQ(strerror(ENOTDIR), DirWriteProblem(Dir + "/plain"));
}

TEST(Paths, AddSlashAndProgramDir)
{
  EXPECT_EQ(AddSlash("/bbs/doors"), "/bbs/doors/");
  EXPECT_EQ(AddSlash("/bbs/doors/"), "/bbs/doors/");
  // An empty path becomes the root, not the current directory, so AddSlash must not be applied to
  // the empty DirPart of a bare file name.
  EXPECT_EQ(AddSlash(""), "/");
  // A long install path is kept whole: a cut one would name another file.
  std::string deep = "/" + std::string(300, 'd');
  EXPECT_EQ(AddSlash(deep), deep + "/");

  // The binary's own folder, not the working directory.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir("/"), 0);
  std::string dir = ProgramDir();
  // Go back before the checks below, since a failed ASSERT returns at once and would leave later
  // tests in "/".
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  // This ties the test to its binary's name: a renamed build target fails here.
  EXPECT_TRUE(FileFound(dir + "strutil_test")) << dir;
}

TEST(Paths, DirPartAndNamePart)
{
  // In each row Dir and Name joined give Path again, because DirPart keeps its final slash.
  const struct {
    const char* Path;
    const char* Dir;
    const char* Name;
  } cases[] = {
      {"/bbs/node1/DOOR32.SYS", "/bbs/node1/", "DOOR32.SYS"},
      {"node1/door32.sys", "node1/", "door32.sys"},
      {"door32.sys", "", "door32.sys"},
      {"/brennick.dat", "/", "brennick.dat"},
      {"/bbs/in/", "/bbs/in/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DirPart(c.Path), c.Dir) << c.Path;
    EXPECT_EQ(NamePart(c.Path), c.Name) << c.Path;
  }
}

}  // namespace

// The one lister: names in order without "." and "..", a symbolic link
// never taken for the file it names, a directory as a directory.
TEST(ListDirectory, NamesInOrderAsLstatSeesThem)
{
  TTempDir temp("brennick-list");
  const std::string dir = temp.Path.string() + "/";
  WriteFile(dir + "b.ibs", "x\n");
  ASSERT_EQ(0, mkdir((dir + "a.ibs").c_str(), 0755));
  ASSERT_EQ(0, symlink((dir + "b.ibs").c_str(), (dir + "c.ibs").c_str()));
  // Dir and Regular must be right with and without info; Size is checked only when info was asked
  // for.
  for (bool info : {true, false}) {
    SCOPED_TRACE(info);
    std::vector<TDirEntry> entries = ListDirectory(dir, info);
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("a.ibs", entries[0].Name);
    EXPECT_TRUE(entries[0].Dir);
    EXPECT_FALSE(entries[0].Regular);
    EXPECT_EQ("b.ibs", entries[1].Name);
    EXPECT_TRUE(entries[1].Regular);
    EXPECT_EQ("c.ibs", entries[2].Name);
    EXPECT_FALSE(entries[2].Regular) << "a link is a link";
    if (info) {
      EXPECT_EQ(2, entries[1].Size);
    }
  }
  EXPECT_TRUE(ListDirectory(dir + "missing").empty());
  EXPECT_TRUE(NameMatches("zolta-1.ibs", "zolta-", ".ibs"));
  // The name has 4 bytes, while prefix and suffix together need 8.
  EXPECT_FALSE(NameMatches(".ibs", ".ibs", ".ibs")) << "prefix and suffix may not overlap";
  EXPECT_FALSE(NameMatches("x.ibs", "zolta-", ".ibs"));
}
