// brennick_bench: what reaches the caller's terminal, scene by scene.
//
// Runs the door (build/native/brennick unless told otherwise) in a test
// installation of its own under a pseudo-terminal, with no pauses, a fixed
// seed, a door32.sys and a scripted game; cuts the stream into frames at
// the console layer's waits (BRENNICK_TRACE), replays each frame through
// libvterm and sets its bytes against the least the change on the screen
// needs. Also measures the CPU of a door idle in the menu and the time to
// the first screen. Paints the same screens with ncurses, its peer, and
// plays the first draw at the normal pace for the paced picture's writes.
// Prints a table and writes the figures as JSON.
//
// The parts: bench/run.* (the door under the test kit's pty runner),
// bench/scenes.* (the script, the frames and the scenes), bench/report.*
// (the goals, the table and the JSON), bench/bound.* (the lower bound),
// bench/compare.* and bench/peer.* (the door against ncurses, painted by
// bench/curses_peer.cpp from a file of bench/pictures.*).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/testing/tempdir.h"
#include "bench/compare.h"
#include "bench/report.h"
#include "bench/run.h"
#include "bench/scenes.h"
#include "tests/kit/install.h"

namespace fs = std::filesystem;

#ifndef BENCH_DEFAULT_PROGRAM
#define BENCH_DEFAULT_PROGRAM "build/native/brennick"
#endif
#ifndef BENCH_PEER_PROGRAM
#define BENCH_PEER_PROGRAM ""
#endif

// ---- Options ------------------------------------------------------------------

struct TOptions {
  std::string Program = BENCH_DEFAULT_PROGRAM;
  std::string Json = "bench.json";
  std::string Emulator;
  std::string Peer = BENCH_PEER_PROGRAM;  // empty: no ncurses columns
  long Seed = -1;                         // -1: search for one that earns a reward picture
  int StartRuns = 5;
  int IdleMs = 10000;
  bool Utf8 = false;
  bool Frames = false;
  int Frame = -1;  // one frame's bytes shown whole
  bool Keep = false;
  bool PeerRep = false;  // ncurses may use the terminal's repeat
};

static void Usage()
{
  printf(
      "usage: brennick_bench [PROGRAM] [--json PATH] [--seed N] [--emulator CMD]\n"
      "                      [--start-runs N] [--idle-seconds N] [--utf8] [--frames] [--frame N]\n"
      "                      [--keep] [--peer PATH | --no-peer] [--peer-rep]\n"
      "PROGRAM defaults to %s; it and its files/, images/ and brennick.ini\n"
      "are laid out as a test installation in a temporary directory.\n",
      BENCH_DEFAULT_PROGRAM);
}

static bool ParseOptions(int argc, char** argv, TOptions& o)
{
  for (int i = 1; i < argc; i++) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--json")
      o.Json = value();
    else if (a == "--seed")
      o.Seed = atol(value().c_str());
    else if (a == "--emulator")
      o.Emulator = value();
    else if (a == "--start-runs")
      o.StartRuns = std::max(1, atoi(value().c_str()));
    else if (a == "--idle-seconds")
      o.IdleMs = std::max(1, atoi(value().c_str())) * 1000;
    else if (a == "--utf8")
      o.Utf8 = true;
    else if (a == "--frames")
      o.Frames = true;
    else if (a == "--frame")
      o.Frame = atoi(value().c_str());
    else if (a == "--keep")
      o.Keep = true;
    else if (a == "--peer")
      o.Peer = value();
    else if (a == "--no-peer")
      o.Peer.clear();
    else if (a == "--peer-rep")
      o.PeerRep = true;
    else if (a == "--help" || a == "-h" || (!a.empty() && a[0] == '-'))
      return false;
    else
      o.Program = a;
  }
  return true;
}

// ---- The test installation ------------------------------------------------------

// The program and its data in a fresh directory, with a door32.sys that
// names the caller, so every run starts from the same score file.
static bool MakeInstallation(const std::string& program, const fs::path& dir)
{
  if (dir.empty() || !MakeInstall(dir, program))
    return false;
  WriteFile(dir / "door32.sys",
            "2\r\n5\r\n38400\r\nBench BBS 1.0\r\n1\r\nBench "
            "Tester\r\nBencher\r\n100\r\n60\r\n1\r\n1\r\n");
  return true;
}

// Back to a fresh installation: no score file, no packets.
static void ResetInstallation(const fs::path& dir)
{
  std::error_code ec;
  fs::remove(dir / "brennick.dat", ec);
  fs::remove_all(dir / "in", ec);
  fs::remove_all(dir / "out", ec);
}

// ---- Start-up ---------------------------------------------------------------------

