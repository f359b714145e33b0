// The program entry: reads the first command-line word, does the
// maintenance actions ("TOP10", "RESET") or runs start-up and the menu.
#pragma once

#include <string>

// The whole program; never returns (every path ends with exit code 0).
[[noreturn]] void BrennickMain(int argc, char** argv);
// text (pipe codes) at the cursor, then Yes/No one column after it, Yes
// first. True for Yes.
bool ConfirmPrompt(const std::string& text);
// The record of a new game: no cash, today, the player, this board, Arcade.
void ResetCurrentScore();
// The name window: asks until a name is typed and stores it in
// DropInfo.Alias.
void AskName();
// The 88 characters a typed name may hold: printable ASCII but " * < > ?
// ` and |.
std::string NameCharacters();
