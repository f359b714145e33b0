/*
 * Splits a session's frames into groups, takes the last screen of each group as its picture, and
 * sets the door's bytes against the peer's, the reference's and the lower bound's for the same
 * pictures. The two public functions differ only in where they end a group; Compare does the rest,
 * first per picture, then per scene, then in total.
 */
#include "bench/compare.h"

#include <map>

#include "bench/bound.h"
#include "bench/peer.h"
#include "bench/reference.h"

double PeerRatio(uint64_t door, uint64_t peer)
{
  // With no peer bytes, a door that sent none either counts as a tie, 1.0.
  if (peer > 0)
    return static_cast<double>(door) / peer;
  return door == 0 ? 1.0 : 1e9;
}

// ends: the last frame of each group, rising.
static TComparison Compare(const std::string& peer, const std::vector<TFrame>& frames,
                           const std::vector<size_t>& ends, const std::filesystem::path& dir,
                           bool rep, bool utf8)
{
  TComparison c;
  std::vector<TScreen> pictures;
  for (size_t e : ends)
    pictures.push_back(frames[e].Screen);
  TPeerRun run;
  if (peer.empty())
    c.Error = "no peer";
  else if (PaintWithPeer(peer, pictures, dir, rep, run))
    c.Ran = true;
  else
    c.Error = run.Error;
  TReferenceRun ref = RunReference(pictures, utf8);
  c.ReferenceWrong = ref.Wrong;
  c.ReferenceFirstWrong = ref.FirstWrong;
  std::vector<int64_t> bound;
  TScreen before;
  BlankScreen(before, pictures.empty() ? 80 : pictures[0].Cols,
              pictures.empty() ? 25 : pictures[0].Rows);
  // Each bound starts from the picture before, the first from a blank screen.
  for (const TScreen& p : pictures) {
    bound.push_back(LowerBound(before, p, utf8));
    before = p;
  }
  for (size_t i = 0; i < pictures.size(); i++)
    c.BoundOver += bound[i] > static_cast<int64_t>(ref.Bytes[i]);
  c.Pictures = static_cast<int>(pictures.size());
  c.Wrong = run.Wrong;
  c.FirstWrong = run.FirstWrong;
  std::map<std::string, size_t> index;
  size_t from = 0;
  for (size_t g = 0; g < ends.size(); g++) {
    const std::string& name = frames[from].Scene;
    // The map holds positions in c.Scenes, not pointers, since push_back may move the elements;
    // scenes stay in order of first appearance.
    auto it = index.find(name);
    if (it == index.end()) {
      it = index.emplace(name, c.Scenes.size()).first;
      c.Scenes.push_back(TPeerScene{name});
    }
    TPeerScene& s = c.Scenes[it->second];
    s.Pictures++;
    // The door is charged for every frame of the group, also those whose screens were not painted:
    // ends {2, 4} gives frames 0 to 2, then 3 to 4.
    for (size_t f = from; f <= ends[g]; f++)
      s.Door += frames[f].Bytes;
    // After a failed run Bytes may be shorter than ends, so it is indexed only when c.Ran is set.
    if (c.Ran)
      s.Peer += run.Bytes[g];
    s.Reference += ref.Bytes[g];
    s.Bound += bound[g];
    from = ends[g] + 1;
  }
  for (const TPeerScene& s : c.Scenes) {
    c.Door += s.Door;
    c.Peer += s.Peer;
    c.Reference += s.Reference;
    c.Bound += s.Bound;
  }
  return c;
}

TComparison ComparePictures(const std::string& peer, const std::vector<TFrame>& frames,
                            const std::filesystem::path& dir, bool rep, bool utf8)
{
  std::vector<size_t> ends;
  for (size_t i = 0; i < frames.size(); i++)
    ends.push_back(i);
  return Compare(peer, frames, ends, dir, rep, utf8);
}

TComparison CompareKeyFrames(const std::string& peer, const std::vector<TFrame>& frames,
                             const std::filesystem::path& dir, bool rep, bool utf8)
{
  std::vector<size_t> ends;
  // The last frame closes a group whatever its kind, so no trailing bytes are lost: keys at 1 and
  // 3 of five frames give {1, 3, 4}.
  for (size_t i = 0; i < frames.size(); i++)
    if (frames[i].Kind == "key" || i + 1 == frames.size())
      ends.push_back(i);
  return Compare(peer, frames, ends, dir, rep, utf8);
}
