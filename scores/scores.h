// The score file brennick.dat: ten records of 96 bytes, rank 1 first,
// kept in rank order by the ranking rule alone.
//
// Several nodes may run the door at once. Every change of the table goes
// through CommitScores under one lock, on brennick.lck beside the table, a
// file that is never renamed. Doors that end together wait on it shared,
// and one of them at a time (the holder of brennick.trn) commits for all
// that wait: the others find their result ranked and never hold it. A change of the table and of the remembered ids is one
// commit: it is first written whole to a journal, brennick.jnl, flushed
// and renamed into place, and then carried out; a journal found when the
// lock is taken is carried out again first (every step of it is safe to
// repeat), so a kill or an I/O error at any point leaves both changed or
// neither. The table itself is only ever replaced by a new file flushed
// and renamed over it: a reader sees the old table or the new one.
//
// The journal's text, one item a line:
//   brennick journal 1
//   table <base64 of the new table's 960 bytes>      (when it changes)
//   id <id>                                          (ids to remember)
//   rec <name of a result record beside the table>   (records it ranks)
//   end <number of lines before this one>
// A journal without its end line never became a commit and is removed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scores/paths.h"
#include "scores/record.h"
#include "scores/spool.h"

// The kind named in the run-time error report when a score file or a
// packet cannot be read or written.
inline constexpr const char* kIoErrorKind = "I/O error";

// Reads the table as committed: the pending journal's when there is one,
// else the file's. Ranks past the end of a short file are empty entries
// (no name, cash 0). A missing file, one that is not a regular file or one
// that ends inside a record stops the program with the run-time error.
void ReadScoreTable(TScoreRecord* table);

// A fresh table: "Empty" at board "Local" with today's date, rank 1 with
// 100 and ranks 2 to 10 with random values below 100. Replaces any file.
void CreateScoreFile();
// The same where there is no table once the lock is held: nodes that
// start together on a new installation each find none, and the results
// the first ones rank into it stay.
void CreateMissingScoreFile();

// Why a game's result could not be recorded and ranked: empty when this
// user can make files in the table's directory and replace the table
// there (a sticky directory asks for the owner too), and read it; else
// the path and the reason, for the log.
std::string ScoreFileProblem();

// ---- Changing the table ---------------------------------------------------

// The one lock of the table's writers. False with why set when the lock
// file can neither be opened nor made.
bool LockScoreTable(std::string& why);
// The lock unless done(what) finds, once a commit holding it has ended,
// that there is nothing left to do: then skipped is set and the lock is
// not held. It waits shared first, so the doors whose work that commit
// did all go on at once instead of one by one. A door with work left
// takes the turn (brennick.trn) and then the lock, or, when another has
// the turn, waits for that door's commit and looks again (the lock as a
// last resort). Three lock calls for a door alone, five at most.
bool LockScoreTableUnless(bool (*done)(const void*), const void* what, bool& skipped,
                          std::string& why);
void UnlockScoreTable();
// Lock calls this process made, the time it waited in them and the time
// it held the lock, for the benchmark.
extern int64_t ScoreLockCalls;
extern int64_t ScoreLockWaitNs;
extern int64_t ScoreLockHeldNs;

// Under the lock: carries out a journal left by a commit that did not
// finish. False with why set when it is still pending (ReadCommittedTable
// and CommitScores then build on it).
bool FinishPendingCommit(std::string& why);
// Under the lock: the table as committed. A missing file gives the
// placeholder table and fresh set. False with why set when the file
// cannot be read or is torn.
bool ReadCommittedTable(TScoreRecord* table, bool& fresh, std::string& why);

struct TScoreCommit {
  bool TableChanged = false;
  TScoreRecord Table[kScoreRanks];
  std::vector<std::string> Ids;      // to remember
  std::vector<std::string> Records;  // result records ranked (file names)
  // Those records as read for ranking, so carrying out the commit need
  // not read them again (a record missing here is read from its file).
  std::vector<TResultFile> RecordFiles;
};
// Under the lock: makes the commit durable (the journal) and carries it
// out. False with why set only when it could not be made durable: then
// nothing changed. A step after that which fails is logged and left to
// the next taker of the lock.
bool CommitScores(const TScoreCommit& commit, std::string& why);

struct TRememberedIds;
// Under the lock: what ranking results into a commit starts from, the ids
// remembered (when ids is given) and the committed table in commit.Table,
// fresh as for ReadCommittedTable. False with why set when either cannot
// be read.
bool ReadRankingStart(TRememberedIds* ids, TScoreCommit& commit, bool& fresh, std::string& why);

// Called after every commit that changed the table, once it is in place
// and the lock is let go.
void SetScoreTableHook(void (*hook)());

// Ranks one result (no id) into the file under the lock, as one commit
// that rewrites the table whether or not it entered; true when it did. A cash of 0 is refused without touching the file.
// A missing file is made afresh first. rank, when given, gets 1-10 or 0.
// A failure stops the program with the run-time error.
bool InsertScore(TScoreRecord record, int* rank = nullptr);

// The placeholder table of a fresh file.
void PlaceholderTable(TScoreRecord* table);
