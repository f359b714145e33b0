/*
 * Writes the key scripts for a session and turns the recorded run into figures. Replay feeds the
 * output to a terminal, cut into frames at the trace records, and sets a bound for each from the
 * screens before and after it. SplitDraw then renames the frames of the draw in place, so it has
 * to run before PacedPicture, which looks for the picture's scene name, and before SumScenes if
 * the picture is to have a row of its own.
 */
#include "bench/scenes.h"

#include <algorithm>
#include <map>

#include "bench/bound.h"
#include "game/play.h"
#include "term/testing/keybytes.h"
#include "tests/kit/replay.h"
#include "tests/kit/vt.h"

// ---- A seed that earns a picture ---------------------------------------------

// A first draw that reaches the first picture and stops short of the second.
static bool OnePicture(int32_t payout)
{
  return payout >= ImageTarget(0) && payout < ImageTarget(1);
}

// Tries up to a million seeds, each with the 31 holds that keep at least one card. Success shows
// in *mask, not in the result, since 0 could be a seed too. from must be below 4293967296, where
// the loop's limit would wrap and nothing would be tried.
uint32_t FindRewardSeed(uint32_t from, int* mask)
{
  for (uint32_t s = from; s < from + 1000000; s++) {
    std::vector<int32_t> pay = PayoutsOfHolds(s, kModeArcade, {});
    for (int m = 1; m < 32; m++)
      if (OnePicture(pay[m])) {
        *mask = m;
        return s;
      }
  }
  *mask = -1;
  return 0;
}

// Tests only the lower target, so unlike FindRewardSeed's hold this one may reach the second
// picture too.
int RewardHoldOf(uint32_t seed)
{
  std::vector<int32_t> pay = PayoutsOfHolds(seed, kModeArcade, {});
  for (int m = 1; m < 32; m++)
    if (pay[m] >= ImageTarget(0))
      return m;
  return 1;
}

// ---- The script -----------------------------------------------------------------

static void AddStep(std::vector<TStep>& steps, const std::string& keys, const std::string& scene)
{
  steps.push_back(TStep{keys, scene, 0});
}

// The holds of heldMask from slot 1, down to the draw button, the draw.
static void AddDraw(std::vector<TStep>& s, int heldMask)
{
  // at is the slot the cursor stands on, so each held slot costs only the steps from the last one.
  // A mask of 18 (slots 2 and 5) gives Right, space, three Rights, space, then Down and space.
  int at = 1;
  for (int slot = 1; slot <= 5; slot++) {
    if (!(heldMask & (1 << (slot - 1))))
      continue;
    for (; at < slot; at++)
      AddStep(s, kRight, "hold and draw");
    AddStep(s, " ", "hold and draw");
  }
  AddStep(s, kDown, "hold and draw");
  AddStep(s, " ", "hold and draw");  // the draw, its banner, the picture, the next deal
}

std::vector<TStep> DrawScript(int heldMask)
{
  std::vector<TStep> s;
  AddStep(s, kEnter, "hand dealt");  // Play Arcade
  AddDraw(s, heldMask);
  return s;
}

// The light bar starts on entry 1 after every redraw.
std::vector<TStep> GameScript(int heldMask)
{
  std::vector<TStep> s;
  AddStep(s, kEscape, "menu screen");  // Escape redraws the whole menu
  // Five steps from entry 1 reach entry 6; the three after the next redraw reach entry 4.
  for (int i = 0; i < 5; i++)
    AddStep(s, kDown, "light bar");
  AddStep(s, kEnter, "top scorers");
  AddStep(s, kEnter, "menu screen again");
  for (int i = 0; i < 3; i++)
    AddStep(s, kDown, "light bar");
  AddStep(s, kEnter, "help page");
  AddStep(s, kEnter, "menu screen again");
  AddStep(s, kEnter, "hand dealt");  // Play Arcade
  AddStep(s, "U", "status screen");
  AddStep(s, "x", kRestoreScene);
  AddDraw(s, heldMask);
  AddStep(s, kEscape, "quit question");
  AddStep(s, "Y", "top scorers after the game");
  AddStep(s, kEnter, "menu screen again");
  AddStep(s, kEnd, "light bar");
  AddStep(s, kEnter, "exit");
  return s;
}

// ---- Frames -------------------------------------------------------------------------

