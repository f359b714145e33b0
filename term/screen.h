// The program's picture: ScreenCopy, the cursor, TextAttribute and the
// window, and the parser that applies the program's text to them.
#pragma once

#include <cstdint>
#include <string>

void SizeScreen(int cols, int rows);
void ResetScreen();
// The cursor where the terminal reported it, at start.
void PlaceCursor(int x, int y);
// Clears the window in TextAttribute; the cursor goes to its top left.
void ClearWindow();
// The program's text read into the picture: counted, seen by the test
// mode, and sent when it is due.
void HandText(const std::string& text);
// A colour sequence handed on with the attribute it gives (WriteColour).
void HandColour(const char* sequence, uint8_t attr);
// Moves as MoveCursor does: 1-based in the window, 0 keeps, past the
// window's right or bottom edge ignored.
void MoveInWindow(int x, int y);
