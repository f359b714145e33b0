// f_Door: the caller's session values, read from the drop file the BBS
// names on the command line (door32.sys, 11 lines, or DOOR.SYS, 52 lines).
// Used elsewhere: Alias (the player's name, and the caller in the log),
// NodeNumber (the log), TimeLeft (the call's time limit), CommType and
// CommHandle (the caller's socket, and whether the call is on a line) and
// Emulation (the question whether to send plain text); SecurityLevel is
// set for a local session. BaudRate, FullName and UserRecord are read and
// kept, for the session only.
#pragma once

#include <cstdint>
#include <string>

enum TEmulationType : int32_t {
  etANSI = 0,   // the caller has ANSI graphics
  etASCII = 1,  // plain text only
};

// Connection types as door32.sys numbers them.
enum { kCommLocal = 0, kCommSerial = 1, kCommTelnet = 2 };

struct TDropInfo {
  int32_t SecurityLevel = 0;
  std::string Alias;  // the caller's handle: the player name
  int32_t BaudRate = 0;
  int32_t CommHandle = 0;  // socket or comm handle; DOOR.SYS: COM port
  uint8_t CommType = kCommLocal;
  TEmulationType Emulation = etANSI;
  int32_t TimeLeft = 3600;  // seconds
  int32_t NodeNumber = 0;
  std::string FullName;
  int32_t UserRecord = 0;  // counted from 0
};

extern TDropInfo DropInfo;

void ResetDropInfo();
// Reads the drop file at path into DropInfo; a missing file, one that
// cannot be opened or anything but a regular file (a directory, a FIFO, a
// device) leaves DropInfo as it is. Lines are cut to kMaxText, and only
// the first kMaxFileBytes are read.
void ReadDropFile(const std::string& path);
void ReadDoor32Sys(const std::string& path);
// True when the file's own name is door32.sys in any letter case: it is
// read as door32.sys, any other name as DOOR.SYS.
bool IsDoor32Name(const std::string& path);
void ReadDoorSys(const std::string& path);
// What the drop file says about the caller: on a line (a serial port or a
// socket; door32.sys comm type 1 or 2, DOOR.SYS COM1: and up), not at the
// BBS's own keyboard; and with a terminal that takes no ANSI (door32.sys
// emulation 0, DOOR.SYS graphics other than GR).
bool CallerIsRemote();
bool CallerWantsAscii();
// The number in text (TextToInt syntax), or def when text is not one.
int32_t NumberOrDefault(const std::string& text, int32_t def);
