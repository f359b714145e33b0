// The picture script runner: reads a script line by line, hands each
// command to its kind (scene_*.cpp), and checks the finished picture.
#include "data/gen/scene.h"

#include <cctype>
#include <fstream>
#include <istream>

#include "base/strutil.h"
#include "data/gen/scene_script.h"

static bool RunFile(TScript& s, const std::string& name);

// Runs one command, picked by its first word; the caller must pass a line with at least one word.
// The stream comes along because define, sprite and lines read their own body from it, up to a
// line "end", and RunFile then goes on behind that.
static bool RunLine(TScript& s, const std::string& line, std::istream& in)
{
  std::vector<std::string> w = Words(line);
  const std::string& cmd = w[0];
  TArtFile& art = *s.Art;
  if (cmd == "output") {
    if (!NeedWords(s, w, 2))
      return false;
    art.Output = w[1];
    return true;
  }
  if (cmd == "clear") {
    int attr;
    if (!NeedWords(s, w, 2) || !ToHex(s, w[1], attr))
      return false;
    ClearCanvas(art.Canvas, uint8_t(attr));
    return true;
  }
  if (cmd == "settle") {
    art.Canvas.SettleClashes = true;
    return true;
  }
  if (cmd == "pipe") {
    art.Pipe = true;
    return true;
  }
  if (cmd == "paced")
    return NeedWords(s, w, 2) && ToInt(s, w[1], art.PacedLimit);
  if (cmd == "attr") {
    int attr;
    if (!NeedWords(s, w, 2) || !ToHex(s, w[1], attr))
      return false;
    s.Attr = uint8_t(attr);
    return true;
  }
  if (cmd == "palette")
    return DoPalette(s, w);
  if (cmd == "gradient")
    return DoGradient(s, w, false);
  if (cmd == "hgradient")
    return DoGradient(s, w, true);
  if (cmd == "rect")
    return DoRect(s, w);
  if (cmd == "dither")
    return DoDither(s, w);
  if (cmd == "circle")
    return DoEllipse(s, w, true);
  if (cmd == "ellipse")
    return DoEllipse(s, w, false);
  if (cmd == "poly")
    return DoPoly(s, w);
  if (cmd == "line")
    return DoLine(s, w);
  if (cmd == "ridge")
    return DoRidge(s, w);
  if (cmd == "stars")
    return DoStars(s, w);
  if (cmd == "streaks")
    return DoStreaks(s, w);
  if (cmd == "wave")
    return DoWave(s, w);
  if (cmd == "ring")
    return DoRing(s, w);
  if (cmd == "windows")
    return DoWindows(s, w);
  if (cmd == "harlequin")
    return DoHarlequin(s, w);
  if (cmd == "reflect")
    return DoReflect(s, w);
  // write and cells also get the raw line, because their text is cut from it rather than put
  // together from the words.
  if (cmd == "write")
    return DoWrite(s, line, w);
  if (cmd == "cells")
    return DoCells(s, line, w);
  if (cmd == "fill")
    return DoFill(s, w);
  if (cmd == "panel")
    return DoPanel(s, w);
  if (cmd == "hand")
    return DoHand(s, w);
  if (cmd == "card")
    return DoCard(s, w);
  if (cmd == "draw") {
    int x, y;
    int ink = 15;
    if (!NeedWords(s, w, 4) || !ToInt(s, w[2], x) || !ToInt(s, w[3], y))
      return false;
    if (w.size() >= 5 && !ToColour(s, w[4], ink))
      return false;
    const TScript::TDrawing* d = FindDrawing(s, w[1]);
    return d != nullptr && PaintDrawing(s, *d, x, y, ink);
  }
  // The included file runs on the same TScript, so palette entries and drawings it sets stay in
  // force afterwards.
  if (cmd == "include")
    return NeedWords(s, w, 2) && RunFile(s, w[1]);
  if (cmd == "define") {
    if (!NeedWords(s, w, 2))
      return false;
    TScript::TDrawing d{w[1], {}};
    std::string row;
    while (std::getline(in, row)) {
      s.LineNo++;
      if (!row.empty() && row.back() == '\r')
        row.pop_back();
      if (row == "end") {
        // FindDrawing returns the first match, so a second drawing of the same name is never
        // found.
        s.Drawings.push_back(d);
        return true;
      }
      d.Rows.push_back(row);
    }
    return Fail(s, "no end for define");
  }
  if (cmd == "example")
    return DoExample(s, w);
  if (cmd == "paytable")
    return DoPayTable(s, w);
  if (cmd == "text") {
    int x, y;
    if (!NeedWords(s, w, 3))
      return false;
    std::string text = RestAfter(line, 3);
    return TextColumn(s, w[1], text, x) && ToInt(s, w[2], y) && PutText(s, text, x, y);
  }
  if (cmd == "sprite" || cmd == "lines") {
    int x, y;
    if (!NeedWords(s, w, 3) || !ToInt(s, w[2], y))
      return false;
    // Only sprite needs a plain number for x; lines leaves the word to TextColumn, which is asked
    // again for each row.
    if (cmd == "sprite" && !ToInt(s, w[1], x))
      return false;
    std::string row;
    while (std::getline(in, row)) {
      s.LineNo++;
      if (!row.empty() && row.back() == '\r')
        row.pop_back();
      if (row == "end")
        return true;
      if (cmd == "sprite") {
        if (!DoSpriteRow(s, row, x, y))
          return false;
      } else if (!TextColumn(s, w[1], row, x) || !PutText(s, row, x, y)) {
        return false;
      }
      y++;
    }
    return Fail(s, "no end for " + cmd);
  }
  return Fail(s, "unknown command " + cmd);
}

