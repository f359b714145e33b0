// Loopback sockets for the tests that run servers: a free port, whether a
// port takes connections, a listener that never answers, and a wait for a
// connection to it.
#pragma once

// A port on 127.0.0.1 nothing listens on at the moment; -1 on failure.
int FreeLoopbackPort();
// A connection to 127.0.0.1:port succeeds.
bool LoopbackAccepts(int port);
// Listens on 127.0.0.1 at a free port (port receives it) and never
// accepts: the kernel completes connections, nobody answers them. The
// descriptor, or -1.
int SilentListener(int& port);
// The next connection to listener within ms, accepted: its descriptor, or -1.
int AcceptWithin(int listener, int ms);
