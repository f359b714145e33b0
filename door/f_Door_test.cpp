#include "door/f_Door.h"

#include "base/testing/tempdir.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <fstream>
#include <string>

namespace {

std::string Fixture(const std::string& name)
{
  const char* data = getenv("BRENNICK_TEST_DATA");
  return std::string(data ? data : "data") + "/test/drop/" + name;
}

void ExpectDropInfo(const TDropInfo& want, const std::string& where)
{
  SCOPED_TRACE(where);
  EXPECT_EQ(DropInfo.SecurityLevel, want.SecurityLevel);
  EXPECT_EQ(DropInfo.Alias, want.Alias);
  EXPECT_EQ(DropInfo.BaudRate, want.BaudRate);
  EXPECT_EQ(DropInfo.CommHandle, want.CommHandle);
  EXPECT_EQ(DropInfo.CommType, want.CommType);
  EXPECT_EQ(DropInfo.Emulation, want.Emulation);
  EXPECT_EQ(DropInfo.TimeLeft, want.TimeLeft);
  EXPECT_EQ(DropInfo.NodeNumber, want.NodeNumber);
  EXPECT_EQ(DropInfo.FullName, want.FullName);
  EXPECT_EQ(DropInfo.UserRecord, want.UserRecord);
}

TDropInfo Info(int32_t sec, std::string alias, int32_t baud, int32_t handle, uint8_t type,
               TEmulationType emu, int32_t time, int32_t node, std::string name, int32_t record)
{
  TDropInfo d;
  d.SecurityLevel = sec;
  d.Alias = alias;
  d.BaudRate = baud;
  d.CommHandle = handle;
  d.CommType = type;
  d.Emulation = emu;
  d.TimeLeft = time;
  d.NodeNumber = node;
  d.FullName = name;
  d.UserRecord = record;
  return d;
}

struct TDropCase {
  const char* File;
  TDropInfo Want;
};

TEST(ReadDropFile, ReadsBothFormatsAsBbsPackagesWriteThem)
{
  const std::string alias40 = "TheQuiteLongAliasOfACallerWith40Letters!";
  const TDropCase cases[] = {
      // door32.sys: sec, alias, baud, handle, type, emulation, time, node, name, record
      {"stdio/DOOR32.SYS", Info(60, "Bob", 38400, -1, 0, etANSI, 2700, 2, "John Smith", 6)},
      {"telnet/door32.sys", Info(100, "Bob", 38400, 5, 2, etANSI, 2700, 3, "John Smith", 6)},
      {"socket/door32.sys",
       Info(255, "Nightfall", 115200, 1234, 2, etANSI, 7200, 1, "Ann Other", 0)},
      {"longalias/door32.sys", Info(20, alias40, 9600, 0, 0, etASCII, 600, 4, "Long Name", 11)},
      // Letters and blanks take each line's default; 258 keeps its low 8 bits.
      {"blanks/door32.sys", Info(0, "Ghost", 38400, -1, 2, etANSI, 0, 0, "", 0)},
      // Missing lines read as empty.
      {"short/door32.sys", Info(0, "", 19200, 7, 2, etANSI, 0, 0, "", 0)},
      {"noalias/door32.sys", Info(10, "", 38400, -1, 0, etANSI, 1800, 1, "Real Name", 2)},
      {"cr/door32.sys", Info(40, "CrAlias", 2400, 3, 1, etANSI, 300, 6, "Cr Caller", 1)},
      // DOOR.SYS: COM0: leaves the comm type alone; seconds stay seconds.
      {"local/DOOR.SYS", Info(110, "Bob", 38400, 0, 0, etANSI, 2700, 1, "JOHN SMITH", 6)},
      {"serial/DOOR.SYS", Info(50, "Jayde", 57600, 2, 1, etANSI, 1800, 2, "Jane Doe", 41)},
      // A directory named door32.sys.d does not make it a door32.sys.
      {"door32.sys.d/DOOR.SYS", Info(30, "Ned", 9600, 12, 1, etASCII, 600, 3, "Ned Nograph", 0)},
      // "COM1" without its colon gives no port; "GR " is not "GR".
      {"odd/DOOR.SYS", Info(0, "Oddball", 38400, 0, 0, etASCII, 0, 0, "Odd Caller", 0)},
      {"short/DOOR.SYS", Info(0, "", 14400, 3, 1, etASCII, 0, 4, "Short File", 0)},
  };
  for (const TDropCase& c : cases) {
    ResetDropInfo();
    ReadDropFile(Fixture(c.File));
    ExpectDropInfo(c.Want, c.File);
  }
}

TEST(ReadDropFile, LeavesDropInfoAloneWithoutAFile)
{
  TDropInfo before = Info(255, "Local", 1, 2, 1, etASCII, 99, 5, "Sysop", 3);
  for (std::string path : {std::string(""), Fixture("no-such/door32.sys"), Fixture("stdio"),
                           Fixture("door32.sys.d")}) {
    DropInfo = before;
    ReadDropFile(path);
    ExpectDropInfo(before, "path \"" + path + "\"");
  }
}

TEST(ReadDropFile, StartValues)
{
  DropInfo.Alias.assign(3, 'x');
  DropInfo.TimeLeft = 1;
  ResetDropInfo();
  ExpectDropInfo(Info(0, "", 0, 0, 0, etANSI, 3600, 0, "", 0), "ResetDropInfo");
}

TEST(ReadDropFile, DoorSysKeepsTheCommTypeForNoPort)
{
  ResetDropInfo();
  DropInfo.CommType = kCommTelnet;
  ReadDropFile(Fixture("local/DOOR.SYS"));
  EXPECT_EQ(DropInfo.CommType, kCommTelnet);
  EXPECT_EQ(DropInfo.CommHandle, 0);
}

// Files made on the spot for lines no BBS package writes.
class DropTemp : public ::testing::Test {
 protected:
  void SetUp() override
  {
    ASSERT_FALSE(Temp.Path.empty());
    Dir = Temp.Path.string();
    ResetDropInfo();
  }
  std::string Write(const std::string& name, const std::string& body)
  {
    std::string path = Dir + "/" + name;
    WriteFile(path, body);
    return path;
  }
  TTempDir Temp{"f_Door_test"};
  std::string Dir;
};

TEST_F(DropTemp, LongLinesAreCutAndTheirRestSkipped)
{
  std::string longAlias(300, 'A');
  ReadDropFile(Write("door32.sys", "2\n5\n38400\nBBS\n1\nName\n" + longAlias + "\n77\n"));
  EXPECT_EQ(DropInfo.Alias, std::string(255, 'A'));
  EXPECT_EQ(DropInfo.SecurityLevel, 77);  // the next line is still line 8
}

// A drop file that is no regular file reads as none: DropInfo stays as it
// was, and neither a FIFO (no writer) nor /dev/zero holds the door. Each
// under both readers' names; the alarm turns a hang into a failure.
TEST_F(DropTemp, FilesThatAreNotFilesReadAsMissing)
{
  alarm(20);
  for (const char* name : {"door32.sys", "DOOR.SYS"}) {
    for (const char* kind : kNotAFileKinds) {
      SCOPED_TRACE(std::string(name) + " as " + kind);
      std::string sub = Dir + "/" + name + "-" + (kind[0] == '/' ? "zero" : kind);
      ASSERT_TRUE(std::filesystem::create_directory(sub));
      std::string path = sub + "/" + name;
      ASSERT_TRUE(MakeNotAFile(path, kind));
      ResetDropInfo();
      DropInfo.Alias = "Kept";
      ReadDropFile(path);
      ExpectDropInfo(Info(0, "Kept", 0, 0, 0, etANSI, 3600, 0, "", 0), path);
      ReadDoor32Sys(path);
      ReadDoorSys(path);
      ExpectDropInfo(Info(0, "Kept", 0, 0, 0, etANSI, 3600, 0, "", 0), path);
    }
  }
  ReadDropFile("/dev/zero");
  EXPECT_EQ(DropInfo.Alias, "Kept");
  alarm(0);
}

TEST_F(DropTemp, HugeNumbersDoNotOverflow)
{
  ReadDropFile(Write("Door32.Sys", "0\n0\n0\nBBS\n-2147483648\nN\nA\n0\n2147483647\n1\n1\n"));
  EXPECT_EQ(DropInfo.TimeLeft, INT32_MAX);
  EXPECT_EQ(DropInfo.UserRecord, INT32_MIN);
  EXPECT_EQ(DropInfo.Alias, "A");  // read by the door32.sys reader in any case
}

TEST_F(DropTemp, ControlBytesAreStoredAsRead)
{
  ReadDropFile(Write("door32.sys", "0\n0\n0\nBBS\n1\nN\nBad\x1b[2J Guy\t \n"));
  EXPECT_EQ(DropInfo.Alias, "Bad\x1b[2J Guy\t ");
}

TEST(NumberOrDefault, GivesTheDefaultForAnythingButANumber)
{
  EXPECT_EQ(NumberOrDefault("45", 0), 45);
  EXPECT_EQ(NumberOrDefault("  -1", 9), -1);
  EXPECT_EQ(NumberOrDefault("", 38400), 38400);
  EXPECT_EQ(NumberOrDefault("fast", 38400), 38400);
  EXPECT_EQ(NumberOrDefault("45 ", 7), 7);
  EXPECT_EQ(NumberOrDefault("4294967296", 3), 3);
  EXPECT_EQ(NumberOrDefault("0", 1), 0);
}

}  // namespace
