/*
 * Forks a program with its standard streams on a pty, pipes or a socket, and plays the caller at
 * the other end. The state is file-wide, so one program runs at a time. ReadOutput is the centre:
 * it takes what the descriptors hold, keeps the raw bytes, feeds the terminal model and sends the
 * terminal's replies back as input. The waiting functions loop over it until the screen, the
 * process state or the clock satisfies them. StartProgram must come first; what was collected
 * stays readable after StopProgram, until the next start clears it.
 */
#include "tests/kit/pty.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "term/rowplan.h"
#include "term/telnet.h"
#include "tests/kit/vt.h"

// The descriptor the door writes its trace to.
enum { kTraceFd = 3 };

// Keeps its value after the program ends; Exited tells whether the process has been reaped.
static pid_t Pid = -1;
static int Master = -1;  // the program's output is read here
static int KeysFd = -1;  // and keys written here: Master but for pipes
static TWire Wire = TWire::Pty;
static int Slave = -1;  // held open (HoldTerminal) so the settings can be read after the end
static int ErrRead = -1;
static int TraceRead = -1;
static bool TraceClosed = true;
static bool Exited = false;
static int Status = 0;
static struct termios StartTermios;
static TVt* Vt = nullptr;
static bool Answer = true;
static bool FeedCp437 = false;
static bool Line = false;  // keys byte by byte, with gaps
static std::string Output;
static std::vector<TChunk> Chunks;
static std::string Errors;
static int StdoutRead = -1;  // DoorSocket: the program's standard output
static std::string StdoutText;
static TTelnetState TelnetIn;  // DoorSocket: the output read as a telnet client does
static std::string TraceText;
static std::chrono::steady_clock::time_point StartTime;
// Output read when the program was last seen waiting, and no key sent since.
static size_t IdleAt = std::string::npos;

std::string TestEmulator()
{
  const char* e = getenv("BRENNICK_EMULATOR");
  return e ? e : "";
}

bool UnderEmulator()
{
  return !TestEmulator().empty();
}

int TimeoutMs(int nativeMs)
{
  // With an emulator set, 5000 becomes 25000.
  return UnderEmulator() ? nativeMs * 5 : nativeMs;
}

// The settings a BBS leaves on a door's pty.
static struct termios BbsTermios()
{
  struct termios t;
  memset(&t, 0, sizeof t);
  t.c_iflag = ICRNL | IXON | BRKINT;
  t.c_oflag = OPOST | ONLCR;
  t.c_cflag = CS8 | CREAD | HUPCL;
  t.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN;
  t.c_cc[VINTR] = 3;
  t.c_cc[VQUIT] = 28;
  t.c_cc[VERASE] = 127;
  t.c_cc[VKILL] = 21;
  t.c_cc[VEOF] = 4;
  t.c_cc[VSTART] = 17;
  t.c_cc[VSTOP] = 19;
  t.c_cc[VSUSP] = 26;
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  cfsetispeed(&t, B38400);
  cfsetospeed(&t, B38400);
  return t;
}

static void CloseFd(int& fd)
{
  if (fd >= 0)
    close(fd);
  // The -1 makes a second close do nothing, and poll skips a negative descriptor, so closed ones
  // can stay in ReadOutput's array.
  fd = -1;
}

double MsSinceStart()
{
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - StartTime)
      .count();
}

int MsSince(std::chrono::steady_clock::time_point start)
{
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
}

