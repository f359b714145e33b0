// Colour text output: pipe codes ("|00"-"|15" foreground, "|16"-"|23"
// background, "|CL" clear, "|CR" new line) and positioned writes. All of
// it goes through the console layer, which follows the colour sequences
// sent here into TextAttribute.
#pragma once

#include <cstdint>
#include <string>

// The sequence a foreground (0-15) or background (0-7) is sent with.
extern const char* const ForegroundCode[16];
extern const char* const BackgroundCode[8];

// The attribute after attr meets the sequence of pipe colour n: a
// foreground (0-15) as ForegroundCode sends it, or background n - 16.
uint8_t PipeColourAttribute(uint8_t attr, int n);
void SendColour(uint8_t fg, uint8_t bg);
void WritePipe(const std::string& text);
// Write at (x, y) starting in attr; TextAttribute is put back, the cursor
// stays after the text.
void WritePipeAt(uint8_t x, uint8_t y, uint8_t attr, const std::string& text);
// The same without pipe codes; control bytes are shown as SafeText does,
// since the text may come from outside.
void WriteAt(uint8_t x, uint8_t y, uint8_t attr, const std::string& text);
// Only the low four bits of c count.
void SetForeground(uint8_t c);
void CursorToColumn(uint8_t x);
// Asks for the PC character set and resets the attributes, once at start.
void StartTerminal();