// Runs the commands of a file; an included file is named from the
// directory of the script that names it.
static bool RunFile(TScript& s, const std::string& name)
{
  std::string path = name;
  if (s.Depth > 0)
    path = DirPart(s.Path) + name;
  // Depth is 0 for the main script, so four levels of includes run and a fifth is refused; this
  // also stops a script that includes itself.
  if (s.Depth > 4)
    return Fail(s, "includes nested too deep");
  std::ifstream in(path);
  if (!in)
    return Fail(s, "cannot open " + path);
  std::string savedPath = s.Path;
  int savedLine = s.LineNo;
  s.Path = path;
  s.LineNo = 0;
  s.Depth++;
  std::string line;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    s.LineNo++;
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (Words(line).empty() || line[0] == ';')
      continue;
    ok = RunLine(s, line, in);
  }
  s.Depth--;
  // After a failure Path and LineNo stay at the file and line that failed; after success the
  // including script gets its own back, which its next include needs to find its directory.
  if (ok) {
    s.Path = savedPath;
    s.LineNo = savedLine;
  }
  return ok;
}

bool LoadArtScript(const std::string& path, const TArtContext& context, TArtFile& art,
                   std::string& error)
{
  art.Output.clear();
  art.Pipe = false;
  art.PacedLimit = 0;
  art.Examples.clear();
  ClearCanvas(art.Canvas, 0x07);
  TScript s{};
  s.Context = &context;
  s.Art = &art;
  s.Attr = 0x07;
  // A character without a palette entry must fail rather than paint something, so each starts as
  // kBadColour; only '.' has a meaning from the start.
  for (int& p : s.Palette)
    p = kBadColour;
  s.Palette[static_cast<unsigned char>('.')] = kTransparent;
  if (!RunFile(s, path)) {
    error = s.Error;
    return false;
  }
  if (art.Output.empty()) {
    error = path + ": no output named";
    return false;
  }
  // Counted on the finished picture, since a later command may paint over a clash.
  int conflicts = ColourConflicts(art.Canvas);
  if (conflicts > 0 && !art.Canvas.SettleClashes) {
    error = path + ": " + std::to_string(conflicts) + " cells hold two bright colours";
    return false;
  }
  return true;
}

int PacedBytes(const std::string& file)
{
  int n = 1;  // the end of the file is read and paused on as well
  for (size_t i = 0; i < file.size(); i++) {
    // Nothing from this byte on is counted; the pause for it is the one n started with.
    if (file[i] == 26)
      return n;
    n++;
    // The | itself was counted above and the two digits are skipped: "|15A" gives 1 + 1 + 1 = 3.
    // "|24" is past 23 and no code, so its three bytes all count and it gives 4.
    if (file[i] == '|' && i + 2 < file.size() && isdigit(static_cast<unsigned char>(file[i + 1])) &&
        isdigit(static_cast<unsigned char>(file[i + 2])) &&
        (file[i + 1] - '0') * 10 + (file[i + 2] - '0') <= 23)
      i += 2;
  }
  return n;
}
