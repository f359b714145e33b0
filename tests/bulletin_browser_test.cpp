// The web page of the bulletins in a real browser: the real program
// writes brennick.html from a table with a hostile name and long
// unbroken texts, and headless Chromium reads it. Its DOM holds the ten
// rows in rank order, the hostile name as text and no script; at 390
// pixels wide (a phone) nothing scrolls sideways, and a screenshot of it
// is left as bulletin-390.png in the test's directory to look at.
// Native build only: the page is the same from every build, and
// Chromium runs on the build machine.
#include "tests/acceptance.h"

#include <unistd.h>

#include <regex>

#include "base/strutil.h"
#include "game/bulletin.h"
#include "scores/scores.h"

namespace {

using namespace accept;

class BrowserPage : public TDoorTest {
 protected:
  std::string Ini() override { return "[Main]\nBBS=Night Owl BBS\nBulletins=bul\n"; }

  // Chromium headless with a profile of its own and nothing to fetch;
  // the sandbox needs a user other than root.
  std::string Browser(const std::string& chromium, const std::string& args)
  {
    std::string line = "timeout 60 " + chromium +
                       " --headless --disable-gpu --disable-quic --no-first-run"
                       " --disable-background-networking --disable-component-update"
                       " --disable-sync --user-data-dir=" +
                       (Temp.Path / "profile").string();
    if (geteuid() == 0)
      line += " --no-sandbox";
    return Shell(line + " " + args + " 2>/dev/null");
  }
};

std::vector<std::string> AllMatches(const std::string& text, const std::string& pattern)
{
  std::vector<std::string> found;
  std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    found.push_back((*it)[1].str());
  return found;
}

// Width and height from a PNG's header; 0 when it is none.
std::pair<int, int> PngSize(const std::string& png)
{
  if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    return {0, 0};
  auto be = [&](size_t at) {
    return (static_cast<uint8_t>(png[at]) << 24) | (static_cast<uint8_t>(png[at + 1]) << 16) |
           (static_cast<uint8_t>(png[at + 2]) << 8) | static_cast<uint8_t>(png[at + 3]);
  };
  return {static_cast<int>(be(16)), static_cast<int>(be(20))};
}

TEST_P(BrowserPage, TenRowsHostileNameAsTextNoSidewaysScroll)
{
  const std::string chromium = Shell("command -v chromium | tr -d '\\n'");
  if (chromium.empty())
    GTEST_SKIP() << "chromium is not installed (scripts/deps.sh test installs it)";

  // Rank 3 is hostile; rank 5 has a board name of 40 letters and no
  // blank, rank 1 the widest cash there is.
  std::vector<TScoreRecord> table;
  for (int r = 1; r <= kScoreRanks; r++)
    table.push_back({"Player" + std::to_string(r), 100000 - r * 1000, Today(), 0, "Owl"});
  table[0].Cash = 1234567890;
  table[2].Name = "<script>alert(1)</script>";
  table[4].Bbs = std::string(40, 'W');
  table[4].Date = "31-12-2026 late";
  std::string bytes(kScoreRanks * kScoreRecordSize, '\0');
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(table[r], reinterpret_cast<uint8_t*>(&bytes[r * kScoreRecordSize]));
  WriteFile(ScoreFile(), bytes);
  fs::create_directories(Home / "bul");
  ASSERT_TRUE(Start({"--bulletins"}));
  ASSERT_TRUE(WaitForExit(TimeoutMs(5000)));
  ASSERT_EQ(ExitCode(), 0) << ProgramOutput() << ProgramErrors();
  const fs::path page = Home / "bul" / kBulletinHtmlName;
  ASSERT_TRUE(fs::exists(page));

  const std::string dom = Browser(chromium, "--dump-dom file://" + page.string());
  if (dom.empty())
    GTEST_SKIP() << "chromium did not start: it printed no page";
  size_t body = dom.find("<tbody>");
  ASSERT_NE(body, std::string::npos) << dom;
  const std::string rows = dom.substr(body, dom.find("</tbody>") - body);
  EXPECT_EQ(AllMatches(rows, "<(tr)[ >]").size(), 10u) << rows;
  std::vector<std::string> names = AllMatches(rows, "<span class=\"name\">([^<]*)</span>");
  std::vector<std::string> cash = AllMatches(rows, "<td class=\"cash\">([^<]*)</td>");
  ASSERT_EQ(names.size(), 10u) << rows;
  ASSERT_EQ(cash.size(), 10u) << rows;
  for (int r = 0; r < kScoreRanks; r++) {
    EXPECT_EQ(names[r], r == 2 ? "&lt;script&gt;aler" : table[r].Name.substr(0, 12)) << r + 1;
    EXPECT_EQ(cash[r], r == 0 ? "1,234,567" : WithCommas(table[r].Cash)) << r + 1;
  }
  EXPECT_EQ(dom.find("<script"), std::string::npos) << "the hostile name made no element";

  // A frame of a phone's width around the page; its script (the test's,
  // not the page's) reads the widths into the harness's DOM.
  const fs::path harness = Temp.Path / "phone.html";
  WriteFile(harness,
            "<!DOCTYPE html><html><body style=\"margin:0\"><iframe id=\"f\" src=\"file://" +
                page.string() +
                "\" style=\"width:390px;height:844px;border:0;display:block\"></iframe><script>"
                "const f=document.getElementById('f');f.addEventListener('load',()=>{"
                "document.body.setAttribute('data-widths',f.contentWindow.innerWidth+' '+"
                "f.contentDocument.scrollingElement.scrollWidth)});</script></body></html>");
  const std::string flags = "--allow-file-access-from-files --window-size=390,844 ";
  const std::string measured = Browser(chromium, flags + "--dump-dom file://" + harness.string());
  std::vector<std::string> widths = AllMatches(measured, "data-widths=\"([0-9 ]+)\"");
  ASSERT_EQ(widths.size(), 1u) << measured;
  int inner = 0, scroll = 0;
  ASSERT_EQ(sscanf(widths[0].c_str(), "%d %d", &inner, &scroll), 2);
  EXPECT_EQ(inner, 390);
  EXPECT_LE(scroll, inner) << "the page scrolls sideways on a phone";

  const fs::path shot = fs::current_path() / "bulletin-390.png";
  fs::remove(shot);
  Browser(chromium, flags + "--screenshot=" + shot.string() + " file://" + harness.string());
  EXPECT_EQ(PngSize(ReadFile(shot)), std::make_pair(390, 844));
}

INSTANTIATE_TEST_SUITE_P(Page, BrowserPage, ::testing::Values(false));

}  // namespace
