// The telnet stage in front of the key decoder: a caller whose client
// speaks telnet (a door on a plain socket or a bridged pty) sends option
// talk among the keys. IAC WILL/WONT/DO/DONT x and IAC SB ... IAC SE are
// dropped, as is any other two-byte command; IAC IAC is the byte 255. A
// plain function of its input and state, so a socket line can use it too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum TTelnetPhase : uint8_t {
  tpData,     // bytes are keys
  tpCommand,  // after IAC
  tpOption,   // after IAC WILL/WONT/DO/DONT: the option byte is due
  tpSub,      // inside IAC SB ...
  tpSubIac,   // IAC inside a subnegotiation
};

struct TTelnetState {
  uint8_t Phase = tpData;
};

inline constexpr uint8_t kTelnetIac = 255;
inline constexpr uint8_t kTelnetSb = 250;
inline constexpr uint8_t kTelnetSe = 240;
inline constexpr uint8_t kTelnetWill = 251;
inline constexpr uint8_t kTelnetDont = 254;
inline constexpr uint8_t kTelnetEcho = 1;
inline constexpr uint8_t kTelnetSuppressGoAhead = 3;

// The key bytes of in, commands taken out; a command cut off at the end
// goes on in the next call.
std::string DropTelnetCommands(std::string_view in, TTelnetState& state);
// Data for a telnet peer: every byte 255 goes out as 255 255.
std::string DoubleTelnetIac(std::string_view data);
// What a door on a telnet socket says first: it echoes and sends no go-ahead.
std::string TelnetGreeting();
// A command is under way: its first bytes have come, its end has not.
inline bool TelnetInCommand(const TTelnetState& state)
{
  return state.Phase != tpData;
}
