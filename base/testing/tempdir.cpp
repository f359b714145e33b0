/*
 * Gives tests a directory that lasts as long as its TTempDir, or longer with Keep, and helpers to
 * fill, read and list it. Path is set only when mkdtemp succeeds, so an empty one leaves the
 * destructor nothing to remove.
 */
#include "base/testing/tempdir.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

TTempDir::TTempDir(const std::string& stem)
{
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec)
    base = "/tmp";
  std::string pattern = (base / (stem + ".XXXXXX")).string();
  if (mkdtemp(pattern.data()))
    Path = pattern;
}

TTempDir::~TTempDir()
{
  // Without the error code a failed removal would throw out of the destructor and end the program.
  std::error_code ec;
  if (!Path.empty() && !Keep)
    fs::remove_all(Path, ec);
}

std::string ReadFile(const fs::path& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Shell(const std::string& command)
{
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    // A short read is not the end, only 0 is; appending by count keeps NUL bytes.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
      out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::vector<std::string> DirNames(const std::filesystem::path& dir)
{
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool MakeNotAFile(const std::filesystem::path& path, const std::string& kind)
{
  std::error_code ec;
  if (kind == "fifo")
    return mkfifo(path.c_str(), 0600) == 0;
  if (kind == "directory")
    return std::filesystem::create_directory(path, ec);
  // Any other kind is used as the link's target, which need not exist.
  std::filesystem::create_symlink(kind, path, ec);
  return !ec;
}
