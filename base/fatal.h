// The run-time error report and the hooks the layers above install into
// base: the code below the terminal may stop the program or wait outside
// the console without knowing there is one.
#pragma once

#include <cstdint>
#include <string>

// Where the report goes. The console installs its own when it starts; until
// then the report goes to standard error.
using TRunErrorHandler = void (*)(const std::string& kind, const std::string& text,
                                  uintptr_t where);
void SetRunErrorHandler(TRunErrorHandler handler);

// "An unhandled exception occurred at $XXXXXXXX:", then "kind: text", then
// exit code 217. where is the caller's code address. The log gets
// "run-time error: kind: text" first.
[[noreturn]] void RunError(const std::string& kind, const std::string& text);

// The report's two lines, without their line ends: the first for a code
// address, the second "kind: text" cut to 255 and made safe to show.
std::string RunErrorLocation(uintptr_t where);
std::string RunErrorText(const std::string& kind, const std::string& text);

// Run before the program blocks outside the console (an external command),
// so what is drawn so far reaches the caller first.
void SetBeforeWaitHandler(void (*handler)());
void BeforeWait();