// The child's side: the wire as its standard input and output (the pty as
// its terminal), the pipes, the environment.
static void ExecChild(const std::vector<std::string>& argv, const TPtyOptions& options, int in,
                      int out, int errWrite, int traceWrite)
{
  // TIOCSCTTY works only for a session leader without a controlling terminal, so the new session
  // has to come first.
  setsid();
  if (options.Wire == TWire::Pty)
    ioctl(in, TIOCSCTTY, 0);
  // DoorSocket: in is the caller's socket, put in its place last, out the
  // standard output pipe.
  int sock = options.Wire == TWire::DoorSocket ? fcntl(in, F_DUPFD, 512) : -1;
  if (sock >= 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
  } else {
    dup2(in, 0);
  }
  dup2(out, 1);
  dup2(errWrite, 2);
  // The highest of the low descriptors the program keeps: 2, or 3 with a trace.
  int keep = 2;
  if (traceWrite >= 0) {
    dup2(traceWrite, kTraceFd);
    keep = kTraceFd;
  }
  if (sock >= 0)
    dup2(sock, options.SocketFd);
  // Drops what fork copied, the runner's ends of the wire among them. A program still holding
  // those would keep its own input from ever reaching its end.
  for (int fd = keep + 1; fd < 1024; fd++)
    if (options.Wire != TWire::DoorSocket || fd != options.SocketFd)
      close(fd);
  if (!options.WorkDir.empty() && chdir(options.WorkDir.c_str()) != 0)
    _exit(126);
  if (options.Utf8)
    setenv("BRENNICK_CHARSET", "utf8", 1);
  else
    unsetenv("BRENNICK_CHARSET");
  setenv("BRENNICK_PAUSE_PERCENT", std::to_string(options.PausePercent).c_str(), 1);
  if (traceWrite >= 0)
    setenv("BRENNICK_TRACE", std::to_string(kTraceFd).c_str(), 1);
  setenv("TERM", "xterm", 1);
  // Set last, so an entry here replaces a variable set above. The split is at the first '=':
  // "A=b=c" sets A to "b=c"; an entry without '=' is skipped.
  for (const std::string& e : options.Env) {
    size_t eq = e.find('=');
    if (eq != std::string::npos)
      setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
  }
  // execvp wants writable char pointers, so they point into this copy, which must stay alive and
  // unchanged until the call.
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args)
    cargs.push_back(a.data());
  cargs.push_back(nullptr);
  execvp(cargs[0], cargs.data());
  // Reached only when execvp fails. _exit rather than exit, so that the stdio buffers and exit
  // handlers copied from the runner do not run a second time here.
  _exit(127);
}

bool StartProgram(const std::string& path, const std::vector<std::string>& args,
                  const TPtyOptions& options)
{
  // Has to come before the resets: it still needs Pid and Exited to end the previous program and
  // closes the old descriptors before new ones take their variables.
  StopProgram();
  Output.clear();
  Chunks.clear();
  Errors.clear();
  StdoutText.clear();
  TelnetIn = TTelnetState{};
  TraceText.clear();
  // Without a trace there is no pipe to wait for, so TraceEnded is true from the start.
  TraceClosed = !options.Trace;
  Exited = false;
  Status = 0;
  IdleAt = std::string::npos;
  Answer = options.AnswerCursorQuery;
  FeedCp437 = !options.Utf8;
  if (path.empty())
    return false;
  VtClose(Vt);
  Vt = VtOpen(options.Cols, options.Rows);
  VtFeed(Vt, options.TerminalText, false);

  // The program's ends of the wire: in, out.
  int in = -1, out = -1;
  Wire = options.Wire;
  if (Wire == TWire::Pty) {
    struct termios t = BbsTermios();
    struct winsize ws;
    memset(&ws, 0, sizeof ws);
    ws.ws_col = options.PtySize ? options.Cols : 0;
    ws.ws_row = options.PtySize ? options.Rows : 0;
    if (openpty(&Master, &Slave, nullptr, &t, &ws) != 0)
      return false;
    // Read back from the pty rather than copied from t, so TerminalAsAtStart compares two answers
    // of the same call.
    tcgetattr(Slave, &StartTermios);
    in = out = Slave;
    KeysFd = Master;
  } else {
    // A program gone before its keys were read must not end this one.
    signal(SIGPIPE, SIG_IGN);
    int keys[2], shown[2];
    if (Wire == TWire::Pipes) {
      if (pipe(keys) != 0 || pipe(shown) != 0)
        return false;
      in = keys[0];
      out = shown[1];
      KeysFd = keys[1];
      Master = shown[0];
      // The kernel rounds the size up to whole pages, so a small request still gives a pipe of at
      // least one page.
      if (options.OutPipeBytes > 0)
        fcntl(shown[1], F_SETPIPE_SZ, options.OutPipeBytes);
    } else {
      if (socketpair(AF_UNIX, SOCK_STREAM, 0, keys) != 0)
        return false;
      in = out = keys[1];
      // One descriptor serves both directions, which is why Hangup compares the two before
      // closing.
      KeysFd = Master = keys[0];
      if (Wire == TWire::DoorSocket) {
        if (options.OutPipeBytes > 0)
          setsockopt(keys[1], SOL_SOCKET, SO_SNDBUF, &options.OutPipeBytes, sizeof(int));
        if (pipe(shown) != 0)
          return false;
        out = shown[1];
        StdoutRead = shown[0];
        fcntl(StdoutRead, F_SETFL, O_NONBLOCK);
        fcntl(StdoutRead, F_SETFD, FD_CLOEXEC);
      }
    }
    fcntl(KeysFd, F_SETFL, O_NONBLOCK);
    fcntl(KeysFd, F_SETFD, FD_CLOEXEC);
  }
  LineStart(options.Line);
  Line = options.Line.On;
  int err[2], trace[2] = {-1, -1};
  if (pipe(err) != 0 || (options.Trace && pipe(trace) != 0))
    return false;

  std::vector<std::string> argv;
  if (!options.Emulator.empty())
    argv.push_back(options.Emulator);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());

  // Taken before the fork, so chunk times include the start of the process and of an emulator.
  StartTime = std::chrono::steady_clock::now();
  Pid = fork();
  if (Pid == 0)
    ExecChild(argv, options, in, out, err[1], trace[1]);
  // The runner gives up its copies of the program's ends. While one stayed open here, a read from
  // Master would not return 0 when the program ends, and ReadOutput would miss the hangup.
  if (Wire != TWire::Pty) {
    close(in);
    if (out != in)
      close(out);
  }
  close(err[1]);
  ErrRead = err[0];
  // Non-blocking because ReadOutput and Drain read until nothing is left; a blocking read would
  // hang there once the data ran out.
  fcntl(Master, F_SETFL, O_NONBLOCK);
  fcntl(ErrRead, F_SETFL, O_NONBLOCK);
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  if (Slave >= 0)
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
  fcntl(ErrRead, F_SETFD, FD_CLOEXEC);
  if (!options.HoldTerminal)
    CloseFd(Slave);
  if (options.Trace) {
    close(trace[1]);
    TraceRead = trace[0];
    fcntl(TraceRead, F_SETFL, O_NONBLOCK);
    fcntl(TraceRead, F_SETFD, FD_CLOEXEC);
  }
  return Pid > 0;
}

