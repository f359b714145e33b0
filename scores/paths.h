// Where the score table and the files that keep it company are. They all
// lie beside the file the table's name leads to, so installations that
// share one table by a link share its lock, journal, ids and records too.
#pragma once

#include <string>

inline constexpr const char* kScoreFileName = "brennick.dat";
inline constexpr const char* kLockFileName = "brennick.lck";
inline constexpr const char* kJournalFileName = "brennick.jnl";
// Held by the one door that imports; the others leave the packets to it.
inline constexpr const char* kImportLockFileName = "brennick.imp";
// A game's result, recorded before anything is derived from it:
// brennick-ID.rec until it is ranked, brennick-ID.out once ranked and
// still to be placed in the outgoing directory.
inline constexpr const char* kResultPrefix = "brennick-";
inline constexpr const char* kResultUnranked = ".rec";
inline constexpr const char* kResultRanked = ".out";
// Files being written end in ".PID.tmp" until they are renamed into place.
inline constexpr const char* kTempEnding = ".tmp";

// HomeDir + "brennick.dat".
std::string ScoreFilePath();
// The file ScoreFilePath leads to, symbolic links followed (to a file that
// may not exist yet): where the table really is.
std::string ScoreTablePath();
// The directory of ScoreTablePath, with its "/" ("./" for a bare name).
std::string ScoreDir();
std::string LockFilePath();
std::string JournalPath();
std::string ImportLockPath();
std::string IdsFilePath();
// path + "." + this process's id + ".tmp".
std::string TempPathFor(const std::string& path);

// Writes bytes to a new file beside path, flushes it, renames it over path
// and flushes the directory, so path holds the old bytes or the new, never
// a part. keep, when given, is an open file whose owner, group and mode
// the new file takes where the system allows. False with why set, the new
// file removed.
// syncDir false leaves the directory to the caller, who flushes it once for
// several renames.
bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& why,
                        int keep = -1, bool syncDir = true);
// Flushes a directory, so the renames and deletions in it last.
bool SyncDirectory(const std::string& dir);
