// libvterm as the benchmark's terminal: fed the door's output, read back
// as a TScreen of CP437 cells and PC attributes.
#pragma once

#include <string>

#include "bench/bound.h"

struct VTerm;

VTerm* VtOpen(int cols, int rows);
void VtClose(VTerm* vt);
// cp437: the bytes are code page 437 (converted here); else UTF-8.
void VtFeed(VTerm* vt, const std::string& bytes, bool cp437);
// What the terminal answered since the last take (cursor reports).
std::string VtTakeReplies(VTerm* vt);
void VtSnapshot(VTerm* vt, TScreen& screen);
