// Keys: the decoder that turns the terminal's bytes into keys, and the
// routines that read them, KeyWaiting, GetKey and ReadKey. The backend
// hands over bytes as they arrive (KeysArrived); nothing is decoded until
// the program asks for a key.
#include "term/keys.h"

#include "term/console_internal.h"
#include "term/limits.h"

#include <deque>

// ---- The decoder ---------------------------------------------------------------

static void KeyFromCsi(std::string_view params, char final, TDecodedKeys& out)
{
  if (final == 'R') {
    std::vector<int> p = CsiParams(params);
    if (p.size() == 2) {
      out.Report = true;
      out.ReportRow = p[0];
      out.ReportCol = p[1];
    }
    return;
  }
  for (char c : params)
    if (!((c >= '0' && c <= '9') || c == ';'))
      return;  // private and intermediate forms are no keys of ours
  std::vector<int>& keys = out.Keys;
  switch (final) {
    case 'A': keys.push_back(kExtendedKey + kKeyUp); return;
    case 'B': keys.push_back(kExtendedKey + kKeyDown); return;
    case 'C': keys.push_back(kExtendedKey + kKeyRight); return;
    case 'D': keys.push_back(kExtendedKey + kKeyLeft); return;
    case 'H': keys.push_back(kExtendedKey + kKeyHome); return;
    case 'F':
    case 'K': keys.push_back(kExtendedKey + kKeyEnd); return;
    case '~': {
      int n = CsiParams(params)[0];
      if (n == 1 || n == 7)
        keys.push_back(kExtendedKey + kKeyHome);
      else if (n == 4 || n == 8)
        keys.push_back(kExtendedKey + kKeyEnd);
      else if (n == 5)
        keys.push_back(kExtendedKey + kKeyPageUp);
      else if (n == 6)
        keys.push_back(kExtendedKey + kKeyPageDown);
      return;
    }
  }
}

// Reads one escape sequence at bytes[pos]. Returns the bytes used, or 0
// when the sequence is not complete yet.
static size_t DecodeEscape(std::string_view bytes, size_t pos, TDecodedKeys& out)
{
  size_t len = bytes.size() - pos;
  if (len < 2)
    return 0;
  uint8_t second = bytes[pos + 1];
  if (second == '[') {
    for (size_t j = pos + 2; j < bytes.size(); j++) {
      uint8_t c = bytes[j];
      if (j - pos > 32)
        return j - pos;  // too long for a key: dropped
      if (c >= 0x40 && c <= 0x7E) {
        KeyFromCsi(bytes.substr(pos + 2, j - pos - 2), static_cast<char>(c), out);
        return j - pos + 1;
      }
      if (c < 0x20 || c > 0x3F)
        return j - pos;  // broken off: dropped up to here
    }
    return 0;
  }
  if (second == 'O') {
    if (len < 3)
      return 0;
    switch (bytes[pos + 2]) {
      case 'A': out.Keys.push_back(kExtendedKey + kKeyUp); break;
      case 'B': out.Keys.push_back(kExtendedKey + kKeyDown); break;
      case 'C': out.Keys.push_back(kExtendedKey + kKeyRight); break;
      case 'D': out.Keys.push_back(kExtendedKey + kKeyLeft); break;
      case 'H': out.Keys.push_back(kExtendedKey + kKeyHome); break;
      case 'F': out.Keys.push_back(kExtendedKey + kKeyEnd); break;
      default: break;  // F1 to F4 and the keypad: dropped
    }
    return 3;
  }
  // Escape followed by anything else is the Escape key; the byte after it
  // is read on its own.
  out.Keys.push_back(kKeyEscape);
  return 1;
}