// Bytes to the program: keys, or the terminal's answers.
static void WriteInput(const std::string& bytes)
{
  size_t done = 0;
  while (KeysFd >= 0 && done < bytes.size()) {
    ssize_t n = write(KeysFd, bytes.data() + done, bytes.size() - done);
    if (n > 0)
      done += n;
    else if (n < 0 && errno != EAGAIN && errno != EINTR)
      return;
    else
      PumpOutput(5);
  }
}

void SendKeys(const std::string& bytes)
{
  IdleAt = std::string::npos;
  if (!Line) {
    WriteInput(bytes);
    return;
  }
  for (char c : bytes) {
    // The gap comes before each byte, the first included, and output is read during it, so the
    // screen goes on changing between keys.
    PumpOutput(LineGapMs());
    WriteInput(std::string(1, c));
  }
}

// Everything a descriptor has now, appended to text; false at its end.
static bool Drain(int& fd, std::string& text)
{
  char buf[4096];
  ssize_t n;
  // A negative result, normally "nothing there now", leaves the descriptor open and returns true;
  // only a read of 0 counts as the end and closes it.
  while ((n = read(fd, buf, sizeof buf)) > 0)
    text.append(buf, n);
  if (n == 0) {
    CloseFd(fd);
    return false;
  }
  return true;
}

