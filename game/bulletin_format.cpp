// The three texts of the bulletins: an ANSI screen in the look of the top
// scorers screen, a plain text and a web page.
#include <cstdint>
#include <string>

#include "base/strutil.h"
#include "game/bulletin.h"
#include "game/scorerow.h"
#include "term/boxes.h"
#include "term/console.h"
#include "base/cp437.h"

// ---- ANSI ------------------------------------------------------------------

namespace {

// The screen of the ANSI bulletin, row after row from the top.
struct TBulletinScreen {
  TCharInfo Cell[kBulletinRows][kScreenCols];
};

// The panel, as the top scorers screen draws it, from its top row down.
enum {
  kPanelLeft = 5,
  kPanelRight = 75,
  kPanelTop = kBulletinFirstRow - 5,
  kPanelBottom = kPanelTop + 17,
  kFooterRow = kBulletinRows,
  // Nothing is drawn in the last column: terminals that wrap as soon as it
  // is written would add a blank line after every row.
  kLastDrawn = kScreenCols - 1,
};
static_assert(kPanelBottom < kFooterRow, "the footer stands below the panel");

void Put(TBulletinScreen& s, int x, int y, uint8_t attr, const std::string& text)
{
  for (size_t i = 0; i < text.size() && x + static_cast<int>(i) <= kLastDrawn; i++)
    s.Cell[y - 1][x - 1 + i] = {static_cast<uint8_t>(text[i]), attr};
}

void Fill(TBulletinScreen& s, int x1, int x2, int y, uint8_t attr, uint8_t ch)
{
  Put(s, x1, y, attr, std::string(x2 - x1 + 1, static_cast<char>(ch)));
}

// The blue title band over the panel.
void DrawBanner(TBulletinScreen& s)
{
  Fill(s, kPanelLeft, kPanelRight, 1, 0x01, kLowerHalf);
  Fill(s, kPanelLeft, kPanelRight, 2, 0x1F, ' ');
  Fill(s, kPanelLeft, kPanelRight, 3, 0x01, kUpperHalf);
  Put(s, kPanelLeft - 3, 2, 0x01, "\xB0\xB1\xB2");
  Put(s, kPanelRight + 1, 2, 0x01, "\xB2\xB1\xB0");
  const std::string name = "B R E N N I C K", dot = " \xFA ", what = "five-card draw poker";
  int x = 40 - static_cast<int>(name.size() + dot.size() + what.size()) / 2;
  Put(s, x, 2, 0x1E, name);
  Put(s, x + static_cast<int>(name.size()), 2, 0x1B, dot);
  Put(s, x + static_cast<int>(name.size() + dot.size()), 2, 0x1F, what);
}

// The raised light-grey panel, its frame cell by cell as on the screen.
void DrawFrame(TBulletinScreen& s)
{
  for (int y = kPanelTop + 1; y < kPanelBottom; y++) {
    Fill(s, kPanelLeft + 1, kPanelRight - 1, y, 0x70, ' ');
    Fill(s, kPanelLeft, kPanelLeft, y, 0x7F, kFullBlock);
    Fill(s, kPanelRight, kPanelRight, y, 0x78, kFullBlock);
  }
  Fill(s, kPanelLeft, kPanelLeft, kPanelTop, 0x7F, kFullBlock);
  Fill(s, kPanelLeft + 1, kPanelRight - 1, kPanelTop, 0x7F, kUpperHalf);
  Fill(s, kPanelRight, kPanelRight, kPanelTop, 0x78, kLowerHalf);
  Fill(s, kPanelLeft, kPanelLeft, kPanelBottom, 0x7F, kUpperHalf);
  Fill(s, kPanelLeft + 1, kPanelRight - 1, kPanelBottom, 0x78, kLowerHalf);
  Fill(s, kPanelRight, kPanelRight, kPanelBottom, 0x78, kFullBlock);
  Put(s, 31, kPanelTop, 0x70, " ");
  Put(s, 32, kPanelTop, 0x7F, "Top Scorers ");
}

// The list, cell by cell where and as the top scorers screen writes it.
void DrawList(TBulletinScreen& s, const TScoreRecord* table)
{
  Put(s, kRankColumn, kBulletinFirstRow - 2, 0x78, kTopScorersHeading);
  Fill(s, kRankColumn, kRowLastColumn, kBulletinFirstRow - 1, 0x70, kTopScorersRule);
  for (int r = 1; r <= kScoreRanks; r++) {
    TTopScorerRow row = TopScorerRow(r, table[r - 1]);
    int y = kBulletinFirstRow + r - 1;
    Put(s, kRankColumn, y, 0x7F, row.Rank);
    if (row.Blank)
      continue;
    Put(s, kNameColumn, y, 0x7F, row.Name);
    Put(s, kBbsColumn, y, 0x7F, row.Bbs);
    Put(s, kDateColumn, y, 0x7F, row.Date);
    Put(s, kModeColumn, y, 0x7F, row.Mode);
    Put(s, kCashColumn, y, 0x7F, row.Cash);
  }
  const int ruleRow = kBulletinFirstRow + static_cast<int>(kScoreRanks);
  Fill(s, kRankColumn, kRowLastColumn, ruleRow, 0x70, kTopScorersRule);
}

void DrawFooter(TBulletinScreen& s, const std::string& bbs)
{
  const std::string lead = bbs.empty() ? "The ten best games on this board" : "The ten best games at ";
  std::string board = CutText(SafeText(bbs), kLastDrawn - 2 - static_cast<int>(lead.size()));
  int x = 40 - static_cast<int>(lead.size() + board.size()) / 2;
  Put(s, x, kFooterRow, 0x07, lead);
  Put(s, x + static_cast<int>(lead.size()), kFooterRow, 0x0F, board);
}

// Select Graphic Rendition of a PC attribute, from a reset.
std::string Sgr(uint8_t attr)
{
  std::string sgr = "\x1b[0";
  if (attr & 0x08)
    sgr += ";1";
  if (attr & 0x80)
    sgr += ";5";
  sgr += ";3";
  sgr += AnsiColourDigits[attr & 7];
  sgr += ";4";
  sgr += AnsiColourDigits[(attr >> 4) & 7];
  return sgr + "m";
}

// Row after row, each ended by CR LF with the colours reset, without
// cursor moves: a BBS may show it anywhere. Blanks on black at a row's
// end are left out.
std::string Encode(const TBulletinScreen& s)
{
  std::string out = "\x1b[0m\x1b[2J\x1b[H";
  for (int y = 0; y < kBulletinRows; y++) {
    int last = kScreenCols;
    while (last > 0 && s.Cell[y][last - 1].Ch == ' ' && (s.Cell[y][last - 1].Attr & 0x70) == 0)
      last--;
    int pen = -1;
    for (int x = 0; x < last; x++) {
      const TCharInfo& c = s.Cell[y][x];
      // A blank shows the same in any foreground.
      bool same = pen >= 0 && (c.Attr == pen || (c.Ch == ' ' && (c.Attr & 0xF0) == (pen & 0xF0)));
      if (!same) {
        out += Sgr(c.Attr);
        pen = c.Attr;
      }
      out += static_cast<char>(c.Ch);
    }
    if (pen != 0x07 && pen != -1)
      out += "\x1b[0m";
    out += "\r\n";
  }
  return out;
}

}  // namespace

