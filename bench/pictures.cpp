/*
 * Flattens a list of screens into a byte string and rebuilds it, for handing pictures between two
 * programs. Both directions walk the same fixed layout, so a change to one needs the same change
 * in the other.
 */
#include "bench/pictures.h"

#include <cstdint>

std::string PackPictures(const std::vector<TScreen>& pictures)
{
  std::string out;
  if (pictures.empty())
    return out;
  // The first picture's size stands for all, and each value keeps only its low eight bits, so
  // sizes and cursor positions must lie in 0..255.
  out += static_cast<char>(pictures[0].Cols);
  out += static_cast<char>(pictures[0].Rows);
  for (const TScreen& s : pictures) {
    for (const TCell& c : s.Cells) {
      out += static_cast<char>(c.Char);
      out += static_cast<char>(c.Attr);
    }
    out += static_cast<char>(s.CursorX);
    out += static_cast<char>(s.CursorY);
  }
  return out;
}

bool UnpackPictures(const std::string& bytes, std::vector<TScreen>& pictures)
{
  pictures.clear();
  if (bytes.size() < 2)
    return false;
  const int cols = static_cast<uint8_t>(bytes[0]);
  const int rows = static_cast<uint8_t>(bytes[1]);
  const size_t cells = static_cast<size_t>(cols) * rows;
  const size_t size = cells * 2 + 2;
  // At 80 x 25 a picture takes 2000 * 2 + 2 = 4002 bytes.
  if (cells == 0 || (bytes.size() - 2) % size != 0)
    return false;
  for (size_t at = 2; at < bytes.size(); at += size) {
    TScreen s;
    s.Cols = cols;
    s.Rows = rows;
    s.Cells.resize(cells);
    for (size_t i = 0; i < cells; i++)
      s.Cells[i] = TCell{static_cast<uint8_t>(bytes[at + 2 * i]),
                         static_cast<uint8_t>(bytes[at + 2 * i + 1])};
    s.CursorX = static_cast<uint8_t>(bytes[at + 2 * cells]);
    s.CursorY = static_cast<uint8_t>(bytes[at + 2 * cells + 1]);
    pictures.push_back(s);
  }
  return true;
}
