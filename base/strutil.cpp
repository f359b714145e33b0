/*
 * Text helpers that work on byte strings, and file helpers over POSIX calls. The text side cuts
 * through ClampCount and CutText and matches through PosNoCase, which ReplaceText calls again
 * after every change. The file side reports failure by its return value, and the readers and
 * WriteAllBytes leave the cause in errno. Nothing is remembered between calls.
 */
#include "base/strutil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

static int ClampCount(int n)
{
  // -5 gives 0 and 300 gives 255, so callers can convert the result to size_t without a negative
  // count turning huge.
  return n < 0 ? 0 : (n > kMaxText ? kMaxText : n);
}

std::string CutText(const std::string& text, int n)
{
  n = ClampCount(n);
  // The cut counts bytes, so it can fall inside a multi-byte UTF-8 character.
  return text.size() > static_cast<size_t>(n) ? text.substr(0, n) : text;
}

std::string RepeatChar(char ch, int n)
{
  return std::string(ClampCount(n), ch);
}

std::string FitText(const std::string& text, int n, char ch)
{
  // Note the argument order: PadRight takes the fill character before the width.
  return PadRight(text, ch, n);
}

std::string RightAlign(const std::string& text, int n, char ch)
{
  n = ClampCount(n);
  // A text that is too long keeps its front: "12345" in a column of 3 gives "123".
  if (text.size() >= static_cast<size_t>(n))
    return text.substr(0, n);
  return std::string(n - text.size(), ch) + text;
}

std::string PadRight(const std::string& text, char ch, int n)
{
  n = ClampCount(n);
  // Cutting first keeps n - s.size() from going below zero.
  std::string s = CutText(text, n);
  s.append(n - s.size(), ch);
  return s;
}

std::string IntToText(int32_t n)
{
  return std::to_string(n);
}

static int DigitValue(char ch)
{
  if (ch >= '0' && ch <= '9')
    return ch - '0';
  if (ch >= 'a' && ch <= 'f')
    return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F')
    return ch - 'A' + 10;
  // Above every base in use, so the one test digit >= base turns away both foreign characters and
  // digits too large for the base.
  return 99;
}

