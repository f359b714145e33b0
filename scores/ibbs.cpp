#include "scores/ibbs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/command.h"
#include "base/fatal.h"
#include "base/random.h"
#include "base/strutil.h"
#include "scores/config.h"

static const int kRandomTries = 100;

static const char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string EncodeBase64(const std::string& bytes)
{
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size())
      group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size())
      group |= static_cast<uint8_t>(bytes[i + 2]);
    text += kBase64Alphabet[(group >> 18) & 63];
    text += kBase64Alphabet[(group >> 12) & 63];
    text += i + 1 < bytes.size() ? kBase64Alphabet[(group >> 6) & 63] : '=';
    text += i + 2 < bytes.size() ? kBase64Alphabet[group & 63] : '=';
  }
  return text;
}

static int Base64Value(char ch)
{
  if (ch >= 'A' && ch <= 'Z')
    return ch - 'A';
  if (ch >= 'a' && ch <= 'z')
    return ch - 'a' + 26;
  if (ch >= '0' && ch <= '9')
    return ch - '0' + 52;
  if (ch == '+')
    return 62;
  if (ch == '/')
    return 63;
  return -1;
}

std::string DecodeBase64(const std::string& text)
{
  std::string bytes;
  uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    if (ch == '=')
      break;
    int value = Base64Value(ch);
    if (value < 0)
      continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

std::string RecordLine(TScoreRecord record)
{
  CutScoreFields(record);
  return std::string(kPacketTag) + "^" + record.Name + "^" + IntToText(record.Cash) + "^" +
         record.Bbs + "^" + record.Date + "^" + IntToText(record.Mode) + ";";
}

TScoreRecord RecordFromLine(const std::string& line)
{
  TScoreRecord record;
  record.Name = CutText(WordAt(2, line, '^'), kScoreNameMax);
  record.Cash = TextToInt(WordAt(3, line, '^'));
  record.Bbs = CutText(WordAt(4, line, '^'), kScoreBbsMax);
  record.Date = CutText(WordAt(5, line, '^'), kScoreDateMax);
  std::string mode = WordAt(6, line, '^');
  size_t close = mode.find(';');
  if (close != std::string::npos)
    mode.resize(close);
  record.Mode = static_cast<uint8_t>(TextToInt(mode) & 0xFF);
  return record;
}

// ---- Packets -----------------------------------------------------------

[[noreturn]] static void PacketError(const std::string& name, int err)
{
  RunError(kIoErrorKind, name + ": " + strerror(err));
}

// Creates a new packet file and returns its descriptor; path receives its
// name. A name that is taken is never replaced: another number is drawn,
// and when the draws keep meeting taken names every number is tried.
static int CreatePacket(std::string& path)
{
  std::string dir = AddSlash(OutgoingDir);
  for (int attempt = 0; attempt < kRandomTries + kPacketNumbers; attempt++) {
    uint32_t number = attempt < kRandomTries ? Random(kPacketNumbers) : attempt - kRandomTries;
    std::string name = kPacketPrefix + IntToText(static_cast<int32_t>(number)) + PacketPostfix;
    path = dir + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0)
      return fd;
    if (errno != EEXIST)
      PacketError(name, errno);
  }
  PacketError(kPacketPrefix + std::string("*") + PacketPostfix, EEXIST);
}

static std::string BaseName(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void ExportScore(TScoreRecord record)
{
  if (!IbbsEnabled)
    return;
  if (!DirFound(OutgoingDir))
    return;
  if (UploadCommand.empty())
    return;

  std::string path;
  int fd = CreatePacket(path);
  std::string line = EncodeBase64(RecordLine(record)) + "\n";
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      EraseFile(path);
      PacketError(BaseName(path), err);
    }
    done += static_cast<size_t>(n);
  }
  if (close(fd) < 0) {
    int err = errno;
    EraseFile(path);
    PacketError(BaseName(path), err);
  }
  RunExternal(ReplaceText(UploadCommand, "%f", path));
  EraseFile(path);
}

// The names in dir that match "*" + PacketPostfix and are plain files, in
// name order. Dot-files, directories, devices, pipes and sockets are left
// out.
static std::vector<std::string> PacketNames(const std::string& dir)
{
  std::vector<std::string> names;
  DIR* search = opendir(dir.c_str());
  if (search == nullptr)
    return names;
  while (struct dirent* entry = readdir(search)) {
    std::string name = entry->d_name;
    if (name.empty() || name[0] == '.')
      continue;
    if (name.size() < PacketPostfix.size() ||
        name.compare(name.size() - PacketPostfix.size(), PacketPostfix.size(), PacketPostfix) != 0)
      continue;
    struct stat info;
    if (stat((dir + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      names.push_back(name);
  }
  closedir(search);
  std::sort(names.begin(), names.end());
  return names;
}

// One packet line: decoded, cut to 255, and taken when it carries the tag.
static void TakePacketLine(const std::string& line, std::vector<TScoreRecord>& records,
                           bool& tagged)
{
  std::string text = CutText(DecodeBase64(line), kMaxText);
  if (text.compare(0, 5, kPacketTag) != 0)
    return;
  tagged = true;
  TScoreRecord record = RecordFromLine(text);
  if (!record.Name.empty())
    records.push_back(record);
}

// Reads every line of an open packet: LF, CR LF or CR end a line, and
// only the first 255 characters of a longer line count. False on a read
// error, with errno set.
static bool ReadPacketLines(int fd, std::vector<TScoreRecord>& records, bool& tagged)
{
  char buffer[4096];
  std::string line;
  bool afterCr = false, pending = false;
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      break;
    for (ssize_t i = 0; i < n; i++) {
      char ch = buffer[i];
      if (ch == '\n' && afterCr) {
        afterCr = false;
        continue;
      }
      afterCr = ch == '\r';
      if (ch == '\n' || ch == '\r') {
        TakePacketLine(line, records, tagged);
        line.clear();
        pending = false;
        continue;
      }
      pending = true;
      if (line.size() < kMaxText)
        line += ch;
    }
  }
  if (pending)
    TakePacketLine(line, records, tagged);
  return true;
}

// Claims a packet by renaming it to a dot-name of this process, which the
// mask no longer matches, reads it, ranks its records and deletes it. A
// packet that another node claimed first is gone and passed over.
static void ImportPacket(const std::string& dir, const std::string& name, bool& tagged)
{
  std::string path = dir + name;
  std::string claimed = dir + "." + name + "." + std::to_string(getpid()) + ".claim";
  if (rename(path.c_str(), claimed.c_str()) != 0)
    return;

  int fd = open(claimed.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    rename(claimed.c_str(), path.c_str());
    PacketError(name, err);
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    rename(claimed.c_str(), path.c_str());
    return;
  }
  std::vector<TScoreRecord> records;
  if (!ReadPacketLines(fd, records, tagged)) {
    int err = errno;
    close(fd);
    rename(claimed.c_str(), path.c_str());
    PacketError(name, err);
  }
  close(fd);
  InsertScores(records);
  EraseFile(claimed);
}

bool ImportScores()
{
  if (!DirFound(IncomingDir))
    return false;
  if (!DownloadCommand.empty())
    RunExternal(DownloadCommand);
  std::string dir = AddSlash(IncomingDir);
  bool tagged = false;
  for (const std::string& name : PacketNames(dir))
    ImportPacket(dir, name, tagged);
  return tagged;
}
