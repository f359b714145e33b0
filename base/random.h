// The program's one random generator: seeded once, the same sequence on
// every build (x86-64, x86-32, ARM), since it uses only 32-bit arithmetic.
#pragma once

#include <cstdint>

void Randomize(uint32_t seed);
// A uniform whole number from 0 to n - 1; 0 when n is 0.
uint32_t Random(uint32_t n);
