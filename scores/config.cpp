#include "scores/config.h"

#include <vector>

#include "base/home.h"
#include "base/strutil.h"

bool IbbsEnabled = false;
std::string BbsName = "Local";
std::string PacketPostfix = ".ibs";
std::string PacketFrom = "ZOLTA-IBBS";
std::string PacketSubject = "ZOLTA-DATA";
std::string IncomingDir;
std::string OutgoingDir;
std::string UploadCommand = "nil";
std::string DownloadCommand = "nil";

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
  // Lines end in LF, CR LF or CR.
  while (at < text.size()) {
    size_t end = text.find_first_of("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    IniTakeLine(text.substr(at, end - at), current);
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      end++;
    at = end + 1;
  }
}

void IniOpen(const std::string& path)
{
  // A FIFO or device under the name counts as no file.
  std::string text;
  if (!ReadTextFile(path, text)) {
    IniSections.clear();
    return;
  }
  IniLoad(text);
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

void ReadConfig()
{
  std::string inDefault = CutText(HomeDir + "in/");
  std::string outDefault = CutText(HomeDir + "out/");
  IniOpen(HomeDir + kConfigFileName);
  IbbsEnabled = IniReadBool("Main", "IBBS", false);
  BbsName = CutText(IniReadText("Main", "BBS", "Local"));
  PacketPostfix = CutText(IniReadText("IBBS", "Postfix", ".ibs"));
  PacketFrom = CutText(IniReadText("IBBS", "From", "ZOLTA-IBBS"));
  PacketSubject = CutText(IniReadText("IBBS", "Subject", "ZOLTA-DATA"));
  IncomingDir = CutText(IniReadText("IBBS", "Incoming", inDefault));
  OutgoingDir = CutText(IniReadText("IBBS", "Outcoming", outDefault));
  UploadCommand = CutText(IniReadText("IBBS", "Upload_Command", "nil"));
  DownloadCommand = CutText(IniReadText("IBBS", "Download_Command", "nil"));
  IniClose();
}
