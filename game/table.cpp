#include "game/table.h"

#include "art/TDF.h"
#include "base/cp437.h"
#include "base/home.h"
#include "base/strutil.h"
#include "game/cards.h"
#include "scores/scores.h"
#include "term/boxes.h"
#include "term/console.h"
#include "term/pipe.h"

#include <unordered_map>

const uint8_t CardColumn[6] = {0, 5, 19, 33, 47, 61};

// The pictures are pipe-coded rows. They are kept here with the block
// characters ▄ ▀ █ ▌ as they look; Cp437 turns each into its one CP437 byte
// (220, 223, 219, 221) before it is written. Spaces count, trailing ones too.

static const char* const kFaceTop = "|07|16▄|00|23           |07|16▄ ";
static const char* const kFaceBlank = "|00|23             |08|16▌";
static const char* const kFaceBottom = "|07▀|00|23           |07|16▀ ";

static const char* const kSpades[9] = {
    kFaceTop,
    kFaceBlank,
    kFaceBlank,
    kFaceBlank,
    "|00|23   |04   |00▄      |08|16▌",
    "|00|23    ▄███▄    |08|16▌",
    "|00|23   ██▀█▀██   |08|16▌",
    "|00|23   |04 |00 ▄█▄     |08|16▌",
    kFaceBottom,
};

// Clubs have no dark grey shadow column, only a black space.
static const char* const kClubs[9] = {
    "|07|16▄|00|23           |07|16▄|00 ",
    "|23             |16 ",
    "|23             |16 ",
    "|23             |16 ",
    "|23     ▄▄▄  |04 |00  |16 ",
    "|23   ▄▄███▄▄   |16 ",
    "|23   ██▀█▀██   |16 ",
    "|23     ▄█▄  |04 |00  |16 ",
    "|07▀|00|23           |07|16▀|00 ",
};

static const char* const kHearts[9] = {
    kFaceTop,
    kFaceBlank,
    kFaceBlank,
    kFaceBlank,
    "|00|23   |04 ▄▄ ▄▄ |00   |08|16▌",
    "|00|23   |04███████|00   |08|16▌",
    "|00|23   |04▀█████▀|00   |08|16▌",
    "|00|23   |04  ▀█▀  |00   |08|16▌",
    kFaceBottom,
};

static const char* const kDiamonds[9] = {
    kFaceTop,
    kFaceBlank,
    kFaceBlank,
    kFaceBlank,
    "|00|23  |04 |00 |04  ▄   |00   |08|16▌",
    "|00|23  |04 |00 |04▄███▄ |00   |08|16▌",
    "|00|23  |04 ▀█████▀|00   |08|16▌",
    "|00|23  |04 |00 |04 ▀█▀  |00   |08|16▌",
    kFaceBottom,
};

static const char* const kBackOdd = "|00|23 |04|16█|12|20▀▄▀▄▀▄▀▄▀|04|23█|00 |08|16▌";
static const char* const kBackEven = "|00|23 |04|16█|12|20▄▀▄▀▄▀▄▀▄|04|23█|00 |08|16▌";
static const char* const kBack[9] = {
    "|07|16▄|00|23 |04▄▄▄▄▄▄▄▄▄|00 |07|16▄|08 ",
    kBackOdd,
    kBackEven,
    kBackOdd,
    kBackEven,
    kBackOdd,
    kBackEven,
    kBackOdd,
    "|07▀|00|23 |04▀▀▀▀▀▀▀▀▀|00 |07|16▀ ",
};

// The back half turned: four pattern columns, the left of the slot blanked.
static const char* const kEdgeOdd = "   |23 |04|16█|12|20▀▄▄▀|04|23█|00 |08|16▌|00";
static const char* const kEdgeEven = "   |23 |04|16█|12|20▄▀▀▄|04|23█|00 |08|16▌|00";
static const char* const kEdge[9] = {
    "|07|16   ▄|00|23 |04▄▄▄▄|00 |07|16▄|08 |00  ",
    kEdgeOdd,
    kEdgeEven,
    kEdgeOdd,
    kEdgeEven,
    kEdgeOdd,
    kEdgeEven,
    kEdgeOdd,
    "   |07▀|00|23 |04▀▀▀▀|00 |07|16▀ |00  ",
};

static const char* const kPlate[3] = {
    "|07|16 ▄▄▄▄▄▄▄▄▄▄▄  ",
    "|00|23   |08H O L D|00   |08|16▌",
    "|07 ▀▀▀▀▀▀▀▀▀▀▀  ",
};

static const char* const kPlateLit[3] = {
    "|07|14|16▄|23▀▀▀▀▀▀▀▀▀▀▀|16▄|07 ",
    "|00|23   |14H O L D|00   |08|16▌",
    "|14▀|23▄▄▄▄▄▄▄▄▄▄▄|16▀|07 ",
};

// Row 3 starts with two blocks before any colour code: they take the
// light grey on green that row 2 leaves.
static const char* const kButton[4] = {
    "|07|16 ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄ ",
    "|18█|08|23 █▀▄ █▀▄ █▀█ █ █ |07|18█",
    "██|08|23█▄█ █▀▄ █▀█ █▀█|07|18██",
    "|16 ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀ ",
};

static const char* const kButtonLit[4] = {
    "|07|14|16▄|23▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀|16▄",
    "|07|18█|08|23 |14█▀▄ █▀▄ █▀█ █ █|08 |07|18█",
    "██|14|23█▄█ █▀▄ █▀█ █▀█|07|18██",
    "|14|16▀|23▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄|16▀",
};

std::string FilesPath(const char* name)
{
  return HomeDir + "files" + "/" + name;
}

