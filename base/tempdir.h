// A temporary directory for one test, tool run or fuzzer process, removed
// with everything in it at the end; whole files read and written; and a
// host tool's output, for tests that use the host's tools as a peer would.
#pragma once

#include <filesystem>
#include <string>

struct TTempDir {
  std::filesystem::path Path;  // empty when none could be made
  bool Keep = false;           // leave it behind (the benchmark's --keep)

  // A fresh directory stem.XXXXXX in the system's temporary directory.
  explicit TTempDir(const std::string& stem = "brennick");
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
};

// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
// Replaces the file with the bytes.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
// What the shell command prints on standard output.
std::string Shell(const std::string& command);
