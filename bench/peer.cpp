/*
 * Writes the pictures to a file, runs the peer program on it in a pty, and cuts its output at each
 * kPictureMark to get the bytes per picture. Each piece is then replayed into one terminal that
 * lives through the whole loop, because a piece holds only the changes since the picture before.
 */
#include "bench/peer.h"

#include "base/testing/tempdir.h"
#include "bench/pictures.h"
#include "tests/kit/pty.h"
#include "tests/kit/vt.h"

bool PaintWithPeer(const std::string& path, const std::vector<TScreen>& pictures,
                   const std::filesystem::path& dir, bool rep, TPeerRun& run)
{
  run = TPeerRun{};
  // The code below reads pictures[0] for the size.
  if (pictures.empty())
    return true;
  // A blank's foreground does not show: each blank goes to ncurses with
  // the foreground of the cell before it, so it changes no colour and
  // repaints no blank for a foreground alone.
  std::vector<TScreen> looks = pictures;
  // Going upwards carries a foreground through a whole run of blanks: after a cell of 0x1E, blanks
  // of 0x07 and 0x02 both become 0x0E. Cell 0 keeps its own.
  for (TScreen& p : looks)
    for (size_t i = 1; i < p.Cells.size(); i++)
      if (p.Cells[i].Char == ' ')
        p.Cells[i].Attr = static_cast<uint8_t>((p.Cells[i].Attr & 0xF0) | (p.Cells[i - 1].Attr & 0x0F));
  const std::filesystem::path file = dir / "pictures.bin";
  WriteFile(file, PackPictures(looks));
  TPtyOptions o;
  o.Cols = pictures[0].Cols;
  o.Rows = pictures[0].Rows;
  o.Utf8 = false;
  o.AnswerCursorQuery = false;
  o.Emulator = "";
  o.HoldTerminal = false;
  o.Env = {"TERM=ansi"};
  std::vector<std::string> args;
  if (rep)
    args.push_back("--rep");
  args.push_back(file.string());
  if (!StartProgram(path, args, o)) {
    run.Error = "cannot start " + path;
    return false;
  }
  bool ended = WaitForExit(120000);
  const std::string out = ProgramOutput();
  const std::string errors = ProgramErrors();
  int code = ExitCode();
  StopProgram();
  std::error_code ec;
  std::filesystem::remove(file, ec);
  if (!ended || code != 0) {
    run.Error = ended ? "exit code " + std::to_string(code) + ": " + errors : "timed out";
    return false;
  }

  const std::string mark = kPictureMark;
  TVt* vt = VtOpen(pictures[0].Cols, pictures[0].Rows);
  size_t at = 0;
  for (const TScreen& want : pictures) {
    size_t end = out.find(mark, at);
    if (end == std::string::npos)
      break;
    // The mark itself is not counted, nor is anything sent after the last one.
    run.Bytes.push_back(end - at);
    VtFeed(vt, out.substr(at, end - at), true);
    TScreen got;
    VtSnapshot(vt, got);
    std::string diff = ScreenDifferences(want, got);
    // A wrong picture is counted but does not fail the run. Its bytes are already pushed, so
    // size() - 1 is its index.
    if (!diff.empty() && run.Wrong++ == 0)
      run.FirstWrong = "picture " + std::to_string(run.Bytes.size() - 1) + ":\n" + diff;
    at = end + mark.size();
  }
  VtClose(vt);
  // On this failure Bytes keeps the pictures that did come, so callers must check the result
  // before indexing it.
  if (run.Bytes.size() != pictures.size()) {
    run.Error = "only " + std::to_string(run.Bytes.size()) + " of " +
                std::to_string(pictures.size()) + " pictures came";
    return false;
  }
  run.Ran = true;
  return true;
}
