#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

#include "base/cp437.h"
#include "base/strutil.h"

static std::string logPath;
static int32_t logNode = 0;
static std::string logCaller;

void LogOpen(const std::string& path)
{
  logPath = path;
}

std::string LogPath()
{
  return logPath;
}

void LogSetCaller(int32_t node, const std::string& caller)
{
  logNode = node;
  logCaller = caller;
}

// Length of the well-formed UTF-8 sequence at text[i] (shortest form, no
// surrogates, at most U+10FFFF) and its code point; 0 when there is none.
static size_t Utf8Sequence(const std::string& text, size_t i, uint32_t& code)
{
  unsigned char b = text[i];
  size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
  if (len == 0 || b > 0xF4 || i + len > text.size())
    return 0;
  code = b & (0x7F >> len);
  for (size_t k = 1; k < len; k++) {
    unsigned char c = text[i + k];
    if ((c & 0xC0) != 0x80)
      return 0;
    code = (code << 6) | (c & 0x3F);
  }
  static const uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[len] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return len;
}

// Code points that break a line in some viewers or turn the order of the
// text around them.
static bool HidingCodePoint(uint32_t code)
{
  return code == 0x061C || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

std::string LogText(const std::string& text)
{
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char b = text[i];
    if (b < 0x80) {
      out += b < 32 || b == 127 ? static_cast<char>(kSafeStandIn) : static_cast<char>(b);
      i++;
      continue;
    }
    uint32_t code = 0;
    size_t len = Utf8Sequence(text, i, code);
    if (len == 0) {
      // Not UTF-8: a name's byte in the PC character set.
      out += Cp437ToUtf8(b);
      i++;
    } else {
      if (code <= 0x9F || HidingCodePoint(code))
        out += static_cast<char>(kSafeStandIn);
      else
        out.append(text, i, len);
      i += len;
    }
  }
  return out;
}

std::string LogLine(std::time_t when, const std::string& text)
{
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string caller = logCaller.empty() ? "-" : LogText(logCaller);
  return std::string(stamp) + " node " + IntToText(logNode) + " pid " +
         IntToText(static_cast<int32_t>(getpid())) + " " + caller + ": " + LogText(text);
}

static void AppendToLog(const std::string& line)
{
  // Opened per line, so a rotated log is picked up; O_NONBLOCK keeps a FIFO
  // put in its place from holding the node.
  int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

void LogEvent(const std::string& text)
{
  if (!logPath.empty())
    AppendToLog(LogLine(std::time(nullptr), text) + "\n");
}

void LogEvents(const std::vector<std::string>& texts)
{
  if (logPath.empty() || texts.empty())
    return;
  std::time_t now = std::time(nullptr);
  std::string lines;
  for (const std::string& text : texts)
    lines += LogLine(now, text) + "\n";
  AppendToLog(lines);
}

void LogWarning(const std::string& text)
{
  LogEvent("warning: " + text);
}
