// The settings file brennick.ini, read once at start-up, and the small
// INI reader it goes through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// [Main]
extern bool IbbsEnabled;     // IBBS, false: export results as packets
extern std::string BbsName;  // BBS, "Local": this board in score records
// [Main], the node's limits and log
extern int32_t InactivityMinutes;  // Inactivity, 5: minutes without a key (0: none)
extern bool UseTimeLimit;          // TimeLimit, 1: the drop file's time left ends the call
extern std::string LogName;        // Log, "brennick.log": the sysop's log (empty: none)
extern std::string BulletinDir;    // Bulletins, "": where the top-ten bulletins go (empty: none)
// What ReadConfig worked around (a value it could not use), for the log,
// which opens only once the settings are read.
extern std::vector<std::string> ConfigWarnings;
// [IBBS]
extern std::string PacketPostfix;    // Postfix, ".ibs": ending of packet names
extern std::string PacketFrom;       // From, "ZOLTA-IBBS": held, not used
extern std::string PacketSubject;    // Subject, "ZOLTA-DATA": held, not used
extern std::string IncomingDir;      // Incoming, HomeDir + "in/"
extern std::string OutgoingDir;      // Outcoming, HomeDir + "out/"
extern std::string UploadCommand;    // Upload_Command, "nil"; %f is the packet
extern std::string DownloadCommand;  // Download_Command, "nil"
// [IBBS], the league's commands
// Command_Timeout, 60: seconds a command may run, 0 none; at the start the
// waiting sends and the download share them.
extern int32_t CommandTimeout;

inline constexpr const char* kConfigFileName = "brennick.ini";

// Reads HomeDir + "brennick.ini" into the settings; a missing file,
// section or key leaves the default, a count that is no number too, with a
// line in ConfigWarnings. Texts are cut to 255 characters, paths and
// command lines never.
void ReadConfig();
// Set by ReadConfig when brennick.ini exists but cannot be read (an I/O
// error, no permission, a directory or a FIFO under the name): the door
// is then not set up, since its defaults would be taken silently. Empty
// otherwise.
extern std::string ConfigProblem;
// Where the log goes: LogName beside the program when it names no
// directory, as written when it does, "" for none.
std::string LogFilePath();

// The reader. Lines are stripped of blanks; ";" starts a comment; [Name]
// opens a section; Key=Value inside a section gives a key. Names match in
// any letter case and the first of a repeated section or key counts.
void IniLoad(const std::string& text);
// Loads a file; a missing file loads as empty. False, with errno set, when
// a file is there but cannot be read (it then loads as empty too).
bool IniOpen(const std::string& path);
void IniClose();
// The value, also when empty; the default when the section or key is
// absent. Enclosing "" or '' are removed.
std::string IniReadText(const std::string& section, const std::string& key,
                        const std::string& fallback);
// True when the value begins with "1"; the default when it is empty or absent.
bool IniReadBool(const std::string& section, const std::string& key, bool fallback);