// Length of the UTF-8 sequence starting with lead, 0 for a stray byte.
static size_t Utf8Length(uint8_t lead)
{
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

// Reads one UTF-8 character at bytes[pos] as its CP437 key; one without a
// CP437 form is dropped, and so is a stray byte. Returns the bytes used, or
// 0 when the character is not complete yet.
static size_t DecodeUtf8(std::string_view bytes, size_t pos, TDecodedKeys& out)
{
  uint8_t lead = bytes[pos];
  size_t need = Utf8Length(lead);
  if (need == 0)
    return 1;
  if (bytes.size() - pos < need)
    return 0;
  uint32_t code = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
  for (size_t k = 1; k < need; k++) {
    uint8_t c = bytes[pos + k];
    if ((c & 0xC0) != 0x80)
      return 1;
    code = (code << 6) | (c & 0x3F);
  }
  int ch = UnicodeToCp437(code);
  if (ch >= 32)
    out.Keys.push_back(ch);
  return need;
}

int KeyWaitMs(std::string_view pending)
{
  return pending == "\x1b" ? 10 : 100;
}

TDecodedKeys DecodeKeys(const TKeyBytes& in, TKeyDecoderState& state)
{
  TDecodedKeys out;
  std::string_view bytes = in.Bytes;
  // Nothing more to wait for: what is unfinished is decoded as it stands.
  bool final =
      in.Ended || (!bytes.empty() && in.QuietMs >= static_cast<uint64_t>(KeyWaitMs(bytes)));
  size_t pos = 0;
  while (pos < bytes.size()) {
    uint8_t b = bytes[pos];
    if (state.AfterCR) {
      state.AfterCR = false;
      if (b == '\n' || b == 0) {
        pos++;
        continue;
      }
    }
    if (b == 27) {
      size_t used = DecodeEscape(bytes, pos, out);
      if (used == 0) {
        if (!final)
          break;
        if (bytes.size() - pos == 1)
          out.Keys.push_back(kKeyEscape);
        pos = bytes.size();
        break;
      }
      pos += used;
    } else if (b >= 0x80 && in.Utf8) {
      size_t used = DecodeUtf8(bytes, pos, out);
      if (used == 0) {
        if (!final)
          break;
        pos = bytes.size();
        break;
      }
      pos += used;
    } else {
      pos++;
      if (b == '\r') {
        out.Keys.push_back(kKeyEnter);
        state.AfterCR = true;
      } else if (b == '\n') {
        out.Keys.push_back(kKeyEnter);
      } else if (b == 127) {
        out.Keys.push_back(kKeyBackspace);
      } else if (b != 0) {
        out.Keys.push_back(b);
      }
    }
  }
  out.Used = pos;
  return out;
}

// ---- Keys arriving -------------------------------------------------------------

// Raw bytes not yet decoded, decoded keys, and the scan code GetKey owes
// after the 0 of an extended key.
static std::string InBytes;
static std::deque<int> Keys;
static int PendingScan = -1;
static TKeyDecoderState Decoder;
static bool InputEnded = false;
static uint64_t LastInputMs = 0;
// KeyWaiting asks the terminal at most once a millisecond: a full-speed art
// display tests for a key before every byte.
static uint64_t LastPollMs = UINT64_MAX;
static bool GotReport = false;
static int ReportRow = 0;
static int ReportCol = 0;

void KeysArrived(const char* bytes, size_t n)
{
  InBytes.append(bytes, n);
  LastInputMs = Layer.Backend->Now();
}

void KeysEnded()
{
  InputEnded = true;
}

bool InputHasEnded()
{
  return InputEnded;
}

void DecodeArrived(bool ended, uint64_t quietMs)
{
  if (InBytes.empty())
    return;
  TKeyBytes in;
  in.Bytes = InBytes;
  in.QuietMs = quietMs;
  in.Ended = ended;
  in.Utf8 = Layer.Utf8;
  TDecodedKeys out = DecodeKeys(in, Decoder);
  Keys.insert(Keys.end(), out.Keys.begin(), out.Keys.end());
  if (out.Report) {
    GotReport = true;
    ReportRow = out.ReportRow;
    ReportCol = out.ReportCol;
  }
  InBytes.erase(0, out.Used);
}

bool CursorReported(int& row, int& col)
{
  row = ReportRow;
  col = ReportCol;
  return GotReport;
}

void ResetKeys()
{
  InBytes.clear();
  Keys.clear();
  PendingScan = -1;
  Decoder = TKeyDecoderState{};
  InputEnded = false;
  GotReport = false;
}

static uint64_t QuietMs()
{
  return InBytes.empty() ? 0 : Layer.Backend->Now() - LastInputMs;
}

static int TakeKey()
{
  LimitKeyCame();
  int k = Keys.front();
  Keys.pop_front();
  if (k >= kExtendedKey) {
    PendingScan = k - kExtendedKey;
    return 0;
  }
  return k;
}

// ---- Reading keys -----------------------------------------------------------------

bool KeyWaiting()
{
  EnsureStarted();
  CheckGone();
  if (PendingScan >= 0 || !Keys.empty())
    return true;
  uint64_t now = Layer.Backend->Now();
  if (!InputEnded && now != LastPollMs) {
    LastPollMs = now;
    Layer.Backend->WaitInput(0);
  }
  CheckGone();
  DecodeArrived(InputEnded, QuietMs());
  return !Keys.empty();
}

int GetKey()
{
  EnsureStarted();
  CheckGone();
  if (PendingScan >= 0) {
    int k = PendingScan;
    PendingScan = -1;
    return k;
  }
  if (InHangupHandler())
    ConsoleQuit(0);  // the hangup handler asked for a key there is none of
  Layer.Stats.Waits++;
  FlushOut();
  TraceWait("key", 0);
  CheckGone();
  for (;;) {
    if (!Keys.empty())
      return TakeKey();
    if (InputEnded) {
      DecodeArrived(true, 0);
      if (Keys.empty()) {
        Layer.Gone = true;
        TakeGonePath();
      }
      continue;
    }
    // Bytes may have come since the last read: no quiet is known yet.
    DecodeArrived(false, 0);
    if (!Keys.empty())
      continue;
    int wait = -1;
    if (!InBytes.empty()) {
      int64_t left = static_cast<int64_t>(LastInputMs + KeyWaitMs(InBytes)) -
                     static_cast<int64_t>(Layer.Backend->Now());
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    wait = LimitWait(wait);
    Layer.Backend->WaitInput(wait);
    CheckGone();
    // The wait may have let an unfinished sequence run out of time.
    DecodeArrived(false, QuietMs());
  }
}

int ReadKey(bool& extended)
{
  int key = GetKey();
  extended = key == 0;
  return extended ? GetKey() : key;
}
