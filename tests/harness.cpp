/*
 * Runs one program at a time under a pseudo-terminal and keeps what its screen would show.
 * StartProgram resets the shared state, opens the pty and forks. From then on ReadOnce does all
 * the reading: it drains the master into Output and libvterm, sends the terminal's replies back
 * and gathers standard error. The waiting functions loop around it, so output is taken in only
 * while one of them, or a SendKeys that has to wait, is running. Reap collects the exit status
 * once, and StopProgram kills what still runs and closes the descriptors. The Vt functions also
 * work without a program, once VtBegin has run.
 */
#include "tests/harness.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <vterm.h>

#include "term/console.h"
#include "tests/bbs_termios.h"

// ---- libvterm ---------------------------------------------------------------

static VTerm* Vt = nullptr;
static VTermScreen* VtScreen = nullptr;
// Filled by OnVtOutput while libvterm parses input, emptied by VtTakeReplies.
static std::string VtReplies;
// The bytes of a UTF-8 character that a read cut short: libvterm takes a
// character split across two writes as two bad ones.
static std::string VtPartial;
static int VtCols = 80;
static int VtRows = 25;

static void OnVtOutput(const char* s, size_t len, void*)
{
  VtReplies.append(s, len);
}

void VtEnd()
{
  // The screen belongs to Vt and goes with it, so VtScreen is only cleared.
  if (Vt)
    vterm_free(Vt);
  Vt = nullptr;
  VtScreen = nullptr;
  VtReplies.clear();
  VtPartial.clear();
}

void VtBegin(int cols, int rows)
{
  VtEnd();
  VtCols = cols;
  VtRows = rows;
  // libvterm takes rows before columns, the reverse of this function's order.
  Vt = vterm_new(rows, cols);
  vterm_set_utf8(Vt, 1);
  vterm_output_set_callback(Vt, OnVtOutput, nullptr);
  VtScreen = vterm_obtain_screen(Vt);
  vterm_screen_reset(VtScreen, 1);
  vterm_state_set_bold_highbright(vterm_obtain_state(Vt), 1);
}

// Length of an unfinished UTF-8 character at the end of s (0 if none).
static size_t UnfinishedUtf8(const std::string& s)
{
  // Three bytes back are enough, as a four-byte character that lacks its last byte has three. For
  // a string ending in E2 94 the scan skips 94, finds E2 with length 3 at distance 2 and returns
  // 2; with the third byte there it returns 0.
  for (size_t back = 1; back <= 3 && back <= s.size(); back++) {
    uint8_t c = static_cast<uint8_t>(s[s.size() - back]);
    if ((c & 0xC0) == 0x80)
      continue;
    size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return len > back ? back : 0;
  }
  return 0;
}

void VtFeed(const std::string& bytes, bool cp437)
{
  if (!Vt)
    return;
  if (!cp437) {
    // The held-back bytes go in front of the new ones, and whatever is unfinished now waits for
    // the next call.
    std::string whole = VtPartial + bytes;
    size_t cut = UnfinishedUtf8(whole);
    VtPartial = whole.substr(whole.size() - cut);
    vterm_input_write(Vt, whole.data(), whole.size() - cut);
    return;
  }
  std::string utf8;
  for (char c : bytes) {
    uint8_t b = static_cast<uint8_t>(c);
    // ASCII passes unchanged, which keeps escape sequences intact; only the upper half is
    // translated.
    if (b < 0x80)
      utf8 += c;
    else
      utf8 += Cp437ToUtf8(b);
  }
  vterm_input_write(Vt, utf8.data(), utf8.size());
}

std::string VtTakeReplies()
{
  std::string s;
  s.swap(VtReplies);
  return s;
}

static bool VtCell(int x, int y, VTermScreenCell& cell)
{
  if (!VtScreen || x < 1 || y < 1 || x > VtCols || y > VtRows)
    return false;
  VTermPos pos;
  pos.row = y - 1;
  pos.col = x - 1;
  return vterm_screen_get_cell(VtScreen, pos, &cell) != 0;
}