bool ReadOutput(int ms)
{
  struct pollfd p[4] = {{Master, POLLIN, 0},
                        {ErrRead, POLLIN, 0},
                        {TraceRead, POLLIN, 0},
                        {StdoutRead, POLLIN, 0}};
  if (poll(p, 4, ms) <= 0)
    return false;
  if (StdoutRead >= 0 && (p[3].revents & (POLLIN | POLLHUP)))
    Drain(StdoutRead, StdoutText);
  bool got = false;
  if (Master >= 0 && (p[0].revents & (POLLIN | POLLHUP))) {
    char buf[65536];
    ssize_t n;
    while ((n = read(Master, buf, sizeof buf)) > 0) {
      // Must come before the append, as From is the length so far: reads of 100 and then 40 bytes
      // give chunks at 0 and 100.
      Chunks.push_back({Output.size(), MsSinceStart()});
      std::string bytes(buf, n);
      Output += bytes;
      // Output keeps the telnet commands; only the terminal model gets the bytes without them.
      // TelnetIn lives across reads, because a read can stop at any byte.
      VtFeed(Vt, Wire == TWire::DoorSocket ? DropTelnetCommands(bytes, TelnetIn) : bytes,
             FeedCp437);
      got = true;
    }
    // A pty is left out: on Linux its master reports the end as a read error, not as 0, and stays
    // open here until Hangup.
    if (n == 0 && Wire != TWire::Pty)
      Hangup();  // the program closed its output: nothing more comes
    // Taken even when Answer is off, and then thrown away. After the hangup above KeysFd is -1 and
    // WriteInput sends nothing.
    std::string replies = VtTakeReplies(Vt);
    if (Answer && !replies.empty())
      WriteInput(replies);
  }
  if (ErrRead >= 0 && (p[1].revents & (POLLIN | POLLHUP)))
    Drain(ErrRead, Errors);
  if (TraceRead >= 0 && (p[2].revents & (POLLIN | POLLHUP)) && !Drain(TraceRead, TraceText))
    TraceClosed = true;
  return got;
}

void PumpOutput(int ms)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // The body runs at least once, so PumpOutput(0) still takes what is already waiting; WaitIdle
  // relies on that.
  do {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    end - std::chrono::steady_clock::now())
                                    .count());
    ReadOutput(left > 0 ? left : 0);
  } while (std::chrono::steady_clock::now() < end);
}

bool WaitForText(const std::string& text, int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The screen is looked at before the clock, so text already shown is found with a timeout of
    // 0, and the last read is still searched.
    if (ScreenText().find(text) != std::string::npos)
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    ReadOutput(10);
  }
}

// The program's process sleeps (in a key read or a pause) and so has sent
// nothing new.
static bool ProcessSleeping()
{
  std::ifstream in("/proc/" + std::to_string(Pid) + "/stat");
  std::stringstream s;
  s << in.rdbuf();
  std::string stat = s.str();
  // The state letter follows the command name, which stands in parentheses and may itself hold
  // spaces or parentheses; hence the last ')'. In "812 (door) S 1" it is at 9 and the state at 11.
  // If the file cannot be read the text is empty and the answer is false.
  size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'S';
}

bool WaitIdle(int timeoutMs)
{
  const int quiet = UnderEmulator() ? 60 : 25;
  // The short way: no key was sent and no byte came since the last idle point, so one look at the
  // wire and the process is enough. After SendKeys IdleAt is npos, which matches no output size,
  // and the full wait runs.
  if (IdleAt == Output.size()) {
    PumpOutput(0);
    if (IdleAt == Output.size() && ProcessSleeping())
      return true;
  }
  IdleAt = std::string::npos;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs(timeoutMs));
  // Three quiet rounds in a row are needed, at least 75 ms natively or 180 ms under an emulator.
  // Any output, or a process found awake, starts the count again, so one short sleep between two
  // writes does not pass for a key read.
  int calm = 0;
  while (std::chrono::steady_clock::now() < end) {
    size_t before = Output.size();
    PumpOutput(quiet);
    if (!ProgramRunning())
      return false;
    if (Output.size() == before && ProcessSleeping())
      calm++;
    else
      calm = 0;
    if (calm >= 3) {
      IdleAt = Output.size();
      return true;
    }
  }
  return false;
}

bool KeysWhenIdle(const std::string& keys, int timeoutMs)
{
  if (!WaitIdle(timeoutMs))
    return false;
  SendKeys(keys);
  return true;
}

std::string ScreenRow(int y)
{
  std::string s;
  // Columns start at 1. Without a terminal the loop does not run and the row is empty.
  for (int x = 1; Vt && x <= VtCols(Vt); x++)
    s += static_cast<char>(VtCellChar(Vt, x, y));
  return s;
}

std::string ScreenText()
{
  std::string s;
  for (int y = 1; Vt && y <= VtRows(Vt); y++)
    s += ScreenRow(y) + "\n";
  return s;
}

