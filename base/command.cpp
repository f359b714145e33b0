#include "base/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/fatal.h"

static bool IsBlank(char ch)
{
  return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n';
}

std::vector<std::string> SplitCommandLine(const std::string& command)
{
  std::vector<std::string> words;
  size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && IsBlank(command[i]))
      i++;
    if (i >= command.size())
      break;
    std::string word;
    // A quoted stretch may hold blanks; its quotes are dropped, as a
    // shell would, also when it is only part of the word (--dir="a b").
    while (i < command.size() && !IsBlank(command[i])) {
      char ch = command[i++];
      if (ch == '"' || ch == '\'') {
        size_t end = command.find(ch, i);
        if (end == std::string::npos)
          end = command.size();
        word += command.substr(i, end - i);
        i = end < command.size() ? end + 1 : end;
      } else {
        word += ch;
      }
    }
    words.push_back(word);
  }
  return words;
}

// Where "%f" (any case) stands in text from at on; npos when nowhere.
static size_t FindPercentF(const std::string& text, size_t at = 0)
{
  for (size_t i = text.find('%', at); i != std::string::npos; i = text.find('%', i + 1))
    if (i + 1 < text.size() && (text[i + 1] == 'f' || text[i + 1] == 'F'))
      return i;
  return std::string::npos;
}

// ReplaceText's rule (every "%f", searched again from the front after each
// replacement; the word unchanged when the path itself holds one) without
// its cut at 255 characters: a cut path names another file.
static std::string ReplacePercentF(const std::string& word, const std::string& path)
{
  if (FindPercentF(path) != std::string::npos)
    return word;
  std::string s = word;
  // Each pass takes a "%f" of the word or one a replacement joined with
  // its neighbour; the bound keeps such joins from running on.
  for (size_t pass = 0; pass <= 2 * word.size(); pass++) {
    size_t p = FindPercentF(s);
    if (p == std::string::npos)
      break;
    s = s.substr(0, p) + path + s.substr(p + 2);
  }
  return s;
}

std::vector<std::string> CommandWords(const std::string& command, const std::string& path)
{
  std::vector<std::string> words = SplitCommandLine(command);
  for (std::string& word : words)
    word = ReplacePercentF(word, path);
  return words;
}

static TCommandWatch CommandWatch = nullptr;

void SetCommandWatch(TCommandWatch watch)
{
  CommandWatch = watch;
}

static bool WatchSaysGoOn(int64_t elapsedMs)
{
  return CommandWatch == nullptr || CommandWatch(elapsedMs);
}

bool WatchAllowsWork(int64_t elapsedMs)
{
  return WatchSaysGoOn(elapsedMs);
}

static int64_t NowMs()
{
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// In the child: a session of its own, so the caller's terminal is out of
// its reach (no /dev/tty to prompt on), input from /dev/null, output and
// errors to their pipes, no other descriptor of ours, signals as a fresh
// program expects them.
[[noreturn]] static void StartChild(const std::vector<std::string>& words, int out, int err)
{
  setsid();
  int null = open("/dev/null", O_RDONLY);
  if (null >= 0 && null != 0) {
    dup2(null, 0);
    close(null);
  }
  dup2(out, 1);
  dup2(err, 2);
  if (out > 2)
    close(out);
  if (err > 2)
    close(err);
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0)
#endif
  {
    long top = sysconf(_SC_OPEN_MAX);
    if (top < 0 || top > 65536)
      top = 65536;
    for (int fd = 3; fd < top; fd++)
      close(fd);
  }
  for (int sig = 1; sig < NSIG; sig++)
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  std::vector<char*> argv;
  for (const std::string& word : words)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Why, where the sysop's log will find it, as a shell would say it.
  std::string why = words[0] + ": " + strerror(errno) + "\n";
  ssize_t written = write(2, why.data(), why.size());
  (void)written;
  _exit(127);
}

// Waits, at most a grace, until nothing is left in the command's group:
// SIGKILL is carried out when the process next runs, which on a busy
// machine can be a while after kill returns.
static void AwaitGroupGone(pid_t pid)
{
  for (int64_t until = NowMs() + kCommandGraceMs; kill(-pid, 0) == 0 && NowMs() < until;) {
    struct timespec step = {0, 2 * 1000000};
    nanosleep(&step, nullptr);
  }
}

// Ends the command's process group (its session: the child calls setsid,
// and kill(pid) covers the moment before it has): SIGTERM, then SIGKILL once the grace
// is over and the command has not ended. The command is reaped here, and
// what it left behind is gone when this returns.
static void EndGroup(pid_t pid, int& status)
{
  kill(-pid, SIGTERM);
  kill(pid, SIGTERM);
  int64_t until = NowMs() + kCommandGraceMs;
  for (;;) {
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid || (w < 0 && errno == ECHILD))
      break;
    if (NowMs() >= until) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
      break;
    }
    struct timespec step = {0, 10 * 1000000};
    nanosleep(&step, nullptr);
  }
  // What it started and left behind goes too.
  kill(-pid, SIGKILL);
  AwaitGroupGone(pid);
}

// The command running now. However the program ends meanwhile (the watch's
// notice finds the caller gone and the console exits, or a test's console
// throws), the command ends with it and never outlives the door.
static pid_t runningPid = 0;

static void EndRunningCommand()
{
  pid_t pid = runningPid;
  runningPid = 0;
  if (pid > 0) {
    int status = 0;
    EndGroup(pid, status);
  }
}

