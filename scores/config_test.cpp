/*
 * Checks the INI reader and the settings that ReadConfig takes from it. The reader tests load text
 * from memory with IniLoad and ask for single values; the Config tests nearly all write
 * brennick.ini into a temporary home directory, call ReadConfig and compare the global settings.
 * Those globals outlast a test, so several tests first set them to values that are not the
 * defaults. Expected paths are built from Home, while ReadConfig builds its own from HomeDir, so
 * the two must name the same directory.
 */
#include "scores/config.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/strutil.h"
#include "scores/ibbs.h"
#include "scores/packet.h"
#include "scores/scores.h"
#include "scores/testing/test_support.h"

namespace {

// A result of "dflt" means the key was not found, which keeps an absent key apart from one whose
// value is empty. Repeated sections are not merged: with IBBS in [Main] and BBS in a later [MAIN],
// BBS counts as absent.
TEST(IniReader, TextRules)
{
  struct {
    const char* What;
    const char* File;
    const char* Section;
    const char* Key;
    const char* Want;  // default "dflt"
  } cases[] = {
      {"plain", "[Main]\nBBS=Cape Rock\n", "Main", "BBS", "Cape Rock"},
      {"blanks around line, key and value", "  [Main]  \n\t BBS \t=  Cape Rock \t\n", "Main", "BBS",
       "Cape Rock"},
      {"names in any case", "[main]\nbbs=x\n", "MAIN", "Bbs", "x"},
      {"small-letter ibbs section", "[ibbs]\npostfix=.pkt\n", "IBBS", "Postfix", ".pkt"},
      {"absent key", "[Main]\nBBS=x\n", "Main", "IBBS", "dflt"},
      {"absent section", "[Other]\nBBS=x\n", "Main", "BBS", "dflt"},
      {"key of another section", "[IBBS]\nBBS=x\n[Main]\n", "Main", "BBS", "dflt"},
      {"empty value is a value", "[Main]\nBBS=\n", "Main", "BBS", ""},
      {"double quotes removed", "[Main]\nBBS=\"Cape Rock\"\n", "Main", "BBS", "Cape Rock"},
      {"single quotes removed", "[Main]\nBBS=' Cape '\n", "Main", "BBS", " Cape "},
      {"unequal quotes kept", "[Main]\nBBS=\"Cape'\n", "Main", "BBS", "\"Cape'"},
      {"lone quote kept", "[Main]\nBBS=\"\n", "Main", "BBS", "\""},
      {"two quotes give empty", "[Main]\nBBS=\"\"\n", "Main", "BBS", ""},
      {"value keeps later =", "[IBBS]\nUpload_Command=run a=b\n", "IBBS", "Upload_Command",
       "run a=b"},
      {"first key counts", "[Main]\nBBS=one\nbbs=two\n", "Main", "BBS", "one"},
      {"first section counts", "[Main]\nIBBS=1\n[MAIN]\nBBS=two\n", "Main", "BBS", "dflt"},
      {"comment", "[Main]\n;BBS=x\n", "Main", "BBS", "dflt"},
      {"indented comment", "[Main]\n   ; BBS=x\n", "Main", "BBS", "dflt"},
      {"line outside a section", "BBS=x\n[Main]\n", "Main", "BBS", "dflt"},
      {"line without =", "[Main]\nBBS\n", "Main", "BBS", "dflt"},
      {"byte order mark", "\xEF\xBB\xBF[Main]\nBBS=x\n", "Main", "BBS", "x"},
      {"CR LF lines", "[Main]\r\nBBS=x\r\n", "Main", "BBS", "x"},
      {"CR lines", "[Main]\rBBS=x\r", "Main", "BBS", "x"},
      {"no final line end", "[Main]\nBBS=x", "Main", "BBS", "x"},
      {"Outgoing is not Outcoming", "[IBBS]\nOutgoing=/x/\n", "IBBS", "Outcoming", "dflt"},
  };
  for (const auto& c : cases) {
    // Each load must replace the one before: the row with only [Other] expects "dflt" although
    // earlier rows loaded a BBS under [Main].
    IniLoad(c.File);
    EXPECT_EQ(c.Want, IniReadText(c.Section, c.Key, "dflt")) << c.What;
  }
  // The reader holds the last row's text until it is closed, so close it before another test looks
  // up a key.
  IniClose();
}

// Only the first character of a value decides, so "10" and "1yes" are true. A value such as "yes"
// is false even where the fallback is true, since the fallback serves empty and absent values
// only. The quoted "1" is true because the quotes go before the character is tested.
TEST(IniReader, BooleanRules)
{
  struct {
    const char* Value;  // nullptr: key absent
    bool Fallback;
    bool Want;
  } cases[] = {
      {"1", false, true},   {"10", false, true},   {"1yes", false, true},   {"true", false, false},
      {"yes", true, false}, {"on", true, false},   {"0", true, false},      {"", false, false},
      {"", true, true},     {nullptr, true, true}, {nullptr, false, false}, {"\"1\"", false, true},
  };
  for (const auto& c : cases) {
    // The null test must come before the joining, as adding a null pointer to a std::string is
    // undefined. It also separates two cases: "" writes the line "IBBS=", nullptr writes no such
    // line.
    IniLoad(c.Value ? std::string("[Main]\nIBBS=") + c.Value + "\n" : "[Main]\n");
    EXPECT_EQ(c.Want, IniReadBool("Main", "IBBS", c.Fallback))
        << (c.Value ? c.Value : "(absent)") << " default " << c.Fallback;
  }
  IniClose();
}

class Config : public TempHome {
 protected:
  // Writing the file changes no setting by itself; a test has to call ReadConfig afterwards.
  void Ini(const std::string& text) { WriteFile(Home + kConfigFileName, text); }
};

TEST_F(Config, MissingFileGivesDefaults)
{
  // None of these values is a default, so the checks below pass only if ReadConfig puts the
  // defaults back, not if it leaves the settings alone.
  IbbsEnabled = true;
  BbsName = PacketPostfix = UploadCommand = LogName = "changed";
  InactivityMinutes = CommandTimeout = 1;
  UseTimeLimit = false;
  ReadConfig();
  EXPECT_FALSE(IbbsEnabled);
  EXPECT_EQ("Local", BbsName);
  EXPECT_EQ(".ibs", PacketPostfix);
  EXPECT_EQ("ZOLTA-IBBS", PacketFrom);
  EXPECT_EQ("ZOLTA-DATA", PacketSubject);
  EXPECT_EQ(Home + "in/", IncomingDir);
  EXPECT_EQ(Home + "out/", OutgoingDir);
  EXPECT_EQ("nil", UploadCommand);
  EXPECT_EQ("nil", DownloadCommand);
  EXPECT_EQ(60, CommandTimeout);
  EXPECT_EQ(5, InactivityMinutes);
  EXPECT_TRUE(UseTimeLimit);
  EXPECT_EQ(Home + "brennick.log", LogFilePath());
}

// A log name with a slash is used as written, even the relative "logs/brennick.log"; one without a
// slash goes under HomeDir. "TimeLimit=" keeps the default true, but "TimeLimit=yes" is false
// because a value is there and does not begin with 1.
TEST_F(Config, NodeLimitsAndLog)
{
  struct {
    const char* Lines;
    int32_t Inactivity;
    bool TimeLimit;
    std::string Log;  // LogFilePath(), "~" for HomeDir
  } cases[] = {
      {"", 5, true, "~brennick.log"},
      {"Inactivity=0\nTimeLimit=0\nLog=\n", 0, false, ""},
      {"Inactivity=12\nTimeLimit=1\nLog=door.log\n", 12, true, "~door.log"},
      {"Log=/var/log/bbs/brennick.log\n", 5, true, "/var/log/bbs/brennick.log"},
      {"Log=logs/brennick.log\n", 5, true, "logs/brennick.log"},
      {"Log=\"node log.txt\"\n", 5, true, "~node log.txt"},
      {"Inactivity=-3\n", 5, true, "~brennick.log"},
      {"Inactivity=five\n", 5, true, "~brennick.log"},
      {"Inactivity=\nTimeLimit=\n", 5, true, "~brennick.log"},
      {"TimeLimit=yes\n", 5, false, "~brennick.log"},
  };
  for (const auto& c : cases) {
    // Every row is a whole new file, so a setting it does not name must return to its default:
    // after Inactivity=12 the next row expects 5 again.
    Ini(std::string("[Main]\n") + c.Lines);
    ReadConfig();
    // "~door.log" becomes Home + "door.log"; a row without "~", the empty one included, is
    // compared as it stands.
    std::string log = c.Log.starts_with("~") ? Home + c.Log.substr(1) : c.Log;
    EXPECT_EQ(c.Inactivity, InactivityMinutes) << c.Lines;
    EXPECT_EQ(c.TimeLimit, UseTimeLimit) << c.Lines;
    EXPECT_EQ(log, LogFilePath()) << c.Lines;
  }
}

// A count that is not used is worked around and said, in the same words
// for every such setting; an empty one is the default, silently.
TEST_F(Config, BadCountsWarn)
{
  struct {
    const char* File;
    const char* Warning;  // nullptr: none
  } cases[] = {
      {"[Main]\nInactivity=five\n",
       "brennick.ini: Inactivity=five is no number of minutes; 5 is used"},
      {"[Main]\nInactivity=-1\n", "brennick.ini: Inactivity=-1 is no number of minutes; 5 is used"},
      {"[IBBS]\nCommand_Timeout=soon\n",
       "brennick.ini: Command_Timeout=soon is no number of seconds; 60 is used"},
      {"[IBBS]\nCommand_Timeout=-3\n",
       "brennick.ini: Command_Timeout=-3 is no number of seconds; 60 is used"},
      {"[Main]\nInactivity=\n[IBBS]\nCommand_Timeout=\n", nullptr},
      {"[Main]\nInactivity=0\n[IBBS]\nCommand_Timeout=0\n", nullptr},
  };
  for (const auto& c : cases) {
    Ini(c.File);
    ReadConfig();
    if (c.Warning == nullptr) {
      EXPECT_TRUE(ConfigWarnings.empty()) << c.File;
      continue;
    }
    // Exactly one warning also shows that ReadConfig starts the list afresh, or the second row
    // would find two. The assertion ends the test before an empty list is indexed.
    ASSERT_EQ(ConfigWarnings.size(), 1u) << c.File;
    EXPECT_EQ(ConfigWarnings[0], c.Warning);
  }
}

// Names and other texts are held as their first 255 characters; a path or
// a command line is held whole, since a cut one names another file or
// runs another command.
TEST_F(Config, PathsAndCommandsAreNeverCut)
{
  // The 300 letters alone pass the 255 limit, so a cut anywhere in these paths or commands would
  // show.
  const std::string dir = "/srv/" + std::string(300, 'd') + "/";
  const std::string command = "send " + std::string(300, 'c') + " %f";
  Ini("[Main]\nLog=" + dir + "brennick.log\nBulletins=" + dir + "\n[IBBS]\nIncoming=" + dir +
      "in/\nOutcoming=" + dir + "out/\nUpload_Command=" + command + "\nDownload_Command=" +
      command + "\nFrom=" + std::string(300, 'f') + "\nPostfix=." + std::string(300, 'p') + "\n");
  ReadConfig();
  EXPECT_EQ(dir + "in/", IncomingDir);
  EXPECT_EQ(dir + "out/", OutgoingDir);
  EXPECT_EQ(command, UploadCommand);
  EXPECT_EQ(command, DownloadCommand);
  EXPECT_EQ(dir + "brennick.log", LogFilePath());
  EXPECT_EQ(dir, BulletinDir);
  EXPECT_EQ(std::string(255, 'f'), PacketFrom);
  // The value in the file has 301 characters; the cut leaves the dot and 254 letters.
  EXPECT_EQ(CutText("." + std::string(300, 'p')), PacketPostfix);
  // The command runs as written: its last word is the path, whole.
  std::vector<std::string> words = CommandWords(UploadCommand, "/out/zolta-1.ibs");
  // "send", the 300 letters and the path put in for %f make three words; the count is asserted
  // because the next lines index them.
  ASSERT_EQ(3u, words.size());
  EXPECT_EQ(std::string(300, 'c'), words[1]);
  EXPECT_EQ("/out/zolta-1.ibs", words[2]);
  // A HomeDir past 255 characters gives whole default directories.
  HomeDir = Home + std::string(260, 'h') + "/";
  // The file written above lies under Home, not under this longer HomeDir, so both directories
  // come from their defaults.
  ReadConfig();
  EXPECT_EQ(HomeDir + "in/", IncomingDir);
  EXPECT_EQ(HomeDir + "out/", OutgoingDir);
  // The fixture's checks compare with Home, so HomeDir has to agree with it again.
  HomeDir = Home;
}

// brennick.ini as a FIFO (no writer), a link to /dev/zero or a directory
// is not read (the alarm turns a hang into a failure) and is no silent
// default: the door is not set up, and says why.
TEST_F(Config, FilesThatAreNotFilesAreAProblem)
{
  const std::string path = Home + kConfigFileName;
  // One limit of 20 seconds covers all the kinds together, as it is not set again inside the loop.
  alarm(20);
  for (const char* kind : kNotAFileKinds) {
    SCOPED_TRACE(kind);
    // The previous kind is still there and may be a directory; remove_all takes either, and a path
    // that does not exist is no error.
    std::filesystem::remove_all(path);
    ASSERT_TRUE(MakeNotAFile(path, kind));
    IbbsEnabled = true;
    BbsName = "changed";
    ReadConfig();
    EXPECT_FALSE(IbbsEnabled);
    EXPECT_EQ("Local", BbsName);
    EXPECT_NE(ConfigProblem.find(path), std::string::npos) << ConfigProblem;
  }
  // Cancels the alarm, which would otherwise end the whole test program during some later test.
  alarm(0);
  std::filesystem::remove_all(path);
  // The last kind left ConfigProblem set, so this also checks that a new read clears it.
  ReadConfig();
  EXPECT_EQ("", ConfigProblem) << "a missing file is no problem";
  Ini("[Main]\nIBBS=1\n");
  ReadConfig();
  EXPECT_EQ("", ConfigProblem);
  // Root may read a file whatever its permission bits, so mode 0 makes the read fail for other
  // users only.
  if (geteuid() != 0) {
    chmod(path.c_str(), 0);
    ReadConfig();
    EXPECT_NE(ConfigProblem.find("Permission denied"), std::string::npos) << ConfigProblem;
    // The file says IBBS=1 and was just read so; false here means the failed read went back to the
    // default instead of keeping the old value.
    EXPECT_FALSE(IbbsEnabled);
  }
}

// A line past kMaxLineBytes is cut, its rest skipped; the lines after it
// still count.
TEST_F(Config, OverlongLinesAreCut)
{
  Ini("[Main]\nBBS=" + std::string(kMaxLineBytes * 3, 'x') +
      "\nIBBS=1\n[IBBS]\nFrom=" + std::string(kMaxLineBytes, 'y') + "z\n");
  // ReadConfig would cut both texts to 255 characters, so the reader's own limit is checked by
  // asking it directly.
  IniOpen(Home + kConfigFileName);
  // "BBS=" uses 4 bytes of the line's limit, which leaves kMaxLineBytes - 4 for the value.
  EXPECT_EQ(std::string(kMaxLineBytes - 4, 'x'), IniReadText("Main", "BBS", ""));
  EXPECT_TRUE(IniReadBool("Main", "IBBS", false));
  // "From=" uses 5 bytes, so the last five y's and the z are lost.
  EXPECT_EQ(std::string(kMaxLineBytes - 5, 'y'), IniReadText("IBBS", "From", ""));
  IniClose();
}

// The Outgoing line stands before Outcoming, so a reader that took it for the same key would give
// "/ignored/". The empty Download_Command replaces the default "nil", because a key that is
// present counts even without a value.
TEST_F(Config, EveryKeyIsRead)
{
  Ini("; a board\n"
      "[main]\n"
      "ibbs=1\n"
      "BBS=\"Cape Rock BBS\"\n"
      "[IBBS]\n"
      "Postfix=.pkt\n"
      "From=me\n"
      "Subject=scores\n"
      "Incoming=/var/spool/in\n"
      "Outgoing=/ignored/\n"
      "Outcoming=/var/spool/out\n"
      "Upload_Command=cp %f /var/spool/hub/\n"
      "Download_Command=\n");
  ReadConfig();
  EXPECT_TRUE(IbbsEnabled);
  EXPECT_EQ("Cape Rock BBS", BbsName);
  EXPECT_EQ(".pkt", PacketPostfix);
  EXPECT_EQ("me", PacketFrom);
  EXPECT_EQ("scores", PacketSubject);
  EXPECT_EQ("/var/spool/in", IncomingDir);  // used as written
  EXPECT_EQ("/var/spool/out", OutgoingDir);
  EXPECT_EQ("cp %f /var/spool/hub/", UploadCommand);
  EXPECT_EQ("", DownloadCommand);
}

// "BBS=" gives an empty board name; only a file without the key gives "Local". For the flag, an
// empty value does fall back to the default.
TEST_F(Config, BoardNameValues)
{
  struct {
    const char* Line;
    const char* Want;
  } cases[] = {{"BBS=\"Cape Rock\"", "Cape Rock"}, {"BBS=", ""}, {"IBBS=1", "Local"}};
  for (const auto& c : cases) {
    Ini(std::string("[Main]\n") + c.Line + "\n");
    ReadConfig();
    EXPECT_EQ(c.Want, BbsName) << c.Line;
  }
  struct {
    const char* Value;
    bool Want;
  } flags[] = {{"true", false}, {"1", true}, {"", false}};
  for (const auto& f : flags) {
    Ini(std::string("[Main]\nIBBS=") + f.Value + "\n");
    ReadConfig();
    EXPECT_EQ(f.Want, IbbsEnabled) << f.Value;
  }
}

TEST_F(Config, LongBoardNameHeldAs255StoredAs40)
{
  std::string name;
  // The running alphabet makes the place of a cut visible: the first 255 characters end in 'u'
  // (254 % 26 is 20), the first 40 in 'n' (39 % 26 is 13).
  for (int i = 0; i < 300; i++)
    name += static_cast<char>('a' + i % 26);
  Ini("[Main]\nBBS=" + name + "\n");
  ReadConfig();
  EXPECT_EQ(name.substr(0, 255), BbsName);

  TScoreRecord record;
  record.Name = "Bob";
  record.Cash = 10;
  record.Bbs = BbsName;
  record.Date = "5-3-25";
  uint8_t packed[kScoreRecordSize];
  PackScoreRecord(record, packed);
  EXPECT_EQ(name.substr(0, 40), UnpackScoreRecord(packed).Bbs);
  // RecordLine is given the record with all 255 characters, not the packed bytes, so it has to cut
  // the board name to 40 itself.
  EXPECT_EQ("ZOLTA^Bob^10^" + name.substr(0, 40) + "^5-3-25^0;", RecordLine(record));
}

// The shipped sample names every key with its default, but for the two
// commands: shipped empty, so a new installation runs none.
TEST_F(Config, SampleFileHoldsTheDefaults)
{
  std::string sample = ReadFile(FixturePath("../../brennick.ini"));
  ASSERT_FALSE(sample.empty());
  // The names are searched for in the text because the settings cannot show a gap: a key left out
  // of the sample would read as its default all the same.
  for (const char* key : {"IBBS=", "BBS=", "Postfix=", "From=", "Subject=", "Incoming=",
                          "Outcoming=", "Upload_Command=", "Download_Command=", "Command_Timeout=",
                          "Inactivity=", "TimeLimit=", "Log=", "Bulletins="})
    EXPECT_NE(std::string::npos, sample.find(key)) << key;
  Ini(sample);
  ReadConfig();
  EXPECT_FALSE(IbbsEnabled);
  EXPECT_EQ("Local", BbsName);
  EXPECT_EQ(".ibs", PacketPostfix);
  EXPECT_EQ("ZOLTA-IBBS", PacketFrom);
  EXPECT_EQ("ZOLTA-DATA", PacketSubject);
  EXPECT_EQ(Home + "in/", IncomingDir);
  EXPECT_EQ(Home + "out/", OutgoingDir);
  EXPECT_EQ("", UploadCommand);
  EXPECT_EQ("", DownloadCommand);
  EXPECT_EQ(60, CommandTimeout);
  EXPECT_EQ(5, InactivityMinutes);
  EXPECT_TRUE(UseTimeLimit);
  EXPECT_EQ(Home + "brennick.log", LogFilePath());
  EXPECT_EQ("", BulletinDir);
  EXPECT_TRUE(ConfigWarnings.empty());
}

}  // namespace

TEST_F(Config, CommandTimeoutValues)
{
  struct {
    const char* Line;
    int32_t Want;
  } cases[] = {{"", 60},
               {"Command_Timeout=5", 5},
               {"Command_Timeout=0", 0},
               {"Command_Timeout=-3", 60},
               {"Command_Timeout=soon", 60},
               {"Command_Timeout=", 60}};
  for (const auto& c : cases) {
    // No row expects 1, so a timeout that ReadConfig left untouched would fail. 0 is a valid count
    // and is kept, while -3, "soon" and an empty value all give 60.
    CommandTimeout = 1;
    Ini(std::string("[IBBS]\n") + c.Line + "\n");
    ReadConfig();
    EXPECT_EQ(c.Want, CommandTimeout) << c.Line;
  }
}
