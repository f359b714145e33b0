// Files replaced whole: written beside their name, flushed, and renamed
// over it, so a reader sees the old bytes or the new, never a part.
#pragma once

#include <string>

// Files being written end in ".PID.tmp" until they are renamed into place.
inline constexpr const char* kTempEnding = ".tmp";

// path + "." + this process's id + ".tmp".
std::string TempPathFor(const std::string& path);

// Writes bytes to a new file beside path, flushes it, renames it over path
// and flushes the directory, so path holds the old bytes or the new, never
// a part. keep, when given, is an open file whose owner, group and mode
// the new file takes where the system allows. False with why set, the new
// file removed.
// syncDir false leaves the directory to the caller, who flushes it once for
// several renames.
bool ReplaceFileDurably(const std::string& path, const std::string& bytes, std::string& why,
                        int keep = -1, bool syncDir = true);
// The same through a temporary file of the caller's naming: a dot name, say,
// that a directory listing leaves out.
bool ReplaceFileDurablyVia(const std::string& path, const std::string& temp,
                           const std::string& bytes, std::string& why, int keep = -1,
                           bool syncDir = true);
// Flushes a directory, so the renames and deletions in it last.
bool SyncDirectory(const std::string& dir);
