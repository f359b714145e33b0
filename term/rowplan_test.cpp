/*
 * Checks that the planner's predicted lengths equal the texts it builds, and that whole rows come
 * out as the expected bytes. The search compares lengths alone and the text is written afterwards,
 * so a wrong length would make it choose a dearer form unnoticed. PlanRow moves its state argument
 * on and keeps its tables between calls; the row tests therefore plan from a copied state, and the
 * last one repeats its rows in reverse order.
 */
#include "term/rowplan.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RowPlan, ColourLengthsAreTheTextsLengths)
{
  // From a known 0x07 to 0x1E the step \e[1;33;44m takes 10 bytes; from an unknown pen the reset
  // form \e[0;1;33;44m takes 12.
  for (int known = 0; known < 2; known++)
    for (int from = 0; from < 256; from++)
      for (int to = 0; to < 256; to++)
        ASSERT_EQ(SgrLength(known, static_cast<uint8_t>(from), static_cast<uint8_t>(to)),
                  static_cast<int>(
                      SgrText(known, static_cast<uint8_t>(from), static_cast<uint8_t>(to)).size()))
            << known << " " << from << " " << to;
}

TEST(RowPlan, MoveLengthsAreTheTextsLengths)
{
  // Columns and rows count from 0. The last two states allow nothing but a full position, while
  // from (5,3) to (0,4) "\r\n" wins with 2 bytes.
  const int states[][3] = {{rpCursorKnown, 0, 0},      {rpCursorKnown, 5, 3},
                           {rpCursorKnown, 79, 24},    {rpCursorKnown, 40, 12},
                           {rpAfterLastColumn, 79, 4}, {rpCursorUnknown, 0, 0}};
  for (const auto& st : states)
    for (int ty = 0; ty < 25; ty++)
      for (int tx = 0; tx < 80; tx++) {
        TRowPlanState at = {st[0], st[1], st[2], true, 7};
        std::string text = MoveText(at, tx, ty);
        ASSERT_EQ(MoveLength(at, tx, ty), static_cast<int>(text.size()))
            << st[0] << " (" << st[1] << "," << st[2] << ") to (" << tx << "," << ty << ")";
        // A line feed only ever after a carriage return or at the row's start.
        size_t lf = text.find('\n');
        if (lf != std::string::npos) {
          EXPECT_TRUE(lf > 0 ? text[lf - 1] == '\r' || text[lf - 1] == '\n' : st[1] == 0);
        }
      }
}

// Must equal the number of bytes Append adds: the planner weighs a cell by this count but writes
// it with Append.
int OneByte(uint8_t)
{
  return 1;
}

void Append(std::string& out, uint8_t ch)
{
  out += static_cast<char>(ch);
}

struct TRowCase {
  const char* What;
  std::string ShownText;  // shown and wanted text from column 0, blanks after
  uint8_t ShownAttr;
  std::string WantText;
  // WantBlankAttr also covers spaces inside WantText; WantAttr is for its other characters.
  uint8_t WantAttr, WantBlankAttr;
  TRowPlanState At;
  std::string Bytes;
};

TEST(RowPlan, RowsTakeTheirCheapestForm)
{
  const TRowPlanState home = {rpCursorKnown, 0, 3, true, 7};
  // In the second case going over "abcd" costs 4 bytes, as \e[4C would, and the search keeps the
  // resend on a tie. In the last, two blanks cost 2 bytes against 4 for \e[2C.
  const TRowCase cases[] = {
      {"a foreground on blanks alone sends nothing", "", 7, "", 7, 0x02, home, ""},
      {"the rest of the row blanked on blue: gone over, one erase", "abcdefgh", 7, "abcd", 7, 0x17,
       home, "abcd\x1b[44m\x1b[K"},
      {"a character from an unknown cursor and pen",
       "",
       7,
       "          X",
       0x1E,
       0x07,
       {rpCursorUnknown, 0, 0, false, 7},
       "\x1b[4;11H\x1b[0;1;33;44mX"},
      {"a short gap is sent again rather than jumped", "", 7, "X  Y", 7, 7, home, "X  Y"},
  };
  for (const TRowCase& c : cases) {
    std::vector<uint8_t> chars(80, ' '), attrs(80, c.WantBlankAttr);
    std::vector<uint32_t> shown(80, CellLookOf(' ', c.ShownAttr));
    for (size_t x = 0; x < c.ShownText.size(); x++)
      shown[x] = CellLookOf(static_cast<uint8_t>(c.ShownText[x]), c.ShownAttr);
    for (size_t x = 0; x < c.WantText.size(); x++) {
      chars[x] = static_cast<uint8_t>(c.WantText[x]);
      attrs[x] = c.WantText[x] == ' ' ? c.WantBlankAttr : c.WantAttr;
    }
    // The row only points into the three vectors, so they must outlive the PlanRow call.
    TRowPlanRow row = {80, 3, false, chars.data(), attrs.data(), shown.data(), OneByte, Append};
    TRowPlanState at = c.At;
    std::string out;
    PlanRow(row, at, out);
    EXPECT_EQ(out, c.Bytes) << c.What;
  }
}

// The search keeps its tables from row to row: what one row leaves in them
// must not reach the next, whatever the rows' widths, pens and blanks.
TEST(RowPlan, ARowsBytesDoNotDependOnTheRowsBefore)
{
  struct TRow {
    int Cols;
    std::vector<uint8_t> Char, Attr;
    std::vector<uint32_t> Shown;
    TRowPlanState At;
  };
  std::vector<TRow> rows;
  const uint8_t attrs[] = {0x07, 0x1E, 0x4F, 0x17, 0x70, 0x9C, 0x02};
  for (int r = 0; r < 12; r++) {
    TRow row;
    // Every third row is narrow (7, 10, 13 and 16 columns), so table positions shift between
    // neighbouring rows.
    row.Cols = r % 3 == 0 ? 7 + r : 80;
    for (int x = 0; x < row.Cols; x++) {
      row.Char.push_back(static_cast<uint8_t>((x * (r + 3)) % 5 == 0 ? 'a' + x % 26 : ' '));
      row.Attr.push_back(attrs[(x / (r + 2) + r) % 7]);
      // Column 0 is unknown in every row, so each one has at least one cell to send.
      row.Shown.push_back(x % (r + 4) < 2 ? kLookUnknown : CellLookOf(' ', attrs[(r + x / 9) % 7]));
    }
    row.At = {r % 2 ? rpCursorKnown : rpCursorUnknown, r % row.Cols, r, r % 4 != 0, attrs[r % 7]};
    rows.push_back(row);
  }
  auto plan = [&](const TRow& r) {
    TRowPlanRow row = {r.Cols,         5,       false, r.Char.data(), r.Attr.data(),
                       r.Shown.data(), OneByte, Append};
    TRowPlanState at = r.At;
    std::string out;
    PlanRow(row, at, out);
    return out;
  };
  std::vector<std::string> forward;
  for (const TRow& r : rows)
    forward.push_back(plan(r));
  // Row 0, planned first on the way forward, now comes last, after the tables have held the
  // 80-column row 1.
  for (size_t i = rows.size(); i-- > 0;)
    EXPECT_EQ(plan(rows[i]), forward[i]) << "row " << i;
}

}  // namespace
