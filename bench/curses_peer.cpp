// brennick_curses_peer [--rep] PICTURES: the benchmark's peer. Paints each picture
// of the file (bench/pictures.h) with ncurses on $TERM, as a curses
// program would: one newterm, every cell put into stdscr, the cursor
// placed, one refresh per picture, so ncurses sends only what changed
// since the picture before. After each refresh it writes kPictureMark.
//
// CP437 goes out as single bytes: the C locale with legacy coding takes
// 128-255 as printable; a control character is put with the alternate
// character set, which for a character the terminal description does not
// map sends the byte itself.
//
// The terminal description's repeat (rep) is left out unless --rep is
// given: ncurses runs a repeat on past the end of a row, which libvterm,
// the terminal the benchmark checks every picture on, stops at the edge,
// and a picture the terminal does not show right proves nothing.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <curses.h>
#include <unistd.h>

#include "base/testing/tempdir.h"
#include "bench/pictures.h"
#include "term/console.h"

// Last: its capability macros have common names.
#include <term.h>

// Pair 0 is the terminal's own grey on black; every other foreground and
// background pair has a number of its own.
static int PairOf(int ansiFg, int ansiBg)
{
  int n = ansiFg * 8 + ansiBg;
  const int grey = COLOR_WHITE * 8 + COLOR_BLACK;
  return n == grey ? 0 : n == 0 ? grey : n;
}

static void MakePairs()
{
  for (int fg = 0; fg < 8; fg++)
    for (int bg = 0; bg < 8; bg++)
      if (PairOf(fg, bg) != 0)
        init_pair(static_cast<short>(PairOf(fg, bg)), static_cast<short>(fg),
                  static_cast<short>(bg));
}

static chtype CharOf(TCell cell)
{
  chtype ch = cell.Char;
  if (ch < 32 || ch == 127)
    ch |= A_ALTCHARSET;
  int fg = PcColourOf(cell.Attr & 7);
  int bg = PcColourOf((cell.Attr >> 4) & 7);
  ch |= COLOR_PAIR(PairOf(fg, bg));
  if (cell.Attr & 8)
    ch |= A_BOLD;
  if (cell.Attr & 0x80)
    ch |= A_BLINK;
  return ch;
}

static void Mark()
{
  const std::string mark = kPictureMark;
  size_t done = 0;
  while (done < mark.size()) {
    ssize_t n = write(STDOUT_FILENO, mark.data() + done, mark.size() - done);
    if (n <= 0)
      exit(3);
    done += static_cast<size_t>(n);
  }
}

int main(int argc, char** argv)
{
  std::vector<TScreen> pictures;
  const bool rep = argc == 3 && std::string(argv[1]) == "--rep";
  if (argc != 2 + rep || !UnpackPictures(ReadFile(argv[argc - 1]), pictures)) {
    fprintf(stderr, "usage: brennick_curses_peer [--rep] PICTURES\n");
    return 2;
  }
  // The size from the terminal, as the benchmark's pty gives it.
  unsetenv("LINES");
  unsetenv("COLUMNS");
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (!screen) {
    fprintf(stderr, "brennick_curses_peer: no terminal description for $TERM\n");
    return 2;
  }
  if (LINES != pictures[0].Rows || COLS != pictures[0].Cols || !has_colors() ||
      start_color() != OK || COLOR_PAIRS < 64) {
    endwin();
    fprintf(stderr, "brennick_curses_peer: a %dx%d terminal with 64 colour pairs wanted\n",
            pictures[0].Cols, pictures[0].Rows);
    return 2;
  }
  if (!rep)
    repeat_char = nullptr;
  // Pair 0 is the terminal's own colours (grey on black), so ncurses may
  // clear with them.
  use_default_colors();
  raw();
  noecho();
  nonl();
  typeahead(-1);
  use_legacy_coding(2);
  MakePairs();
  for (const TScreen& p : pictures) {
    for (int y = 0; y < p.Rows; y++)
      for (int x = 0; x < p.Cols; x++)
        mvaddch(y, x, CharOf(p.Cells[static_cast<size_t>(y) * p.Cols + x]));
    move(p.CursorY, p.CursorX);
    refresh();
    Mark();
  }
  endwin();
  delscreen(screen);
  return 0;
}
