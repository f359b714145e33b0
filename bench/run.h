// Runs the door for the benchmark through the test kit's pty runner:
// records every byte it sends with the time it came, and the console
// layer's trace of waits (BRENNICK_TRACE), and answers each key wait with
// the next step of a script.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/pty.h"

// One line of the trace: a wait, with the console's counters after the
// flush that came before it.
struct TTraceRecord {
  std::string Kind;  // "key", "pause", "command", "exit"
  int Ms = 0;        // a pause's length as asked
  uint64_t BytesIn = 0;
  uint64_t BytesOut = 0;
  uint64_t WriteCalls = 0;
  uint64_t Waits = 0;
  double AtMs = 0;  // when the bench read it, from the start
};

struct TRunOptions {
  std::string Program;
  std::vector<std::string> Args;
  std::string Emulator;  // e.g. qemu-arm-static; empty: run it directly
  std::string WorkDir;
  uint32_t Seed = 1;
  bool Utf8 = false;
  bool AnswerCursorQuery = true;
  int Cols = 80;
  int Rows = 25;
  int PausePercent = 0;  // BRENNICK_PAUSE_PERCENT
  int TimeoutMs = 120000;
};

// What the program is given at a key wait.
struct TStep {
  std::string Keys;   // bytes as a terminal sends them
  std::string Scene;  // the scene the frames after it belong to
  int IdleMs = 0;     // first wait this long, measuring the CPU used
};

struct TRun {
  std::string Output;
  std::vector<TChunk> Chunks;
  std::vector<TTraceRecord> Trace;
  // Scene of each frame: frame i ends at Trace[i]; a frame after the last
  // record has the index Trace.size().
  std::vector<std::string> FrameScene;
  int StepsDone = 0;
  bool Exited = false;
  int ExitCode = -1;
  bool TimedOut = false;
  double IdleCpuMs = -1;  // CPU used during the first idle step
  double IdleWallMs = 0;
};

// Runs the program through the steps; frames before the first step belong
// to firstScene. When the steps run out, the terminal is closed (a hangup).
bool RunProgram(const TRunOptions& options, const std::vector<TStep>& steps,
                const std::string& firstScene, TRun& run);

// Milliseconds from the start until Output[0..end) had all arrived.
double ArrivalMs(const TRun& run, size_t end);
