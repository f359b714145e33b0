/*
 * Checks the telnet stage in both directions, with no socket or terminal. Byte strings built from
 * named command bytes go through DropTelnetCommands, and what remains must be the keys alone.
 * Input is fed whole and one byte at a time, so the caller's TTelnetState has to carry a command
 * across calls. Output doubled by DoubleTelnetIac is read back through the same input stage.
 */
#include "term/telnet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// IAC and the commands as a telnet client sends them.
const std::string IAC = "\xff", WILL = "\xfb", WONT = "\xfc", DO = "\xfd", DONT = "\xfe",
                  SB = "\xfa", SE = "\xf0", NOP = "\xf1";
const std::string TTYPE = "\x18", NAWS = "\x1f", ECHO_ = "\x01";

TEST(Telnet, CommandsAreDroppedAndKeysKept)
{
  // The s suffix keeps a leading NUL in the string, where a plain literal would end at once. In
  // the cut-short case, IAC WILL inside the subnegotiation ends it and starts an option command,
  // so ECHO_ is dropped and d is a key.
  const struct {
    const char* Name;
    std::string In, Keys;
  } cases[] = {
      {"plain keys", "Ann\r", "Ann\r"},
      {"option talk",
       IAC + WILL + TTYPE + IAC + DO + ECHO_ + "a" + IAC + WONT + NAWS + IAC + DONT + ECHO_ + "b",
       "ab"},
      {"terminal type", IAC + SB + TTYPE + "\x00"s + "ANSI" + IAC + SE + "x", "x"},
      // 80 x 25: the 25 is a Ctrl-Y among keys.
      {"window size", IAC + SB + NAWS + "\x00\x50\x00\x19"s + IAC + SE + "y", "y"},
      {"255 in a subnegotiation",
       IAC + SB + NAWS + "\x00"s + IAC + IAC + "\x00\x19"s + IAC + SE + "z", "z"},
      {"the byte 255", "a" + IAC + IAC + "b",
       "a\xff"
       "b"},
      {"two-byte commands", IAC + NOP + "c", "c"},
      {"a subnegotiation cut short", IAC + SB + TTYPE + "AN" + IAC + WILL + ECHO_ + "d", "d"},
      {"an escape sequence", IAC + WILL + TTYPE + "\x1b[A", "\x1b[A"},
  };
  for (const auto& c : cases) {
    TTelnetState state;
    EXPECT_EQ(DropTelnetCommands(c.In, state), c.Keys) << c.Name;
    // A phase left open would swallow the next key even though these keys came out right.
    EXPECT_FALSE(TelnetInCommand(state)) << c.Name;
    // Byte by byte, as a slow line delivers it: the same keys.
    TTelnetState split;
    std::string keys;
    for (char ch : c.In)
      keys += DropTelnetCommands(std::string(1, ch), split);
    EXPECT_EQ(keys, c.Keys) << c.Name << ", byte by byte";
  }
}

TEST(Telnet, ACommandCutOffGoesOnInTheNextCall)
{
  TTelnetState state;
  EXPECT_EQ(DropTelnetCommands("a" + IAC + SB + TTYPE + "\x00"s + "AN", state), "a");
  EXPECT_TRUE(TelnetInCommand(state));
  // SI is still option data; the IAC leaves the phase at tpSubIac, so the SE opening the next call
  // ends the subnegotiation.
  EXPECT_EQ(DropTelnetCommands("SI" + IAC, state), "");
  EXPECT_EQ(DropTelnetCommands(SE + "b", state), "b");
  EXPECT_FALSE(TelnetInCommand(state));
}

// Output to a telnet peer: each 255 doubled, and a peer's reading of it
// (the input stage) gives back the bytes sent, also split anywhere.
TEST(Telnet, OutputDoublesEvery255)
{
  // Only 255 is doubled: two become four, while 254 and 253 without an IAC before them pass as
  // data.
  const struct {
    std::string Data, Wire;
  } cases[] = {
      {"", ""},
      {"plain \x1b[1;37m", "plain \x1b[1;37m"},
      {IAC, IAC + IAC},
      {"a" + IAC + IAC + "b", "a" + IAC + IAC + IAC + IAC + "b"},
      {"\xfe\xfd" + IAC + "\x00"s, "\xfe\xfd" + IAC + IAC + "\x00"s},
  };
  for (const auto& c : cases) {
    std::string wire = DoubleTelnetIac(c.Data);
    EXPECT_EQ(wire, c.Wire);
    TTelnetState whole, split;
    EXPECT_EQ(DropTelnetCommands(wire, whole), c.Data);
    std::string back;
    for (char ch : wire)
      back += DropTelnetCommands(std::string(1, ch), split);
    EXPECT_EQ(back, c.Data);
  }
}

TEST(Telnet, TheGreetingIsTwoOffersAPeerDrops)
{
  EXPECT_EQ(TelnetGreeting(), IAC + WILL + ECHO_ + IAC + WILL + "\x03");
  TTelnetState state;
  EXPECT_EQ(DropTelnetCommands(TelnetGreeting() + "x", state), "x");
}

}  // namespace