// Reads sign, then base prefix, then digits, so "-$10" is -16. value is written only on success;
// on false the caller's old value stands.
bool TryTextToInt(const std::string& text, int32_t& value)
{
  size_t i = 0, len = text.size();
  while (i < len && (text[i] == ' ' || text[i] == '\t'))
    i++;
  bool negative = false;
  if (i < len && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  int base = 10;
  if (i < len && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    i++;
  } else if (i + 1 < len && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  } else if (i < len && text[i] == '%') {
    base = 2;
    i++;
  } else if (i < len && text[i] == '&') {
    base = 8;
    i++;
  }
  // A blank text, a lone sign or a lone prefix such as "$" has no digits and is no number.
  if (i == len)
    return false;
  // The magnitude may reach 2^31 only for a negative number.
  const int64_t limit = negative ? 2147483648LL : 2147483647LL;
  int64_t magnitude = 0;
  for (; i < len; i++) {
    int digit = DigitValue(text[i]);
    if (digit >= base)
      return false;
    magnitude = magnitude * base + digit;
    // Tested after every digit, so magnitude stays far inside 64 bits however long the text is.
    if (magnitude > limit)
      return false;
  }
  value = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return true;
}

int32_t TextToInt(const std::string& text)
{
  int32_t value = 0;
  return TryTextToInt(text, value) ? value : 0;
}

std::string WithCommas(int32_t n)
{
  // Widened before the sign is changed, since -2147483648 has no positive counterpart in 32 bits.
  std::string digits = std::to_string(n < 0 ? -static_cast<int64_t>(n) : static_cast<int64_t>(n));
  std::string s = n < 0 ? "-" : "";
  for (size_t i = 0; i < digits.size(); i++) {
    // A comma goes in where the digits still to come are a multiple of three: 1234567 gets one
    // with 6 left and one with 3 left.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      s += ',';
    s += digits[i];
  }
  return s;
}

static char UpperChar(char ch)
{
  // Works without the locale, so bytes above 127 pass through unchanged.
  return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

std::string UpperText(const std::string& text)
{
  std::string s = CutText(text);
  for (char& ch : s)
    ch = UpperChar(ch);
  return s;
}

int PosNoCase(const std::string& sub, const std::string& text)
{
  // The length test also lets the result start at 1, leaving 0 free to mean "not found".
  if (sub.empty() || sub.size() > text.size())
    return 0;
  for (size_t p = 0; p + sub.size() <= text.size(); p++) {
    size_t k = 0;
    while (k < sub.size() && UpperChar(text[p + k]) == UpperChar(sub[k]))
      k++;
    if (k == sub.size())
      return static_cast<int>(p) + 1;
  }
  return 0;
}

std::string ReplaceText(const std::string& text, const std::string& old,
                        const std::string& new_text)
{
  std::string s = CutText(text);
  // Such a replacement would match itself again on every pass. An empty old gets past this test
  // but is never found below, so the text comes back as it was.
  if (PosNoCase(old, new_text) > 0)
    return s;
  // Each pass starts again from the front, so a replacement may join with
  // its neighbours into a new match, and one text can take many passes
  // ("ab" to "ba" over 127 a's and 128 b's takes 127 x 128). The bound lies
  // past any such run and keeps a cut text that keeps matching from spinning.
  for (int pass = 0; pass < kMaxText * kMaxText; pass++) {
    int p = PosNoCase(old, s);
    if (p == 0)
      break;
    // p counts from 1, so p - 1 characters stand before the match. The result is cut on each pass,
    // so growth pushes the tail off the end.
    s = CutText(s.substr(0, p - 1) + new_text + s.substr(p - 1 + old.size()));
  }
  return s;
}

std::string WordAt(int n, const std::string& text, char sep)
{
  std::string s = CutText(text);
  // Leading blanks would otherwise count as an empty first field. In a text of blanks only the
  // search gives npos, and min turns that into erasing everything.
  if (sep == ' ')
    s.erase(0, std::min(s.find_first_not_of(' '), s.size()));
  for (int k = 1; k < n; k++) {
    size_t p = s.find(sep);
    if (p == std::string::npos)
      return "";
    // Moves to the last blank of the run, so "a  b" has "b" as field 2. Other separators are not
    // merged: field 2 of "a,,b" is empty.
    if (sep == ' ')
      while (p + 1 < s.size() && s[p + 1] == ' ')
        p++;
    s.erase(0, p + 1);
  }
  size_t end = s.find(sep);
  return end == std::string::npos ? s : s.substr(0, end);
}

std::string SafeText(const std::string& text)
{
  std::string s = text;
  for (char& ch : s) {
    // Without the unsigned byte, values above 127 could be negative where char is signed and would
    // be replaced as well.
    unsigned char byte = static_cast<unsigned char>(ch);
    if (byte < 32 || byte == 127)
      ch = kSafeStandIn;
  }
  return s;
}

// Paths are kept whole: a cut path would name some other file.
std::string AddSlash(const std::string& path)
{
  if (!path.empty() && path.back() == '/')
    return path;
  return path + "/";
}

std::string ProgramDir()
{
  // The kernel's link names the executable itself, whatever the working
  // directory, a relative start, a symlink or a PATH lookup made of it.
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0)
    return "./";
  // readlink adds no terminating zero, so the length n marks the end.
  std::string dir = DirPart(std::string(buf, n));
  return dir.empty() ? "./" : dir;
}

std::string DirPart(const std::string& path)
{
  size_t slash = path.rfind('/');
  // "/a/b" gives "/a/", so DirPart followed by NamePart rebuilds the path.
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string NamePart(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Carries on after partial writes and interrupted calls. When it returns false, part of the data
// may already be in the file. With at >= 0 the file position does not move.
bool WriteAllBytes(int fd, const void* data, size_t size, off_t at)
{
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    ssize_t n = at < 0 ? write(fd, bytes + done, size - done)
                       : pwrite(fd, bytes + done, size - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // A write of nothing sets no errno, so one is supplied here; trying again could loop
      // forever.
      if (n == 0)
        errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool FileFound(const std::string& name)
{
  struct stat st;
  // stat follows links, so a dangling link is not found, while a FIFO or a device is.
  return !name.empty() && stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool RegularFileFound(const std::string& name)
{
  struct stat st;
  return !name.empty() && stat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirFound(const std::string& path)
{
  if (path.empty())
    return false;
  std::string p = path;
  // Trailing slashes go before "/." is added: "a//" becomes "a/.", and "/" becomes empty and then
  // "/.".
  while (!p.empty() && p.back() == '/')
    p.pop_back();
  p += "/.";
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EraseFile(const std::string& name)
{
  // Removes the name itself: for a symbolic link the link goes and its target stays.
  return !name.empty() && unlink(name.c_str()) == 0;
}

int OpenRegularFile(const std::string& path)
{
  if (path.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // Kept in err because close may change errno.
    int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    close(fd);
    errno = err;
    return -1;
  }
  // Clears just this one flag and keeps the others the descriptor has.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool ReadTextFile(const std::string& path, std::string& text)
{
  text.clear();
  if (path.empty()) {
    errno = ENOENT;
    return false;
  }
  // Non-blocking, so a FIFO under the name never holds the open; a regular
  // file reads the same either way.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0)
    return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    int err = fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
    close(fd);
    errno = err;
    return false;
  }
  char buffer[8192];
  size_t total = 0, lineLength = 0;
  // Read to the end: the size seen at the open saves the last read, unless
  // the file grows meanwhile.
  while (total < kMaxFileBytes) {
    size_t want = std::min(sizeof buffer, static_cast<size_t>(kMaxFileBytes) - total);
    ssize_t n = read(fd, buffer, want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      int err = errno;
      close(fd);
      text.clear();
      errno = err;
      return false;
    }
    if (n == 0)
      break;
    total += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n; i++) {
      char ch = buffer[i];
      if (ch == '\n' || ch == '\r') {
        lineLength = 0;
        text += ch;
      } else if (lineLength < kMaxLineBytes) {
        // Bytes past the line cap are dropped from text but still count towards total, so the file
        // cap limits what is read, not what is kept.
        lineLength++;
        text += ch;
      }
    }
    // A short read that reaches the known size is taken as the end. A file that reports size 0 yet
    // gives data, as many under /proc do, never matches and is read until read returns 0.
    if (static_cast<size_t>(n) < want && total == static_cast<size_t>(st.st_size))
      break;
  }
  close(fd);
  return true;
}

// The descriptor stays open for the caller. After an error text still holds what was read before
// it, unlike in ReadTextFile.
bool ReadAllBytes(int fd, std::string& text)
{
  text.clear();
  char buffer[16384];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return false;
    if (n == 0)
      return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

std::string NextLine(const std::string& text, size_t& at, size_t cap)
{
  // An empty line also returns "", so a caller tells the end by at, not by the result.
  if (at >= text.size())
    return "";
  size_t end = text.find_first_of("\r\n", at);
  if (end == std::string::npos)
    end = text.size();
  std::string line = text.substr(at, std::min(end - at, cap));
  // Steps onto the LF so that CR LF ends one line, not two: in "ab\r\ncd" the next line starts at
  // 4.
  if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
    end++;
  // For a last line without an end this is one past the size, which the test at the top still
  // takes as the end.
  at = end + 1;
  return line;
}

std::vector<TDirEntry> ListDirectory(const std::string& dir, bool info)
{
  std::vector<TDirEntry> entries;
  std::string base = AddSlash(dir.empty() ? "." : dir);
  DIR* search = opendir(base.c_str());
  if (search == nullptr)
    return entries;
  while (struct dirent* found = readdir(search)) {
    TDirEntry entry;
    entry.Name = found->d_name;
    if (entry.Name == "." || entry.Name == "..")
      continue;
    // The kind given by the directory saves an lstat for each entry; file systems that answer
    // DT_UNKNOWN take the slower way below.
    if (!info && found->d_type != DT_UNKNOWN) {
      entry.Regular = found->d_type == DT_REG;
      entry.Dir = found->d_type == DT_DIR;
      entries.push_back(entry);
      continue;
    }
    struct stat st;
    // An entry that is gone by now, or cannot be examined, stays in the list with its default
    // fields.
    if (lstat((base + entry.Name).c_str(), &st) == 0) {
      entry.Regular = S_ISREG(st.st_mode);
      entry.Dir = S_ISDIR(st.st_mode);
      entry.Size = st.st_size;
      entry.Changed = st.st_mtim;
    }
    entries.push_back(entry);
  }
  closedir(search);
  // readdir promises no order. This one goes by byte value, so "B" comes before "a".
  std::sort(entries.begin(), entries.end(),
            [](const TDirEntry& a, const TDirEntry& b) { return a.Name < b.Name; });
  return entries;
}

bool NameMatches(const std::string& name, const std::string& prefix, const std::string& suffix)
{
  // The length test keeps the two parts from overlapping, so "ab" does not match prefix "ab" with
  // suffix "b", and keeps the subtraction from wrapping.
  return name.size() >= prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string DirWriteProblem(const std::string& dir)
{
  std::string path = dir.empty() ? "." : dir;
  if (!DirFound(path))
    return strerror(access(path.c_str(), F_OK) == 0 ? ENOTDIR : ENOENT);
  // Making, renaming and deleting a name need both write and search.
  if (access(path.c_str(), W_OK | X_OK) != 0)
    return strerror(errno);
  return "";
}
