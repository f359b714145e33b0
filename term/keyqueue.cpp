// The keys as they arrive: the backend hands over bytes (KeysArrived); they
// are decoded when the program asks for a key, or when more bytes come after
// a quiet that may have ended an unfinished sequence.
#include "term/keyqueue.h"

#include "term/console_internal.h"

TKeyQueue KeyQueue;

uint64_t QuietMs()
{
  return Layer.Backend->Now() - KeyQueue.LastInputMs;
}

void KeysArrived(const char* bytes, size_t n)
{
  // What came before is decoded with the quiet that followed it: a lone
  // Escape that has waited its time is the Escape key, whatever comes now.
  DecodeArrived(false, QuietMs());
  KeyQueue.InBytes.append(bytes, n);
  KeyQueue.LastInputMs = Layer.Backend->Now();
}

void KeysEnded()
{
  KeyQueue.InputEnded = true;
}

bool InputHasEnded()
{
  return KeyQueue.InputEnded;
}

void DecodeArrived(bool ended, uint64_t quietMs)
{
  if (KeyQueue.InBytes.empty() && KeyWaitMs(KeyQueue.Decoder) < 0)
    return;
  // Telnet's option talk is no key: it goes before the decoder sees it.
  std::string keyBytes = DropTelnetCommands(KeyQueue.InBytes, KeyQueue.Telnet);
  TKeyBytes in;
  in.Bytes = keyBytes;
  in.QuietMs = quietMs;
  in.Ended = ended;
  in.Utf8 = Layer.Utf8;
  TDecodedKeys out = DecodeKeys(in, KeyQueue.Decoder);
  KeyQueue.Keys.insert(KeyQueue.Keys.end(), out.Keys.begin(), out.Keys.end());
  if (out.Report) {
    KeyQueue.GotReport = true;
    KeyQueue.ReportRow = out.ReportRow;
    KeyQueue.ReportCol = out.ReportCol;
  }
  KeyQueue.InBytes.clear();
}

bool CursorReported(int& row, int& col)
{
  row = KeyQueue.ReportRow;
  col = KeyQueue.ReportCol;
  return KeyQueue.GotReport;
}

void ResetKeys()
{
  KeyQueue = TKeyQueue{};
}
