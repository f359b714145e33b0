// The trace of the console's waits (BRENNICK_TRACE), for benchmarks.
#pragma once

// One line to BRENNICK_TRACE at every wait; a held one goes with the next.
void TraceWait(const char* kind, int ms, bool held = false);
