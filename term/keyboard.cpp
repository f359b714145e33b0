// The key reads: KeyWaiting, GetKey, ReadKey and DropWaitingKeys, over the
// keys as they arrive, with the limits of the call counted while they wait.
#include "term/console_internal.h"
#include "term/encoder.h"
#include "term/gone.h"
#include "term/keyqueue.h"
#include "term/limits.h"
#include "term/notice.h"
#include "term/start.h"
#include "term/trace.h"

static int TakeKey()
{
  LimitKeyCame();
  PutLimitRowBack();
  int k = KeyQueue.Keys.front();
  KeyQueue.Keys.pop_front();
  if (k >= kExtendedKey) {
    KeyQueue.PendingScan = k - kExtendedKey;
    return 0;
  }
  return k;
}

// What the backend holds already, taken without a wait and decoded.
static void TakeArrived()
{
  if (!KeyQueue.InputEnded)
    Layer.Backend->WaitInput(0);
  CheckGone();
  DecodeArrived(KeyQueue.InputEnded, QuietMs());
}

// ---- Reading keys -----------------------------------------------------------------

bool KeyWaiting()
{
  EnsureStarted();
  CheckGone();
  if (KeyQueue.PendingScan >= 0 || !KeyQueue.Keys.empty())
    return true;
  uint64_t now = Layer.Backend->Now();
  if (!KeyQueue.InputEnded && now != KeyQueue.LastPollMs) {
    KeyQueue.LastPollMs = now;
    Layer.Backend->WaitInput(0);
  }
  CheckGone();
  DecodeArrived(KeyQueue.InputEnded, QuietMs());
  return !KeyQueue.Keys.empty();
}

int GetKey()
{
  EnsureStarted();
  CheckGone();
  if (KeyQueue.PendingScan >= 0) {
    int k = KeyQueue.PendingScan;
    KeyQueue.PendingScan = -1;
    return k;
  }
  if (InHangupHandler())
    ConsoleQuit(0);  // the hangup handler asked for a key there is none of
  // A key typed ahead is read without a wait, and a read that does not
  // wait sends nothing: what was drawn goes out at the next real wait.
  if (KeyQueue.Keys.empty())
    TakeArrived();
  if (!KeyQueue.Keys.empty())
    return TakeKey();
  Layer.Stats.Waits++;
  FlushOut();
  TraceWait("key", 0);
  CheckGone();
  for (;;) {
    if (!KeyQueue.Keys.empty())
      return TakeKey();
    if (KeyQueue.InputEnded) {
      DecodeArrived(true, 0);
      if (KeyQueue.Keys.empty()) {
        Layer.Gone = true;
        TakeGonePath();
      }
      continue;
    }
    // Bytes may have come since the last read: no quiet is known yet.
    DecodeArrived(false, 0);
    if (!KeyQueue.Keys.empty())
      continue;
    // An unfinished sequence waits only until its time is up.
    int wait = KeyWaitMs(KeyQueue.Decoder);
    if (wait >= 0) {
      int64_t left = static_cast<int64_t>(KeyQueue.LastInputMs + wait) -
                     static_cast<int64_t>(Layer.Backend->Now());
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    std::string warning;
    wait = LimitWait(wait, warning);
    if (LimitEnded() != leNone)
      EndCallAtLimit();
    if (!warning.empty())
      ShowLimitWarning(warning);
    Layer.Backend->WaitInput(wait);
    CheckGone();
    // The wait may have let an unfinished sequence run out of time.
    DecodeArrived(false, QuietMs());
  }
}

void DropWaitingKeys()
{
  EnsureStarted();
  CheckGone();
  TakeArrived();
  // A sequence still unfinished is kept: its first bytes are no key yet,
  // and dropping them would make its tail typed text.
  KeyQueue.Keys.clear();
  KeyQueue.PendingScan = -1;
}

int ReadKey(bool& extended)
{
  // A half key that some GetKey left is no key for this screen.
  KeyQueue.PendingScan = -1;
  int key = GetKey();
  extended = key == 0;
  return extended ? GetKey() : key;
}
