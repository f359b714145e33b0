// The durable record of a game's result, written and flushed before the
// table changes: brennick-ID.rec beside the table until it is ranked,
// then brennick-ID.out until its packet is placed in the outgoing
// directory. Its text:
//
//   <the packet line: base64 of the record line with its id>
//   out <path of its packet in the outgoing directory>   or   out -
//
// "out -" sends it nowhere; a record without the second line (one a sysop
// made from a log line) goes where the settings of the door that ranks it
// say.
#pragma once

#include <string>
#include <vector>

#include "scores/record.h"

struct TResultFile {
  std::string Id;
  std::string Line;  // the packet line
  TScoreRecord Record;
  bool OutGiven = false;
  std::string OutPath;  // empty: nowhere
  bool Ranked = false;  // .out
  std::string Path;
};

// brennick-ID.rec (or .out) beside the table.
std::string ResultPath(const std::string& id, bool ranked);
// Written to a new file, flushed and renamed into place, the directory
// flushed unless syncDir is false (a commit's journal, beside it, flushes
// the directory before anything derived from the record is made). False
// with why set.
bool WriteResultFile(const TResultFile& result, std::string& why, bool syncDir = true);
// False when it is gone, cannot be read, or holds no line with an id.
bool ReadResultFile(const std::string& path, TResultFile& result);
// The records of one state, in name order. Those already in known (read
// before, by name) are taken from there: a record never changes once it
// is in place, only its name.
std::vector<TResultFile> ListResultFiles(bool ranked,
                                         const std::vector<TResultFile>* known = nullptr);
// A ranked record: renamed to .out (one whose packet goes nowhere too;
// its placing deletes it). False with errno set.
bool MarkResultRanked(const TResultFile& result);
// Its packet written into the outgoing directory (a new file flushed and
// renamed into place), then the record deleted. False with why set; the
// record stays for the next try.
bool PlaceResultFile(const TResultFile& result, std::string& why);
