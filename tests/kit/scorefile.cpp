/*
 * Unpacks the fixed-size records of the score file into rows, and offers a name count and today's
 * date text to compare them with.
 */
#include "tests/kit/scorefile.h"

#include <ctime>

#include "base/testing/tempdir.h"

std::vector<TScoreRow> ReadScores(const std::filesystem::path& path)
{
  std::string b = ReadFile(path);
  std::vector<TScoreRow> rows;
  if (b.size() != 960)
    return rows;
  for (int r = 0; r < 10; r++) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.data()) + r * 96;
    // Each text has its length byte in front: the name at 0, the date at 36, the BBS at 53. One
    // bad length rejects the whole table.
    if (p[0] > 30 || p[36] > 15 || p[53] > 40)
      return {};
    TScoreRow row;
    row.Name.assign(reinterpret_cast<const char*>(p + 1), p[0]);
    // Low byte first: 10 27 00 00 in hex is 10000.
    row.Cash = static_cast<int32_t>(
        static_cast<uint32_t>(p[32]) | static_cast<uint32_t>(p[33]) << 8 |
        static_cast<uint32_t>(p[34]) << 16 | static_cast<uint32_t>(p[35]) << 24);
    row.Date.assign(reinterpret_cast<const char*>(p + 37), p[36]);
    row.Mode = p[52];
    row.Bbs.assign(reinterpret_cast<const char*>(p + 54), p[53]);
    rows.push_back(row);
  }
  return rows;
}

int RowsNamed(const std::vector<TScoreRow>& table, const std::string& name)
{
  int n = 0;
  for (const TScoreRow& row : table)
    n += row.Name == name;
  return n;
}

std::string Today()
{
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  // Two year digits, made one by one to keep a leading zero: 2007 gives "07".
  return std::to_string(t.tm_mday) + "-" + std::to_string(t.tm_mon + 1) + "-" +
         std::to_string((t.tm_year + 1900) % 100 / 10) + std::to_string((t.tm_year + 1900) % 10);
}
