// brennick_bench: what reaches the caller's terminal, scene by scene.
//
// Runs the door (build/native/brennick unless told otherwise) in a test
// installation of its own under a pseudo-terminal, with no pauses, a fixed
// seed, a door32.sys and a scripted game; cuts the stream into frames at
// the console layer's waits (BRENNICK_TRACE), replays each frame through
// libvterm and sets its bytes against the least the change on the screen
// needs. Also measures the CPU of a door idle in the menu and the time to
// the first screen. Prints a table and writes the figures as JSON.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bound.h"
#include "bench/run.h"
#include "bench/vt.h"
#include "game/cards.h"
#include "base/random.h"

namespace fs = std::filesystem;

#ifndef BENCH_DEFAULT_PROGRAM
#define BENCH_DEFAULT_PROGRAM "build/native/brennick"
#endif

// Keys as a terminal sends them.
static const char kKeyDownSeq[] = "\x1b[B";
static const char kKeyRightSeq[] = "\x1b[C";
static const char kKeyEndSeq[] = "\x1b[F";

// The goals.
static const double kMaxRatio = 1.3;
static const double kMaxRestoreRatio = 1.2;
static const double kMaxIdleCpuMs = 10;
static const double kMaxStartAnsweredMs = 50;
static const double kMaxStartSilentMs = 300;

static const char kRestoreScene[] = "status restore";

// ---- Options ------------------------------------------------------------------

struct TOptions {
  std::string Program = BENCH_DEFAULT_PROGRAM;
  std::string Json = "bench.json";
  std::string Emulator;
  long Seed = -1;  // -1: search for one that earns a reward picture
  int StartRuns = 5;
  int IdleMs = 10000;
  bool Utf8 = false;
  bool Frames = false;
  int Frame = -1;  // one frame's bytes shown whole
  bool Keep = false;
};

