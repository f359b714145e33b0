#include "bench/run.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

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
  if (sscanf(line.c_str(), "%31s %d %llu %llu %llu %llu", kind, &ms, &in, &out, &calls, &waits) !=
      6)
    return false;
  r.Kind = kind;
  r.Ms = ms;
  r.BytesIn = in;
  r.BytesOut = out;
  r.WriteCalls = calls;
  r.Waits = waits;
  return true;
}

// The trace lines that came in whole, each stamped with the time it was read.
static void TakeRecords(std::string& text, TRun& run)
{
  text += TakeTrace();
  size_t nl;
  while ((nl = text.find('\n')) != std::string::npos) {
    TTraceRecord r;
    if (ParseRecord(text.substr(0, nl), r)) {
      r.AtMs = MsSinceStart();
      run.Trace.push_back(r);
    }
    text.erase(0, nl + 1);
  }
}

bool RunProgram(const TRunOptions& options, const std::vector<TStep>& steps,
                const std::string& firstScene, TRun& run)
{
  run = TRun{};
  TPtyOptions pty;
  pty.Cols = options.Cols;
  pty.Rows = options.Rows;
  pty.Utf8 = options.Utf8;
  pty.AnswerCursorQuery = options.AnswerCursorQuery;
  pty.PausePercent = options.PausePercent;
  pty.Env = {"BRENNICK_SEED=" + std::to_string(options.Seed)};
  pty.WorkDir = options.WorkDir;
  pty.Emulator = options.Emulator;
  pty.Trace = true;
  pty.HoldTerminal = false;  // the door alone on its side of the pty, as under a BBS
  if (!StartProgram(options.Program, options.Args, pty))
    return false;
  std::vector<std::pair<size_t, std::string>> sceneStarts = {{0, firstScene}};
  std::string traceText;
  size_t answered = 0;  // trace records already answered with a step
  bool idling = false;
  double idleUntil = 0, idleCpu0 = 0, idleWall0 = 0;

  for (;;) {
    if (!run.Exited && MsSinceStart() > options.TimeoutMs) {
      SignalProgram(SIGKILL);
      run.TimedOut = true;
    }
    int wait = 20;
    if (idling)
      wait = std::max(0, std::min(wait, static_cast<int>(idleUntil - MsSinceStart())));
    ReadOutput(wait);
    TakeRecords(traceText, run);
    if (!run.Exited && !ProgramRunning()) {
      run.Exited = true;
      run.ExitCode = ExitCode();
    }
    if (run.Exited) {
      // All it sent has come in once its trace has ended.
      if (!TraceEnded())
        continue;
      while (ReadOutput(0)) {}
      TakeRecords(traceText, run);
      break;
    }

    // A key wait whose frame has come in whole is answered with the next step.
    if (answered < run.Trace.size()) {
      const TTraceRecord& last = run.Trace.back();
      if (last.Kind != "key") {
        answered = run.Trace.size();
        continue;
      }
      if (ProgramOutput().size() < last.BytesOut)
        continue;
      if (run.StepsDone >= static_cast<int>(steps.size())) {
        Hangup();  // no more steps: the caller hangs up
        answered = run.Trace.size();
        continue;
      }
      const TStep& step = steps[run.StepsDone];
      if (step.IdleMs > 0 && !idling && run.IdleCpuMs < 0) {
        idling = true;
        idleWall0 = MsSinceStart();
        idleUntil = idleWall0 + step.IdleMs;
        idleCpu0 = CpuMs(ProgramPid());
        continue;
      }
      if (idling) {
        if (MsSinceStart() < idleUntil)
          continue;
        idling = false;
        run.IdleCpuMs = CpuMs(ProgramPid()) - idleCpu0;
        run.IdleWallMs = MsSinceStart() - idleWall0;
      }
      sceneStarts.push_back({run.Trace.size(), step.Scene});
      if (step.Keys.empty())
        Hangup();  // a step with no keys: the caller hangs up
      else
        SendKeys(step.Keys);
      run.StepsDone++;
      answered = run.Trace.size();
    }
  }
  run.Output = ProgramOutput();
  run.Chunks = OutputChunks();
  StopProgram();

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