static TTiming TimeStart(TRunOptions o, bool answer, int runs, const fs::path& dir)
{
  TTiming t;
  o.AnswerCursorQuery = answer;
  o.TimeoutMs = 20000;
  for (int i = 0; i < runs; i++) {
    ResetInstallation(dir);
    TRun run;
    if (!RunProgram(o, {}, "start-up", run))
      continue;
    double ms = FirstScreenMs(run, o);
    if (ms >= 0)
      t.Ms.push_back(ms);
  }
  return t;
}

// ---- Main -------------------------------------------------------------------------------

int main(int argc, char** argv)
{
  TOptions o;
  if (!ParseOptions(argc, argv, o)) {
    Usage();
    return 2;
  }
  if (access(o.Program.c_str(), X_OK) != 0) {
    fprintf(stderr, "brennick_bench: no program at %s\n", o.Program.c_str());
    return 2;
  }
  TTempDir temp("brennick-bench");
  temp.Keep = o.Keep;
  const fs::path dir = temp.Path;
  if (!MakeInstallation(o.Program, dir)) {
    fprintf(stderr, "brennick_bench: cannot make a test installation\n");
    return 2;
  }

  TResults r;
  r.Program = o.Program;
  r.Utf8 = o.Utf8;
  if (o.Seed >= 0) {
    r.Seed = static_cast<uint32_t>(o.Seed);
    r.HeldMask = RewardHoldOf(r.Seed);
  } else {
    r.Seed = FindRewardSeed(1, &r.HeldMask);
    if (r.HeldMask < 0) {
      r.HeldMask = 1;
      r.Seed = 1;
    }
  }

  TRunOptions ro;
  ro.Program = (dir / "brennick").string();
  ro.Args = {(dir / "door32.sys").string()};
  ro.Emulator = o.Emulator;
  ro.WorkDir = dir.string();
  ro.Seed = r.Seed;
  ro.Utf8 = o.Utf8;
  if (!o.Emulator.empty())
    ro.TimeoutMs *= 5;

  // The scripted game.
  ResetInstallation(dir);
  std::vector<TStep> script = GameScript(r.HeldMask);
  TRun run;
  if (!RunProgram(ro, script, "start-up", run)) {
    fprintf(stderr, "brennick_bench: cannot start %s\n", ro.Program.c_str());
    return 2;
  }
  std::vector<TFrame> frames = Replay(run, ro);
  SplitDraw(frames);
  r.Scenes = SumScenes(frames);
  r.Finished = run.StepsDone == static_cast<int>(script.size()) && run.Exited && !run.TimedOut;
  r.ExitCode = run.ExitCode;
  if (o.Frames)
    PrintFrames(frames);
  if (o.Frame >= 0 && o.Frame < static_cast<int>(frames.size()))
    printf("frame %d:\n%s\n\n", o.Frame,
           Visible(frames[o.Frame].Text, std::string::npos - 8).c_str());

  // The same screens painted by ncurses, which here paints CP437 only, and
  // by the reference.
  std::string peer = o.Utf8 ? "" : o.Peer;
  if (o.Utf8)
    r.PeerNote = "no ncurses peer for a UTF-8 terminal";
  else if (o.Peer.empty())
    r.PeerNote = "built without the ncurses peer (libncurses-dev)";
  r.Pictures = ComparePictures(peer, frames, dir, o.PeerRep, o.Utf8);
  r.Keys = CompareKeyFrames(peer, frames, dir, o.PeerRep, o.Utf8);

  // The first draw again at the normal pace, for the paced picture.
  ResetInstallation(dir);
  TRun paced;
  TRunOptions po = ro;
  po.PausePercent = 100;
  if (RunProgram(po, DrawScript(r.HeldMask), "start-up", paced)) {
    std::vector<TFrame> pacedFrames = Replay(paced, po);
    SplitDraw(pacedFrames);
    r.Paced = PacedPicture(paced, pacedFrames);
  }

  // Idle in the menu, then the caller hangs up.
  ResetInstallation(dir);
  TRun idle;
  TRunOptions io = ro;
  io.TimeoutMs += o.IdleMs;
  if (RunProgram(io, {TStep{"", "idle", o.IdleMs}}, "start-up", idle)) {
    r.IdleCpuMs = idle.IdleCpuMs;
    r.IdleWallMs = idle.IdleWallMs;
  }

  r.StartAnswered = TimeStart(ro, true, o.StartRuns, dir);
  r.StartSilent = TimeStart(ro, false, o.StartRuns, dir);

  std::vector<TGoal> goals = CheckGoals(r);
  PrintTable(r, goals);
  WriteJson(r, goals, o.Json);
  printf("\nfigures written to %s\n", o.Json.c_str());
  if (o.Keep)
    printf("test installation kept in %s\n", dir.c_str());
  return 0;
}
