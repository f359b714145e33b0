// A small program that runs the console layer alone, for the tests that
// drive it through a pseudo-terminal. Keys tell it what to do:
//   q  end normally          e  run-time error report
//   s  crash (SIGSEGV)       p  pause three seconds
//   b  write box characters  l  thirty line feeds
//   anything else: its code, as [n]
// The hangup handler appends "hangup" to the file named by PROBE_LOG.
// PROBE_REMOTE set: the caller counts as remote (UseRemoteLine).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/fatal.h"
#include "term/console.h"

static void NoteHangup()
{
  const char* log = getenv("PROBE_LOG");
  if (!log)
    return;
  FILE* f = fopen(log, "a");
  if (f) {
    fputs("hangup\n", f);
    fclose(f);
  }
  WriteText("drawn after the hangup");
}

int main()
{
  InitConsole();
  if (getenv("PROBE_REMOTE"))
    UseRemoteLine();
  SetHangupHandler(NoteHangup);
  WriteText("READY size=" + std::to_string(ScreenWidth()) + "x" + std::to_string(ScreenHeight()) +
            " at=" + std::to_string(CursorColumn()) + "," + std::to_string(CursorRow()) + "\r\n");
  // The line goes out before any key is read: keys typed ahead are read
  // without a wait, and the tests look for it in the stream.
  FlushConsole();
  for (;;) {
    int key = GetKey();
    switch (key) {
      case 'q': WriteText("BYE"); ConsoleQuit(0);
      case 'e': RunError("EInOutError", "Disk full");
      case 's': raise(SIGSEGV); break;
      case 'p':
        Pause(3000);
        WriteText("PAUSED");
        break;
      case 'b': WriteText("\xc9\xcd\xbb\xb0\xb1\xb2\xdb"); break;
      case 'l': WriteText(std::string(30, '\n')); break;
      default: WriteText("[" + std::to_string(key) + "]"); break;
    }
  }
}
