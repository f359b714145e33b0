// Fuzzes the import of packets into the score file. The input is a score
// file and a packet, imported by ImportScores on a scratch home directory.
// Input: flags (bits 0-3 the score file's whole records, at most 10; bits
// 4-6 the bytes of a torn record after them; bit 7 a long line in front of
// the packet, of 3840 bytes and the second byte, so that its lines cross
// the reader's buffer), the second byte, the score file, then the packet.
// Whatever the bytes:
// - the only run-time error is the promised one, a score file that ends
//   inside a record when there is a result to rank; it changes nothing;
// - a whole packet (its last line ended) is gone afterwards and nothing
//   else is left behind but the remembered ids; one that is not whole is
//   left as it was and changes nothing;
// - a score file that changed holds ten records: the first of the old
//   ones in their order, and between them results with a name, a cash
//   other than 0 and fields within their limits; the import then says a
//   line carried the tag;
// - the same lines with other line ends, each cut to 255, import the same.
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/home.h"
#include "base/strutil.h"
#include "base/testing/fuzz_scratch.h"
#include "scores/config.h"
#include "scores/ibbs_import.h"
#include "scores/ids.h"
#include "scores/packet.h"
#include "scores/scores.h"

namespace {

struct TStop {};

void ThrowStop(const std::string&, const std::string&, uintptr_t)
{
  throw TStop{};
}

struct TOutcome {
  bool Stopped = false;
  bool Tagged = false;
  std::string Scores;  // the score file afterwards
  bool operator==(const TOutcome&) const = default;
};

const char kPacketName[] = "zolta-1.ibs";

void Clean(const std::string& dir)
{
  for (const std::string& name : DirNames(dir))
    if (unlink((dir + name).c_str()) != 0)
      Fault("cannot clean the scratch directory");
}

TOutcome Import(const std::string& home, const std::string& scores, const std::string& packet)
{
  Clean(home + "in/");
  unlink((home + kIdsFileName).c_str());  // each import on its own
  unlink((home + kJournalFileName).c_str());
  WriteWhole(home + kScoreFileName, scores);
  WriteWhole(home + "in/" + kPacketName, packet);
  TOutcome outcome;
  SetRunErrorHandler(ThrowStop);
  try {
    outcome.Tagged = ImportScores();
  } catch (const TStop&) {
    outcome.Stopped = true;
  }
  SetRunErrorHandler(AbortOnRunError);
  outcome.Scores = ReadFile(home + kScoreFileName);
  // An empty packet may be one whose writer has not begun: it waits too.
  bool whole = !packet.empty() && (packet.back() == '\n' || packet.back() == '\r');
  if (!outcome.Stopped && whole) {
    if (!DirNames(home + "in/").empty())
      Fault("a packet or a claimed packet left in the directory");
    for (const std::string& name : DirNames(home))
      if (name != kScoreFileName && name != "in" && name != kIdsFileName && name != kLockFileName &&
          name != kImportLockFileName)
        Fault("a file left beside the score file");
  }
  if (!outcome.Stopped && !whole) {
    if (DirNames(home + "in/") != std::vector<std::string>{kPacketName} ||
        ReadFile(home + "in/" + kPacketName) != packet)
      Fault("a packet that is not whole was not left as it was");
    if (outcome.Scores != scores || outcome.Tagged)
      Fault("a packet that is not whole was read");
  }
  return outcome;
}

// The ten entries as the score file holds them; ranks past its end empty.
std::vector<TScoreRecord> Entries(const std::string& bytes)
{
  std::vector<TScoreRecord> table(kScoreRanks);
  for (size_t r = 0; r < kScoreRanks && (r + 1) * kScoreRecordSize <= bytes.size(); r++)
    table[r] =
        UnpackScoreRecord(reinterpret_cast<const uint8_t*>(bytes.data()) + r * kScoreRecordSize);
  return table;
}

bool SameRecord(const TScoreRecord& a, const TScoreRecord& b)
{
  return a.Name == b.Name && a.Cash == b.Cash && a.Date == b.Date && a.Mode == b.Mode &&
         a.Bbs == b.Bbs;
}

bool Rankable(const TScoreRecord& r)
{
  return r.Cash != 0 && !r.Name.empty() && r.Name.size() <= kScoreNameMax &&
         r.Bbs.size() <= kScoreBbsMax && r.Date.size() <= kScoreDateMax &&
         (r.Name + r.Bbs + r.Date).find('^') == std::string::npos;
}

// The old entries that stay come first in their order; every other entry
// is a result ranked in.
void CheckRanked(const std::string& before, const std::string& after)
{
  if (after.size() != kScoreRanks * kScoreRecordSize)
    Fault("a rewritten score file not of ten records");
  std::vector<TScoreRecord> old = Entries(before), now = Entries(after);
  size_t kept = 0;
  for (const TScoreRecord& entry : now) {
    if (kept < old.size() && SameRecord(entry, old[kept]))
      kept++;
    else if (!Rankable(entry))
      Fault("an entry neither kept from the old table nor a rankable result");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  static const TScratchDir scratch("import");
  const std::string& home = scratch.Path;
  if (size < 2)
    return -1;
  HomeDir = home;
  PacketSettleMs = 0;  // the packet is written just before the import
  IbbsEnabled = false;
  PacketPostfix = ".ibs";
  IncomingDir = home + "in/";
  DownloadCommand = "";
  mkdir(IncomingDir.c_str(), 0755);

  size_t records = std::min(data[0] & 15, int{kScoreRanks});
  size_t torn = (data[0] >> 4) & 7;
  std::string filler;
  if (data[0] & 0x80)
    filler = std::string(3840 + data[1], 'A') + "\n";
  std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
  std::string scores = rest.substr(0, std::min(rest.size(), records * kScoreRecordSize + torn));
  std::string packet = filler + rest.substr(scores.size());

  Import(home, scores, packet);  // checks a packet that is not whole is left alone
  // The rest of the checks on the packet once its last line is ended.
  if (!packet.empty() && packet.back() != '\n' && packet.back() != '\r')
    packet += "\n";
  TOutcome outcome = Import(home, scores, packet);
  bool tornFile =
      scores.size() < kScoreRanks * kScoreRecordSize && scores.size() % kScoreRecordSize != 0;
  if (outcome.Stopped && !tornFile)
    Fault("a run-time error with a sound score file");
  if ((outcome.Stopped || tornFile) && outcome.Scores != scores)
    Fault("a torn score file was changed");
  if (outcome.Scores != scores) {
    CheckRanked(scores, outcome.Scores);
    if (!outcome.Tagged)
      Fault("results ranked from a packet without the tag");
  }

  static const char* const kEnds[] = {"\n", "\r\n", "\r"};
  std::string same = JoinLines(SplitLines(packet, kMaxText), kEnds[size % 3]);
  if (!(Import(home, scores, same) == outcome))
    Fault("line ends or long lines imported differently");
  return 0;
}
