// Start-up of the console layer (InitConsole), the settings read from the
// environment, the run-time error report, and every part back to its start.
#pragma once

void EnsureStarted();
// The layers below report run-time errors and flush before waits through
// the console once it runs.
void InstallHooks();
void SetPausePercent(long percent);
// Every part back to its state at start, on backend (the test mode).
struct TConsoleBackend;
void ResetConsole(const TConsoleBackend* backend);
