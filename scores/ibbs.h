// A game's result on its way: recorded first (a result record flushed
// beside the table, scores/spool.h), then ranked into the table by its id
// (a commit, scores/scores.h), then placed as its packet in the outgoing
// directory and handed to the sysop's upload command. Each step is safe to
// repeat, and a step cut short by a kill or an I/O error is taken up again
// at the next game end or start.
//
// A packet stays in the outgoing directory until the upload command exits
// 0 for it, so a bad day at the hub loses nothing; a packet that arrives
// twice is ranked once, by the id each line carries after the mode's ";".
#pragma once

#include <cstdint>
#include <string>

#include "scores/record.h"

// A packet waiting in the outgoing directory longer than this is logged as
// a warning at every attempt.
inline constexpr int64_t kPacketWaitWarnSeconds = 24 * 60 * 60;

// 16 hexadecimal digits from the system's random source.
std::string NewPacketId();

// The exchange sends packets: IbbsEnabled, OutgoingDir exists and
// UploadCommand is not empty.
bool ExchangeSetUp();

// The end of a recorded game: records the result with a new id, ranks it
// with every other result recorded and not yet ranked (one commit for all
// the doors that end together), places the packets and sends the waiting
// ones. True when the result entered the table; rank gets 1-10 or 0.
// Where the result cannot be recorded at all, the log gets its packet
// line (id included) before the run-time error, for the guide's recovery.
bool RecordResult(TScoreRecord record, int* rank = nullptr);

// At start: removes the temporary files of processes that are gone,
// finishes a pending commit, ranks every recorded result whose id is not
// remembered, and places the packets of ranked ones.
void RecoverResults();

// Offers every packet waiting in OutgoingDir to UploadCommand, %f standing
// for its path inside each word, oldest first, under Command_Timeout. A
// packet goes when the command exits 0; at the first failure the rest wait
// for the next game end or start. A packet another node is sending is
// passed over; an empty or torn one is moved aside and logged. Returns how
// many packets still wait; nothing is sent unless ExchangeSetUp.
int SendWaitingPackets();

// Why an upload or download command did not exit 0, for the log: status as
// RunCommandWords gives it, a hint on turning the command off (key names
// its setting) where no program was found, and the last lines it wrote on
// its standard error.
std::string CommandFailure(int status, const std::string& key);
