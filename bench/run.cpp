#include "bench/run.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "bench/vt.h"
#include "tests/bbs_termios.h"

// The descriptor the door writes its trace to.
enum { kTraceFd = 3 };

static std::chrono::steady_clock::time_point StartTime;

static double ElapsedMs()
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - StartTime).count();
}

// CPU time the process has used, in milliseconds: the scheduler's
// nanosecond count where there is one, else user + system ticks.
static double CpuMs(pid_t pid)
{
  std::ifstream sched("/proc/" + std::to_string(pid) + "/schedstat");
  unsigned long long ns;
  if (sched >> ns)
    return ns / 1e6;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close = text.rfind(')');
  if (close == std::string::npos)
    return -1;
  std::istringstream fields(text.substr(close + 2));
  std::string f;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> f; i++) {
    if (i == 14)
      utime = std::stoull(f);
    if (i == 15)
      stime = std::stoull(f);
  }
  return (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
}

static bool ParseRecord(const std::string& line, TTraceRecord& r)
{
  char kind[32];
  unsigned long long in, out, calls, waits;
  int ms;
  if (sscanf(line.c_str(), "%31s %d %llu %llu %llu %llu", kind, &ms, &in, &out, &calls, &waits) != 6)
    return false;
  r.Kind = kind;
  r.Ms = ms;
  r.BytesIn = in;
  r.BytesOut = out;
  r.WriteCalls = calls;
  r.Waits = waits;
  return true;
}

static pid_t StartChild(const TRunOptions& options, int& master, int& trace)
{
  struct termios t = BbsTermios();
  struct winsize ws;
  memset(&ws, 0, sizeof ws);
  ws.ws_col = options.Cols;
  ws.ws_row = options.Rows;
  int slave;
  if (openpty(&master, &slave, nullptr, &t, &ws) != 0)
    return -1;
  int pipeFds[2];
  if (pipe(pipeFds) != 0)
    return -1;
  std::vector<std::string> argv;
  if (!options.Emulator.empty())
    argv.push_back(options.Emulator);
  argv.push_back(options.Program);
  argv.insert(argv.end(), options.Args.begin(), options.Args.end());

  StartTime = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    dup2(pipeFds[1], kTraceFd);
    for (int fd = kTraceFd + 1; fd < 1024; fd++)
      close(fd);
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0)
      _exit(126);
    setenv("BRENNICK_TRACE", std::to_string(kTraceFd).c_str(), 1);
    setenv("BRENNICK_PAUSE_PERCENT", "0", 1);
    setenv("BRENNICK_SEED", std::to_string(options.Seed).c_str(), 1);
    if (options.Utf8)
      setenv("BRENNICK_CHARSET", "utf8", 1);
    else
      unsetenv("BRENNICK_CHARSET");
    setenv("TERM", "ansi", 1);
    std::vector<char*> cargs;
    for (std::string& a : argv)
      cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp(cargs[0], cargs.data());
    _exit(127);
  }
  close(slave);
  close(pipeFds[1]);
  trace = pipeFds[0];
  fcntl(master, F_SETFL, O_NONBLOCK);
  fcntl(trace, F_SETFL, O_NONBLOCK);
  return pid;
}

static void WriteKeys(int master, const std::string& keys)
{
  size_t done = 0;
  while (done < keys.size()) {
    ssize_t n = write(master, keys.data() + done, keys.size() - done);
    if (n > 0)
      done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return;
    else
      usleep(1000);
  }
}

