/*
 * Turns one of two process-wide number streams into uniform draws. Random asks NextSystem or
 * NextReplayable for 32-bit words according to SystemForm, which Randomize clears and
 * RandomizeWithKey sets. RandomizeFromSystem only gathers a key and passes it on to
 * RandomizeWithKey. The state lives in file statics without a lock, so threads that share it must
 * take turns.
 */
#include "base/random.h"

#include <cerrno>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

// ---- The replayable form -------------------------------------------------------

// xorshift32 state; never 0. The fixed start value stands for a program
// that has not been seeded yet.
static uint32_t RandomState = 0x2545F491u;

static uint32_t NextReplayable()
{
  // Each of the three steps can be undone, so a state other than 0 never becomes 0. From 0 every
  // later value would be 0 too.
  uint32_t x = RandomState;
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  RandomState = x;
  return x;
}

// ---- ChaCha20 ----------------------------------------------------------------

static uint32_t Rotl(uint32_t x, int n)
{
  // n must lie in 1..31: a rotation by 0 would shift right by 32, which is undefined.
  return (x << n) | (x >> (32 - n));
}

static uint32_t Le32(const uint8_t* p)
{
  // Built byte by byte, so neither the machine's byte order nor the alignment of p matters: 01 02
  // 00 00 gives 513.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

static void QuarterRound(uint32_t* x, int a, int b, int c, int d)
{
  x[a] += x[b];
  x[d] = Rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = Rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = Rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = Rotl(x[b] ^ x[c], 7);
}

void ChaCha20Block(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12],
                   uint8_t out[64])
{
  uint32_t in[16] = {0x61707865u, 0x3320646eu, 0x79622d32u, 0x6b206574u};
  for (int i = 0; i < 8; i++)
    in[4 + i] = Le32(key + 4 * i);
  // The input is 4 fixed words, 8 of key, this counter and 3 of nonce, 16 in all.
  in[12] = counter;
  for (int i = 0; i < 3; i++)
    in[13 + i] = Le32(nonce + 4 * i);
  uint32_t x[16];
  memcpy(x, in, sizeof x);
  for (int round = 0; round < 10; round++) {
    QuarterRound(x, 0, 4, 8, 12);
    QuarterRound(x, 1, 5, 9, 13);
    QuarterRound(x, 2, 6, 10, 14);
    QuarterRound(x, 3, 7, 11, 15);
    // The four calls above mix columns, these four mix diagonals; ten passes of both make the 20
    // rounds.
    QuarterRound(x, 0, 5, 10, 15);
    QuarterRound(x, 1, 6, 11, 12);
    QuarterRound(x, 2, 7, 8, 13);
    QuarterRound(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; i++) {
    // Adding the input back is what stops the rounds from being run backwards from the output to
    // the key.
    uint32_t v = x[i] + in[i];
    for (int j = 0; j < 4; j++)
      out[4 * i + j] = static_cast<uint8_t>(v >> (8 * j));
  }
}

// The system form: its key, the nonce that counts the 2^32-block runs,
// and the block of key stream being used.
static bool SystemForm = false;
static uint8_t StreamKey[32];
static uint8_t StreamNonce[12];
static uint32_t StreamCounter = 0;
static uint8_t StreamBlock[64];
// 64 means the block is used up, so the first draw makes a fresh one.
static int StreamUsed = 64;

static uint32_t NextSystem()
{
  if (StreamUsed >= 64) {
    ChaCha20Block(StreamKey, StreamCounter, StreamNonce, StreamBlock);
    // When the counter wraps, the nonce goes up by one as a little-endian number: bytes 255, 0
    // become 0, 1. Without this the same blocks would come again.
    if (++StreamCounter == 0)
      for (uint8_t& b : StreamNonce)
        if (++b != 0)
          break;
    StreamUsed = 0;
  }
  uint32_t v = Le32(StreamBlock + StreamUsed);
  StreamUsed += 4;
  return v;
}

void RandomizeWithKey(const uint8_t key[32])
{
  memcpy(StreamKey, key, sizeof StreamKey);
  memset(StreamNonce, 0, sizeof StreamNonce);
  StreamCounter = 0;
  // Drops what is left of a block made under the previous key.
  StreamUsed = 64;
  SystemForm = true;
}

// All of n bytes from the kernel's source; false when it has none to give.
static bool SystemBytes(uint8_t* out, size_t n)
{
  size_t got = 0;
  while (got < n) {
    ssize_t r = getrandom(out + got, n - got, 0);
    if (r > 0)
      got += static_cast<size_t>(r);
    else if (r < 0 && errno != EINTR)
      break;
  }
  if (got == n)
    return true;
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  // Starts over, so a partial result from getrandom is overwritten.
  got = 0;
  while (got < n) {
    ssize_t r = read(fd, out + got, n - got);
    if (r > 0)
      got += static_cast<size_t>(r);
    else if (r == 0 || errno != EINTR)
      break;
  }
  close(fd);
  return got == n;
}

bool RandomizeFromSystem()
{
  uint8_t key[32];
  bool ok = SystemBytes(key, sizeof key);
  if (!ok) {
    // Better than one whole second, though nothing to rely on.
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t mix[4] = {static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(now.tv_nsec),
                       static_cast<uint64_t>(getpid()),
                       static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&now))};
    memset(key, 0, sizeof key);
    memcpy(key, mix, sizeof mix < sizeof key ? sizeof mix : sizeof key);
  }
  RandomizeWithKey(key);
  memset(key, 0, sizeof key);
  return ok;
}

// ---- Both ------------------------------------------------------------------------

void Randomize(uint32_t seed)
{
  SystemForm = false;
  // Only the seed 0x9E3779B9 gives 0 here, and it takes the fixed start instead.
  RandomState = seed ^ 0x9E3779B9u;
  if (RandomState == 0)
    RandomState = 0x2545F491u;
}

uint32_t Random(uint32_t n)
{
  if (n == 0)
    return 0;
  // Rejection keeps every value equally likely.
  uint32_t limit = UINT32_MAX - UINT32_MAX % n;
  // limit is a multiple of n. For n = 52 it is 4294967248, so the top 48 values are drawn again;
  // otherwise low results would come slightly more often.
  uint32_t x;
  do
    x = SystemForm ? NextSystem() : NextReplayable();
  while (x >= limit);
  return x % n;
}
