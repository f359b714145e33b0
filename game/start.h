// The program entry: reads the first command-line word, does the
// maintenance actions ("TOP10", "RESET") or runs start-up and the menu.
// The head of the game's line: main calls it; it calls the menu, play for
// the first record, the top scorers and the table's file names.
#pragma once

#include <string>

// What the caller sees, and the exit code, when the door cannot record a
// game: its table or, with InterBBS on, its packet directories cannot be
// written. The log says which.
inline constexpr const char* kNotSetUpText =
    "Sorry, this door is not set up yet. Please tell the sysop.";
enum { kNotSetUpExit = 1 };

// The whole program; never returns. Every path ends with exit code 0 but
// a door that is not set up (kNotSetUpExit).
[[noreturn]] void BrennickMain(int argc, char** argv);
// text (pipe codes) at the cursor, then Yes/No one column after it, Yes
// first. True for Yes.
bool ConfirmPrompt(const std::string& text);
// The name window: asks until a name is typed and stores it in
// DropInfo.Alias.
void AskName();
// The 88 characters a typed name may hold: printable ASCII but " * < > ?
// ` and |.
std::string NameCharacters();
