// One game result and its 96-byte form in the score file, and the ranking
// rule on a table in memory. No file is touched here.
#pragma once

#include <cstdint>
#include <string>

enum {
  kScoreNameMax = 30,
  kScoreDateMax = 15,
  kScoreBbsMax = 40,
  kScoreRecordSize = 96,
  kScoreRanks = 10,
  kScoreTableBytes = kScoreRanks * kScoreRecordSize,
};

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
bool SameScoreRecord(const TScoreRecord& a, const TScoreRecord& b);

// The 96-byte layout, little-endian, meaningless bytes written as zeros.
void PackScoreRecord(const TScoreRecord& record, uint8_t* bytes);
TScoreRecord UnpackScoreRecord(const uint8_t* bytes);
// Ten records, rank 1 first.
void PackScoreTable(const TScoreRecord* table, uint8_t* bytes);
void UnpackScoreTable(const uint8_t* bytes, TScoreRecord* table);

// The ranking rule: the record goes above the first entry whose cash is
// not greater; true when it entered. rank, when given, gets 1-10, or 0.
bool RankScore(TScoreRecord* table, const TScoreRecord& record, int* rank = nullptr);
