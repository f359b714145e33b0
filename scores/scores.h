// The score file brennick.dat: ten records of 96 bytes, rank 1 first,
// kept in rank order by InsertScore alone.
//
// Several nodes may run the door at once. Readers hold a shared lock on
// the file, InsertScore an exclusive one for its whole read, rank and
// rewrite, and every rewrite goes to a new file in the same directory that
// is flushed and renamed over the old one: a reader or a crash sees the
// old table or the new one, never a torn one. The new file keeps the old
// one's owner, group and mode; a symbolic link is followed, and the new
// file made beside the file it names. Where no new file can be made there
// (a directory the door may not write, a full disk), the old file is
// rewritten in place under the lock and flushed, with a warning logged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum {
  kScoreNameMax = 30,
  kScoreDateMax = 15,
  kScoreBbsMax = 40,
  kScoreRecordSize = 96,
  kScoreRanks = 10,
};

inline constexpr const char* kScoreFileName = "brennick.dat";
// The kind named in the run-time error report when a score file or a
// packet cannot be read or written.
inline constexpr const char* kIoErrorKind = "I/O error";

// One game result. Texts are cut to their field's limit when they are
// packed, inserted or imported (CutScoreFields).
struct TScoreRecord {
  std::string Name;  // at most 30
  int32_t Cash = 0;  // the ranking key
  std::string Date;  // at most 15, DateText form
  uint8_t Mode = 0;  // 0 Arcade, 1 Free, 2 Ten
  std::string Bbs;   // at most 40
};

// The record of the game in progress.
extern TScoreRecord CurrentScore;

// Day, month and two-digit year joined by "-", no leading zeros: 5-3-25.
std::string DateText(int day, int month, int year);
// Today's date in the local time zone.
std::string DateText();

void CutScoreFields(TScoreRecord& record);

// The 96-byte layout, little-endian, meaningless bytes written as zeros.
void PackScoreRecord(const TScoreRecord& record, uint8_t* bytes);
TScoreRecord UnpackScoreRecord(const uint8_t* bytes);

// HomeDir + "brennick.dat".
std::string ScoreFilePath();
// The file ScoreFilePath leads to, symbolic links followed: where the
// table really is, and what lies beside it.
std::string ScoreTablePath();

// Reads the first ten records under a shared lock. Ranks past the end of a
// short file are empty entries (no name, cash 0). A missing file, one that
// is not a regular file or one that ends inside a record stops the program
// with the run-time error.
void ReadScoreTable(TScoreRecord* table);

// A fresh table: "Empty" at board "Local" with today's date, rank 1 with
// 100 and ranks 2 to 10 with random values below 100. Replaces any file.
void CreateScoreFile();

// Why a game's result could not be written: empty when a new table can be
// made beside the file the name leads to, or failing that that file
// rewritten in place; else the path and the reasons, for the log.
std::string ScoreFileProblem();

// Ranks one result into the file; true when it entered the table. A cash
// of 0 is refused without touching the file. A new result goes above an
// entry with the same cash. A missing file is made afresh (as
// CreateScoreFile would), then ranked into. When the table cannot be read
// or written, the result's packet line goes to the log before the run-time
// error, so the sysop can import it by hand. rank, when given, gets the
// rank it went in at (1-10), 0 when it did not enter.
bool InsertScore(TScoreRecord record, int* rank = nullptr);

// Ranks several results in turn under one lock and one rewrite, as
// InsertScore would one after another. Returns how many entered. A
// failure logs no packet lines: these results come from packets, which
// hold them still.
int InsertScores(const std::vector<TScoreRecord>& records);

// The ranking rule on a table in memory; true when the record entered.
bool RankScore(TScoreRecord* table, const TScoreRecord& record);
