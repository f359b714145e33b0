// Fuzzes the drop-file reader. The input is a drop file, read both as
// door32.sys and as DOOR.SYS through ReadDropFile. Whatever the bytes:
// - the texts are at most 255 characters and hold no line end;
// - the emulation is one of the two known;
// - door32.sys sets every field, so the start values do not show through;
//   DOOR.SYS sets every field but the comm type, which it makes serial
//   exactly when it read a port above 0;
// - the same lines with LF, CR LF or CR line ends, each cut to 255, read
//   the same through ReadDoor32Sys and ReadDoorSys.
#include <cstdint>
#include <string>

#include "base/strutil.h"
#include "base/testing/fuzz_scratch.h"
#include "door/f_Door.h"

namespace {

// A start state that differs from the start values in every field.
TDropInfo StartB()
{
  TDropInfo d;
  d.SecurityLevel = -7;
  d.Alias = "start alias";
  d.BaudRate = 1;
  d.CommHandle = 99;
  d.CommType = kCommTelnet;
  d.Emulation = etASCII;
  d.TimeLeft = -1;
  d.NodeNumber = 42;
  d.FullName = "start name";
  d.UserRecord = 1234;
  return d;
}

void ExpectSame(const TDropInfo& a, const TDropInfo& b, bool withCommType, const char* what)
{
  if (a.SecurityLevel != b.SecurityLevel || a.Alias != b.Alias || a.BaudRate != b.BaudRate ||
      a.CommHandle != b.CommHandle || a.Emulation != b.Emulation || a.TimeLeft != b.TimeLeft ||
      a.NodeNumber != b.NodeNumber || a.FullName != b.FullName || a.UserRecord != b.UserRecord ||
      (withCommType && a.CommType != b.CommType))
    Fault(what);
}

void CheckText(const std::string& text)
{
  if (text.size() > kMaxText)
    Fault("a text longer than 255");
  if (text.find_first_of("\r\n") != std::string::npos)
    Fault("a line end inside a text");
}

TDropInfo ReadFrom(void (*reader)(const std::string&), const std::string& path,
                   const TDropInfo& start)
{
  DropInfo = start;
  reader(path);
  return DropInfo;
}

struct TFormat {
  const char* FileName;  // what ReadDropFile goes by
  void (*Reader)(const std::string&);
  bool SetsCommType;
};

const TFormat kFormats[] = {
    {"door32.sys", ReadDoor32Sys, true},
    {"DOOR.SYS", ReadDoorSys, false},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TScratchDir scratch("drop");
  SetRunErrorHandler(AbortOnRunError);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> lines = SplitLines(bytes, kMaxText);

  for (const TFormat& format : kFormats) {
    std::string path = scratch.Path + format.FileName;
    WriteWhole(path, bytes);
    TDropInfo a = ReadFrom(ReadDropFile, path, TDropInfo{});
    TDropInfo b = ReadFrom(ReadDropFile, path, StartB());

    CheckText(a.Alias);
    CheckText(a.FullName);
    if (a.Emulation != etANSI && a.Emulation != etASCII)
      Fault("an unknown emulation");
    ExpectSame(a, b, format.SetsCommType, "a start value shows through");
    if (!format.SetsCommType) {
      bool serial = a.CommHandle > 0;
      if (a.CommType != (serial ? kCommSerial : TDropInfo{}.CommType) ||
          b.CommType != (serial ? kCommSerial : StartB().CommType))
        Fault("DOOR.SYS comm type not serial for a port, or changed without one");
    }

    std::string canon = scratch.Path + "canon";
    for (const char* end : {"\n", "\r\n", "\r"}) {
      WriteWhole(canon, JoinLines(lines, end));
      ExpectSame(a, ReadFrom(format.Reader, canon, TDropInfo{}), true,
                 "line ends or long lines read differently");
    }
  }
  return 0;
}