uint8_t VtCellChar(int x, int y)
{
  VTermScreenCell cell;
  // libvterm marks an empty cell with a zero character. That and a position off the screen both
  // read as a blank.
  if (!VtCell(x, y, cell) || cell.chars[0] == 0)
    return ' ';
  int ch = UnicodeToCp437(cell.chars[0]);
  return ch < 0 ? '?' : static_cast<uint8_t>(ch);
}

uint8_t VtCellAttr(int x, int y)
{
  VTermScreenCell cell;
  if (!VtCell(x, y, cell))
    return 7;
  int fg = 7;
  if (!VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_INDEXED(&cell.fg)) {
    int idx = cell.fg.indexed.idx;
    // Index 9 becomes PcColourOf(1) with the bright bit added. Indexes from 16 on, and RGB
    // colours, which skip this branch, read as 7.
    fg = idx < 8 ? PcColourOf(idx) : idx < 16 ? (PcColourOf(idx - 8) | 8) : 7;
  }
  if (cell.attrs.bold)
    fg |= 8;
  int bg = 0;
  if (!VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) && VTERM_COLOR_IS_INDEXED(&cell.bg)) {
    int idx = cell.bg.indexed.idx;
    bg = PcColourOf(idx & 7);
  }
  // Foreground 14 on background 4 gives 0x4E, and 0xCE when blinking.
  return static_cast<uint8_t>(fg | (bg << 4) | (cell.attrs.blink ? 0x80 : 0));
}

int VtCursorX()
{
  // libvterm counts from 0, the callers from 1. VtBegin must have run.
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
  return pos.col + 1;
}

int VtCursorY()
{
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(Vt), &pos);
  return pos.row + 1;
}

// ---- The program under a pty ----------------------------------------------------

static pid_t Pid = -1;
static int Master = -1;
static int Slave = -1;  // held open so the settings can be read after the end
static int ErrRead = -1;
// Set once waitpid has collected the child. Status means something only from then on, and the pid
// must no longer be signalled, since the system may reuse it.
static bool Exited = false;
static int Status = 0;
static struct termios StartTermios;
static std::string Output;
static std::string Errors;
static bool Answer = true;
static bool FeedCp437 = false;
static std::chrono::steady_clock::time_point StartTime;
static int FirstOutput = -1;

static std::string EnvOr(const char* name, const char* fallback)
{
  const char* v = getenv(name);
  return v ? v : fallback;
}

std::string BrennickPath() { return EnvOr("BRENNICK_BIN", ""); }
std::string ProbePath() { return EnvOr("BRENNICK_PROBE", ""); }

int TimeoutMs(int nativeMs)
{
  return EnvOr("BRENNICK_EMULATOR", "").empty() ? nativeMs : nativeMs * 5;
}

static void CloseFd(int& fd)
{
  if (fd >= 0)
    close(fd);
  // The -1 makes a second close do nothing and tells the other functions that the descriptor is
  // gone.
  fd = -1;
}

bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  const THarnessOptions& options)
{
  // Must come before the resets below: it needs the old Exited to know whether a child is still to
  // be killed.
  StopProgram();
  Output.clear();
  Errors.clear();
  Exited = false;
  Status = 0;
  FirstOutput = -1;
  Answer = options.AnswerCursorQuery;
  FeedCp437 = !options.Utf8;
  if (path.empty())
    return false;
  VtBegin(options.Cols, options.Rows);
  VtFeed(options.TerminalText, false);

  struct termios t = BbsTermios();
  struct winsize ws;
  memset(&ws, 0, sizeof ws);
  ws.ws_col = options.Cols;
  ws.ws_row = options.Rows;
  if (openpty(&Master, &Slave, nullptr, &t, &ws) != 0)
    return false;
  // Read back from the pty rather than copied from t, so TerminalAsAtStart compares with what the
  // system really set.
  tcgetattr(Slave, &StartTermios);
  int err[2];
  if (pipe(err) != 0)
    return false;

  std::vector<std::string> argv;
  std::string emulator = EnvOr("BRENNICK_EMULATOR", "");
  if (!emulator.empty())
    argv.push_back(emulator);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());

  StartTime = std::chrono::steady_clock::now();
  Pid = fork();
  if (Pid == 0) {
    // A new session has no controlling terminal yet, which TIOCSCTTY needs. With the pty in that
    // role, closing the master sends the program SIGHUP.
    setsid();
    ioctl(Slave, TIOCSCTTY, 0);
    dup2(Slave, 0);
    dup2(Slave, 1);
    dup2(err[1], 2);
    // This also closes the child's copy of Master. Left open, it would keep the pty alive after
    // Hangup.
    for (int fd = 3; fd < 256; fd++)
      close(fd);
    // A failed chdir shows as exit code 126 and a failed exec as 127; StartProgram has returned
    // true by then.
    if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0)
      _exit(126);
    if (options.Utf8)
      setenv("BRENNICK_CHARSET", "utf8", 1);
    else
      unsetenv("BRENNICK_CHARSET");
    setenv("BRENNICK_PAUSE_PERCENT", std::to_string(options.PausePercent).c_str(), 1);
    setenv("TERM", "xterm", 1);
    // Applied last, so these entries override the settings above. The first '=' divides, so
    // "A=b=c" sets A to "b=c"; an entry without one is skipped.
    for (const std::string& e : options.Env) {
      size_t eq = e.find('=');
      if (eq != std::string::npos)
        setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> cargs;
    for (std::string& a : argv)
      cargs.push_back(a.data());
    cargs.push_back(nullptr);
    execvp(cargs[0], cargs.data());
    _exit(127);
  }
  // With the parent's write end closed, ErrRead reaches its end once the program's side is closed.
  close(err[1]);
  ErrRead = err[0];
  // ReadOnce reads until nothing is left, which would block on an ordinary descriptor.
  fcntl(Master, F_SETFL, O_NONBLOCK);
  fcntl(ErrRead, F_SETFL, O_NONBLOCK);
  fcntl(Slave, F_SETFD, FD_CLOEXEC);
  return Pid > 0;
}

bool StartBrennick(const std::vector<std::string>& args, const THarnessOptions& options)
{
  return StartProgram(BrennickPath(), args, options);
}

void SendKeys(const std::string& bytes)
{
  size_t done = 0;
  while (Master >= 0 && done < bytes.size()) {
    ssize_t n = write(Master, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return;
    else
      PumpOutput(5);
  }
}

static int ElapsedMs()
{
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - StartTime)
                              .count());
}

// Reads whatever is there now, waiting up to ms for the first of it.
static bool ReadOnce(int ms)
{
  // poll ignores negative descriptors, so closed ones can stay in the list.
  struct pollfd p[2] = {{Master, POLLIN, 0}, {ErrRead, POLLIN, 0}};
  if (poll(p, 2, ms) <= 0)
    return false;
  bool got = false;
  char buf[4096];
  if (Master >= 0 && (p[0].revents & POLLIN)) {
    ssize_t n;
    while ((n = read(Master, buf, sizeof buf)) > 0) {
      if (Output.empty())
        FirstOutput = ElapsedMs();
      Output.append(buf, n);
      VtFeed(std::string(buf, n), FeedCp437);
      got = true;
    }
    // Taken even when Answer is off, so that unanswered replies are dropped rather than piling up.
    std::string replies = VtTakeReplies();
    if (Answer && !replies.empty())
      SendKeys(replies);
  }
  // The end of a pipe may show as POLLHUP alone. Closing it then keeps later polls from returning
  // at once.
  if (ErrRead >= 0 && (p[1].revents & (POLLIN | POLLHUP))) {
    ssize_t n;
    while ((n = read(ErrRead, buf, sizeof buf)) > 0)
      Errors.append(buf, n);
    if (n == 0)
      CloseFd(ErrRead);
  }
  // True for terminal output only; standard error doesn't count.
  return got;
}

