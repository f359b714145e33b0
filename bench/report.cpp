/*
 * Judges the benchmark's results against fixed limits and presents them as text tables, a frame
 * listing and JSON. CheckGoals turns the results into a list of goals, each with a verdict and a
 * detail, and leaves the ncurses and pacing ones to PeerGoals. The caller passes that list to
 * PrintTable and WriteJson, so both show the same verdicts. Figures that could not be taken are
 * carried along as -1, a false flag or a note, and the goals and printers test for these rather
 * than treat them as good results.
 */
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

// The goals.
static const double kMaxReferenceRatio = 1.02;  // the whole session against the reference
// The goal texts in CheckGoals and PeerGoals spell these limits out as plain words, so a changed
// limit needs its text changed too.
static const double kMaxIdleCpuMs = 10;
static const double kMaxStartAnsweredMs = 50;
static const double kMaxStartSilentMs = 300;
static const double kMaxPeerRatio = 0.52;       // the whole session against ncurses
static const double kMaxPeerSceneRatio = 0.75;  // any one scene but the exit
static const double kMaxPeerKeyRatio = 0.55;    // key-to-quiet frames
// The exit: the door's clear, "\e[0m\e[H\e[2J", against ncurses's "\e[H\e[J"
// with its colours already put back.
static const char kExitScene[] = "exit";
static const double kMaxPacedWritesPerSecond = 60;
static const double kMaxPacedWaitsPerWrite = 3;

double TTiming::Median() const
{
  // No samples give -1, which no real duration can be. Max does the same, and the start goals rely
  // on it to fail when nothing was timed.
  if (Ms.empty())
    return -1;
  std::vector<double> v = Ms;
  std::sort(v.begin(), v.end());
  // For an even count this is the upper of the two middle values: 10, 20, 30, 40 gives 30. Sorting
  // a copy keeps Ms in the order of the runs, as the JSON lists it.
  return v[v.size() / 2];
}

double TTiming::Max() const
{
  return Ms.empty() ? -1 : *std::max_element(Ms.begin(), Ms.end());
}

// Escapes the quote and the backslash only, so the text passed in must hold no control characters.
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
  // Three decimals are for display; goals compare the unrounded value. A ratio of 0.5204 therefore
  // prints as 0.520 and still misses a limit of 0.52.
  snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// Why a comparison has no figures; empty when it has.
static std::string Missing(const TResults& r, const TComparison& c)
{
  // The note about the whole peer takes precedence over the comparison's own error, as it explains
  // both comparisons at once.
  if (c.Ran)
    return "";
  return "not measured: " + (r.PeerNote.empty() ? c.Error : r.PeerNote);
}

