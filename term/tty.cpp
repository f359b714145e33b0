// The real terminal: the caller's terminal on standard input and output.
// Raw mode and putting the terminal back, the signals (hangup, termination,
// interrupt and quit, crashes), and the backend on the file descriptors: write, poll and read,
// the monotonic clock, sleeping until a deadline or a hangup.
#include "term/tty.h"

#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/gone.h"
#include "term/keyqueue.h"
#include "term/limits.h"
#include "term/screen.h"
#include "term/telnet.h"
#include "term/trace.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Written by the signal handlers so that a wait wakes up.
static int WakePipe[2] = {-1, -1};

// The terminal's settings as the program found them.
static int TtyFd = -1;
static struct termios SavedTermios;
static bool HaveSavedTermios = false;
static volatile sig_atomic_t RawOn = 0;
// Standard input's flags as found on a line that is no terminal, put back
// when the door gives the line up; the BBS shares the descriptor.
static volatile sig_atomic_t SavedInputFlags = -1;
// The caller's line: standard input and output, or one socket for both.
static int InFd = STDIN_FILENO;
static int OutFd = STDOUT_FILENO;
static volatile sig_atomic_t LineFd = STDIN_FILENO;  // whose flags SavedInputFlags holds
// The socket speaks telnet: 255 in data is doubled on the way out.
static bool TelnetLine = false;

// ---- Time ---------------------------------------------------------------

static uint64_t NowMs()
{
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// ---- The terminal's settings --------------------------------------------

static void PutTerminalBack()
{
  if (RawOn && HaveSavedTermios) {
    tcsetattr(TtyFd, TCSANOW, &SavedTermios);
    RawOn = 0;
  }
}

// Only fcntl, which is safe in a signal handler: the crash handler calls it.
static void PutLineBack()
{
  if (SavedInputFlags >= 0)
    fcntl(static_cast<int>(LineFd), F_SETFL, static_cast<int>(SavedInputFlags));
}

static void TakeTerminal()
{
  if (!HaveSavedTermios)
    return;
  struct termios raw = SavedTermios;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_oflag &= ~OPOST;
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(TtyFd, TCSANOW, &raw) == 0)
    RawOn = 1;
}

// ---- Signals ------------------------------------------------------------

static void Wake()
{
  if (WakePipe[1] >= 0) {
    char b = 1;
    ssize_t n = write(WakePipe[1], &b, 1);
    (void)n;
  }
}

// Hangup, termination, interrupt and quit from outside all end the call
// the same way: the game in progress is recorded and the run ends with 0.
// The signal is kept for the log.
static void OnHangupSignal(int sig)
{
  SignalGone = sig;
  Wake();
}

static void OnBrokenPipe(int)
{
  // The write that caused it fails with EPIPE, which counts as a hangup.
}

static void OnWriteTimer(int)
{
  // Only wakes a write the caller's line holds up, so the limits can look.
}

static const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
static struct sigaction OldCrashAction[sizeof CrashSignals / sizeof CrashSignals[0]];

// A crash: put the terminal and the line back, then let whatever handled
// the signal before (the default action, a sanitizer) have it.
static void OnCrashSignal(int sig)
{
  PutTerminalBack();
  PutLineBack();
  for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
    if (CrashSignals[i] == sig)
      sigaction(sig, &OldCrashAction[i], nullptr);
  raise(sig);
}

static void CatchSignal(int sig, void (*handler)(int), struct sigaction* old = nullptr)
{
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no SA_RESTART: a wait must wake up
  sigaction(sig, &sa, old);
}

void CatchHangupSignals()
{
  CatchSignal(SIGHUP, OnHangupSignal);
  CatchSignal(SIGTERM, OnHangupSignal);
  CatchSignal(SIGINT, OnHangupSignal);
  CatchSignal(SIGQUIT, OnHangupSignal);
}

static void InstallSignals()
{
  CatchHangupSignals();
  CatchSignal(SIGPIPE, OnBrokenPipe);
  CatchSignal(SIGALRM, OnWriteTimer);
  for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++)
    CatchSignal(CrashSignals[i], OnCrashSignal, &OldCrashAction[i]);
}

