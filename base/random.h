// The program's one random generator, in one of two forms:
//  - dealt from the system: a ChaCha20 key stream under a key from the
//    operating system's random source, so no output tells the key and no
//    two runs share a sequence;
//  - replayable: a small generator under a given seed, the same sequence
//    on every build (x86-64, x86-32, ARM), for tests and replays.
// Until either is chosen the replayable one runs from a fixed start.
#pragma once

#include <cstdint>

// The replayable form under seed.
void Randomize(uint32_t seed);
// The system form, keyed from getrandom (or /dev/urandom where that call
// is missing). False when neither gave 32 bytes: the key then mixes the
// clock, the process id and addresses, which is weak, and the caller
// should say so.
bool RandomizeFromSystem();
// The system form under a given key, for tests of the stream.
void RandomizeWithKey(const uint8_t key[32]);
// A uniform whole number from 0 to n - 1; 0 when n is 0.
uint32_t Random(uint32_t n);

// The ChaCha20 block function: 64 bytes of key stream for key, a 32-bit
// block counter and a 96-bit nonce.
void ChaCha20Block(const uint8_t key[32], uint32_t counter, const uint8_t nonce[12],
                   uint8_t out[64]);
