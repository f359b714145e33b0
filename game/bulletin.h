// The top ten as bulletins for the BBS and its web page, written into the
// Bulletins directory after every change of the table: an ANSI screen, a
// plain text and a web page. Each is derived from the score file, so
// writing them again is always safe; a bulletin that cannot be written
// costs a warning in the log and never the game. Beside the top scorers
// screen on the game's line, its rows from the same routine.
#pragma once

#include <string>

#include "scores/scores.h"

inline constexpr const char* kBulletinAnsiName = "brennick.ans";
inline constexpr const char* kBulletinAsciiName = "brennick.asc";
inline constexpr const char* kBulletinHtmlName = "brennick.html";

// The Bulletins setting as a directory ending in "/": a name without a
// "/" beside the program, any other as written; "" when it is off.
std::string BulletinDirPath();

// Writes the three bulletins from the score file (a missing file is an
// empty table). A bulletin whose text has not changed is left as it is;
// a changed one is written whole under a temporary name and renamed over
// the old. True when every bulletin is now up to date; false, each failure
// logged, when one could not be written or the setting is off.
bool WriteBulletins();

// The three texts of a table of kScoreRanks entries. bbs is this board's
// name, for the titles. CP437 CR LF text for the ANSI and plain ones
// (plain: ASCII only), UTF-8 HTML whose every character outside letters,
// digits and a few marks is a numeric character reference.
std::string BulletinAnsi(const TScoreRecord* table, const std::string& bbs);
std::string BulletinAscii(const TScoreRecord* table, const std::string& bbs);
std::string BulletinHtml(const TScoreRecord* table, const std::string& bbs);

// Rows of the ANSI bulletin, and where its list starts: rank r stands on
// row kBulletinFirstRow + r - 1, columns as on the top scorers screen.
enum { kBulletinRows = 22, kBulletinFirstRow = 9 };
