// The main menu: the title over the poker table, a raised panel with a
// light bar of eight entries, and what each entry starts. On the game's
// line below start-up, which calls it; it calls play for a game, and the
// table and the top scorers for its screens.
#pragma once

#include <cstdint>
#include <string>

struct TMenuItem {
  std::string Text;
  int32_t Number;  // the entry's position
};

enum { kMenuItems = 8, kMenuEscape = -2 };
extern TMenuItem MenuItems[kMenuItems + 1];  // 1-based

void MainMenu();
// The chosen position 1 to 8, or kMenuEscape.
int32_t RunLightbar();
void DrawMenuLine(int n, bool lit);
void DrawMenuPage();
void ShowArtAndWait(const std::string& path);
void DrawTitle(int x, int y, const std::string& text, uint8_t colour);
