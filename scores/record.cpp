/*
 * Converts game results between structs and fixed-size byte records, builds their date text, and
 * ranks a result into a table in memory. Packing and unpacking use the same hard-coded offsets, so
 * a layout change must be made on both sides or stored tables are misread. To add a result, a
 * caller unpacks the table, ranks the record into it and packs it again.
 */
#include "scores/record.h"

#include <cstring>
#include <ctime>

TScoreRecord CurrentScore;

std::string DateText(int day, int month, int year)
{
  int yy = year % 100;
  // The remainder keeps the sign of the year, so -5 becomes 5 here; 2005 also gives 5 and is
  // padded to "05".
  if (yy < 0)
    yy = -yy;
  std::string text = std::to_string(day) + "-" + std::to_string(month) + "-";
  if (yy < 10)
    text += "0";
  return text + std::to_string(yy);
}

std::string DateText()
{
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  return DateText(local.tm_mday, local.tm_mon + 1, local.tm_year + 1900);
}

void CutScoreFields(TScoreRecord& record)
{
  if (record.Name.size() > kScoreNameMax)
    record.Name.resize(kScoreNameMax);
  if (record.Date.size() > kScoreDateMax)
    record.Date.resize(kScoreDateMax);
  if (record.Bbs.size() > kScoreBbsMax)
    record.Bbs.resize(kScoreBbsMax);
}

bool SameScoreRecord(const TScoreRecord& a, const TScoreRecord& b)
{
  // Texts are compared uncut: a 35-character name differs from its own packed and unpacked copy
  // unless CutScoreFields ran first.
  return a.Name == b.Name && a.Cash == b.Cash && a.Date == b.Date && a.Mode == b.Mode &&
         a.Bbs == b.Bbs;
}

// A length byte and its characters; the bytes past the length stay zero.
static void PackText(uint8_t* at, const std::string& text, size_t limit)
{
  size_t n = text.size() < limit ? text.size() : limit;
  at[0] = static_cast<uint8_t>(n);
  memcpy(at + 1, text.data(), n);
}

// A damaged length byte is held to the field's size.
static std::string UnpackText(const uint8_t* at, size_t limit)
{
  size_t n = at[0] < limit ? at[0] : limit;
  return std::string(reinterpret_cast<const char*>(at + 1), n);
}

void PackScoreRecord(const TScoreRecord& record, uint8_t* bytes)
{
  // PackText writes just the used bytes, so this clears field tails and the gaps at 31, 94 and 95.
  memset(bytes, 0, kScoreRecordSize);
  PackText(bytes + 0, record.Name, kScoreNameMax);
  uint32_t cash = static_cast<uint32_t>(record.Cash);
  for (int i = 0; i < 4; i++)
    bytes[32 + i] = static_cast<uint8_t>(cash >> (8 * i));
  PackText(bytes + 36, record.Date, kScoreDateMax);
  bytes[52] = record.Mode;
  PackText(bytes + 53, record.Bbs, kScoreBbsMax);
}

TScoreRecord UnpackScoreRecord(const uint8_t* bytes)
{
  TScoreRecord record;
  record.Name = UnpackText(bytes + 0, kScoreNameMax);
  uint32_t cash = 0;
  for (int i = 0; i < 4; i++)
    cash |= static_cast<uint32_t>(bytes[32 + i]) << (8 * i);
  record.Cash = static_cast<int32_t>(cash);
  record.Date = UnpackText(bytes + 36, kScoreDateMax);
  record.Mode = bytes[52];
  record.Bbs = UnpackText(bytes + 53, kScoreBbsMax);
  return record;
}

void PackScoreTable(const TScoreRecord* table, uint8_t* bytes)
{
  for (int r = 0; r < kScoreRanks; r++)
    PackScoreRecord(table[r], bytes + r * kScoreRecordSize);
}

void UnpackScoreTable(const uint8_t* bytes, TScoreRecord* table)
{
  for (int r = 0; r < kScoreRanks; r++)
    table[r] = UnpackScoreRecord(bytes + r * kScoreRecordSize);
}

bool RankScore(TScoreRecord* table, const TScoreRecord& record, int* rank)
{
  if (rank)
    *rank = 0;
  for (int r = 0; r < kScoreRanks; r++) {
    // Equal cash counts, so a new 300 entering 500, 300, 200 takes rank 2 above the older 300.
    if (table[r].Cash <= record.Cash) {
      // Moving from the bottom up copies each entry before it is overwritten; the last rank drops
      // out.
      for (int i = kScoreRanks - 1; i > r; i--)
        table[i] = table[i - 1];
      table[r] = record;
      if (rank)
        *rank = r + 1;
      return true;
    }
  }
  return false;
}
