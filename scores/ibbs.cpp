#include "scores/ibbs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/command.h"
#include "base/fatal.h"
#include "base/log.h"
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

std::string RecordLine(TScoreRecord record, const std::string& id)
{
  CutScoreFields(record);
  return std::string(kPacketTag) + "^" + record.Name + "^" + IntToText(record.Cash) + "^" +
         record.Bbs + "^" + record.Date + "^" + IntToText(record.Mode) + ";" + id;
}

static bool IdChar(char ch)
{
  return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
         ch == '-' || ch == '_';
}

std::string PacketIdOf(const std::string& line)
{
  std::string mode = WordAt(6, line, '^');
  size_t close = mode.find(';');
  if (close == std::string::npos)
    return "";
  std::string id = mode.substr(close + 1);
  if (id.size() > kPacketIdMax || !std::all_of(id.begin(), id.end(), IdChar))
    return "";
  return id;
}

std::string NewPacketId()
{
  uint8_t bytes[8] = {};
  size_t got = 0;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    while (got < sizeof bytes) {
      ssize_t n = read(fd, bytes + got, sizeof bytes - got);
      if (n <= 0)
        break;
      got += static_cast<size_t>(n);
    }
    close(fd);
  }
  if (got < sizeof bytes) {
    // No random source: the clock, the process and a count still differ
    // between any two packets of this board.
    static uint32_t count = 0;
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix = (static_cast<uint64_t>(now.tv_sec) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                   (static_cast<uint64_t>(getpid()) << 20) ^ ++count;
    for (int i = 0; i < 8; i++)
      bytes[i] = static_cast<uint8_t>(mix >> (8 * i));
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id;
  for (uint8_t b : bytes) {
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id;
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
// and when the draws keep meeting taken names every number is tried. -1
// when every name is taken (an outbox full of packets waiting to be sent).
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
  return -1;
}

static bool ExchangeSetUp()
{
  return IbbsEnabled && DirFound(OutgoingDir) && !UploadCommand.empty();
}

void ExportScore(TScoreRecord record)
{
  if (!ExchangeSetUp())
    return;

  std::string path;
  int fd = CreatePacket(path);
  if (fd < 0) {
    // The result is in the table already; only the league misses it.
    LogWarning("packet not exported: all " + IntToText(kPacketNumbers) + " names in " +
               AddSlash(OutgoingDir) + " are taken; " + record.Name + " " + IntToText(record.Cash) +
               " not sent");
    SendWaitingPackets();
    return;
  }
  // Held while the line goes in, so another node's sender passes over the
  // packet until it is whole.
  flock(fd, LOCK_EX | LOCK_NB);
  std::string id = NewPacketId();
  std::string line = EncodeBase64(RecordLine(record, id)) + "\n";
  if (!WriteAllBytes(fd, line.data(), line.size())) {
    int err = errno;
    close(fd);
    EraseFile(path);
    PacketError(NamePart(path), err);
  }
  if (close(fd) < 0) {
    int err = errno;
    EraseFile(path);
    PacketError(NamePart(path), err);
  }
  LogEvent("packet " + NamePart(path) + " exported: " + record.Name + " " + IntToText(record.Cash));
  // A league that hands packets back to their sender ranks them once.
  TRememberedIds ids;
  if (OpenRememberedIds(ids)) {
    AddRememberedIds(ids, {id});
    CloseRememberedIds(ids);
  }
  SendWaitingPackets();
}

struct TWaiting {
  std::string Name;
  time_t Changed;
};

// The packets this door wrote into dir, oldest first (by time, then name).
static std::vector<TWaiting> WaitingPackets(const std::string& dir)
{
  std::vector<TWaiting> found;
  DIR* search = opendir(dir.c_str());
  if (search == nullptr)
    return found;
  size_t prefix = strlen(kPacketPrefix);
  while (struct dirent* entry = readdir(search)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix, kPacketPrefix) != 0 ||
        name.size() < prefix + PacketPostfix.size() ||
        name.compare(name.size() - PacketPostfix.size(), PacketPostfix.size(), PacketPostfix) != 0)
      continue;
    struct stat info;
    if (lstat((dir + name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
      found.push_back({name, info.st_mtime});
  }
  closedir(search);
  std::sort(found.begin(), found.end(), [](const TWaiting& a, const TWaiting& b) {
    return a.Changed != b.Changed ? a.Changed < b.Changed : a.Name < b.Name;
  });
  return found;
}

static std::string CommandOutcome(int status)
{
  switch (status) {
    case kCommandNotRun: return "the command could not be started";
    case kCommandCutOff:
      return "cut off at the limit of " + IntToText(CommandTimeout) + " s (Command_Timeout)";
    case kCommandStopped: return "ended: the call ended";
    case kCommandSignalled: return "the command was ended by a signal";
    case 127: return "exit status 127 (no such program?)";
    default: return "exit status " + IntToText(status);
  }
}

// Opens a waiting packet for sending: locked by this process alone, still
// under its name, and whole (its line ended). -1 when it is not ours to
// send now.
static int TakeWaiting(const std::string& path)
{
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat held, named;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 || fstat(fd, &held) != 0 ||
      stat(path.c_str(), &named) != 0 || held.st_ino != named.st_ino ||
      held.st_dev != named.st_dev || !S_ISREG(held.st_mode) || held.st_size <= 0) {
    close(fd);
    return -1;
  }
  char last = 0;
  if (pread(fd, &last, 1, held.st_size - 1) != 1 || last != '\n') {
    close(fd);
    return -1;
  }
  return fd;
}

int SendWaitingPackets()
{
  if (!ExchangeSetUp())
    return 0;
  std::string dir = AddSlash(OutgoingDir);
  std::vector<TWaiting> waiting = WaitingPackets(dir);
  int left = static_cast<int>(waiting.size());
  if (left == 0)
    return 0;
  int64_t limitMs = static_cast<int64_t>(CommandTimeout) * 1000;
  for (const TWaiting& packet : waiting) {
    std::string path = dir + packet.Name;
    int fd = TakeWaiting(path);
    if (fd < 0)
      continue;
    int status = RunCommandWords(CommandWords(UploadCommand, path), limitMs);
    if (status == 0) {
      EraseFile(path);
      close(fd);
      left--;
      LogEvent("packet " + packet.Name + " sent");
      continue;
    }
    close(fd);
    LogWarning("packet " + packet.Name + " not sent: " + CommandOutcome(status));
    break;
  }
  if (left > 0) {
    LogEvent("packets waiting in " + dir + ": " + IntToText(left));
    time_t now = time(nullptr);
    std::vector<TWaiting> still = WaitingPackets(dir);
    if (!still.empty() && now - still.front().Changed > kPacketWaitWarnSeconds)
      LogWarning("packet " + still.front().Name + " has waited " +
                 IntToText(static_cast<int32_t>((now - still.front().Changed) / 3600)) +
                 " hours: check the upload command");
  }
  return left;
}
