// Keys: the decoder that turns the terminal's bytes into keys, and the
// routines that read them, KeyWaiting, GetKey, ReadKey and DropWaitingKeys.
// The backend hands over bytes as they arrive (KeysArrived); they are
// decoded when the program asks for a key, or when more bytes come after a
// quiet that may have ended an unfinished sequence.
#include "term/keys.h"

#include "term/console_internal.h"
#include "term/limits.h"
#include "term/telnet.h"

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
    case 'V': keys.push_back(kExtendedKey + kKeyPageUp); return;  // ANSI-BBS terminals
    case 'U': keys.push_back(kExtendedKey + kKeyPageDown); return;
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

static void KeyFromSs3(std::string_view params, char final, TDecodedKeys& out)
{
  if (!params.empty())
    return;
  switch (final) {
    case 'A': out.Keys.push_back(kExtendedKey + kKeyUp); break;
    case 'B': out.Keys.push_back(kExtendedKey + kKeyDown); break;
    case 'C': out.Keys.push_back(kExtendedKey + kKeyRight); break;
    case 'D': out.Keys.push_back(kExtendedKey + kKeyLeft); break;
    case 'H': out.Keys.push_back(kExtendedKey + kKeyHome); break;
    case 'F': out.Keys.push_back(kExtendedKey + kKeyEnd); break;
    default: break;  // F1 to F4 and the keypad: dropped
  }
}

// Length of the UTF-8 sequence starting with lead, 0 for a stray byte.
static uint8_t Utf8Length(uint8_t lead)
{
  if (lead >= 0xC2 && lead <= 0xDF)
    return 2;
  if (lead >= 0xE0 && lead <= 0xEF)
    return 3;
  if (lead >= 0xF0 && lead <= 0xF4)
    return 4;
  return 0;
}

static void BeginSequence(TKeyDecoderState& state, uint8_t sequence)
{
  state.Sequence = sequence;
  state.Params.clear();
  state.LongParams = false;
}

static void AddParam(TKeyDecoderState& state, uint8_t b)
{
  if (state.Params.size() < kKeyParamsKept)
    state.Params += static_cast<char>(b);
  else
    state.LongParams = true;
}

