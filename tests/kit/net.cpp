/*
 * Opens TCP sockets on the loopback address, in two roles: the listening side takes a port the
 * kernel picks, the probing side connects to a given one. Each call makes its own descriptor and
 * closes it on failure, and nothing is shared between calls. A listener or connection handed back
 * belongs to the caller, who must close it.
 */
#include "tests/kit/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static sockaddr_in Loopback(int port)
{
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  return a;
}

// Binds fd to a free loopback port; the port, or -1.
static int BindFree(int fd)
{
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  // Port 0 lets the kernel choose; getsockname then overwrites a with the port it chose.
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return -1;
  return ntohs(a.sin_port);
}

int FreeLoopbackPort()
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  int port = BindFree(fd);
  close(fd);
  return port;
}

bool LoopbackAccepts(int port)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return false;
  sockaddr_in a = Loopback(port);
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int SilentListener(int& port)
{
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return -1;
  port = BindFree(fd);
  if (port < 0 || listen(fd, 16) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int AcceptWithin(int listener, int ms)
{
  struct pollfd p = {listener, POLLIN, 0};
  if (poll(&p, 1, ms) != 1)
    return -1;
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}
