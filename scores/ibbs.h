// InterBBS score exchange. A finished game leaves as a one-line base64
// packet handed to the sysop's upload command; packets that the download
// command brings into the incoming directory are ranked into the local
// table when the main menu starts. The door itself has no network code.
#pragma once

#include <string>
#include <vector>

#include "base/command.h"
#include "scores/scores.h"

inline constexpr const char* kPacketTag = "ZOLTA";
inline constexpr const char* kPacketPrefix = "zolta-";
enum { kPacketNumbers = 5000 };  // outgoing names zolta-0 to zolta-4999

// Writes the record as a packet in OutgoingDir, runs UploadCommand with %f
// standing for its path, waits for it and deletes the packet. Does nothing
// unless IbbsEnabled, OutgoingDir exists and UploadCommand is not empty.
// An existing file is never replaced: another number is drawn.
void ExportScore(TScoreRecord record);

// Runs DownloadCommand, then ranks every record of every packet in
// IncomingDir and deletes the packets. Each packet is first claimed by a
// rename, so two nodes never rank the same one. True when a line of a
// packet decoded to a text that begins with "ZOLTA".
bool ImportScores();

// ZOLTA^Name^Cash^Bbs^Date^Mode; and back. RecordFromLine expects a text
// that begins with the tag; a missing field reads as empty.
std::string RecordLine(TScoreRecord record);
TScoreRecord RecordFromLine(const std::string& line);

// Standard alphabet with "=" padding. Decoding passes over characters
// outside the alphabet and stops at the first "=".
std::string EncodeBase64(const std::string& bytes);
std::string DecodeBase64(const std::string& text);