// A byte outside any sequence.
static void GroundByte(uint8_t b, bool utf8, TKeyDecoderState& state, TDecodedKeys& out)
{
  if (b == 27) {
    BeginSequence(state, ksEscape);
  } else if (b >= 0x80 && utf8) {
    uint8_t length = Utf8Length(b);
    if (length == 0)
      return;  // a stray byte: dropped
    BeginSequence(state, ksUtf8);
    state.Due = length - 1;
    state.Code = b & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    state.Least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  } else if (b == '\r') {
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

// A control key (C0 other than Escape, or DEL) that came inside a sequence.
static bool ControlInside(uint8_t b)
{
  return (b < 0x20 && b != 27) || b == 127;
}

// One byte into the sequence begun. Returns false when the byte is no part
// of it: the sequence so far is dropped and the byte is read on its own.
static bool SequenceByte(uint8_t b, bool utf8, TKeyDecoderState& state, TDecodedKeys& out)
{
  switch (state.Sequence) {
    case ksEscape:
      if (b == '[') {
        BeginSequence(state, ksCsi);
        return true;
      }
      if (b == 'O') {
        BeginSequence(state, ksSs3);
        return true;
      }
      // Escape followed by anything else is the Escape key; the byte after
      // it is read on its own.
      out.Keys.push_back(kKeyEscape);
      state.Sequence = ksNone;
      return false;
    case ksCsi:
    case ksSs3:
    case ksLinuxFKey:
      if (ControlInside(b)) {
        GroundByte(b, utf8, state, out);
        return true;
      }
      if (b >= 0x20 && b <= 0x3F && state.Sequence != ksLinuxFKey) {
        AddParam(state, b);
        return true;
      }
      if (b >= 0x40 && b <= 0x7E) {
        uint8_t sequence = state.Sequence;
        state.Sequence = ksNone;
        if (sequence == ksCsi && b == '[' && state.Params.empty())
          BeginSequence(state, ksLinuxFKey);  // the Linux console's F1 to F5
        else if (sequence == ksCsi && !state.LongParams)
          KeyFromCsi(state.Params, static_cast<char>(b), out);
        else if (sequence == ksSs3 && !state.LongParams)
          KeyFromSs3(state.Params, static_cast<char>(b), out);
        return true;
      }
      state.Sequence = ksNone;
      return false;
    case ksUtf8:
      if ((b & 0xC0) != 0x80) {
        state.Sequence = ksNone;
        return false;
      }
      state.Code = (state.Code << 6) | (b & 0x3F);
      if (--state.Due == 0) {
        state.Sequence = ksNone;
        // An overlong form is no character: it must not pass for the one
        // its short form is.
        int ch = state.Code >= state.Least ? UnicodeToCp437(state.Code) : 0;
        if (ch >= 32)
          out.Keys.push_back(ch);
      }
      return true;
  }
  state.Sequence = ksNone;
  return false;
}

int KeyWaitMs(const TKeyDecoderState& state)
{
  switch (state.Sequence) {
    case ksNone: return -1;
    case ksEscape:
    case ksUtf8: return kKeyGapMs;
    default: return 1000;
  }
}

TDecodedKeys DecodeKeys(const TKeyBytes& in, TKeyDecoderState& state)
{
  TDecodedKeys out;
  for (char c : in.Bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    bool afterCR = state.AfterCR;
    state.AfterCR = false;
    if (afterCR && (b == '\n' || b == 0))
      continue;
    if (state.Sequence != ksNone && SequenceByte(b, in.Utf8, state, out))
      continue;
    GroundByte(b, in.Utf8, state, out);
  }
  // Nothing more to wait for: what is unfinished is decoded as it stands.
  int wait = KeyWaitMs(state);
  if (wait >= 0 && (in.Ended || in.QuietMs >= static_cast<uint64_t>(wait))) {
    if (state.Sequence == ksEscape)
      out.Keys.push_back(kKeyEscape);
    BeginSequence(state, ksNone);
  }
  return out;
}

// ---- Keys arriving -------------------------------------------------------------

// Raw bytes not yet decoded, decoded keys, and the scan code GetKey owes
// after the 0 of an extended key.
static std::string InBytes;
static std::deque<int> Keys;
static int PendingScan = -1;
static TKeyDecoderState Decoder;
static TTelnetState Telnet;
static bool InputEnded = false;
static uint64_t LastInputMs = 0;
// KeyWaiting asks the terminal at most once a millisecond: a full-speed art
// display tests for a key before every byte.
static uint64_t LastPollMs = UINT64_MAX;
static bool GotReport = false;
static int ReportRow = 0;
static int ReportCol = 0;

static uint64_t QuietMs()
{
  return Layer.Backend->Now() - LastInputMs;
}

void KeysArrived(const char* bytes, size_t n)
{
  // What came before is decoded with the quiet that followed it: a lone
  // Escape that has waited its time is the Escape key, whatever comes now.
  DecodeArrived(false, QuietMs());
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
  if (InBytes.empty() && KeyWaitMs(Decoder) < 0)
    return;
  // Telnet's option talk is no key: it goes before the decoder sees it.
  std::string keyBytes = DropTelnetCommands(InBytes, Telnet);
  TKeyBytes in;
  in.Bytes = keyBytes;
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
  InBytes.clear();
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
  Telnet = TTelnetState{};
  InputEnded = false;
  GotReport = false;
  LastInputMs = 0;
  LastPollMs = UINT64_MAX;
}

static int TakeKey()
{
  LimitKeyCame();
  PutLimitRowBack();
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
  // A key typed ahead is read without a wait, and a read that does not
  // wait sends nothing: what was drawn goes out at the next real wait.
  if (Keys.empty()) {
    if (!InputEnded)
      Layer.Backend->WaitInput(0);
    CheckGone();
    DecodeArrived(InputEnded, QuietMs());
  }
  if (!Keys.empty())
    return TakeKey();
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
    // An unfinished sequence waits only until its time is up.
    int wait = KeyWaitMs(Decoder);
    if (wait >= 0) {
      int64_t left =
          static_cast<int64_t>(LastInputMs + wait) - static_cast<int64_t>(Layer.Backend->Now());
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    std::string warning;
    wait = LimitWait(wait, warning);
    if (LimitEnded() != leNone)
      EndCallAtLimit();
    if (!warning.empty())
      ShowLimitWarning(warning);
    Layer.Backend->WaitInput(wait);
    CheckGone();
    // The wait may have let an unfinished sequence run out of time.
    DecodeArrived(false, QuietMs());
  }
}

void DropWaitingKeys()
{
  EnsureStarted();
  CheckGone();
  if (!InputEnded)
    Layer.Backend->WaitInput(0);
  CheckGone();
  DecodeArrived(InputEnded, QuietMs());
  // A sequence still unfinished is kept: its first bytes are no key yet,
  // and dropping them would make its tail typed text.
  Keys.clear();
  PendingScan = -1;
}

int ReadKey(bool& extended)
{
  // A half key that some GetKey left is no key for this screen.
  PendingScan = -1;
  int key = GetKey();
  extended = key == 0;
  return extended ? GetKey() : key;
}
