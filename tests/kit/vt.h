// libvterm as the caller's terminal: fed what the door sends (UTF-8, or
// CP437 converted as a BBS would), read back as CP437 cells and PC
// attributes through the console layer's own code page table. Any number
// may be open at once. Coordinates here are 1-based.
#pragma once

#include <cstdint>
#include <string>

#include "tests/kit/screen.h"

struct TVt;

TVt* VtOpen(int cols, int rows);
void VtClose(TVt* vt);
int VtCols(const TVt* vt);
int VtRows(const TVt* vt);

// cp437: the bytes are code page 437; else UTF-8, where a character cut
// short at the end waits for the rest of it.
void VtFeed(TVt* vt, const std::string& bytes, bool cp437);
// What the terminal answered since the last take (cursor reports).
std::string VtTakeReplies(TVt* vt);

// ' ' for an empty cell, '?' for one CP437 has no character for.
uint8_t VtCellChar(TVt* vt, int x, int y);
// Foreground 0-15 with bold as bright, background 0-7, blink bit 7.
uint8_t VtCellAttr(TVt* vt, int x, int y);
int VtCursorX(TVt* vt);
int VtCursorY(TVt* vt);
// The whole picture, with the pen's colour.
void VtSnapshot(TVt* vt, TScreen& screen);
