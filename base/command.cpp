#include "base/command.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "base/fatal.h"
#include "base/strutil.h"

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

std::vector<std::string> CommandWords(const std::string& command, const std::string& path)
{
  std::vector<std::string> words = SplitCommandLine(CutText(command, kMaxText));
  for (std::string& word : words)
    word = ReplaceText(word, "%f", path);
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
// its reach (no /dev/tty to prompt on), input from /dev/null, output to
// the pipe, no other descriptor of ours, signals as a fresh program
// expects them.
[[noreturn]] static void StartChild(const std::vector<std::string>& words, int out)
{
  setsid();
  int null = open("/dev/null", O_RDONLY);
  if (null >= 0 && null != 0) {
    dup2(null, 0);
    close(null);
  }
  dup2(out, 1);
  dup2(out, 2);
  if (out > 2)
    close(out);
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
  _exit(127);
}

// Ends the command's process group (its session: the child calls setsid,
// and kill(pid) covers the moment before it has): SIGTERM, then SIGKILL once the grace
// is over and the command has not ended. The command is reaped here.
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
}

int RunCommandWords(const std::vector<std::string>& words, int64_t limitMs)
{
  if (words.empty())
    return kCommandNotRun;
  BeforeWait();
  if (!WatchSaysGoOn(0))
    return kCommandStopped;
  int out[2];
  if (pipe2(out, O_CLOEXEC) < 0)
    return kCommandNotRun;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return kCommandNotRun;
  }
  if (pid == 0)
    StartChild(words, out[1]);
  close(out[1]);

  // Read and drop the output as it comes, so a talkative command never
  // blocks on a full pipe. Stop at end of file, or once the program has
  // ended even though something it started in the background still holds
  // the pipe open (or keeps writing to it).
  char buffer[65536];
  bool piped = true, known = true;
  int status = 0, ended = 0;
  int64_t start = NowMs();
  for (;;) {
    if (piped) {
      struct pollfd ready = {out[0], POLLIN, 0};
      int r = poll(&ready, 1, 50);
      if (r > 0) {
        ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
          piped = false;
      } else if (r < 0 && errno != EINTR) {
        piped = false;
      }
    } else {
      struct timespec step = {0, 10 * 1000000};
      nanosleep(&step, nullptr);
    }
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid)
      break;
    if (w < 0 && errno == ECHILD) {
      known = false;  // reaped elsewhere: whether it went well is unknown
      break;
    }
    int64_t elapsed = NowMs() - start;
    if (!WatchSaysGoOn(elapsed)) {
      ended = kCommandStopped;
      break;
    }
    if (limitMs > 0 && elapsed >= limitMs) {
      ended = kCommandCutOff;
      break;
    }
  }
  close(out[0]);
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
  return RunCommandWords(SplitCommandLine(CutText(command, kMaxText)), limitMs);
}
