/*
 * Gives the global HomeDir its single storage; it starts out empty.
 */
#include "game/home.h"

std::string HomeDir;