// ---- Bytes out and in ---------------------------------------------------

// While a write runs, a timer wakes it every kWriteWakeMs: a line that
// takes no byte (a full pipe nobody reads, a frozen terminal) must not
// hold the node past the call's limits.
static const int kWriteWakeMs = 250;

static void WriteTimer(bool on)
{
  struct itimerval t;
  memset(&t, 0, sizeof t);
  if (on) {
    t.it_value.tv_usec = kWriteWakeMs * 1000;
    t.it_interval.tv_usec = kWriteWakeMs * 1000;
  }
  setitimer(ITIMER_REAL, &t, nullptr);
}

static void WriteAll(const std::string& data)
{
  size_t done = 0;
  uint64_t tookAt = NowMs();  // when the line last took a byte
  WriteTimer(true);
  while (done < data.size() && !Layer.Gone) {
    ssize_t n = write(OutFd, data.data() + done, data.size() - done);
    Layer.Stats.WriteCalls++;
    if (n > 0) {
      done += n;
      Layer.Stats.BytesOut += n;
      tookAt = NowMs();
    } else if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
      if (SignalGone) {
        Layer.Gone = true;
      } else {
        if (errno == EAGAIN) {
          struct pollfd p = {OutFd, POLLOUT, 0};
          poll(&p, 1, 100);
        }
        // A limit that runs out meanwhile ends the call without a word:
        // the line would take none.
        if (LimitGivesUpWrite(NowMs() - tookAt))
          Layer.Gone = true;
      }
    } else {
      Layer.Gone = true;  // EIO, EPIPE and the like: nobody is listening
    }
  }
  WriteTimer(false);
}

// The program's bytes to the caller, as the line's protocol wants them.
static void WriteLine(const std::string& data)
{
  WriteAll(TelnetLine ? DoubleTelnetIac(data) : data);
}

static void ReadInput()
{
  char buf[512];
  ssize_t n = read(InFd, buf, sizeof buf);
  if (n > 0) {
    KeysArrived(buf, n);
  } else if (n == 0) {
    KeysEnded();
    // A terminal in raw mode has no end of input but a hangup, and a
    // socket's end is the caller's.
    if (TelnetLine || isatty(InFd))
      Layer.Gone = true;
  } else if (errno != EINTR && errno != EAGAIN) {
    KeysEnded();
    Layer.Gone = true;
  }
}

