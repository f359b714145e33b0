// The sysop's log: one line per event, each with date and time, node,
// process id and caller. A line is appended whole by one write, so nodes
// sharing the file never interleave; a log that cannot be written is
// skipped and never stops the door.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Where lines go; an empty path means no log.
void LogOpen(const std::string& path);
std::string LogPath();
// Who the lines are about, once the drop file is read.
void LogSetCaller(int32_t node, const std::string& caller);
// "2026-12-22 11:12:13 node 1 pid 4242 <caller>: text". Text and caller
// (both may come from outside) go through LogText first.
void LogEvent(const std::string& text);
// Several events appended together in one write, each its own line.
void LogEvents(const std::vector<std::string>& texts);
// The same line with "warning: " in front, for anything worked around.
void LogWarning(const std::string& text);
// Text as the log holds it: valid UTF-8 with no control character. C0,
// DEL, C1 (U+0080 to U+009F) and the marks that turn the text's order or
// break its line (bidi controls, U+2028/2029) become "?"; a byte that is not part of a
// well-formed UTF-8 sequence is taken as code page 437 (names are typed
// and stored in it) and converted.
std::string LogText(const std::string& text);
// The line LogEvent would write at the given time, without its line end.
std::string LogLine(std::time_t when, const std::string& text);
