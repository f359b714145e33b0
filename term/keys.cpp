// The key decoder: the terminal's bytes turned into keys, a plain function
// of what it is given.
#include "term/keys.h"

#include "term/console_internal.h"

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