static void Usage()
{
  printf("usage: brennick_bench [PROGRAM] [--json PATH] [--seed N] [--emulator CMD]\n"
         "                      [--start-runs N] [--idle-seconds N] [--utf8] [--frames] [--frame N]\n"
         "                      [--keep]\n"
         "PROGRAM defaults to %s; its files/, images/ and brennick.ini are\n"
         "copied with it into a test installation in a temporary directory.\n",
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
static std::string MakeInstallation(const std::string& program)
{
  char dirTemplate[] = "/tmp/brennick-bench-XXXXXX";
  if (!mkdtemp(dirTemplate))
    return "";
  fs::path dir = dirTemplate;
  fs::path source = fs::absolute(program).parent_path();
  std::error_code ec;
  fs::copy_file(program, dir / "brennick", ec);
  if (ec)
    return "";
  fs::permissions(dir / "brennick", fs::perms::owner_all, fs::perm_options::add);
  for (const char* sub : {"files", "images"})
    if (fs::is_directory(source / sub))
      fs::copy(source / sub, dir / sub, fs::copy_options::recursive, ec);
  if (fs::exists(source / "brennick.ini"))
    fs::copy_file(source / "brennick.ini", dir / "brennick.ini", ec);
  std::ofstream drop(dir / "door32.sys", std::ios::binary);
  drop << "2\r\n5\r\n38400\r\nBench BBS 1.0\r\n1\r\nBench Tester\r\nBencher\r\n100\r\n60\r\n1\r\n1\r\n";
  return dir.string();
}

// Back to a fresh installation: no score file, no packets.
static void ResetInstallation(const std::string& dir)
{
  std::error_code ec;
  fs::remove(fs::path(dir) / "brennick.dat", ec);
  fs::remove_all(fs::path(dir) / "in", ec);
  fs::remove_all(fs::path(dir) / "out", ec);
}

// ---- A seed that earns a picture ---------------------------------------------

// The first hand of a game from a given seed, drawn with the given slots
// held, as the game deals it: nothing draws from the generator between the
// seeding and the first shuffle.
static int32_t FirstDrawPayout(uint32_t seed, int heldMask)
{
  Randomize(seed);
  BuildDeck();
  DeckPos = 1;
  ShuffleDeck();
  for (int slot = 1; slot <= 5; slot++)
    Held[slot] = false;
  for (int slot = 1; slot <= 5; slot++)
    DealCard(slot);
  for (int slot = 1; slot <= 5; slot++)
    Held[slot] = heldMask & (1 << (slot - 1));
  for (int slot = 1; slot <= 5; slot++)
    if (!Held[slot])
      DealCard(slot);
  return ScoreHand();
}

// A seed whose first draw, with some cards held, pays 500 to 999: one
// reward picture. Returns the held slots as a mask.
static int FindRewardSeed(uint32_t from, uint32_t& seed)
{
  for (uint32_t s = from; s < from + 1000000; s++)
    for (int mask = 1; mask < 32; mask++) {
      int32_t payout = FirstDrawPayout(s, mask);
      if (payout >= 500 && payout < 1000) {
        seed = s;
        return mask;
      }
    }
  return -1;
}

// ---- The script -----------------------------------------------------------------

static void AddStep(std::vector<TStep>& steps, const std::string& keys, const std::string& scene)
{
  steps.push_back(TStep{keys, scene, 0});
}

// Through the menu, its pages and one game; the light bar starts on entry 1
// after every redraw.
static std::vector<TStep> GameScript(int heldMask)
{
  std::vector<TStep> s;
  AddStep(s, "\x1b", "menu screen");  // Escape redraws the whole menu
  for (int i = 0; i < 5; i++)
    AddStep(s, kKeyDownSeq, "light bar");
  AddStep(s, "\r", "top scorers");
  AddStep(s, "\r", "menu screen again");
  for (int i = 0; i < 3; i++)
    AddStep(s, kKeyDownSeq, "light bar");
  AddStep(s, "\r", "help page");
  AddStep(s, "\r", "menu screen again");
  AddStep(s, "\r", "hand dealt");  // Play Arcade
  AddStep(s, "U", "status screen");
  AddStep(s, "x", kRestoreScene);
  int at = 1;
  for (int slot = 1; slot <= 5; slot++) {
    if (!(heldMask & (1 << (slot - 1))))
      continue;
    for (; at < slot; at++)
      AddStep(s, kKeyRightSeq, "hold and draw");
    AddStep(s, " ", "hold and draw");
  }
  AddStep(s, kKeyDownSeq, "hold and draw");
  AddStep(s, " ", "hold and draw");  // the draw, its banner, the picture, the next deal
  AddStep(s, "\x1b", "quit question");
  AddStep(s, "Y", "top scorers after the game");
  AddStep(s, "\r", "menu screen again");
  AddStep(s, kKeyEndSeq, "light bar");
  AddStep(s, "\r", "exit");
  return s;
}

// ---- Frames -------------------------------------------------------------------------

struct TFrame {
  std::string Scene;
  std::string Kind;  // of the wait that ends it; "" after the last
  int Ms = 0;
  uint64_t Bytes = 0;
  uint64_t Writes = 0;
  uint64_t Literal = 0;
  int64_t Bound = 0;
  bool Visible = false;  // the screen after it is not blank
  double DoneMs = 0;     // when all of it had reached the terminal
  std::string Text;      // its bytes, kept for --frames
};

static bool ScreenBlank(const TScreen& s)
{
  for (const TCell& c : s.Cells)
    if (!SameCell(c, TCell{' ', 7}))
      return false;
  return true;
}

static std::vector<TFrame> Replay(const TRun& run, const TRunOptions& o)
{
  std::vector<TFrame> frames;
  VTerm* vt = VtOpen(o.Cols, o.Rows);
  TScreen before, after;
  VtSnapshot(vt, before);
  TTraceRecord prev;
  size_t at = 0;
  for (size_t i = 0; i <= run.Trace.size(); i++) {
    TFrame f;
    f.Scene = run.FrameScene[i];
    size_t end = run.Output.size();
    if (i < run.Trace.size()) {
      const TTraceRecord& r = run.Trace[i];
      if (r.Kind == "exit" && i > 0 && run.Trace[i - 1].Kind == "exit" && r.BytesOut == prev.BytesOut)
        continue;  // the exit handler's second, empty flush
      f.Kind = r.Kind;
      f.Ms = r.Ms;
      f.Writes = r.WriteCalls - prev.WriteCalls;
      f.Literal = r.BytesIn - prev.BytesIn;
      end = std::min<size_t>(r.BytesOut, run.Output.size());
      f.DoneMs = std::max(r.AtMs, ArrivalMs(run, end));
      prev = r;
    } else if (end == at) {
      break;  // nothing after the last wait
    } else {
      f.Writes = 1;  // unknown: at least one
    }
    f.Bytes = end - at;
    f.Text = run.Output.substr(at, end - at);
    VtFeed(vt, f.Text, !o.Utf8);
    VtTakeReplies(vt);
    VtSnapshot(vt, after);
    f.Bound = LowerBound(before, after, o.Utf8);
    f.Visible = !ScreenBlank(after);
    before = after;
    at = end;
    frames.push_back(f);
  }
  VtClose(vt);
  return frames;
}

// The draw runs on to the next key: the banner ends with its two pauses
// (2200 and 1000 ms), a picture with a pause of 1000 after "ready.ans" and
// after itself, and the next hand is dealt after that.
static void SplitDraw(std::vector<TFrame>& frames)
{
  int first = -1, last = -1;
  for (int i = 0; i < static_cast<int>(frames.size()); i++)
    if (frames[i].Scene == "hold and draw") {
      if (first < 0)
        first = i;
      last = i;
    }
  if (first < 0)
    return;
  int banner = -1;
  for (int i = first; i <= last; i++)
    if (frames[i].Kind == "pause" && frames[i].Ms == 2200) {
      banner = i;
      break;
    }
  if (banner < 0)
    return;
  int bannerEnd = -1, pictureEnd = -1;
  for (int i = banner + 1; i <= last; i++)
    if (frames[i].Kind == "pause" && frames[i].Ms == 1000) {
      if (bannerEnd < 0)
        bannerEnd = i;
      else
        pictureEnd = i;
    }
  if (bannerEnd < 0)
    return;
  for (int i = bannerEnd + 1; i <= last; i++)
    frames[i].Scene = pictureEnd >= 0 && i <= pictureEnd ? "reward picture" : "next hand dealt";
}

// ---- Scenes -------------------------------------------------------------------------

struct TScene {
  std::string Name;
  int Frames = 0;
  int Waits = 0;
  uint64_t Bytes = 0;
  uint64_t Writes = 0;
  uint64_t Literal = 0;
  int64_t Bound = 0;
};

static double Ratio(const TScene& s)
{
  if (s.Bound > 0)
    return static_cast<double>(s.Bytes) / s.Bound;
  return s.Bytes == 0 ? 1.0 : 1e9;
}

static std::vector<TScene> SumScenes(const std::vector<TFrame>& frames)
{
  std::vector<TScene> scenes;
  std::map<std::string, size_t> index;
  for (const TFrame& f : frames) {
    auto it = index.find(f.Scene);
    if (it == index.end()) {
      it = index.emplace(f.Scene, scenes.size()).first;
      scenes.push_back(TScene{f.Scene});
    }
    TScene& s = scenes[it->second];
    s.Frames++;
    if (f.Kind == "key" || f.Kind == "pause" || f.Kind == "command" || f.Kind == "reply")
      s.Waits++;
    s.Bytes += f.Bytes;
    s.Writes += f.Writes;
    s.Literal += f.Literal;
    s.Bound += f.Bound;
  }
  return scenes;
}

// ---- Start-up and idle -----------------------------------------------------------

// Milliseconds to the end of the first frame that shows something; -1 when
// none did before the first key wait.
static double FirstScreenMs(const TRun& run, const TRunOptions& o)
{
  std::vector<TFrame> frames = Replay(run, o);
  for (const TFrame& f : frames)
    if (f.Visible && !f.Kind.empty())
      return f.DoneMs;
  return -1;
}

struct TTiming {
  std::vector<double> Ms;
  double Median() const
  {
    if (Ms.empty())
      return -1;
    std::vector<double> v = Ms;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  double Max() const { return Ms.empty() ? -1 : *std::max_element(Ms.begin(), Ms.end()); }
};

static TTiming TimeStart(TRunOptions o, bool answer, int runs, const std::string& dir)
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

// ---- Report ---------------------------------------------------------------------------

static std::string JsonText(const std::string& s)
{
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

static std::string Number(double v)
{
  char buf[32];
  snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

struct TResults {
  std::string Program;
  uint32_t Seed = 0;
  int HeldMask = 0;
  bool Utf8 = false;
  std::vector<TScene> Scenes;
  int ExitCode = -1;
  bool Finished = false;
  double IdleCpuMs = -1;
  double IdleWallMs = 0;
  TTiming StartAnswered;
  TTiming StartSilent;
};

struct TGoal {
  std::string Text;
  bool Met;
  std::string Detail;
};

static std::vector<TGoal> CheckGoals(const TResults& r)
{
  std::vector<TGoal> goals;
  bool writesMet = true, bytesMet = true;
  std::string writesDetail = "", worst = "";
  double worstRatio = 0;
  for (const TScene& s : r.Scenes) {
    if (s.Writes > static_cast<uint64_t>(s.Frames)) {
      writesMet = false;
      writesDetail += (writesDetail.empty() ? "over in: " : ", ") + s.Name;
    }
    double ratio = Ratio(s);
    if (ratio > worstRatio) {
      worstRatio = ratio;
      worst = s.Name;
    }
    if (ratio > kMaxRatio)
      bytesMet = false;
  }
  // A frame ends at a wait or, the last one, at the program's end.
  goals.push_back({"write calls <= frames, every scene", writesMet, writesDetail});
  goals.push_back({"bytes <= 1.3 x lower bound, every scene", bytesMet,
                   "worst " + Number(worstRatio) + " (" + worst + ")"});
  for (const TScene& s : r.Scenes)
    if (s.Name == kRestoreScene)
      goals.push_back({"status restore <= 1.2 x lower bound", Ratio(s) <= kMaxRestoreRatio, Number(Ratio(s))});
  goals.push_back({"idle CPU < 10 ms in 10 s", r.IdleCpuMs >= 0 && r.IdleCpuMs < kMaxIdleCpuMs,
                   Number(r.IdleCpuMs) + " ms in " + Number(r.IdleWallMs / 1000) + " s"});
  goals.push_back({"first screen < 50 ms, answering terminal",
                   r.StartAnswered.Max() >= 0 && r.StartAnswered.Max() < kMaxStartAnsweredMs,
                   "median " + Number(r.StartAnswered.Median()) + " ms, max " + Number(r.StartAnswered.Max())});
  goals.push_back({"first screen < 300 ms, silent terminal",
                   r.StartSilent.Max() >= 0 && r.StartSilent.Max() < kMaxStartSilentMs,
                   "median " + Number(r.StartSilent.Median()) + " ms, max " + Number(r.StartSilent.Max())});
  return goals;
}

static void PrintTable(const TResults& r, const std::vector<TGoal>& goals)
{
  printf("brennick_bench: %s, seed %u (holding mask %d), %s\n\n", r.Program.c_str(), r.Seed, r.HeldMask,
         r.Utf8 ? "UTF-8" : "CP437");
  printf("%-28s %7s %6s %7s %9s %9s %9s %7s\n", "scene", "frames", "waits", "writes", "bytes", "literal", "bound",
         "ratio");
  for (const TScene& s : r.Scenes) {
    double ratio = Ratio(s);
    char ratioText[16];
    if (ratio >= 1e9)
      snprintf(ratioText, sizeof ratioText, "inf");
    else
      snprintf(ratioText, sizeof ratioText, "%.2f", ratio);
    printf("%-28s %7d %6d %7llu %9llu %9llu %9lld %7s\n", s.Name.c_str(), s.Frames, s.Waits,
           static_cast<unsigned long long>(s.Writes), static_cast<unsigned long long>(s.Bytes),
           static_cast<unsigned long long>(s.Literal), static_cast<long long>(s.Bound), ratioText);
  }
  printf("\nrun %s, exit code %d\n", r.Finished ? "finished" : "did NOT finish the script", r.ExitCode);
  printf("idle in the menu: %.3f ms CPU in %.1f s\n", r.IdleCpuMs, r.IdleWallMs / 1000);
  printf("first screen, answering terminal: median %.1f ms, max %.1f ms (%zu runs)\n", r.StartAnswered.Median(),
         r.StartAnswered.Max(), r.StartAnswered.Ms.size());
  printf("first screen, silent terminal:    median %.1f ms, max %.1f ms (%zu runs)\n\n", r.StartSilent.Median(),
         r.StartSilent.Max(), r.StartSilent.Ms.size());
  for (const TGoal& g : goals)
    printf("%-4s %s%s%s\n", g.Met ? "met" : "MISS", g.Text.c_str(), g.Detail.empty() ? "" : ": ", g.Detail.c_str());
}

static void WriteJson(const TResults& r, const std::vector<TGoal>& goals, const std::string& path)
{
  std::ofstream out(path);
  out << "{\n  \"program\": " << JsonText(r.Program) << ",\n  \"seed\": " << r.Seed
      << ",\n  \"held_mask\": " << r.HeldMask << ",\n  \"charset\": " << JsonText(r.Utf8 ? "utf8" : "cp437")
      << ",\n  \"finished\": " << (r.Finished ? "true" : "false") << ",\n  \"exit_code\": " << r.ExitCode
      << ",\n  \"scenes\": [\n";
  for (size_t i = 0; i < r.Scenes.size(); i++) {
    const TScene& s = r.Scenes[i];
    out << "    {\"name\": " << JsonText(s.Name) << ", \"frames\": " << s.Frames << ", \"waits\": " << s.Waits
        << ", \"write_calls\": " << s.Writes << ", \"bytes\": " << s.Bytes << ", \"literal_bytes\": " << s.Literal
        << ", \"lower_bound\": " << s.Bound << ", \"ratio\": " << (Ratio(s) >= 1e9 ? "null" : Number(Ratio(s)))
        << "}" << (i + 1 < r.Scenes.size() ? "," : "") << "\n";
  }
  auto list = [](const TTiming& t) {
    std::string s = "[";
    for (size_t i = 0; i < t.Ms.size(); i++)
      s += (i ? ", " : "") + Number(t.Ms[i]);
    return s + "]";
  };
  out << "  ],\n  \"idle_cpu_ms\": " << Number(r.IdleCpuMs) << ",\n  \"idle_seconds\": " << Number(r.IdleWallMs / 1000)
      << ",\n  \"first_screen_ms_answering\": {\"median\": " << Number(r.StartAnswered.Median())
      << ", \"max\": " << Number(r.StartAnswered.Max()) << ", \"runs\": " << list(r.StartAnswered)
      << "},\n  \"first_screen_ms_silent\": {\"median\": " << Number(r.StartSilent.Median())
      << ", \"max\": " << Number(r.StartSilent.Max()) << ", \"runs\": " << list(r.StartSilent) << "},\n  \"goals\": [\n";
  for (size_t i = 0; i < goals.size(); i++)
    out << "    {\"goal\": " << JsonText(goals[i].Text) << ", \"met\": " << (goals[i].Met ? "true" : "false")
        << ", \"detail\": " << JsonText(goals[i].Detail) << "}" << (i + 1 < goals.size() ? "," : "") << "\n";
  out << "  ]\n}\n";
}

// A frame's bytes with the controls shown, for reading.
static std::string Visible(const std::string& text, size_t max)
{
  std::string s;
  for (size_t i = 0; i < text.size() && s.size() < max; i++) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    char buf[8];
    if (c == 27)
      s += "\\e";
    else if (c == '\r')
      s += "\\r";
    else if (c == '\n')
      s += "\\n";
    else if (c < 32 || c >= 127) {
      snprintf(buf, sizeof buf, "\\x%02X", c);
      s += buf;
    } else
      s += static_cast<char>(c);
  }
  if (s.size() >= max)
    s += "...";
  return s;
}

static void PrintFrames(const std::vector<TFrame>& frames)
{
  printf("%5s %-28s %-8s %6s %6s %7s %7s %7s\n", "frame", "scene", "wait", "ms", "writes", "bytes", "literal",
         "bound");
  for (size_t i = 0; i < frames.size(); i++) {
    const TFrame& f = frames[i];
    printf("%5zu %-28s %-8s %6d %6llu %7llu %7llu %7lld\n", i, f.Scene.c_str(), f.Kind.c_str(), f.Ms,
           static_cast<unsigned long long>(f.Writes), static_cast<unsigned long long>(f.Bytes),
           static_cast<unsigned long long>(f.Literal), static_cast<long long>(f.Bound));
    printf("      %s\n", Visible(f.Text, 160).c_str());
  }
  printf("\n");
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
  std::string dir = MakeInstallation(o.Program);
  if (dir.empty()) {
    fprintf(stderr, "brennick_bench: cannot make a test installation\n");
    return 2;
  }

  TResults r;
  r.Program = o.Program;
  r.Utf8 = o.Utf8;
  if (o.Seed >= 0) {
    r.Seed = static_cast<uint32_t>(o.Seed);
    for (int mask = 1; mask < 32 && r.HeldMask == 0; mask++)
      if (FirstDrawPayout(r.Seed, mask) >= 500)
        r.HeldMask = mask;
    if (r.HeldMask == 0)
      r.HeldMask = 1;
  } else {
    r.HeldMask = FindRewardSeed(1, r.Seed);
    if (r.HeldMask < 0) {
      r.HeldMask = 1;
      r.Seed = 1;
    }
  }

  TRunOptions ro;
  ro.Program = (fs::path(dir) / "brennick").string();
  ro.Args = {(fs::path(dir) / "door32.sys").string()};
  ro.Emulator = o.Emulator;
  ro.WorkDir = dir;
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
    printf("frame %d:\n%s\n\n", o.Frame, Visible(frames[o.Frame].Text, std::string::npos - 8).c_str());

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
  if (!o.Keep)
    fs::remove_all(dir);
  else
    printf("test installation kept in %s\n", dir.c_str());
  return 0;
}