std::string BulletinAnsi(const TScoreRecord* table, const std::string& bbs)
{
  TBulletinScreen s;
  for (auto& row : s.Cell)
    for (TCharInfo& c : row)
      c = {' ', 0x07};
  DrawBanner(s);
  DrawFrame(s);
  DrawList(s, table);
  DrawFooter(s, bbs);
  return Encode(s);
}

// ---- Plain text ---------------------------------------------------------------

namespace {

// The upper half of code page 437 in plain ASCII, one character for one,
// so the columns stay: a letter without its accent, a line for a line,
// '#' for a block, '?' where nothing is near enough.
const char kAsciiFallback[] =
    "CueaaaaceeeiiiAA"   // 128
    "EaAooouuyOUcLYPf"   // 144
    "aiounNao?--?" "?!<>"  // 160 (split: no trigraph)
    "###|++++++|+++++"   // 176
    "++++-++++++++=++"   // 192
    "+++++++++++#####"   // 208
    "asGpSsutFOOd?fe?"   // 224
    "=?><?" "?/~o..?n2# ";  // 240
static_assert(sizeof kAsciiFallback == 129, "one character for each byte from 128");

std::string AsciiText(const std::string& text)
{
  std::string out;
  for (char ch : SafeText(text)) {
    uint8_t b = static_cast<uint8_t>(ch);
    out += b < 128 ? ch : kAsciiFallback[b - 128];
  }
  return out;
}

std::string TrimRight(std::string text)
{
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string BulletinAscii(const TScoreRecord* table, const std::string& bbs)
{
  // The list stands in the columns of the screen.
  const std::string indent(kRankColumn - 1, ' ');
  std::string title = "Brennick, five-card draw poker: the top ten";
  if (!bbs.empty())
    title += " at " + AsciiText(bbs);
  title = CutText(title, kRowWidth);
  std::string out = "\r\n" + indent + title + "\r\n" + indent +
                    std::string(title.size(), '=') + "\r\n\r\n";
  out += indent + kTopScorersHeading + "\r\n";
  out += indent + std::string(kRowWidth, '-') + "\r\n";
  for (int r = 1; r <= kScoreRanks; r++)
    out += TrimRight(indent + AsciiText(TopScorerLine(TopScorerRow(r, table[r - 1])))) + "\r\n";
  out += indent + std::string(kRowWidth, '-') + "\r\n";
  return out;
}

// ---- HTML -----------------------------------------------------------------

namespace {

bool PlainHtml(char ch)
{
  return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
         ch == ' ' || ch == ',' || ch == '.' || ch == '-' || ch == '_' || ch == ':';
}

// CP437 text from outside as HTML: letters, digits, blanks and , . - _ :
// as they are, every other character as its numeric character reference
// (CP437 read as Unicode), so no name can make markup.
std::string HtmlText(const std::string& text)
{
  std::string out;
  for (char ch : SafeText(text)) {
    if (PlainHtml(ch))
      out += ch;
    else
      out += "&#" + std::to_string(Cp437ToUnicode(static_cast<uint8_t>(ch))) + ";";
  }
  return out;
}

std::string Trim(const std::string& text)
{
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

const char* const kHtmlHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta name="color-scheme" content="dark light">
<title>)";

const char* const kHtmlStyle = R"(</title>
<style>
*{box-sizing:border-box}
html{background:#082b1e}
body{margin:0;min-height:100vh;color:#1d1d1d;
 background:radial-gradient(ellipse at top,#17734d 0%,#0d4a32 55%,#082b1e 100%);
 font:16px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,Helvetica,Arial,sans-serif}
main{max-width:44rem;margin:0 auto;padding:1.5rem .75rem 2rem}
header{text-align:center;color:#f7e9b5;margin-bottom:1.1rem}
.suits{margin:0;font-size:1.4rem;letter-spacing:.5em;padding-left:.5em}
.red{color:#ff6b6b}
h1{margin:.15rem 0 0;font-size:2.1rem;letter-spacing:.3em;padding-left:.3em;
 text-transform:uppercase;color:#ffd75e;text-shadow:0 2px 0 #5a3b00}
.sub{margin:.25rem 0 0;color:#d3eadc;overflow-wrap:anywhere}
.card{background:#fbf8ef;border-radius:12px;box-shadow:0 8px 22px rgba(0,0,0,.45);overflow:hidden}
.card h2{margin:0;padding:.6rem 1rem;background:#1d3f8f;color:#fff;font-size:1.05rem;letter-spacing:.1em}
table{width:100%;border-collapse:collapse;table-layout:fixed}
th,td{padding:.55rem .5rem;text-align:left;vertical-align:top;overflow-wrap:anywhere}
thead th{font-size:.72rem;text-transform:uppercase;letter-spacing:.06em;color:#6a6553;
 border-bottom:2px solid #d8d2bf}
tbody tr:nth-child(even){background:#f1ecdd}
.rank{width:3rem;text-align:center;overflow-wrap:normal}
.when{width:6.5rem}
.cash{width:6.8rem;text-align:right;font-variant-numeric:tabular-nums;font-weight:700;
 overflow-wrap:normal;white-space:nowrap}
.name{display:block;font-weight:700}
.bbs,.mode{display:block;font-size:.85rem;color:#5d5a50}
.badge{display:inline-block;min-width:1.9rem;padding:.05rem .35rem;border-radius:999px;
 background:#e3dcc7;font-weight:700;white-space:nowrap}
tbody tr:nth-child(1) .badge{background:#ffd75e}
tbody tr:nth-child(2) .badge{background:#d6d6d6}
tbody tr:nth-child(3) .badge{background:#e6ad73}
.blank td{color:#a39d8a}
footer{margin-top:1rem;text-align:center;color:#d3eadc;font-size:.85rem}
@media (max-width:30rem){
 th,td{padding:.5rem .3rem}
 .rank{width:2.4rem}.when{width:5.4rem}.cash{width:6.1rem}
 .date{font-size:.95rem}
 h1{font-size:1.6rem}
}
</style>
</head>
<body>
<main>
<header>
<p class="suits" aria-hidden="true">&#9824;<span class="red">&#9829;</span><span class="red">&#9830;</span>&#9827;</p>
<h1>Brennick</h1>
<p class="sub">)";

const char* const kHtmlTableHead = R"(</p>
</header>
<section class="card">
<h2>Top Scorers</h2>
<table>
<thead><tr><th class="rank">#</th><th>Player</th><th class="when">Date</th><th class="cash">Cash</th></tr></thead>
<tbody>
)";

const char* const kHtmlTail = R"(</tbody>
</table>
</section>
<footer>Written by the door after every change of the table.</footer>
</main>
</body>
</html>
)";

std::string HtmlRow(const TTopScorerRow& row)
{
  std::string rank = "<td class=\"rank\"><span class=\"badge\">" + HtmlText(Trim(row.Rank)) +
                     "</span></td>";
  if (row.Blank)
    return "<tr class=\"blank\">" + rank + "<td colspan=\"3\">&#8212;</td></tr>\n";
  return "<tr>" + rank + "<td><span class=\"name\">" + HtmlText(Trim(row.Name)) +
         "</span><span class=\"bbs\">" + HtmlText(row.Bbs) +
         "</span></td><td class=\"when\"><span class=\"date\">" + HtmlText(row.Date) +
         "</span><span class=\"mode\">" + HtmlText(row.Mode) + "</span></td><td class=\"cash\">" +
         HtmlText(Trim(row.Cash)) + "</td></tr>\n";
}

}  // namespace

std::string BulletinHtml(const TScoreRecord* table, const std::string& bbs)
{
  std::string board = bbs.empty() ? "this board" : "<strong>" + HtmlText(bbs) + "</strong>";
  std::string out = kHtmlHead;
  out += "Top Scorers &#8211; Brennick" + (bbs.empty() ? "" : " at " + HtmlText(bbs));
  out += kHtmlStyle;
  out += "Five-card draw poker at " + board;
  out += kHtmlTableHead;
  for (int r = 1; r <= kScoreRanks; r++)
    out += HtmlRow(TopScorerRow(r, table[r - 1]));
  out += kHtmlTail;
  return out;
}
