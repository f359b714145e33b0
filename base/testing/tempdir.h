// A temporary directory for one test, tool run or fuzzer process, removed
// with everything in it at the end; whole files read and written; and a
// host tool's output, for tests that use the host's tools as a peer would.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// The names in dir, "." and ".." left out, sorted; empty when it can't be read.
std::vector<std::string> DirNames(const std::filesystem::path& dir);

// The kinds of file a reader must take as missing, and one made at path.
inline constexpr const char* kNotAFileKinds[] = {"fifo", "/dev/zero", "directory"};
// kind "fifo": a FIFO with no writer; "/dev/zero": a link to it; "directory":
// an empty directory. False when it could not be made.
bool MakeNotAFile(const std::filesystem::path& path, const std::string& kind);
