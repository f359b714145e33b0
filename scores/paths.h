// Where the score table and the files that keep it company are. They all
// lie beside the file the table's name leads to, so installations that
// share one table by a link share its lock, journal, ids and records too.
#pragma once

#include <string>

#include "base/durable.h"

inline constexpr const char* kScoreFileName = "brennick.dat";
inline constexpr const char* kLockFileName = "brennick.lck";
inline constexpr const char* kJournalFileName = "brennick.jnl";
// Held by the door whose turn it is to commit for the doors that wait on
// the table's lock; they wait for that commit on this file (scores.h).
inline constexpr const char* kTurnLockFileName = "brennick.trn";
// Held by the one door that imports; the others leave the packets to it.
inline constexpr const char* kImportLockFileName = "brennick.imp";
// A game's result, recorded before anything is derived from it:
// brennick-ID.rec until it is ranked, brennick-ID.out once ranked and
// still to be placed in the outgoing directory.
inline constexpr const char* kResultPrefix = "brennick-";
inline constexpr const char* kResultUnranked = ".rec";
inline constexpr const char* kResultRanked = ".out";

// HomeDir + "brennick.dat".
std::string ScoreFilePath();
// The file ScoreFilePath leads to, symbolic links followed (to a file that
// may not exist yet): where the table really is.
std::string ScoreTablePath();
// The directory of ScoreTablePath, with its "/" ("./" for a bare name).
std::string ScoreDir();
std::string LockFilePath();
std::string TurnLockPath();
std::string JournalPath();
std::string ImportLockPath();
std::string IdsFilePath();
