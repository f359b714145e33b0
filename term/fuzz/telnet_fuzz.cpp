// The telnet stage on any bytes. An input is two bytes of cut points and
// the bytes a line might bring. For any of them: the keys fed in three
// parts are the keys fed whole, never more bytes than came, and bytes
// without an IAC pass as they are.
#include "term/telnet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool holds)
{
  if (!holds)
    abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 2)
    return 0;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
  size_t cut1 = data[0] % (bytes.size() + 1);
  size_t cut2 = cut1 + data[1] % (bytes.size() - cut1 + 1);

  TTelnetState whole;
  std::string all = DropTelnetCommands(bytes, whole);
  Check(all.size() <= bytes.size());
  if (bytes.find('\xff') == std::string_view::npos)
    Check(all == bytes && !TelnetInCommand(whole));

  TTelnetState parts;
  std::string joined = DropTelnetCommands(bytes.substr(0, cut1), parts);
  joined += DropTelnetCommands(bytes.substr(cut1, cut2 - cut1), parts);
  joined += DropTelnetCommands(bytes.substr(cut2), parts);
  Check(joined == all);
  Check(parts.Phase == whole.Phase);
  return 0;
}
