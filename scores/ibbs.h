// InterBBS score exchange. A finished game leaves as a one-line base64
// packet handed to the sysop's upload command; packets that the download
// command brings into the incoming directory are ranked into the local
// table when the main menu starts. The door itself has no network code.
//
// A packet stays in the outgoing directory until the upload command exits
// 0 for it, so a bad day at the hub loses nothing; a packet that arrives
// twice is ranked once, by the id each line carries after the mode's ";".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/command.h"
#include "scores/scores.h"

inline constexpr const char* kPacketTag = "ZOLTA";
inline constexpr const char* kPacketPrefix = "zolta-";
enum { kPacketNumbers = 5000 };  // outgoing names zolta-0 to zolta-4999

// The ids of the packet lines this board has ranked or sent, newest last,
// one a line, beside the table (the file its name leads to). The last
// kRememberedIds count.
inline constexpr const char* kIdsFileName = "brennick.ids";
enum { kRememberedIds = 4096, kPacketIdMax = 32 };

// An incoming packet is read once its last line is ended and it has not
// changed for this long; anything else is left for the next start. Tests
// set it to 0.
extern int64_t PacketSettleMs;  // 3000
// A packet waiting in the outgoing directory longer than this is logged as
// a warning at every attempt.
inline constexpr int64_t kPacketWaitWarnSeconds = 24 * 60 * 60;

// Writes the record as a packet with a new id in OutgoingDir, then sends
// the waiting packets (SendWaitingPackets). Does nothing unless
// IbbsEnabled, OutgoingDir exists and UploadCommand is not empty. An
// existing file is never replaced: another number is drawn. When every
// name is taken, the export is skipped with a warning logged.
void ExportScore(TScoreRecord record);

// Offers every packet waiting in OutgoingDir to UploadCommand, %f standing
// for its path inside each word, oldest first, under Command_Timeout. A
// packet goes when the command exits 0; at the first failure the rest wait
// for the next game end or start. A packet another node is sending is
// passed over. Returns how many packets still wait; the same conditions
// as ExportScore.
int SendWaitingPackets();

// Renames back the claims of processes that are gone, runs
// DownloadCommand under Command_Timeout, then ranks every record of every
// whole packet in IncomingDir whose id was not ranked before, and deletes
// the packets. Each packet is first claimed by a rename, so two nodes
// never rank the same one; a claim is renamed back when anything after it
// fails. True when a line of a packet decoded to a text that begins with
// "ZOLTA".
bool ImportScores();

// ZOLTA^Name^Cash^Bbs^Date^Mode;Id and back. RecordFromLine expects a text
// that begins with the tag; a missing field reads as empty. A reader
// without ids cuts the mode's field at ";" and never sees the id.
std::string RecordLine(TScoreRecord record, const std::string& id = "");
TScoreRecord RecordFromLine(const std::string& line);
// The id after the mode's ";", empty when there is none or it is not one
// (more than kPacketIdMax characters, or other than letters, digits, "-"
// and "_"): such a line is ranked as lines without ids always were.
std::string PacketIdOf(const std::string& line);
// 16 hexadecimal digits from the system's random source.
std::string NewPacketId();

// kIdsFileName in the directory of ScoreTablePath.
std::string IdsFilePath();

// The remembered ids, held under an exclusive lock of the file from Open
// to Close, so two nodes never rank one id both. False when the file can
// neither be made nor opened: the caller goes on without it.
struct TRememberedIds {
  int Fd = -1;
  std::vector<std::string> Ids;  // oldest first
};
bool OpenRememberedIds(TRememberedIds& ids);
bool IdRemembered(const TRememberedIds& ids, const std::string& id);
// Appends to the file; once it holds twice kRememberedIds, it is cut to
// the last kRememberedIds.
void AddRememberedIds(TRememberedIds& ids, const std::vector<std::string>& more);
void CloseRememberedIds(TRememberedIds& ids);

// Standard alphabet with "=" padding. Decoding passes over characters
// outside the alphabet and stops at the first "=".
std::string EncodeBase64(const std::string& bytes);
std::string DecodeBase64(const std::string& text);
