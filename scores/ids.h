// The ids of the results this board has ranked or sent, in brennick.ids
// beside the table, so a packet that comes again is ranked once. One line
// an id, oldest first: "ID TIME", TIME in seconds since 1970; lines of
// older versions hold the id alone. A line cut short by a crash is no id.
// The caller holds the table's lock (scores.h) while the file changes.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <unordered_set>
#include <vector>

inline constexpr const char* kIdsFileName = "brennick.ids";
enum {
  // Ids are kept at least this many, and at least kRememberedDays.
  kRememberedIds = 65536,
  kRememberedDays = 60,
  // The file is cut back once it holds this many lines more than kept.
  kRememberedSlack = 32768,
};

struct TRememberedEntry {
  std::string Id;
  int64_t Time = 0;  // 0: not known (a line of an older version)
};

struct TRememberedIds {
  std::unordered_set<std::string> Set;
  std::vector<TRememberedEntry> Entries;  // file order, oldest first
};

// Reads the file at path; a missing one is empty. False with errno set
// when it exists and cannot be read.
bool LoadRememberedIds(const std::string& path, TRememberedIds& ids);
bool IdRemembered(const TRememberedIds& ids, const std::string& id);
// Appends the ids with the time now and makes them durable. False with
// errno set when a write or the flush fails.
bool AppendRememberedIds(const std::string& path, const std::vector<std::string>& more,
                         int64_t now);
// The entries kept when the file is cut back: every one younger than
// kRememberedDays, and the newest kRememberedIds in any case.
std::vector<TRememberedEntry> KeptRememberedIds(const std::vector<TRememberedEntry>& entries,
                                                int64_t now);
// Cuts the file back to KeptRememberedIds once it has grown by
// kRememberedSlack past what is kept, through a new file renamed into
// place. False with errno set when that fails (the file stays as it was).
bool PruneRememberedIds(const std::string& path, TRememberedIds& ids, int64_t now);
