#include "term/telnet.h"

// The byte after an IAC outside a subnegotiation.
static void CommandByte(uint8_t b, std::string& out, TTelnetState& state)
{
  if (b == kTelnetIac) {
    out += static_cast<char>(b);  // IAC IAC: the byte itself
    state.Phase = tpData;
  } else if (b == kTelnetSb) {
    state.Phase = tpSub;
  } else if (b >= kTelnetWill && b <= kTelnetDont) {
    state.Phase = tpOption;
  } else {
    state.Phase = tpData;  // NOP, GA, AYT, a stray SE and the rest: two bytes
  }
}

std::string DropTelnetCommands(std::string_view in, TTelnetState& state)
{
  std::string out;
  out.reserve(in.size());
  for (char c : in) {
    uint8_t b = static_cast<uint8_t>(c);
    switch (state.Phase) {
      case tpData:
        if (b == kTelnetIac)
          state.Phase = tpCommand;
        else
          out += c;
        break;
      case tpCommand: CommandByte(b, out, state); break;
      case tpOption: state.Phase = tpData; break;
      case tpSub:
        if (b == kTelnetIac)
          state.Phase = tpSubIac;
        break;
      case tpSubIac:
        // IAC SE ends it and IAC IAC is a 255 of the option's data; any
        // other command from a sender that forgot the SE ends it too.
        if (b == kTelnetSe)
          state.Phase = tpData;
        else if (b == kTelnetIac)
          state.Phase = tpSub;
        else
          CommandByte(b, out, state);
        break;
    }
  }
  return out;
}

std::string DoubleTelnetIac(std::string_view data)
{
  std::string out;
  out.reserve(data.size() + 8);
  for (char c : data) {
    out += c;
    if (static_cast<uint8_t>(c) == kTelnetIac)
      out += c;
  }
  return out;
}

std::string TelnetGreeting()
{
  const uint8_t bytes[] = {kTelnetIac, kTelnetWill, kTelnetEcho,
                           kTelnetIac, kTelnetWill, kTelnetSuppressGoAhead};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
