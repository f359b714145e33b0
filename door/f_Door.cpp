#include "door/f_Door.h"

#include "base/strutil.h"

TDropInfo DropInfo;

void ResetDropInfo()
{
  DropInfo = TDropInfo{};
}

int32_t NumberOrDefault(const std::string& text, int32_t def)
{
  int32_t value;
  return TryTextToInt(text, value) ? value : def;
}

// Big numbers in a drop file must not overflow the sums made from them.
static int32_t ClampToInt32(int64_t n)
{
  return n < INT32_MIN ? INT32_MIN : (n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n));
}

// The drop file as read: the whole of it, a regular file only (a FIFO or a
// device such as /dev/zero counts as missing), and where the next line
// starts.
struct TDropText {
  std::string Text;
  size_t At = 0;
};

// One line of at most kMaxText characters, the rest of it skipped. A line
// ends at LF, CR LF or CR; past the end of the file every line is empty.
static std::string ReadDropLine(TDropText& in)
{
  return NextLine(in.Text, in.At, kMaxText);
}

static void SkipDropLines(TDropText& in, int count)
{
  for (int i = 0; i < count; i++)
    ReadDropLine(in);
}

void ReadDoor32Sys(const std::string& path)
{
  TDropText in;
  if (!ReadTextFile(path, in.Text))
    return;
  DropInfo.CommType = static_cast<uint8_t>(NumberOrDefault(ReadDropLine(in), 0) & 0xFF);
  DropInfo.CommHandle = NumberOrDefault(ReadDropLine(in), -1);
  DropInfo.BaudRate = NumberOrDefault(ReadDropLine(in), 38400);
  SkipDropLines(in, 1);  // BBS software name
  DropInfo.UserRecord = ClampToInt32(int64_t{NumberOrDefault(ReadDropLine(in), 1)} - 1);
  DropInfo.FullName = ReadDropLine(in);
  DropInfo.Alias = ReadDropLine(in);
  DropInfo.SecurityLevel = NumberOrDefault(ReadDropLine(in), 0);
  DropInfo.TimeLeft = ClampToInt32(int64_t{NumberOrDefault(ReadDropLine(in), 0)} * 60);
  DropInfo.Emulation = NumberOrDefault(ReadDropLine(in), 1) == 0 ? etASCII : etANSI;
  DropInfo.NodeNumber = NumberOrDefault(ReadDropLine(in), 0);
}

void ReadDoorSys(const std::string& path)
{
  TDropText in;
  if (!ReadTextFile(path, in.Text))
    return;
  // Line 1 is "COMn:"; the port number stands between "COM" and the colon.
  std::string port = ReadDropLine(in);
  port = port.size() < 5 ? "" : port.substr(3, port.size() - 4);
  DropInfo.CommHandle = NumberOrDefault(port, 0);
  if (DropInfo.CommHandle > 0)
    DropInfo.CommType = kCommSerial;
  SkipDropLines(in, 2);
  DropInfo.NodeNumber = NumberOrDefault(ReadDropLine(in), 0);    // line 4
  DropInfo.BaudRate = NumberOrDefault(ReadDropLine(in), 38400);  // line 5
  SkipDropLines(in, 4);
  DropInfo.FullName = ReadDropLine(in);  // line 10
  SkipDropLines(in, 4);
  DropInfo.SecurityLevel = NumberOrDefault(ReadDropLine(in), 0);  // line 15
  SkipDropLines(in, 2);
  DropInfo.TimeLeft = NumberOrDefault(ReadDropLine(in), 0);  // line 18, seconds
  SkipDropLines(in, 1);
  DropInfo.Emulation = UpperText(ReadDropLine(in)) == "GR" ? etANSI : etASCII;  // line 20
  SkipDropLines(in, 5);
  DropInfo.UserRecord = ClampToInt32(int64_t{NumberOrDefault(ReadDropLine(in), 1)} - 1);  // line 26
  SkipDropLines(in, 9);
  DropInfo.Alias = ReadDropLine(in);  // line 36
}

bool CallerIsRemote()
{
  return DropInfo.CommType != kCommLocal;
}

bool CallerWantsAscii()
{
  return DropInfo.Emulation == etASCII;
}

// The door32.sys reader goes by the file's own name in any case: several
// BBS packages write DOOR32.SYS in capitals.
bool IsDoor32Name(const std::string& path)
{
  return UpperText(NamePart(path)) == "DOOR32.SYS";
}

void ReadDropFile(const std::string& path)
{
  if (!RegularFileFound(path))
    return;
  if (IsDoor32Name(path))
    ReadDoor32Sys(path);
  else
    ReadDoorSys(path);
}