static void PeerGoals(const TResults& r, std::vector<TGoal>& goals)
{
  const TComparison& p = r.Pictures;
  std::string missing = Missing(r, p);
  double worst = 0;
  std::string worstName;
  // Scenes in which neither side sent a byte have no meaningful ratio and are passed over. If no
  // scene is left, worst stays 0 and the name empty.
  for (const TPeerScene& s : p.Scenes)
    if (s.Name != kExitScene && s.Door + s.Peer > 0 && PeerRatio(s.Door, s.Peer) > worst) {
      worst = PeerRatio(s.Door, s.Peer);
      worstName = s.Name;
    }
  // Ran is tested in each of the ncurses goals, because counts of zero from a comparison that did
  // not run would otherwise pass as a perfect result. The detail then gives the reason in place of
  // a figure.
  goals.push_back({"ncurses shows every picture as the door did", p.Ran && p.Wrong == 0,
                   missing.empty()
                       ? std::to_string(p.Wrong) + " of " + std::to_string(p.Pictures) + " differ"
                       : missing});
  goals.push_back({"bytes <= 0.52 x ncurses, whole session",
                   p.Ran && PeerRatio(p.Door, p.Peer) <= kMaxPeerRatio,
                   missing.empty() ? Number(PeerRatio(p.Door, p.Peer)) : missing});
  goals.push_back({"bytes <= 0.75 x ncurses, every scene but the exit",
                   p.Ran && worst <= kMaxPeerSceneRatio,
                   missing.empty() ? "worst " + Number(worst) + " (" + worstName + ")" : missing});
  // Keys has its own Ran flag and error, so it can be missing while the picture comparison has
  // figures, or the other way round.
  const TComparison& k = r.Keys;
  goals.push_back({"key-to-quiet bytes <= 0.55 x ncurses painting each key's last picture",
                   k.Ran && PeerRatio(k.Door, k.Peer) <= kMaxPeerKeyRatio,
                   Missing(r, k).empty() ? Number(PeerRatio(k.Door, k.Peer)) : Missing(r, k)});
  // Found plays the part that Ran plays above: without a paced picture both pacing goals are
  // missed and say so.
  goals.push_back({"paced picture <= 60 writes/s at the normal pace",
                   r.Paced.Found && r.Paced.WritesPerSecond() <= kMaxPacedWritesPerSecond,
                   r.Paced.Found
                       ? Number(r.Paced.WritesPerSecond()) + " (" + std::to_string(r.Paced.Writes) +
                             " writes, " + std::to_string(r.Paced.Bytes) + " bytes in " +
                             Number(r.Paced.Ms) + " ms)"
                       : "no paced picture found"});
  goals.push_back({"paced picture <= 3 waits a write",
                   r.Paced.Found && r.Paced.WaitsPerWrite() <= kMaxPacedWaitsPerWrite,
                   r.Paced.Found ? Number(r.Paced.WaitsPerWrite()) + " (" +
                                       std::to_string(r.Paced.Waits) + " waits)"
                                 : "no paced picture found"});
}

std::vector<TGoal> CheckGoals(const TResults& r)
{
  std::vector<TGoal> goals;
  // Starts as met and is lost at the first scene over its limit, but the loop goes on so that the
  // detail names them all, as in "over in: menu, shop". A scene of 3 frames may make 3 write
  // calls, not 4.
  bool writesMet = true;
  std::string writesDetail = "";
  for (const TScene& s : r.Scenes)
    if (s.Writes > static_cast<uint64_t>(s.Frames)) {
      writesMet = false;
      writesDetail += (writesDetail.empty() ? "over in: " : ", ") + s.Name;
    }
  // A frame ends at a wait or, the last one, at the program's end.
  goals.push_back({"write calls <= frames, every scene", writesMet, writesDetail});
  // The reference and bound goals do not look at Ran, since their figures do not depend on ncurses
  // having run.
  const TComparison& p = r.Pictures;
  goals.push_back({"the reference shows every picture as the door did", p.ReferenceWrong == 0,
                   std::to_string(p.ReferenceWrong) + " of " + std::to_string(p.Pictures) +
                       " differ"});
  goals.push_back({"lower bound <= reference, every picture", p.BoundOver == 0,
                   std::to_string(p.BoundOver) + " over"});
  // This goal, like the peer ones, divides the door's bytes by the other side's, so lower is
  // better and 1.02 allows two percent more than the reference.
  goals.push_back({"bytes <= 1.02 x reference, whole session",
                   PeerRatio(p.Door, p.Reference) <= kMaxReferenceRatio,
                   Number(PeerRatio(p.Door, p.Reference))});
  PeerGoals(r, goals);
  // IdleCpuMs starts at -1, so a run that never reached its idle step misses the goal instead of
  // passing with a value below 10.
  goals.push_back({"idle CPU < 10 ms in 10 s", r.IdleCpuMs >= 0 && r.IdleCpuMs < kMaxIdleCpuMs,
                   Number(r.IdleCpuMs) + " ms in " + Number(r.IdleWallMs / 1000) + " s"});
  // The slowest run decides, not the median: times of 20, 22 and 60 ms miss the 50 ms limit
  // although the median is 22. The median is shown for comparison only.
  goals.push_back(
      {"first screen < 50 ms, answering terminal",
       r.StartAnswered.Max() >= 0 && r.StartAnswered.Max() < kMaxStartAnsweredMs,
       "median " + Number(r.StartAnswered.Median()) + " ms, max " + Number(r.StartAnswered.Max())});
  goals.push_back(
      {"first screen < 300 ms, silent terminal",
       r.StartSilent.Max() >= 0 && r.StartSilent.Max() < kMaxStartSilentMs,
       "median " + Number(r.StartSilent.Median()) + " ms, max " + Number(r.StartSilent.Max())});
  return goals;
}

