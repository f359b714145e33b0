// The keys as they arrive from the backend, decoded and queued for the key
// reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "term/keys.h"
#include "term/telnet.h"

struct TKeyQueue {
  std::string InBytes;   // raw bytes not yet decoded
  std::deque<int> Keys;  // decoded keys
  // The scan code GetKey owes after the 0 of an extended key.
  int PendingScan = -1;
  TKeyDecoderState Decoder;
  TTelnetState Telnet;
  bool InputEnded = false;
  uint64_t LastInputMs = 0;
  // KeyWaiting asks the terminal at most once a millisecond: a full-speed
  // art display tests for a key before every byte.
  uint64_t LastPollMs = UINT64_MAX;
  // The terminal's last cursor position report.
  bool GotReport = false;
  int ReportRow = 0;
  int ReportCol = 0;
};
extern TKeyQueue KeyQueue;

void KeysArrived(const char* bytes, size_t n);
void KeysEnded();
bool InputHasEnded();
// Milliseconds since the last byte arrived.
uint64_t QuietMs();
// Decodes what has arrived; quietMs since the last byte.
void DecodeArrived(bool ended, uint64_t quietMs);
bool CursorReported(int& row, int& col);
void ResetKeys();
