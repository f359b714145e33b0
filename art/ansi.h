// ANSI art renderer: shows .ans files through the console layer.
//
// The file is not copied to the terminal: its escape sequences and pipe
// colour codes are read by a small state machine and turned into cursor
// moves, screen clears and changes of TextAttribute; only the art's
// characters are written as text. The escape state carries over from one
// display to the next.
#pragma once

#include <cstdint>
#include <string>

enum TAnsiState { asNormal, asEscape, asParameters };

extern TAnsiState AnsiState;
extern uint8_t PreviousByte;  // last byte given to FeedAnsiByte
extern uint8_t SavedColumn;   // position kept by \e[s for \e[u
extern uint8_t SavedRow;

// Full speed; the same as ShowAnsiPaced(path, 0).
void ShowAnsi(const std::string& path);
// Pauses delay ms before each byte. Keys during the display: Escape
// stops it, "*" sets 30 ms, "+" and "-" change the pause by 1 ms, "/"
// goes back to delay.
void ShowAnsiPaced(const std::string& path, int32_t delay);

// Next byte of the file being shown; 26 at its end.
uint8_t ReadArtByte();
// One byte through the state machine.
void FeedAnsiByte(uint8_t b);
// One byte in the Parameters state.
void RunAnsiCommand(uint8_t b);
// Next number of the collected parameters; 0 when there is none.
int32_t NextAnsiParam();
// Back to Normal with no parameters.
void ResetAnsiState();
// The escape text of pipe colour code n (0-23).
std::string PipeColourSequence(int n);

// Back to the state at program start (escape state, previous byte,
// saved position).
void ResetAnsiModule();