// Waits up to ms (-1: for ever) for input or a signal; reads what came.
static void WaitForInput(int ms)
{
  struct pollfd p[2] = {{InFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
  int n = poll(p, WakePipe[0] >= 0 ? 2 : 1, ms);
  if (n <= 0)
    return;
  if (p[1].revents & POLLIN) {
    char buf[16];
    while (read(WakePipe[0], buf, sizeof buf) > 0) {}
  }
  if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
    ReadInput();
  if (p[0].revents & POLLNVAL) {
    KeysEnded();
    Layer.Gone = true;
  }
}

// Keys that come during a pause are read, so the pause ends on a hangup;
// once input has ended only a signal can end it early.
static void SleepMs(int ms)
{
  if (InputHasEnded()) {
    struct pollfd p = {WakePipe[0], POLLIN, 0};
    poll(&p, WakePipe[0] >= 0 ? 1 : 0, ms);
  } else {
    WaitForInput(ms);
  }
}

// ---- Start and end ----------------------------------------------------------

static void DoneAtExit()
{
  DoneConsole();
}

// Asks the terminal where its cursor stands or, with measure, how large its
// screen is: the cursor saved, sent as far as it goes, asked, put back. A
// terminal that never answers costs a short, bounded wait, the same
// either way; a late answer is taken out of the keys later.
static void AskTerminal(bool measure)
{
  WriteAll(measure ? "\0337\x1b[999;999H\x1b[6n\0338" : "\x1b[6n");
  TraceWait("reply", 0);
  int row = 0, col = 0;
  uint64_t deadline = NowMs() + 120;
  while (!CursorReported(row, col) && !Layer.Gone && !InputHasEnded() && !SignalGone) {
    uint64_t now = NowMs();
    if (now >= deadline)
      break;
    struct pollfd p = {InFd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(deadline - now)) > 0) {
      ReadInput();
      DecodeArrived(false, 0);
    }
  }
  if (!CursorReported(row, col))
    return;
  if (measure) {
    // A terminal that kept 999 did not stop the cursor at its edge.
    if (row >= 1 && col >= 1 && row < 999 && col < 999)
      SizeScreen(std::min(col, 500), std::min(row, 500));
    return;
  }
  int x = std::min(std::max(col - 1, 0), Model.Cols - 1);
  int y = std::min(std::max(row - 1, 0), Model.Rows - 1);
  PlaceCursor(x, y);
  TermCursorAt(x, y);
}

void StartTty()
{
  Layer.AnsiOut = isatty(STDOUT_FILENO);
  int cols = 80, rows = 25;
  bool sized = false;
  struct winsize ws;
  if (Layer.AnsiOut && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 &&
      ws.ws_row > 0) {
    cols = std::min<int>(ws.ws_col, 500);
    rows = std::min<int>(ws.ws_row, 500);
    sized = true;
  }
  SizeScreen(cols, rows);
  if (pipe(WakePipe) == 0) {
    for (int fd : WakePipe) {
      fcntl(fd, F_SETFD, FD_CLOEXEC);
      fcntl(fd, F_SETFL, O_NONBLOCK);
    }
  }
  InstallSignals();
  atexit(DoneAtExit);
  if (!Layer.AnsiOut)
    return;
  TtyFd = isatty(STDIN_FILENO) ? STDIN_FILENO : STDOUT_FILENO;
  if (tcgetattr(TtyFd, &SavedTermios) == 0) {
    HaveSavedTermios = true;
    TakeTerminal();
  }
  // A pty that reports no size (a raw TCP bridge) leaves it to the terminal.
  AskTerminal(!sized);
}

// ---- A line that is no terminal -------------------------------------------------

static void TakeLine()
{
  int flags = fcntl(InFd, F_GETFL);
  if (flags < 0)
    return;
  LineFd = InFd;
  SavedInputFlags = flags;
  fcntl(InFd, F_SETFL, flags | O_NONBLOCK);
}

// Keys are read as they come, without a terminal driver: the reads never
// block, and a poll says when there is something.
static void UseLine()
{
  TakeLine();
  AskTerminal(true);
}

// The caller's socket, inherited from the BBS, carries the whole call;
// standard input and output are left alone from here on (a terminal the
// door started on is put back as it was). Anything but an open socket
// keeps the line as it is.
static bool UseSocket(int fd)
{
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
    return false;
  PutTerminalBack();
  HaveSavedTermios = false;
  fcntl(fd, F_SETFD, FD_CLOEXEC);  // no external command gets the caller
  InFd = OutFd = fd;
  TelnetLine = true;
  Layer.AnsiOut = false;  // the socket is no terminal: UseLine sets it up
  // A BBS has usually settled these already; a client it has not (a bare
  // relay) needs them for keys one at a time, unechoed. The answers are
  // dropped with the rest of the caller's commands, so nothing loops.
  WriteAll(TelnetGreeting());
  return true;
}

static void TtyDone()
{
  FinishOutput();
  TraceWait("exit", 0);
  PutTerminalBack();
  PutLineBack();
}

static void TtyRelease()
{
  PutTerminalBack();
  PutLineBack();
}

static void TtyTake()
{
  if (HaveSavedTermios)
    TakeTerminal();
  if (SavedInputFlags >= 0)
    TakeLine();
}

static void TtyExit(int code)
{
  exit(code);
}

const TConsoleBackend TtyBackend = {
    WriteLine, WaitForInput, NowMs,   SleepMs, TtyRelease, TtyTake,
    TtyDone,   TtyExit,      nullptr, UseLine, UseSocket,
};
