#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string LogLine(std::time_t when, const std::string& text)
{
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  std::string caller = logCaller.empty() ? "-" : SafeText(logCaller);
  return std::string(stamp) + " node " + IntToText(logNode) + " pid " +
         IntToText(static_cast<int32_t>(getpid())) + " " + caller + ": " + SafeText(text);
}

void LogEvent(const std::string& text)
{
  if (logPath.empty())
    return;
  std::string line = LogLine(std::time(nullptr), text) + "\n";
  // Opened per line, so a rotated log is picked up; O_NONBLOCK keeps a FIFO
  // put in its place from holding the node.
  int fd = open(logPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0)
    return;
  ssize_t written = write(fd, line.data(), line.size());
  (void)written;
  close(fd);
}

void LogWarning(const std::string& text)
{
  LogEvent("warning: " + text);
}