static std::string RatioText(double ratio)
{
  char text[16];
  // Ratios from 1e9 up stand for a division without a usable divisor. Cutting them off here also
  // keeps the longest number within the 16 bytes.
  if (ratio >= 1e9)
    snprintf(text, sizeof text, "inf");
  else
    snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

static void PrintPeerTable(const char* title, const TComparison& c, const TResults& r)
{
  printf("\n%s:\n", title);
  // The table follows even without ncurses figures, because the door, reference and bound columns
  // still hold.
  if (!c.Ran)
    printf("  ncurses %s\n", Missing(r, c).c_str());
  printf("%-27s %5s %7s %7s %7s %7s %6s %6s\n", "scene", "pics", "door", "ncurses", "refer",
         "bound", "d/nc", "d/ref");
  // Shared by the scenes and the total so that their columns line up. The temporary strings behind
  // the c_str() calls live until the printf statement ends, so they must stay inside its argument
  // list.
  auto row = [&](const std::string& name, int pictures, uint64_t door, uint64_t peer,
                 uint64_t ref, int64_t bound) {
    printf("%-27s %5d %7llu %7s %7llu %7lld %6s %6s\n", name.c_str(), pictures,
           static_cast<unsigned long long>(door),
           c.Ran ? std::to_string(peer).c_str() : "-", static_cast<unsigned long long>(ref),
           static_cast<long long>(bound), c.Ran ? RatioText(PeerRatio(door, peer)).c_str() : "-",
           RatioText(PeerRatio(door, ref)).c_str());
  };
  for (const TPeerScene& s : c.Scenes)
    row(s.Name, s.Pictures, s.Door, s.Peer, s.Reference, s.Bound);
  row("whole session", c.Pictures, c.Door, c.Peer, c.Reference, c.Bound);
  // Only the first differing picture is described, and the text is printed without a newline of
  // its own after it.
  if (c.Wrong > 0)
    printf("ncurses showed %d of %d pictures otherwise; the first:\n%s", c.Wrong, c.Pictures,
           c.FirstWrong.c_str());
  if (c.ReferenceWrong > 0)
    printf("the reference showed %d of %d pictures otherwise; the first:\n%s", c.ReferenceWrong,
           c.Pictures, c.ReferenceFirstWrong.c_str());
}

void PrintTable(const TResults& r, const std::vector<TGoal>& goals)
{
  printf("brennick_bench: %s, seed %u (holding mask %d), %s\n\n", r.Program.c_str(), r.Seed,
         r.HeldMask, r.Utf8 ? "UTF-8" : "CP437");
  printf("%-28s %7s %6s %7s %9s %9s %9s %7s\n", "scene", "frames", "waits", "writes", "bytes",
         "literal", "bound", "ratio");
  // The casts match the %llu and %lld formats on platforms where the 64-bit types are plain long.
  for (const TScene& s : r.Scenes) {
    printf("%-28s %7d %6d %7llu %9llu %9llu %9lld %7s\n", s.Name.c_str(), s.Frames, s.Waits,
           static_cast<unsigned long long>(s.Writes), static_cast<unsigned long long>(s.Bytes),
           static_cast<unsigned long long>(s.Literal), static_cast<long long>(s.Bound),
           RatioText(Ratio(s)).c_str());
  }
  // Both comparisons use the same layout; for the second, each picture is the last one after a
  // key, so its counts are not comparable with the first table's.
  PrintPeerTable("every picture", r.Pictures, r);
  PrintPeerTable("key to quiet (ncurses and the reference paint the last picture)", r.Keys, r);
  printf("\nrun %s, exit code %d\n", r.Finished ? "finished" : "did NOT finish the script",
         r.ExitCode);
  if (r.Paced.Found)
    printf(
        "paced reward picture at the normal pace: %llu writes, %llu bytes in %.0f ms: %.1f "
        "writes/s\n",
        static_cast<unsigned long long>(r.Paced.Writes),
        static_cast<unsigned long long>(r.Paced.Bytes), r.Paced.Ms, r.Paced.WritesPerSecond());
  printf("idle in the menu: %.3f ms CPU in %.1f s\n", r.IdleCpuMs, r.IdleWallMs / 1000);
  printf("first screen, answering terminal: median %.1f ms, max %.1f ms (%zu runs)\n",
         r.StartAnswered.Median(), r.StartAnswered.Max(), r.StartAnswered.Ms.size());
  printf("first screen, silent terminal:    median %.1f ms, max %.1f ms (%zu runs)\n\n",
         r.StartSilent.Median(), r.StartSilent.Max(), r.StartSilent.Ms.size());
  // Verdicts are printed as they were handed in and nothing is judged again here. A goal without
  // detail loses its colon too.
  for (const TGoal& g : goals)
    printf("%-4s %s%s%s\n", g.Met ? "met" : "MISS", g.Text.c_str(), g.Detail.empty() ? "" : ": ",
           g.Detail.c_str());
}

void WriteJson(const TResults& r, const std::vector<TGoal>& goals, const std::string& path)
{
  // The JSON is put together by hand, so the separators are part of the string pieces: a new field
  // has to bring its own leading comma.
  std::ofstream out(path);
  out << "{\n  \"program\": " << JsonText(r.Program) << ",\n  \"seed\": " << r.Seed
      << ",\n  \"held_mask\": " << r.HeldMask
      << ",\n  \"charset\": " << JsonText(r.Utf8 ? "utf8" : "cp437")
      << ",\n  \"finished\": " << (r.Finished ? "true" : "false")
      << ",\n  \"exit_code\": " << r.ExitCode << ",\n  \"scenes\": [\n";
  // The comma follows each scene but the last, since JSON allows no trailing one. A ratio of 1e9
  // or more becomes null, as JSON has no infinity.
  for (size_t i = 0; i < r.Scenes.size(); i++) {
    const TScene& s = r.Scenes[i];
    out << "    {\"name\": " << JsonText(s.Name) << ", \"frames\": " << s.Frames
        << ", \"waits\": " << s.Waits << ", \"write_calls\": " << s.Writes
        << ", \"bytes\": " << s.Bytes << ", \"literal_bytes\": " << s.Literal
        << ", \"lower_bound\": " << s.Bound
        << ", \"ratio\": " << (Ratio(s) >= 1e9 ? "null" : Number(Ratio(s))) << "}"
        << (i + 1 < r.Scenes.size() ? "," : "") << "\n";
  }
  // Builds one comparison as an object. The ratio is null when ncurses did not run, but the byte
  // counts are written regardless, so a reader has to check "ran" before using the ncurses ones.
  auto peer = [](const TComparison& c) {
    std::string s =
        "{\"ran\": " + std::string(c.Ran ? "true" : "false") +
        ", \"pictures\": " + std::to_string(c.Pictures) +
        ", \"wrong\": " + std::to_string(c.Wrong) + ", \"door_bytes\": " + std::to_string(c.Door) +
        ", \"ncurses_bytes\": " + std::to_string(c.Peer) +
        ", \"reference_bytes\": " + std::to_string(c.Reference) +
        ", \"reference_wrong\": " + std::to_string(c.ReferenceWrong) +
        ", \"lower_bound\": " + std::to_string(c.Bound) + ", \"ratio\": " + (c.Ran ? Number(PeerRatio(c.Door, c.Peer)) : "null") + ", \"scenes\": [";
    for (size_t i = 0; i < c.Scenes.size(); i++) {
      const TPeerScene& p = c.Scenes[i];
      s += std::string(i ? ", " : "") + "{\"name\": " + JsonText(p.Name) +
           ", \"pictures\": " + std::to_string(p.Pictures) +
           ", \"door_bytes\": " + std::to_string(p.Door) +
           ", \"ncurses_bytes\": " + std::to_string(p.Peer) +
           ", \"reference_bytes\": " + std::to_string(p.Reference) +
           ", \"lower_bound\": " + std::to_string(p.Bound) + "}";
    }
    return s + "]}";
  };
  // Writes the single samples in run order, so a reader can work out other statistics than the
  // median and maximum. No samples give an empty list.
  auto list = [](const TTiming& t) {
    std::string s = "[";
    for (size_t i = 0; i < t.Ms.size(); i++)
      s += (i ? ", " : "") + Number(t.Ms[i]);
    return s + "]";
  };
  // Times not measured go out as -1.000, not null, so a reader must treat negative values as
  // missing.
  out << "  ],\n  \"ncurses_pictures\": " << peer(r.Pictures)
      << ",\n  \"ncurses_key_frames\": " << peer(r.Keys)
      << ",\n  \"paced_picture\": {\"found\": " << (r.Paced.Found ? "true" : "false")
      << ", \"writes\": " << r.Paced.Writes << ", \"bytes\": " << r.Paced.Bytes
      << ", \"ms\": " << Number(r.Paced.Ms)
      << ", \"writes_per_second\": " << Number(r.Paced.WritesPerSecond())
      << ", \"waits\": " << r.Paced.Waits
      << ", \"waits_per_write\": " << Number(r.Paced.WaitsPerWrite()) << "}"
      << ",\n  \"idle_cpu_ms\": " << Number(r.IdleCpuMs)
      << ",\n  \"idle_seconds\": " << Number(r.IdleWallMs / 1000)
      << ",\n  \"first_screen_ms_answering\": {\"median\": " << Number(r.StartAnswered.Median())
      << ", \"max\": " << Number(r.StartAnswered.Max()) << ", \"runs\": " << list(r.StartAnswered)
      << "},\n  \"first_screen_ms_silent\": {\"median\": " << Number(r.StartSilent.Median())
      << ", \"max\": " << Number(r.StartSilent.Max()) << ", \"runs\": " << list(r.StartSilent)
      << "},\n  \"goals\": [\n";
  for (size_t i = 0; i < goals.size(); i++)
    out << "    {\"goal\": " << JsonText(goals[i].Text)
        << ", \"met\": " << (goals[i].Met ? "true" : "false")
        << ", \"detail\": " << JsonText(goals[i].Detail) << "}" << (i + 1 < goals.size() ? "," : "")
        << "\n";
  out << "  ]\n}\n";
}

// A frame's bytes with the controls shown, for reading.
std::string Visible(const std::string& text, size_t max)
{
  std::string s;
  // The limit counts characters written, not bytes read, and is tested before each byte. An escape
  // is never split, so the result may pass the limit by up to three: with max 4, "abc" and a byte
  // 1 give abc\x01 and then the dots.
  for (size_t i = 0; i < text.size() && s.size() < max; i++) {
    // Without the unsigned cast, bytes from 0x80 up could be negative where char is signed, and
    // %02X would print more than two digits.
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

void PrintFrames(const std::vector<TFrame>& frames)
{
  printf("%5s %-28s %-8s %6s %6s %7s %7s %7s %9s\n", "frame", "scene", "wait", "ms", "writes",
         "bytes", "literal", "bound", "done ms");
  for (size_t i = 0; i < frames.size(); i++) {
    const TFrame& f = frames[i];
    // Each frame takes two lines, its figures and then the start of its bytes. Since Visible turns
    // line breaks into escapes, the bytes cannot break the listing or act on the terminal.
    printf("%5zu %-28s %-8s %6d %6llu %7llu %7llu %7lld %9.1f\n", i, f.Scene.c_str(),
           f.Kind.c_str(), f.Ms, static_cast<unsigned long long>(f.Writes),
           static_cast<unsigned long long>(f.Bytes), static_cast<unsigned long long>(f.Literal),
           static_cast<long long>(f.Bound), f.DoneMs);
    printf("      %s\n", Visible(f.Text, 160).c_str());
  }
  printf("\n");
}