uint8_t CellChar(int x, int y)
{
  return VtCellChar(Vt, x, y);
}
uint8_t CellAttr(int x, int y)
{
  return VtCellAttr(Vt, x, y);
}
bool CellLooks(int x, int y, uint8_t attr)
{
  uint8_t ch = CellChar(x, y);
  // Both sides use the character really in the cell, so only the attributes can make them differ.
  return CellLookOf(ch, CellAttr(x, y)) == CellLookOf(ch, attr);
}
int CursorX()
{
  return VtCursorX(Vt);
}
int CursorY()
{
  return VtCursorY(Vt);
}

TScreen TerminalScreen()
{
  TScreen s;
  if (Vt)
    VtSnapshot(Vt, s);
  return s;
}

std::string Shown()
{
  return Cp437AsUtf8(ScreenText());
}

const std::string& ProgramOutput()
{
  return Output;
}
const std::vector<TChunk>& OutputChunks()
{
  return Chunks;
}
const std::string& StdoutBytes()
{
  return StdoutText;
}

const std::string& ProgramErrors()
{
  return Errors;
}

std::string TakeTrace()
{
  std::string s;
  s.swap(TraceText);
  return s;
}

bool TraceEnded()
{
  return TraceClosed;
}
int ProgramPid()
{
  return Pid;
}

void SignalProgram(int sig)
{
  // Once the process is reaped its number may be given to another one, so nothing is sent after
  // Exited.
  if (Pid > 0 && !Exited)
    kill(Pid, sig);
}

void Hangup()
{
  // When both names hold one descriptor it is closed once, through Master; a second close could
  // hit a descriptor opened since. Calling this again does nothing.
  if (KeysFd != Master)
    CloseFd(KeysFd);
  KeysFd = -1;
  CloseFd(Master);
}

void TakeCallerLine(int fd)
{
  // Closes the old wire before the variables are overwritten. From here fd belongs to this code:
  // the next Hangup or StopProgram closes it.
  Hangup();
  Master = KeysFd = fd;
  // As a plain socket the line is fed to the terminal unfiltered, and a read of 0 counts as its
  // end.
  Wire = TWire::Socket;
  fcntl(fd, F_SETFL, O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

static bool Reap()
{
  // True also when no program was started. The status can be collected just once, so Exited
  // remembers it and later calls leave waitpid alone.
  if (Pid <= 0 || Exited)
    return true;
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
      // What the program wrote just before its end may still lie in the wire; this reads until a
      // pass brings no more output.
      if (Master >= 0)
        while (ReadOutput(0)) {}
      return true;
    }
    if (std::chrono::steady_clock::now() >= end)
      return false;
    if (Master >= 0)
      ReadOutput(5);
    else
      usleep(5000);
  }
}

bool WaitForExitUnread(int timeoutMs)
{
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!Reap()) {
    if (std::chrono::steady_clock::now() >= end)
      return false;
    usleep(5000);
  }
  return true;
}

int ExitCode()
{
  // Also -1 while the program runs, or while nobody has reaped it yet.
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
  // Raw here means that line editing, echo, signal keys and output processing are all off; one of
  // them left on gives false.
  return !(t.c_lflag & (ICANON | ECHO | ISIG)) && !(t.c_oflag & OPOST);
}

bool TerminalAsAtStart()
{
  struct termios t;
  if (Slave < 0 || tcgetattr(Slave, &t) != 0)
    return false;
  // Compares the four flag words and the control characters; the line speeds are not looked at.
  return t.c_iflag == StartTermios.c_iflag && t.c_oflag == StartTermios.c_oflag &&
         t.c_cflag == StartTermios.c_cflag && t.c_lflag == StartTermios.c_lflag &&
         memcmp(t.c_cc, StartTermios.c_cc, sizeof t.c_cc) == 0;
}

void StopProgram()
{
  if (Pid > 0 && !Reap()) {
    // SIGKILL cannot be caught or ignored, so the blocking waitpid that follows comes to an end,
    // and it leaves no zombie behind.
    kill(Pid, SIGKILL);
    waitpid(Pid, &Status, 0);
    Exited = true;
  }
  Hangup();
  CloseFd(Slave);
  CloseFd(ErrRead);
  CloseFd(TraceRead);
  CloseFd(StdoutRead);
}
