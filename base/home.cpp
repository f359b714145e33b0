/*
 * Gives the shared string its one definition, empty until assigned.
 */
#include "base/home.h"

std::string HomeDir;
