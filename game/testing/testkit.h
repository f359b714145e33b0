// Test helpers for the game's unit tests: a home folder of fixture fonts
// and art made in a temp dir, and screen snapshots a person can read in a
// diff. Above the game's line: only the tests call it, and it calls only
// the console and HomeDir.
#pragma once

#include <string>

// Makes a fresh home folder with files/ and images/ and points HomeDir at
// it. The four game fonts are small block fonts whose glyph is the
// character itself over a marker letter of the font (r rank, s score,
// b banner and quit question, t title), so a snapshot shows which font
// drew what. Returns the folder, ending in "/".
std::string MakeFixtureHome();
// Writes a file of the given bytes under the home folder ("images/1.ans").
void WriteHomeFile(const std::string& relative, const std::string& bytes);
void RemoveFixtureHome();

// What a fixture font writes for text, as the console's literal stream
// holds it: every letter followed by the font's marker (spaces draw nothing).
std::string FixtureLetters(const std::string& text, char marker);

// Rows first to last of the console's screen: per row the characters
// (block characters shown as themselves), then the foreground and the
// background (with blink) of every cell as hex digits.
std::string ScreenSnapshot(int firstRow = 1, int lastRow = 25);

// Compares text with the committed snapshot data/test/game/<name>.txt, or
// rewrites that file when BRENNICK_UPDATE_SNAPSHOTS is set.
void ExpectSnapshot(const std::string& name, const std::string& text);

// Key bytes as a terminal sends them: the one table.
#include "term/testing/keybytes.h"
