// Shared by the fuzzers of the files the door reads from outside (drop
// files, settings, packets): a scratch directory for them, whole-file
// helpers, the line split those readers share, and the stop on a
// run-time error where none may come.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/testing/tempdir.h"

// One scratch directory per fuzzer process, ending in "/", removed with
// everything in it at exit.
struct TScratchDir {
  TTempDir Dir;
  std::string Path;
  explicit TScratchDir(const char* stem) : Dir(std::string("brennick-") + stem)
  {
    if (Dir.Path.empty())
      std::abort();
    Path = Dir.Path.string() + "/";
  }
};

// A new file each time: rewriting one in place makes some file systems
// flush it to disk.
inline void WriteWhole(const std::string& path, const std::string& bytes)
{
  unlink(path.c_str());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  if (!out)
    std::abort();
}

// The names in a directory, "." and ".." left out, in name order.
inline std::vector<std::string> DirNames(const std::string& dir)
{
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (struct dirent* e = readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..")
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The lines of a text file as the drop-file and packet readers take them:
// LF, CR LF or CR end a line, and a line keeps only its first cut
// characters. A last line without an end counts when it is not empty.
inline std::vector<std::string> SplitLines(const std::string& bytes, size_t cut)
{
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  for (size_t i = 0; i < bytes.size(); i++) {
    char ch = bytes[i];
    if (ch == '\n' || ch == '\r') {
      if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
        i++;
      lines.push_back(line);
      line.clear();
      open = false;
      continue;
    }
    open = true;
    if (line.size() < cut)
      line += ch;
  }
  if (open)
    lines.push_back(line);
  return lines;
}

inline std::string JoinLines(const std::vector<std::string>& lines, const char* end)
{
  std::string text;
  for (const std::string& line : lines)
    text += line + end;
  return text;
}

[[noreturn]] inline void Fault(const char* what, const std::string& detail = "")
{
  std::fprintf(stderr, "fault: %s", what);
  for (unsigned char ch : detail)
    std::fprintf(stderr, ch < 32 || ch > 126 ? "\\x%02x" : "%c", ch);
  std::fprintf(stderr, "\n");
  std::abort();
}

// For code that must never stop the program: a run-time error is a fault.
inline void AbortOnRunError(const std::string& kind, const std::string& text, uintptr_t)
{
  std::fprintf(stderr, "unexpected run-time error: %s: %s\n", kind.c_str(), text.c_str());
  std::abort();
}
