// Small text and file helpers. Every text is at most kMaxText characters;
// a longer result is cut (paths excepted: a cut path names another file).
// Counts are byte values: anything outside 0-255 is taken as the nearest
// end of that range.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

enum { kMaxText = 255 };

// The first n characters of text (n cut to 0..kMaxText).
std::string CutText(const std::string& text, int n = kMaxText);

std::string RepeatChar(char ch, int n);
// Left-aligned in a column of n: cut to n, or filled with ch.
std::string FitText(const std::string& text, int n, char ch);
// Right-aligned in a column of n: cut to its first n, or ch in front.
std::string RightAlign(const std::string& text, int n, char ch);
// ch appended up to n characters, then cut to n.
std::string PadRight(const std::string& text, char ch, int n);

std::string IntToText(int32_t n);
// Leading blanks or tabs, an optional sign, an optional base prefix ("$",
// "x" or "0x" hex, "%" binary, "&" octal), digits, nothing after. False for
// anything else or a value outside the signed 32-bit range.
bool TryTextToInt(const std::string& text, int32_t& value);
// The number in text, 0 when it is not one.
int32_t TextToInt(const std::string& text);
// 1234567 gives "1,234,567"; a minus sign stays in front: "-123,456".
std::string WithCommas(int32_t n);

// ASCII a-z raised; other bytes unchanged.
std::string UpperText(const std::string& text);
// 1-based place of sub in text, a-z folded; 0 when absent or sub is empty.
int PosNoCase(const std::string& sub, const std::string& text);
// Every old (any case) replaced by new_text, searching again from the start
// each time; the text unchanged when new_text itself holds old.
std::string ReplaceText(const std::string& text, const std::string& old,
                        const std::string& new_text);
// Field n (from 1) of text split at sep; a run of blanks is one separator
// when sep is a blank. Empty when there are fewer fields.
std::string WordAt(int n, const std::string& text, char sep);

// Text from outside the program (drop files, score records, packets) made
// safe to show: the control bytes 0-31 and 127 become kSafeStandIn.
enum { kSafeStandIn = '?' };
std::string SafeText(const std::string& text);

std::string AddSlash(const std::string& path);
// The directory part of path with its "/" (empty for a bare name), and the
// name after the last "/".
std::string DirPart(const std::string& path);
std::string NamePart(const std::string& path);
// The directory of the running executable, ending in "/".
std::string ProgramDir();
// Writes every byte, at the file position or, with at >= 0, at that offset;
// false with errno set when a write fails or writes nothing.
bool WriteAllBytes(int fd, const void* data, size_t size, off_t at = -1);
// Exists and is not a directory.
bool FileFound(const std::string& name);
// Exists and is a regular file (a link is followed).
bool RegularFileFound(const std::string& name);
bool DirFound(const std::string& path);
bool EraseFile(const std::string& name);

// ---- Files from outside the program -------------------------------------
// Drop files, settings, fonts, art and packets are read only when they are
// regular files: a FIFO could block the node before its first screen and a
// device such as /dev/zero never ends. What is read is capped as well.
enum {
  kMaxLineBytes = 4096,            // a line past this is cut, the rest skipped
  kMaxFileBytes = 4 * 1024 * 1024  // bytes past this are not read
};

// path opened read-only: non-blocking, so the open itself never waits on a
// FIFO, then checked to be a regular file (the descriptor is then made
// blocking again). -1 otherwise, errno set: EISDIR for a directory,
// ENODEV for a FIFO, device or socket.
int OpenRegularFile(const std::string& path);
// The first kMaxFileBytes of the regular file at path, each line cut to
// kMaxLineBytes; line ends are kept as they stand. False, with text empty
// and errno set, when there is no regular file there or a read fails.
bool ReadTextFile(const std::string& path, std::string& text);
// Everything from fd to its end, with no cap: for the door's own files,
// whose size it bounds itself. False with errno set on a read error.
bool ReadAllBytes(int fd, std::string& text);
// The line of text that starts at at, without its end (LF, CR LF or CR),
// cut to cap characters; at moves past the line end. Empty at the end.
std::string NextLine(const std::string& text, size_t& at, size_t cap = kMaxLineBytes);
// One entry of a directory, as lstat sees it: a symbolic link is a link,
// never the file it names.
struct TDirEntry {
  std::string Name;
  bool Regular = false;  // a plain file
  bool Dir = false;
  int64_t Size = 0;
  struct timespec Changed = {};  // last modification
};
// Every entry of dir but "." and "..", in name order; empty when it cannot
// be read. The one lister of the program's directories. With info false
// only Name and Regular are filled, from the directory itself where the
// file system tells the kind there (Regular then means "not known to be
// anything else"): for callers that open what they list anyway.
std::vector<TDirEntry> ListDirectory(const std::string& dir, bool info = true);
// True when name begins with prefix and ends with suffix, the two apart.
bool NameMatches(const std::string& name, const std::string& prefix, const std::string& suffix);

// Why the program cannot make, rename and delete files in dir: empty when
// it can, else the system's reason ("Permission denied").
std::string DirWriteProblem(const std::string& dir);