// The end of the last command's standard error, as it came.
static std::string errorBytes;
// Bytes of standard error kept: enough for the log's line once escape
// sequences and blanks are gone.
static const size_t kErrorKeepBytes = 16384;
// Standard error read once the command has ended, at most, so something it
// left running in the background cannot hold the door.
static const size_t kErrorDrainBytes = 1 << 20;

static void KeepErrors(const char* data, size_t n)
{
  errorBytes.append(data, n);
  if (errorBytes.size() > 2 * kErrorKeepBytes)
    errorBytes.erase(0, errorBytes.size() - kErrorKeepBytes);
}

std::string LastCommandErrors()
{
  // A sequence torn at the front shows as harmless text at worst.
  size_t from = errorBytes.size() > kErrorKeepBytes ? errorBytes.size() - kErrorKeepBytes : 0;
  return CommandErrorTail(errorBytes.substr(from));
}

// ---- The shared budget -------------------------------------------------------

static bool budgetOpen = false;
static int64_t budgetEndMs = 0;

void OpenCommandBudget(int64_t limitMs)
{
  budgetOpen = limitMs > 0;
  budgetEndMs = NowMs() + limitMs;
}

void CloseCommandBudget()
{
  budgetOpen = false;
}

bool CommandBudgetOpen()
{
  return budgetOpen;
}

// ---- Running ------------------------------------------------------------------

// One read from a pipe of the command, kept (standard error) or dropped:
// what read gave, 0 at the pipe's end.
static ssize_t ReadPipe(int fd, bool keep)
{
  char buffer[65536];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0 && keep)
    KeepErrors(buffer, static_cast<size_t>(n));
  return n;
}

// The pipe is over: at its end, or broken.
static bool PipeOver(ssize_t n)
{
  return n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
}

// Reads both pipes as output comes, so a talkative command never blocks
// on a full pipe: its output is dropped, the end of its errors kept.
// Returns once the program has ended (0), even though something it started
// in the background still holds a pipe open, or with kCommandStopped or
// kCommandCutOff while it still runs. known goes false when the command
// was reaped elsewhere.
static int AwaitCommand(pid_t pid, struct pollfd pipes[2], int64_t limitMs, int& status,
                        bool& known)
{
  int64_t start = NowMs();
  for (;;) {
    if (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
      int r = poll(pipes, 2, 50);
      for (int k = 0; k < 2 && r > 0; k++)
        if (pipes[k].revents != 0 && PipeOver(ReadPipe(pipes[k].fd, k == 1)))
          pipes[k].fd = -1;  // poll passes over a negative descriptor
      if (r < 0 && errno != EINTR)
        pipes[0].fd = pipes[1].fd = -1;
    } else {
      struct timespec step = {0, 10 * 1000000};
      nanosleep(&step, nullptr);
    }
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid)
      return 0;
    if (w < 0 && errno == ECHILD) {
      known = false;  // reaped elsewhere: whether it went well is unknown
      return 0;
    }
    int64_t elapsed = NowMs() - start;
    if (!WatchSaysGoOn(elapsed))
      return kCommandStopped;
    if (limitMs > 0 && elapsed >= limitMs)
      return kCommandCutOff;
  }
}

int RunCommandWords(const std::vector<std::string>& words, int64_t limitMs)
{
  errorBytes.clear();
  if (words.empty())
    return kCommandNotRun;
  if (budgetOpen) {
    int64_t left = budgetEndMs - NowMs();
    if (left <= 0)
      return kCommandNoTime;
    if (limitMs <= 0 || left < limitMs)
      limitMs = left;
  }
  BeforeWait();
  if (!WatchSaysGoOn(0))
    return kCommandStopped;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) < 0)
    return kCommandNotRun;
  if (pipe2(err, O_CLOEXEC) < 0) {
    close(out[0]);
    close(out[1]);
    return kCommandNotRun;
  }
  pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {out[0], out[1], err[0], err[1]})
      close(fd);
    return kCommandNotRun;
  }
  if (pid == 0)
    StartChild(words, out[1], err[1]);
  static const bool endedAtExit = atexit(EndRunningCommand) == 0;
  (void)endedAtExit;
  runningPid = pid;
  close(out[1]);
  close(err[1]);
  // Our ends only: the command writes to blocking pipes, as a program
  // expects.
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);

  struct pollfd pipes[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  bool known = true;
  int status = 0, ended = 0;
  try {
    ended = AwaitCommand(pid, pipes, limitMs, status, known);
  } catch (...) {
    close(out[0]);
    close(err[0]);
    EndRunningCommand();
    throw;
  }
  // What it wrote on its errors before it ended is still in the pipe.
  for (size_t drained = 0; pipes[1].fd >= 0 && drained < kErrorDrainBytes;) {
    ssize_t n = ReadPipe(err[0], true);
    if (n <= 0)
      break;
    drained += static_cast<size_t>(n);
  }
  close(out[0]);
  close(err[0]);
  runningPid = 0;
  if (ended != 0)
    EndGroup(pid, status);
  if (CommandWatch)
    CommandWatch(-1);
  if (ended != 0)
    return ended;
  if (known && WIFEXITED(status))
    return WEXITSTATUS(status);
  return kCommandSignalled;
}

int RunExternal(const std::string& command, int64_t limitMs)
{
  return RunCommandWords(SplitCommandLine(command), limitMs);
}
