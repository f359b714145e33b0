// HomeDir: the running program's directory, ending in "/". Set once at
// start-up from ProgramDir; every data, art and font file is named from it.
#pragma once

#include <string>

extern std::string HomeDir;
