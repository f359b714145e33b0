// The incoming side of the InterBBS exchange.
#pragma once

#include <cstdint>

// An incoming packet is read once its last line is ended and it has not
// changed for this long; anything else is left for the next start. Tests
// set it to 0.
extern int64_t PacketSettleMs;  // 3000

// Renames back the claims of processes that are gone, runs
// DownloadCommand under Command_Timeout, then claims every whole packet in
// IncomingDir (a rename, so two nodes never take the same one), reads
// them and ranks every record whose id was not ranked before, all in one
// commit, and deletes the packets. A hangup stops the reading within a
// packet; what was taken is still ranked. An unreadable packet is moved
// aside to NAME.unreadable. True when a line of a packet decoded to a text
// that begins with "ZOLTA" and brought something new.
bool ImportScores();
