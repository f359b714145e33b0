// The packet format of the InterBBS exchange, with no file behind it: the
// base64 line, the record line inside it with the id after the mode's
// ";", packet names, and a packet's text taken apart line by line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scores/record.h"

inline constexpr const char* kPacketTag = "ZOLTA";
inline constexpr const char* kPacketPrefix = "zolta-";
enum {
  kPacketIdMax = 32,
  // Records taken from one packet; the rest are skipped and logged.
  kPacketRecordCap = 4096,
  // Characters of a packet line that count; the rest of a longer one is
  // skipped.
  kPacketLineMax = 255,
  // Characters of the board's name that go into a packet's file name.
  kPacketBoardMax = 12,
};

// Standard alphabet with "=" padding. Decoding passes over characters
// outside the alphabet and stops at the first "=".
std::string EncodeBase64(const std::string& bytes);
std::string DecodeBase64(const std::string& text);

// ZOLTA^Name^Cash^Bbs^Date^Mode;Id and back. RecordFromLine expects a text
// that begins with the tag; a missing field reads as empty. A reader
// without ids cuts the mode's field at ";" and never sees the id.
std::string RecordLine(TScoreRecord record, const std::string& id = "");
TScoreRecord RecordFromLine(const std::string& line);
// The id after the mode's ";", empty when there is none or it is not one
// (more than kPacketIdMax characters, or other than letters, digits, "-"
// and "_"): such a line is ranked as lines without ids always were.
std::string PacketIdOf(const std::string& line);
// The base64 line a result travels as, without its line end.
std::string PacketLine(const TScoreRecord& record, const std::string& id);

// "zolta-" + the board's letters and digits (lower case, at most
// kPacketBoardMax, "board" when none) + "-" + id + postfix: no two
// results anywhere share a name, whatever copies them.
std::string PacketName(const std::string& board, const std::string& id,
                       const std::string& postfix);
// An id for a line that carries none, made from the packet's name, the
// line's place and its text: the same packet delivered again gets the
// same ids, so a claim renamed back after a crash is not ranked twice.
std::string DerivedPacketId(const std::string& packetName, size_t lineIndex,
                            const std::string& line);

struct TPacketLine {
  TScoreRecord Record;
  std::string Id;  // the line's own, or DerivedPacketId
};

// A packet's text taken apart. Tagged: a line decoded to a text that
// begins with the tag. Whole: the text is not empty and its last line is
// ended. Lines with a name are kept up to kPacketRecordCap; Skipped counts
// the rest.
struct TPacketText {
  std::vector<TPacketLine> Lines;
  bool Tagged = false;
  bool Whole = false;
  int Skipped = 0;
};
TPacketText ParsePacketText(const std::string& packetName, const std::string& text);
