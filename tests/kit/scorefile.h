// The score file as the tests read it: byte by byte, apart from the door's
// own code, so that a fault in the door's packing shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TScoreRow {
  std::string Name;
  int32_t Cash = 0;
  std::string Date;
  int Mode = 0;
  std::string Bbs;
};

// Ten records of 96 bytes; empty when the file is not a whole table or a
// length byte is past its field.
std::vector<TScoreRow> ReadScores(const std::filesystem::path& path);
// How many rows of table hold name.
int RowsNamed(const std::vector<TScoreRow>& table, const std::string& name);
// The door's date text for today: day-month-yy, no leading zeros.
std::string Today();
