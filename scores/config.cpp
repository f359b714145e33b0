#include "scores/config.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "base/home.h"
#include "base/strutil.h"

bool IbbsEnabled = false;
std::string BbsName = "Local";
int32_t InactivityMinutes = 5;
bool UseTimeLimit = true;
std::string LogName = "brennick.log";
std::string BulletinDir;
std::vector<std::string> ConfigWarnings;
std::string ConfigProblem;
std::string PacketPostfix = ".ibs";
std::string PacketFrom = "ZOLTA-IBBS";
std::string PacketSubject = "ZOLTA-DATA";
std::string IncomingDir;
std::string OutgoingDir;
std::string UploadCommand = "nil";
std::string DownloadCommand = "nil";
int32_t CommandTimeout = 60;

struct TIniKey {
  std::string Name;
  std::string Value;
};

struct TIniSection {
  std::string Name;
  std::vector<TIniKey> Keys;
};

// The file as loaded, sections in file order.
static std::vector<TIniSection> IniSections;

static std::string StripBlanks(const std::string& text)
{
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
    return "";
  size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

static bool SameName(const std::string& a, const std::string& b)
{
  if (a.size() != b.size())
    return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z')
      x -= 32;
    if (y >= 'a' && y <= 'z')
      y -= 32;
    if (x != y)
      return false;
  }
  return true;
}

// current: the index of the open section, -1 before the first.
static void IniTakeLine(const std::string& raw, int& current)
{
  std::string line = StripBlanks(raw);
  if (line.empty() || line[0] == ';')
    return;
  if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
    IniSections.push_back({StripBlanks(line.substr(1, line.size() - 2)), {}});
    current = static_cast<int>(IniSections.size()) - 1;
    return;
  }
  size_t eq = line.find('=');
  // Lines outside any section and lines without "=" carry nothing.
  if (current < 0 || eq == std::string::npos)
    return;
  IniSections[current].Keys.push_back(
      {StripBlanks(line.substr(0, eq)), StripBlanks(line.substr(eq + 1))});
}

void IniLoad(const std::string& text)
{
  IniSections.clear();
  size_t at = 0;
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    at = 3;
  int current = -1;
  // Lines end in LF, CR LF or CR; the file's reader has cut them already.
  while (at < text.size())
    IniTakeLine(NextLine(text, at, std::string::npos), current);
}

bool IniOpen(const std::string& path)
{
  std::string text;
  if (!ReadTextFile(path, text)) {
    int err = errno;
    IniSections.clear();
    errno = err;
    return err == ENOENT;
  }
  IniLoad(text);
  return true;
}

void IniClose()
{
  IniSections.clear();
}

// The first key of that name in the first section of that name.
static const TIniKey* IniFind(const std::string& section, const std::string& key)
{
  for (const TIniSection& s : IniSections) {
    if (!SameName(s.Name, section))
      continue;
    for (const TIniKey& k : s.Keys)
      if (SameName(k.Name, key))
        return &k;
    return nullptr;
  }
  return nullptr;
}

std::string IniReadText(const std::string& section, const std::string& key,
                        const std::string& fallback)
{
  const TIniKey* found = IniFind(section, key);
  if (found == nullptr)
    return fallback;
  const std::string& value = found->Value;
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

bool IniReadBool(const std::string& section, const std::string& key, bool fallback)
{
  std::string value = IniReadText(section, key, "");
  if (value.empty())
    return fallback;
  return value[0] == '1';
}

// A count (of minutes, of seconds): a whole number from 0 up. Anything
// else keeps the default, so a careless value never lifts a limit, and is
// said, in the same words for every such setting.
static int32_t ReadCount(const std::string& section, const std::string& key, int32_t fallback,
                         const char* unit)
{
  std::string text = IniReadText(section, key, "");
  int32_t value;
  if (TryTextToInt(text, value) && value >= 0)
    return value;
  if (!text.empty())
    ConfigWarnings.push_back(std::string(kConfigFileName) + ": " + key + "=" + text +
                             " is no number of " + unit + "; " + IntToText(fallback) + " is used");
  return fallback;
}

// The node's limits and log, [Main].
static void ReadNodeSettings()
{
  InactivityMinutes = ReadCount("Main", "Inactivity", 5, "minutes");
  UseTimeLimit = IniReadBool("Main", "TimeLimit", true);
  LogName = IniReadText("Main", "Log", "brennick.log");
  BulletinDir = IniReadText("Main", "Bulletins", "");
}

std::string LogFilePath()
{
  if (LogName.empty())
    return "";
  if (LogName.find('/') == std::string::npos)
    return HomeDir + LogName;
  return LogName;
}

// Text settings are cut to 255 characters, but paths and command lines:
// a cut one would name another file or run another command.
void ReadConfig()
{
  ConfigWarnings.clear();
  ConfigProblem.clear();
  if (!IniOpen(HomeDir + kConfigFileName))
    ConfigProblem = HomeDir + kConfigFileName + ": " + strerror(errno);
  IbbsEnabled = IniReadBool("Main", "IBBS", false);
  BbsName = CutText(IniReadText("Main", "BBS", "Local"));
  ReadNodeSettings();
  PacketPostfix = CutText(IniReadText("IBBS", "Postfix", ".ibs"));
  PacketFrom = CutText(IniReadText("IBBS", "From", "ZOLTA-IBBS"));
  PacketSubject = CutText(IniReadText("IBBS", "Subject", "ZOLTA-DATA"));
  IncomingDir = IniReadText("IBBS", "Incoming", HomeDir + "in/");
  OutgoingDir = IniReadText("IBBS", "Outcoming", HomeDir + "out/");
  UploadCommand = IniReadText("IBBS", "Upload_Command", "nil");
  DownloadCommand = IniReadText("IBBS", "Download_Command", "nil");
  CommandTimeout = ReadCount("IBBS", "Command_Timeout", 60, "seconds");
  IniClose();
}
