// Fuzzes the settings reader. The input is a settings file, loaded with
// IniLoad and read back with IniReadText and IniReadBool, and read as
// brennick.ini by ReadConfig from a scratch home directory. Whatever the
// bytes:
// - no value holds a line end, and names match in any letter case;
// - a boolean is the fallback for an empty or absent value, and otherwise
//   true exactly when the value begins with "1";
// - the first of a repeated section or key counts: settings put in front
//   of the file win, and the same put behind it change no value it holds;
// - comment and blank lines, and LF, CR LF or CR line ends, change nothing;
// - the file read from disk reads as the same text loaded in memory;
// - ReadConfig gives each setting its value cut to 255 (a path or a
//   command line whole), or its default when the key is absent; IniClose
//   leaves every key absent.
#include <cstdint>
#include <string>
#include <vector>

#include "base/home.h"
#include "base/strutil.h"
#include "base/testing/fuzz_scratch.h"
#include "scores/config.h"

namespace {

struct TSetting {
  const char* Section;
  const char* Key;
  std::string* Text;  // nullptr for the one boolean, IbbsEnabled
  bool Whole;         // a path or a command line: never cut
};

const TSetting kSettings[] = {
    {"Main", "IBBS", nullptr, false},
    {"Main", "BBS", &BbsName, false},
    {"IBBS", "Postfix", &PacketPostfix, false},
    {"IBBS", "From", &PacketFrom, false},
    {"IBBS", "Subject", &PacketSubject, false},
    {"IBBS", "Incoming", &IncomingDir, true},
    {"IBBS", "Outcoming", &OutgoingDir, true},
    {"IBBS", "Upload_Command", &UploadCommand, true},
    {"IBBS", "Download_Command", &DownloadCommand, true},
};
const size_t kSettingCount = sizeof kSettings / sizeof kSettings[0];

// What the reader holds for one section and key.
struct TRead {
  bool Present;
  std::string Value;
  bool operator==(const TRead&) const = default;
};

// Two fallbacks tell an absent key from a present one, whatever its value.
TRead Read(const std::string& section, const std::string& key)
{
  std::string a = IniReadText(section, key, "\x01");
  std::string b = IniReadText(section, key, "\x02");
  return a == b ? TRead{true, a} : TRead{false, ""};
}

// ASCII letters in one case, every byte kept (UpperText cuts to 255).
std::string InCase(std::string text, bool upper)
{
  for (char& ch : text) {
    if (upper && ch >= 'a' && ch <= 'z')
      ch = static_cast<char>(ch - 'a' + 'A');
    if (!upper && ch >= 'A' && ch <= 'Z')
      ch = static_cast<char>(ch - 'A' + 'a');
  }
  return text;
}

std::vector<TRead> ReadSettings()
{
  std::vector<TRead> reads;
  for (const TSetting& s : kSettings)
    reads.push_back(Read(s.Section, s.Key));
  return reads;
}

std::vector<TRead> LoadAndRead(const std::string& text)
{
  IniLoad(text);
  return ReadSettings();
}

// Names to look up besides the settings': pieces of the text between the
// characters that end or frame them, blanks stripped.
std::vector<std::string> NamesIn(const std::string& text)
{
  std::vector<std::string> names;
  size_t at = 0;
  while (at <= text.size() && names.size() < 6) {
    size_t end = text.find_first_of("\r\n[]=", at);
    if (end == std::string::npos)
      end = text.size();
    std::string piece = text.substr(at, end - at);
    size_t first = piece.find_first_not_of(" \t");
    if (first != std::string::npos) {
      piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
      if (std::find(names.begin(), names.end(), piece) == names.end())
        names.push_back(piece);
    }
    at = end + 1;
  }
  return names;
}

void CheckReads(const std::vector<std::string>& names)
{
  for (const std::string& section : names)
    for (const std::string& key : names) {
      TRead read = Read(section, key);
      if (read.Value.find_first_of("\r\n") != std::string::npos)
        Fault("a line end inside a value");
      if (!(Read(InCase(section, true), InCase(key, false)) == read) ||
          !(Read(InCase(section, false), InCase(key, true)) == read))
        Fault("a name matched differently in another letter case: ", "[" + section + "] " + key);
      bool no = IniReadBool(section, key, false), yes = IniReadBool(section, key, true);
      if (!read.Present || read.Value.empty()) {
        if (no || !yes)
          Fault("an empty or absent boolean did not give its fallback");
      } else if (no != (read.Value[0] == '1') || yes != no) {
        Fault("a boolean not true exactly for a value that begins with 1");
      }
    }
}

// The settings with no file at all, taken once from ReadConfig itself.
struct TDefaults {
  bool Flag;
  std::vector<std::string> Texts;
};

TDefaults ReadDefaults()
{
  ReadConfig();
  TDefaults d{IbbsEnabled, {}};
  for (const TSetting& s : kSettings)
    d.Texts.push_back(s.Text ? *s.Text : "");
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TScratchDir scratch("ini");
  SetRunErrorHandler(AbortOnRunError);
  HomeDir = scratch.Path;
  std::string iniPath = HomeDir + kConfigFileName;
  unlink(iniPath.c_str());
  static const TDefaults defaults = ReadDefaults();
  std::string text(reinterpret_cast<const char*>(data), size);

  std::vector<TRead> reads = LoadAndRead(text);
  std::vector<std::string> names;
  for (const TSetting& s : kSettings) {
    if (std::find(names.begin(), names.end(), s.Section) == names.end())
      names.push_back(s.Section);
    names.push_back(s.Key);
  }
  for (const std::string& name : NamesIn(text))
    names.push_back(name);
  CheckReads(names);

  // Sections and keys in front win; behind, they only fill what is absent.
  // The sections in front end in one of their own, [Front], which takes
  // the lines of the file before its first section; the keys in front
  // further down take those lines into their own section instead.
  std::vector<TRead> front =
      LoadAndRead("[Main]\nBBS=front\n[IBBS]\nPostfix=front\n[Front]\n" + text);
  std::vector<TRead> back = LoadAndRead(text + "\n[Main]\nBBS=back\n[IBBS]\nFrom=back\n");
  for (size_t i = 0; i < kSettingCount; i++) {
    std::string key = kSettings[i].Key;
    bool mine = key == "BBS" || key == "Postfix";
    if (!(front[i] == (mine ? TRead{true, "front"} : TRead{false, ""})))
      Fault("a repeated section counted over the first");
    if (reads[i].Present
            ? !(back[i] == reads[i])
            : back[i].Present && !((key == "BBS" || key == "From") && back[i].Value == "back"))
      Fault("a section behind the file changed what it holds");
  }
  for (const char* section : {"Main", "IBBS"}) {
    IniLoad("[" + std::string(section) + "]\nfront=first\n" + text + "\nfront=last\n");
    if (!(Read(section, "front") == TRead{true, "first"}))
      Fault("a repeated key counted over the first");
  }

  // Comments, blank lines and line ends.
  size_t body = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  std::string commented =
      text.substr(0, body) + "; [Main]\n \t\n  ;BBS=comment\n" + text.substr(body);
  if (LoadAndRead(commented) != reads)
    Fault("a comment or blank line changed a value");
  std::vector<std::string> lines = SplitLines(text, std::string::npos);
  for (const char* end : {"\n", "\r\n", "\r"})
    if (LoadAndRead(JoinLines(lines, end)) != reads)
      Fault("line ends read differently");

  // From disk, and through ReadConfig.
  WriteWhole(iniPath, text);
  IniOpen(iniPath);
  if (ReadSettings() != reads)
    Fault("the file read differently from the same text in memory");
  IniClose();
  if (ReadSettings() != std::vector<TRead>(kSettingCount, TRead{false, ""}))
    Fault("a key left after IniClose");
  ReadConfig();
  for (size_t i = 0; i < kSettingCount; i++) {
    const TSetting& s = kSettings[i];
    if (s.Text == nullptr) {
      bool want =
          reads[i].Present && !reads[i].Value.empty() ? reads[i].Value[0] == '1' : defaults.Flag;
      if (IbbsEnabled != want)
        Fault("ReadConfig: the boolean setting");
    } else if (*s.Text != (!reads[i].Present ? defaults.Texts[i]
                           : s.Whole         ? reads[i].Value
                                             : CutText(reads[i].Value))) {
      Fault(
          "ReadConfig: a setting not its value (cut to 255 but paths and commands), nor its "
          "default");
    }
  }
  return 0;
}