bool RunProgram(const TRunOptions& options, const std::vector<TStep>& steps,
                const std::string& firstScene, TRun& run)
{
  run = TRun{};
  int master = -1, trace = -1;
  pid_t pid = StartChild(options, master, trace);
  if (pid <= 0)
    return false;
  VTerm* vt = VtOpen(options.Cols, options.Rows);
  std::vector<std::pair<size_t, std::string>> sceneStarts = {{0, firstScene}};
  std::string traceText;
  size_t answered = 0;  // trace records already answered with a step
  bool idling = false;
  double idleUntil = 0, idleCpu0 = 0, idleWall0 = 0;
  int status = 0;

  for (;;) {
    if (!run.Exited && ElapsedMs() > options.TimeoutMs) {
      kill(pid, SIGKILL);
      run.TimedOut = true;
    }
    struct pollfd p[2] = {{master, POLLIN, 0}, {trace, POLLIN, 0}};
    int wait = 20;
    if (idling)
      wait = std::max(0, std::min(wait, static_cast<int>(idleUntil - ElapsedMs())));
    poll(p, 2, wait);

    bool masterDone = master < 0;
    if (master >= 0) {
      char buf[65536];
      ssize_t n;
      while ((n = read(master, buf, sizeof buf)) > 0) {
        run.Chunks.push_back({run.Output.size(), ElapsedMs()});
        std::string bytes(buf, n);
        run.Output += bytes;
        VtFeed(vt, bytes, !options.Utf8);
      }
      std::string replies = VtTakeReplies(vt);
      if (options.AnswerCursorQuery && !replies.empty())
        WriteKeys(master, replies);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
        masterDone = true;  // the door has closed the terminal
    }
    bool traceDone = trace < 0;
    if (trace >= 0) {
      char buf[4096];
      ssize_t n;
      while ((n = read(trace, buf, sizeof buf)) > 0)
        traceText.append(buf, n);
      size_t nl;
      while ((nl = traceText.find('\n')) != std::string::npos) {
        TTraceRecord r;
        if (ParseRecord(traceText.substr(0, nl), r)) {
          r.AtMs = ElapsedMs();
          run.Trace.push_back(r);
        }
        traceText.erase(0, nl + 1);
      }
      if (n == 0)
        traceDone = true;
    }
    if (!run.Exited && waitpid(pid, &status, WNOHANG) == pid) {
      run.Exited = true;
      run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (run.Exited && (masterDone || master < 0) && traceDone)
      break;
    if (run.Exited)
      continue;

    // A key wait whose frame has come in whole is answered with the next step.
    if (answered < run.Trace.size()) {
      const TTraceRecord& last = run.Trace.back();
      if (last.Kind != "key") {
        answered = run.Trace.size();
        continue;
      }
      if (run.Output.size() < last.BytesOut)
        continue;
      if (run.StepsDone >= static_cast<int>(steps.size())) {
        close(master);  // no more steps: the caller hangs up
        master = -1;
        answered = run.Trace.size();
        continue;
      }
      const TStep& step = steps[run.StepsDone];
      if (step.IdleMs > 0 && !idling && run.IdleCpuMs < 0) {
        idling = true;
        idleWall0 = ElapsedMs();
        idleUntil = idleWall0 + step.IdleMs;
        idleCpu0 = CpuMs(pid);
        continue;
      }
      if (idling) {
        if (ElapsedMs() < idleUntil)
          continue;
        idling = false;
        run.IdleCpuMs = CpuMs(pid) - idleCpu0;
        run.IdleWallMs = ElapsedMs() - idleWall0;
      }
      sceneStarts.push_back({run.Trace.size(), step.Scene});
      if (step.Keys.empty()) {
        close(master);  // a step with no keys: the caller hangs up
        master = -1;
      } else {
        WriteKeys(master, step.Keys);
      }
      run.StepsDone++;
      answered = run.Trace.size();
    }
  }
  if (master >= 0)
    close(master);
  close(trace);
  VtClose(vt);

  size_t frames = run.Trace.size() + 1;
  run.FrameScene.assign(frames, firstScene);
  for (size_t i = 0; i < sceneStarts.size(); i++) {
    size_t end = i + 1 < sceneStarts.size() ? sceneStarts[i + 1].first : frames;
    for (size_t f = sceneStarts[i].first; f < end && f < frames; f++)
      run.FrameScene[f] = sceneStarts[i].second;
  }
  return true;
}

double ArrivalMs(const TRun& run, size_t end)
{
  if (end == 0)
    return 0;
  for (const TChunk& c : run.Chunks) {
    size_t chunkEnd = &c == &run.Chunks.back() ? run.Output.size() : (&c + 1)->From;
    if (end <= chunkEnd)
      return c.AtMs;
  }
  return run.Chunks.empty() ? 0 : run.Chunks.back().AtMs;
}