void PumpOutput(int ms)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Reads at least once, even when ms is 0.
  do {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now())
                                    .count());
    ReadOnce(left > 0 ? left : 0);
  } while (std::chrono::steady_clock::now() < end);
}

bool WaitForText(const std::string& text, int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks before checking the time, so text already on the screen is found with a timeout of 0.
    if (ScreenText().find(text) != std::string::npos)
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    ReadOnce(10);
  }
}

void WaitForQuiet(int quietMs, int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < end)
    if (!ReadOnce(quietMs))
      return;
}

std::string ScreenRow(int y)
{
  std::string s;
  for (int x = 1; x <= VtCols; x++)
    s += static_cast<char>(VtCellChar(x, y));
  return s;
}

std::string ScreenText()
{
  std::string s;
  for (int y = 1; y <= VtRows; y++)
    s += ScreenRow(y) + "\n";
  return s;
}

uint8_t CellChar(int x, int y) { return VtCellChar(x, y); }
uint8_t CellAttr(int x, int y) { return VtCellAttr(x, y); }
int CursorX() { return VtCursorX(); }
int CursorY() { return VtCursorY(); }
const std::string& ProgramOutput() { return Output; }
const std::string& ProgramErrors() { return Errors; }
int FirstOutputMs() { return FirstOutput; }
int ProgramPid() { return Pid; }

void SignalProgram(int sig)
{
  if (Pid > 0 && !Exited)
    kill(Pid, sig);
}

void Hangup()
{
  CloseFd(Master);
}

static bool Reap()
{
  if (Pid <= 0)
    return true;
  if (Exited)
    return true;
  // The status can be collected only once, so Exited remembers it for later calls.
  if (waitpid(Pid, &Status, WNOHANG) == Pid)
    Exited = true;
  return Exited;
}

bool ProgramRunning()
{
  return Pid > 0 && !Reap();
}

bool WaitForExit(int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (Reap()) {
      // The last output may still be in the pty after the program has ended; it is drained so that
      // the final screen is complete.
      if (Master >= 0)
        while (ReadOnce(0)) {
        }
      return true;
    }
    if (std::chrono::steady_clock::now() >= end)
      return false;
    if (Master >= 0)
      ReadOnce(5);
    else
      usleep(5000);
  }
}

int ExitCode()
{
  // Also -1 while the program runs or before its end was collected.
  return Exited && WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
}

int ExitSignal()
{
  return Exited && WIFSIGNALED(Status) ? WTERMSIG(Status) : 0;
}

bool TerminalRaw()
{
  struct termios t;
  if (Slave < 0 || tcgetattr(Slave, &t) != 0)
    return false;
  return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
}

bool TerminalAsAtStart()
{
  struct termios t;
  if (Slave < 0 || tcgetattr(Slave, &t) != 0)
    return false;
  return t.c_iflag == StartTermios.c_iflag && t.c_oflag == StartTermios.c_oflag &&
         t.c_cflag == StartTermios.c_cflag && t.c_lflag == StartTermios.c_lflag &&
         memcmp(t.c_cc, StartTermios.c_cc, sizeof t.c_cc) == 0;
}

void StopProgram()
{
  // The blocking waitpid after SIGKILL leaves no zombie. Output, Errors and the screen stay
  // readable until the next start.
  if (Pid > 0 && !Reap()) {
    kill(Pid, SIGKILL);
    waitpid(Pid, &Status, 0);
    Exited = true;
  }
  CloseFd(Master);
  CloseFd(Slave);
  CloseFd(ErrRead);
}
