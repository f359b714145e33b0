// Inside the picture script reader: the state of one script and what the
// scene_*.cpp files share. The rest of the generator sees only scene.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/gen/scene.h"

enum {
  kBlank = 32,
  kTransparent = -1,  // a palette entry or shadow that paints nothing
  kBadColour = -2,    // a palette entry the script has not given
};

// The state of one script being read.
struct TScript {
  const TArtContext* Context;
  TArtFile* Art;
  std::string Path;
  int LineNo;
  std::string Error;
  int Palette[256];
  uint8_t Attr;  // where pipe-coded text starts
  uint32_t Seed;
  struct TDrawing {
    std::string Name;
    std::vector<std::string> Rows;
  };
  std::vector<TDrawing> Drawings;
  int Depth;  // of includes
};

// A paint: one colour, or two dithered, "yellow:brown:8" (level 0-16 of
// the second).
struct TPaint {
  int First, Second, Level;
};

// The words and numbers of a line (scene_words.cpp). Every routine that
// returns bool gives false after Fail, which keeps the first error.
bool Fail(TScript& s, const std::string& text);
std::vector<std::string> Words(const std::string& line);
std::string RestAfter(const std::string& line, int n);
bool ToInt(TScript& s, const std::string& word, int& value);
bool ToHex(TScript& s, const std::string& word, int& value);
// A colour by name or number, kTransparent for "-", else kBadColour.
int ColourOf(const std::string& word);
bool ToColour(TScript& s, const std::string& word, int& colour);
bool ToPaint(TScript& s, const std::string& word, TPaint& paint);
bool NeedWords(TScript& s, const std::vector<std::string>& w, size_t n);
std::string WithVersion(const TScript& s, std::string text);

// The pixel commands (scene_pixels.cpp), each given the words of its line.
void Plot(TScript& s, int x, int y, int colour);
bool DoGradient(TScript& s, const std::vector<std::string>& w, bool across);
bool DoRect(TScript& s, const std::vector<std::string>& w);
bool DoDither(TScript& s, const std::vector<std::string>& w);
bool DoEllipse(TScript& s, const std::vector<std::string>& w, bool circle);
bool DoPoly(TScript& s, const std::vector<std::string>& w);
bool DoLine(TScript& s, const std::vector<std::string>& w);
bool DoWave(TScript& s, const std::vector<std::string>& w);
bool DoRing(TScript& s, const std::vector<std::string>& w);
bool DoWindows(TScript& s, const std::vector<std::string>& w);
bool DoHarlequin(TScript& s, const std::vector<std::string>& w);
bool DoRidge(TScript& s, const std::vector<std::string>& w);
bool DoStars(TScript& s, const std::vector<std::string>& w);
bool DoReflect(TScript& s, const std::vector<std::string>& w);
bool DoStreaks(TScript& s, const std::vector<std::string>& w);
bool DoPalette(TScript& s, const std::vector<std::string>& w);
bool DoSpriteRow(TScript& s, const std::string& row, int x, int y);

// Lettering in our fonts (scene_letters.cpp).
const TFontSource* FindFont(TScript& s, const std::string& name);
void WritePixels(TScript& s, const TFontSource& font, const std::string& text, int x, int y, int c);
bool DoWrite(TScript& s, const std::string& line, const std::vector<std::string>& w);
bool DoCells(TScript& s, const std::string& line, const std::vector<std::string>& w);

// Text cells (scene_text.cpp).
bool PutText(TScript& s, const std::string& utf8, int x, int y);
bool TextColumn(TScript& s, const std::string& word, const std::string& text, int& x);
bool DoFill(TScript& s, const std::vector<std::string>& w);
bool DoPanel(TScript& s, const std::vector<std::string>& w);

// The cards of the pay table and the drawings they are made of
// (scene_cards.cpp).
const TScript::TDrawing* FindDrawing(TScript& s, const std::string& name);
bool PaintDrawing(TScript& s, const TScript::TDrawing& d, int x, int y, int ink);
bool DoHand(TScript& s, const std::vector<std::string>& w);
bool DoExample(TScript& s, const std::vector<std::string>& w);
bool DoPayTable(TScript& s, const std::vector<std::string>& w);
bool DoCard(TScript& s, const std::vector<std::string>& w);
