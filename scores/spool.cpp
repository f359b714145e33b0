/*
 * Carries a game's result from file to file by name: written under the unranked name, renamed once
 * ranked, unlinked once its packet is out. The state lives in the name alone, so reading takes
 * Ranked from the suffix and the text stays as first written. Each step can be repeated after an
 * interruption, because a rename or unlink already done counts as success.
 */
#include "scores/spool.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "base/strutil.h"
#include "scores/packet.h"
#include "scores/paths.h"

std::string ResultPath(const std::string& id, bool ranked)
{
  return ScoreDir() + kResultPrefix + id + (ranked ? kResultRanked : kResultUnranked);
}

bool WriteResultFile(const TResultFile& result, std::string& why, bool syncDir)
{
  std::string text = result.Line + "\n";
  if (result.OutGiven)
    text += "out " + (result.OutPath.empty() ? std::string("-") : result.OutPath) + "\n";
  return ReplaceFileDurably(result.Path, text, why, -1, syncDir);
}

bool ReadResultFile(const std::string& path, TResultFile& result)
{
  std::string text;
  if (!ReadTextFile(path, text))
    return false;
  result = TResultFile();
  result.Path = path;
  result.Ranked = NameMatches(NamePart(path), kResultPrefix, kResultRanked);
  size_t at = 0;
  result.Line = NextLine(text, at, kPacketLineMax);
  std::string second = NextLine(text, at);
  if (second.compare(0, 4, "out ") == 0) {
    result.OutGiven = true;
    result.OutPath = second.substr(4) == "-" ? "" : second.substr(4);
  }
  std::string decoded = CutText(DecodeBase64(result.Line), kMaxText);
  if (decoded.compare(0, 5, kPacketTag) != 0)
    return false;
  result.Record = RecordFromLine(decoded);
  result.Id = PacketIdOf(decoded);
  return !result.Id.empty();
}

std::vector<TResultFile> ListResultFiles(bool ranked, const std::vector<TResultFile>* known)
{
  std::vector<TResultFile> found;
  std::string dir = ScoreDir();
  // Both lists are walked once, so next only moves forward: with known a, c and directory b, c, b
  // passes a and is read from its file, then c is copied from known.
  size_t next = 0;  // known is in name order too
  for (const TDirEntry& entry : ListDirectory(dir, false)) {
    if (!entry.Regular ||
        !NameMatches(entry.Name, kResultPrefix, ranked ? kResultRanked : kResultUnranked))
      continue;
    std::string path = dir + entry.Name;
    while (known && next < known->size() && (*known)[next].Path < path)
      next++;
    if (known && next < known->size() && (*known)[next].Path == path) {
      found.push_back((*known)[next]);
      continue;
    }
    TResultFile result;
    if (ReadResultFile(path, result))
      found.push_back(result);
  }
  return found;
}

bool MarkResultRanked(const TResultFile& result)
{
  // The caller's Path still names the old file after the rename; placing needs the new one, since
  // unlinking the old name would pass as already done.
  if (result.Ranked)
    return true;
  // Renamed even when its packet goes nowhere: a rename is cheap beside
  // the unlink, which is left to the placing, outside the table's lock.
  std::string ranked = ResultPath(result.Id, true);
  if (rename(result.Path.c_str(), ranked.c_str()) == 0)
    return true;
  // Gone already: marked by whoever finished this commit first.
  return errno == ENOENT && access(ranked.c_str(), F_OK) == 0;
}

bool PlaceResultFile(const TResultFile& result, std::string& why)
{
  // The packet goes first, so a stop before the unlink only means writing the same packet again.
  // OutGiven is not consulted: an empty OutPath just deletes the record.
  if (!result.OutPath.empty() && !ReplaceFileDurably(result.OutPath, result.Line + "\n", why))
    return false;
  if (unlink(result.Path.c_str()) != 0 && errno != ENOENT) {
    why = NamePart(result.Path) + ": " + strerror(errno);
    return false;
  }
  return true;
}
