// External commands: the sysop's upload and download commands, started
// without a shell.
#pragma once

#include <string>
#include <vector>

// Starts a command line without a shell: words split at blanks, quotes
// group blanks into a word and are removed. Its input is /dev/null, its
// output is read and thrown away as it comes; waits for its end, after
// BeforeWait. A command that cannot start, or that fails, changes nothing
// and shows nothing.
void RunExternal(const std::string& command);
// The words RunExternal would start.
std::vector<std::string> SplitCommandLine(const std::string& command);