// The pictures are written in UTF-8 here, as they look; each row is
// turned into code page 437 the first time it is drawn, and kept.
static const std::string& Cp437(const char* row)
{
  static std::unordered_map<const char*, std::string> converted;
  auto [at, fresh] = converted.try_emplace(row);
  if (fresh) {
    std::string bad;
    at->second = Utf8ToCp437(row, bad);
  }
  return at->second;
}

// Row k of a picture drawn at (x, y) goes to (x, y + k).
static void DrawArt(int x, int y, const char* const* rows, int count)
{
  for (int k = 0; k < count; k++) {
    MoveCursor(x, y + k);
    WritePipe(Cp437(rows[k]));
  }
  TextAttribute = 7;
}

void DrawCardFace(int x, int y, int rank, int suit)
{
  static const char* const* const pictures[5] = {kSpades, kSpades, kClubs, kHearts, kDiamonds};
  DrawArt(x, y, pictures[suit >= 1 && suit <= 4 ? suit : 1], 9);

  std::string text;
  int column = x + 4;
  if (rank == 10) {
    text = "10";
    column = x + 1;
  } else if (rank >= 11 && rank <= 14) {
    text = std::string(1, "JQKA"[rank - 11]);
  } else {
    text = IntToText(rank);
  }
  LoadFont(FilesPath(kRankFont));
  FontSpacing = 1;
  // Hearts and diamonds get red ranks, spades and clubs black, on the
  // card's light grey.
  bool red = suit == kSuitHearts || suit == kSuitDiamonds;
  TextAttribute = red ? 0x74 : 0x70;
  WriteFontText(column, y, text);
}

void DrawCardBack(int x, int y)
{
  DrawArt(x, y, kBack, 9);
}

void DrawCardEdge(int x, int y)
{
  DrawArt(x, y, kEdge, 9);
}

void DrawHoldPlate(int x, int y)
{
  DrawArt(x, y, kPlate, 3);
}

void DrawHoldPlateLit(int x, int y)
{
  DrawArt(x, y, kPlateLit, 3);
}

void DrawHoldPlates()
{
  for (int i = 1; i <= 5; i++)
    DrawHoldPlate(CardColumn[i], kPlateTop);
}

void DrawDrawButton(int x, int y)
{
  DrawArt(x, y, kButton, 4);
}

void DrawDrawButtonLit(int x, int y)
{
  DrawArt(x, y, kButtonLit, 4);
}

void FlipInBacks()
{
  for (int slot = 1; slot <= 5; slot++) {
    if (Held[slot])
      continue;
    DrawCardEdge(CardColumn[slot], kCardTop);
    Pause(100);
    DrawCardBack(CardColumn[slot], kCardTop);
    Pause(100);
  }
}

void DrawTable()
{
  TextAttribute = 7;
  ClearScreen();
  DrawHoldPlates();
  FlipInBacks();
  SetForeground(7);
}

// Column 80 is left alone: a write there could scroll some terminals.
void ClearBanner()
{
  TextAttribute = 7;
  for (int row = 1; row <= 8; row++)
    WriteAt(1, row, 15, RepeatChar(' ', 79));
}

void DrawScorePanel(const TScorePanel& panel)
{
  LoadFont(FilesPath(kScoreFont));
  FontSpacing = 0;
  MoveCursor(3, 7);
  WritePipe("|16|11Score:");
  SetForeground(15);
  WriteFontText(19, 1, RightAlign(IntToText(panel.Score), 5, '0') + "$");
  MoveCursor(3, 2);
  if (panel.Mode == kModeArcade) {
    WritePipe("|16|11Hands: |15" + IntToText(panel.HandsLeft));
    MoveCursor(3, 3);
    WritePipe("|16|11Next Image");
    MoveCursor(3, 4);
    // Plain text, in the light cyan on black the row above left.
    WriteText(RightAlign(IntToText(panel.NextTarget), 10, ' '));
  } else if (panel.Mode == kModeTen) {
    WritePipe("|16|11Hands: |15" + IntToText(panel.HandsLeft));
    MoveCursor(3, 3);
    WritePipe("|11Ten Mode");
  } else {
    WritePipe("|16|11Free Mode");
  }
}

void ShowHandBanner(int x, const std::string& text)
{
  TextAttribute = 7;
  // Wiped column by column, left to right, in about 0.8 s.
  for (int column = 1; column <= 79; column++) {
    for (int row = 1; row <= 8; row++) {
      MoveCursor(column, row);
      WriteChar(' ');
    }
    Pause(10);
  }
  LoadFont(FilesPath(kBannerFont));
  SetForeground(5);
  FontSpacing = 1;
  WriteFontText(x, 2, text);
  Pause(2200);
}

// The name comes from the drop file or the caller; control bytes in it are
// shown as stand-ins, never sent to the terminal as they are.
void ShowStatus(const TScoreRecord& record, int32_t secondsLeft)
{
  static TScreenBuf saved;
  SaveScreen(saved);
  TextAttribute = 7;
  ClearScreen();
  WriteText("Name : " + SafeText(record.Name) + "\r\n");
  WriteText("BBS  : " + SafeText(record.Bbs) + "\r\n");
  WriteText("Last : " + SafeText(record.Date) + "\r\n");
  WriteText("Cash : " + IntToText(record.Cash) + "\r\n");
  // Whole minutes, rounded up: the last seconds of a call show as 1 min.
  WriteText("Time : " +
            (secondsLeft < 0
                 ? std::string("no limit")
                 : IntToText(static_cast<int32_t>((secondsLeft + 59LL) / 60)) + " min") +
            "\r\n");
  bool extended;
  ReadKey(extended);
  RestoreScreen(saved);
}
