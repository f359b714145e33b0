/*
 * Finds the programs and test data through the environment and lays out a directory like an
 * installed door from the folder the program was built in.
 */
#include "tests/kit/install.h"

#include <cstdlib>

#include "base/testing/tempdir.h"

namespace fs = std::filesystem;

static std::string EnvOr(const char* name, const char* fallback)
{
  const char* v = getenv(name);
  return v ? v : fallback;
}

std::string BrennickPath()
{
  return EnvOr("BRENNICK_BIN", "");
}
std::string ProbePath()
{
  return EnvOr("BRENNICK_PROBE", "");
}
fs::path TestDataDir()
{
  return EnvOr("BRENNICK_TEST_DATA", "data");
}

bool MakeInstall(const fs::path& dir, const fs::path& program, const std::string& ini)
{
  std::error_code ec;
  // Made absolute because a relative symbolic link would be resolved from dir.
  const fs::path source = fs::absolute(program, ec);
  const fs::path build = source.parent_path();
  fs::create_directories(dir, ec);
  fs::create_hard_link(source, dir / "brennick", ec);
  // A hard link fails across file systems or when the name exists; the copy covers both.
  if (ec) {
    fs::copy_file(source, dir / "brennick", fs::copy_options::overwrite_existing, ec);
    if (ec)
      return false;
  }
  // Failures from here on don't change the result.
  for (const char* sub : {"files", "images"})
    if (fs::is_directory(build / sub))
      fs::create_directory_symlink(build / sub, dir / sub, ec);
  if (!ini.empty())
    WriteFile(dir / "brennick.ini", ini);
  else if (fs::exists(build / "brennick.ini"))
    fs::copy_file(build / "brennick.ini", dir / "brennick.ini",
                  fs::copy_options::overwrite_existing, ec);
  return true;
}
