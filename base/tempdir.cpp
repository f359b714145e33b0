/*
 * Makes a uniquely named directory that is removed with its contents on destruction unless Keep is
 * set, and copies whole files to and from strings as raw bytes.
 */
#include "base/tempdir.h"

#include <stdlib.h>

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
  // mkdtemp writes the final name over the X's, so pattern must be a writable string.
  if (mkdtemp(pattern.data()))
    Path = pattern;
}

TTempDir::~TTempDir()
{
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