std::vector<TFrame> Replay(const TRun& run, const TRunOptions& o)
{
  std::vector<TFrame> frames;
  TVt* vt = VtOpen(o.Cols, o.Rows);
  TScreen before, after;
  VtSnapshot(vt, before);
  TTraceRecord prev;
  size_t at = 0;
  // One pass more than there are records: the last takes the output after the final wait, so
  // FrameScene needs Trace.size() + 1 entries.
  for (size_t i = 0; i <= run.Trace.size(); i++) {
    TFrame f;
    f.Scene = run.FrameScene[i];
    size_t end = run.Output.size();
    if (i < run.Trace.size()) {
      const TTraceRecord& r = run.Trace[i];
      // Skipping leaves prev and at as they are, so no bytes are lost, but a later frame's index
      // no longer matches its record's.
      if (r.Kind == "exit" && i > 0 && run.Trace[i - 1].Kind == "exit" &&
          r.BytesOut == prev.BytesOut)
        continue;  // the exit handler's second, empty flush
      f.Kind = r.Kind;
      f.Ms = r.Ms;
      f.Writes = r.WriteCalls - prev.WriteCalls;
      f.Waits = r.Waits - prev.Waits;
      f.Literal = r.BytesIn - prev.BytesIn;
      end = std::min<size_t>(r.BytesOut, run.Output.size());
      // Trace and output are timed separately; the frame is done at the later of the two.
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
    f.Visible = !ScreenCleared(after);
    f.Screen = after;
    before = after;
    at = end;
    frames.push_back(f);
  }
  VtClose(vt);
  return frames;
}

// The banner ends with its two pauses (2200 and 1000 ms), a picture with a
// pause of 1000 after "ready.ans" and after itself, and the next hand is
// dealt after that.
void SplitDraw(std::vector<TFrame>& frames)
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
  // With pauses of 2200, 1000, 1000 and 1000 in frames 10 to 13 and a key wait in 14, frames 12
  // and 13 become the picture and 14 the next hand. Without a second 1000 ms pause, everything
  // after the banner is the next hand.
  for (int i = bannerEnd + 1; i <= last; i++)
    frames[i].Scene = pictureEnd >= 0 && i <= pictureEnd ? kRewardScene : "next hand dealt";
}

// A stretch ends with a picture frame whose pause is 1000 ms or more, or just before a frame of
// another scene. SplitDraw ends the picture on such a pause, so no stretch is still open after the
// loop.
TPaced PacedPicture(const TRun& run, const std::vector<TFrame>& frames)
{
  TPaced best;
  size_t offset = 0;  // bytes before the frame
  int from = -1;      // first frame of the stretch
  size_t fromOffset = 0;
  for (int i = 0; i < static_cast<int>(frames.size()); i++) {
    const TFrame& f = frames[i];
    bool picture = f.Scene == kRewardScene;
    if (picture && from < 0) {
      from = i;
      fromOffset = offset;
    }
    offset += f.Bytes;
    if (from < 0 || (picture && !(f.Kind == "pause" && f.Ms >= 1000)))
      continue;
    TPaced p;
    p.Found = true;
    const int last = picture ? i : i - 1;
    for (int k = from; k <= last; k++) {
      p.Writes += frames[k].Writes;
      p.Waits += frames[k].Waits;
      p.Bytes += frames[k].Bytes;
    }
    size_t end = picture ? offset : offset - f.Bytes;
    // ArrivalMs takes an end position, so fromOffset + 1 asks for the stretch's first byte.
    if (end > fromOffset)
      p.Ms = ArrivalMs(run, end) - ArrivalMs(run, fromOffset + 1);
    // A stretch without bytes never wins, and of equal ones the first is kept.
    if (p.Bytes > best.Bytes)
      best = p;
    from = -1;
  }
  return best;
}

// ---- Scenes -------------------------------------------------------------------------

double Ratio(const TScene& s)
{
  if (s.Bound > 0)
    return static_cast<double>(s.Bytes) / s.Bound;
  return s.Bytes == 0 ? 1.0 : 1e9;
}

// Frames of one name are summed even when they lie apart, as the light bar's do; scenes keep the
// order of first appearance. The map holds indexes because push_back may move the elements.
std::vector<TScene> SumScenes(const std::vector<TFrame>& frames)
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
    // Counts frames that end in a wait, not the layer's own waits in TFrame.
    if (f.Kind == "key" || f.Kind == "pause" || f.Kind == "command" || f.Kind == "reply")
      s.Waits++;
    s.Bytes += f.Bytes;
    s.Writes += f.Writes;
    s.Literal += f.Literal;
    s.Bound += f.Bound;
  }
  return scenes;
}

// The tail after the last record has an empty Kind and no DoneMs, so it is passed over even if it
// shows something.
double FirstScreenMs(const TRun& run, const TRunOptions& o)
{
  std::vector<TFrame> frames = Replay(run, o);
  for (const TFrame& f : frames)
    if (f.Visible && !f.Kind.empty())
      return f.DoneMs;
  return -1;
}
