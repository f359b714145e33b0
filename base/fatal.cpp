#include "base/fatal.h"

#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "base/strutil.h"

// Without a console: the report as plain lines on standard error.
static void ReportToStderr(const std::string& kind, const std::string& text, uintptr_t where)
{
  std::fprintf(stderr, "%s\n%s\n", RunErrorLocation(where).c_str(),
               RunErrorText(kind, text).c_str());
  std::exit(217);
}

static TRunErrorHandler RunErrorHandler = ReportToStderr;
static void (*BeforeWaitHandler)() = nullptr;

void SetRunErrorHandler(TRunErrorHandler handler)
{
  RunErrorHandler = handler ? handler : ReportToStderr;
}

std::string RunErrorLocation(uintptr_t where)
{
  char location[32];
  std::snprintf(location, sizeof location, "%0*llX", static_cast<int>(sizeof(void*) * 2),
                static_cast<unsigned long long>(where));
  return "An unhandled exception occurred at $" + std::string(location) + ":";
}

std::string RunErrorText(const std::string& kind, const std::string& text)
{
  return SafeText(CutText(kind)) + ": " + SafeText(CutText(text));
}

void RunError(const std::string& kind, const std::string& text)
{
  uintptr_t where = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
  // The sysop reads why the door stopped in the log; the caller sees it
  // on the screen.
  LogEvent("run-time error: " + RunErrorText(kind, text));
  RunErrorHandler(kind, text, where);
  // A handler that returns (none should) still ends the program.
  std::exit(217);
}

void SetBeforeWaitHandler(void (*handler)())
{
  BeforeWaitHandler = handler;
}

void BeforeWait()
{
  if (BeforeWaitHandler)
    BeforeWaitHandler();
}
