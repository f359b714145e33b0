// The real terminal: raw mode, signals, the descriptors (TtyBackend).
#pragma once

// Kind, size, signals, raw mode and the cursor query, at start.
void StartTty();
