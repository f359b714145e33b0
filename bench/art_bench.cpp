// Benchmark of the ANSI art renderer at full speed (not a test): shows a
// 4 KB and a 64 KB art file on a pseudo-terminal through the real console
// layer and reports bytes read, bytes sent, write calls and CPU time.
//
//   art_bench [runs]
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>

#include "art/ansi.h"
#include "base/testing/tempdir.h"
#include "term/console.h"

// Art in the usual style: colour changes every few cells, CP437 blocks
// and shades, cursor-forward runs for blank stretches, CR LF line ends.
static std::string MakeArt(size_t size)
{
  static const unsigned char kCells[] = {0xDB, 0xB0, 0xB1, 0xB2, 0xDC, 0xDF, 0xDD, 0xDE, 'o', '.'};
  std::string art;
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  int column = 1;
  while (art.size() < size) {
    uint32_t pick = next(10);
    if (pick == 0) {
      art += "\x1b[" + std::to_string(next(2)) + ";3" + std::to_string(next(8)) + ";4" +
             std::to_string(next(8)) + "m";
    } else if (pick == 1 && column < 70) {
      int run = 1 + static_cast<int>(next(6));
      art += "\x1b[" + std::to_string(run) + "C";
      column += run;
    } else {
      int run = 1 + static_cast<int>(next(5));
      for (int i = 0; i < run && column < 79; ++i, ++column)
        art += static_cast<char>(kCells[next(10)]);
    }
    if (column >= 79 || next(40) == 0) {
      art += "\r\n";
      column = 1;
    }
  }
  art.resize(size);
  return art;
}

static double ThreadCpuSeconds()
{
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Bytes this process has read through read(2) and its kind.
static uint64_t ProcessBytesRead()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:")
      return value;
  return 0;
}

// The terminal side: drains the pseudo-terminal and answers the console's
// cursor position request.
static std::atomic<uint64_t> TerminalBytes{0};
static std::atomic<bool> Stopping{false};

static void TerminalSide(int master)
{
  char buf[65536];
  std::string tail;
  while (!Stopping) {
    ssize_t got = read(master, buf, sizeof buf);
    if (got <= 0) {
      if (Stopping)
        break;
      usleep(1000);
      continue;
    }
    TerminalBytes += static_cast<uint64_t>(got);
    tail.append(buf, static_cast<size_t>(got));
    if (tail.find("\x1b[6n") != std::string::npos) {
      const char answer[] = "\x1b[1;1R";
      if (write(master, answer, sizeof answer - 1) < 0)
        break;
    }
    if (tail.size() > 16)
      tail.erase(0, tail.size() - 16);
  }
}

int main(int argc, char** argv)
{
  int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs < 1)
    runs = 1;
  int report = dup(STDOUT_FILENO);
  FILE* out = fdopen(report, "w");

  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
    std::perror("openpty");
    return 1;
  }
  std::thread terminal(TerminalSide, master);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  InitConsole();

  TTempDir dir("brennick-art-bench");
  if (dir.Path.empty())
    return 1;
  std::fprintf(out, "%-8s %10s %10s %10s %8s %12s %12s\n", "file", "size", "read", "sent", "writes",
               "cpu/run ms", "cpu/KB us");
  for (size_t size : {size_t{4096}, size_t{65536}}) {
    std::string path = (dir.Path / ("bench-" + std::to_string(size) + ".ans")).string();
    WriteFile(path, MakeArt(size));
    ShowAnsi(path);  // warm the file cache
    FlushConsole();
    usleep(50000);  // the terminal side drains it before counting starts

    // One display, counted.
    TConsoleStats before = ConsoleStats();
    uint64_t readBefore = ProcessBytesRead();
    uint64_t termBefore = TerminalBytes;
    ShowAnsi(path);
    TConsoleStats middle = ConsoleStats();
    FlushConsole();
    TConsoleStats after = ConsoleStats();
    usleep(50000);  // let the terminal side drain before reading its count
    uint64_t readAfter = ProcessBytesRead();
    uint64_t ownRead = ProcessBytesRead() - readAfter;  // what reading the counter costs
    uint64_t read = readAfter - readBefore - ownRead - (TerminalBytes - termBefore);

    // CPU time over several displays.
    double cpu = ThreadCpuSeconds();
    for (int i = 0; i < runs; ++i) {
      ShowAnsi(path);
      FlushConsole();
    }
    cpu = (ThreadCpuSeconds() - cpu) / runs;

    std::fprintf(out, "%-8s %10zu %10llu %10llu %8llu %12.3f %12.2f\n",
                 size == 4096 ? "4 KB" : "64 KB", size, static_cast<unsigned long long>(read),
                 static_cast<unsigned long long>(after.BytesOut - before.BytesOut),
                 static_cast<unsigned long long>(after.WriteCalls - before.WriteCalls), cpu * 1e3,
                 cpu * 1e6 / (static_cast<double>(size) / 1024));
    std::fprintf(out,
                 "         writes inside ShowAnsi itself: %llu; bytes handed to the layer: %llu\n",
                 static_cast<unsigned long long>(middle.WriteCalls - before.WriteCalls),
                 static_cast<unsigned long long>(after.BytesIn - before.BytesIn));
  }
  DoneConsole();

  // The same displays on the layer's memory terminal: the cost without
  // the system calls of a real terminal (a key poll per byte, the write).
  for (size_t size : {size_t{4096}, size_t{65536}}) {
    std::string path = (dir.Path / ("bench-" + std::to_string(size) + ".ans")).string();
    ConsoleTestBegin(80, 25);
    double cpu = ThreadCpuSeconds();
    for (int i = 0; i < runs; ++i) {
      ShowAnsi(path);
      FlushConsole();
      ConsoleTestTakeOutput();
    }
    cpu = (ThreadCpuSeconds() - cpu) / runs;
    ConsoleTestEnd();
    std::fprintf(out, "%-8s memory terminal: cpu/run %.3f ms, cpu/KB %.2f us\n",
                 size == 4096 ? "4 KB" : "64 KB", cpu * 1e3,
                 cpu * 1e6 / (static_cast<double>(size) / 1024));
  }
  std::fflush(out);
  Stopping = true;
  close(slave);
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(master);
  terminal.join();
  return 0;
}
