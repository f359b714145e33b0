// The limits' warning over row 25, with a bell, put back when a key comes.
#pragma once

#include <string>

void ShowLimitWarning(const std::string& text);
void PutLimitRowBack();
// The row under a warning is not to be put back (the call ends).
void ResetNotices();
