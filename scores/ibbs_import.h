// The incoming side of the InterBBS exchange.
#pragma once

#include <cstdint>

// An incoming packet is read once its last line is ended and it has not
// changed for this long; anything else is left for the next start. Unit
// tests set it; whole-program tests shorten it with BRENNICK_SETTLE_MS.
inline constexpr int64_t kDefaultSettleMs = 3000;
extern int64_t PacketSettleMs;
// The settle time BRENNICK_SETTLE_MS sets: a number of 0 to 3000 ms
// shortens it; anything else (none, not a number, longer) leaves 3000.
int64_t SettleMsFromText(const char* text);

// Renames back the claims that doors of earlier versions left, runs
// DownloadCommand under Command_Timeout, then reads every whole packet in
// IncomingDir and ranks every record whose id was not ranked before, all
// in one commit, and deletes the packets. A line without an id is known by
// one made from the packet's name, its place and its text. A hangup stops
// the reading between packets; what was read is still ranked. An unreadable packet is moved
// aside to NAME.unreadable. True when a line of a packet decoded to a text
// that begins with "ZOLTA" and brought something new.
bool ImportScores();

// True while ImportScores runs, its download command included, so a watch
// can tell the caller that scores are being fetched.
extern bool Importing;

// The start's exchange, before the menu: the packets earlier games left
// waiting are sent, then ImportScores, the two within one Command_Timeout
// (OpenCommandBudget), so a hung hub holds the caller no longer than that.
// ImportScores' result.
bool ExchangeAtStart();
