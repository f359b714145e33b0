// The programs under test and a sysop's installation of the door.
#pragma once

#include <filesystem>
#include <string>

// BRENNICK_BIN and BRENNICK_PROBE of the environment: the door and the
// console layer's probe, as the build under test made them; empty when
// not set.
std::string BrennickPath();
std::string ProbePath();
// BRENNICK_TEST_DATA: the repository's data/.
std::filesystem::path TestDataDir();

// An installation in dir, as a sysop makes one: the program (a hard link,
// or a copy: the door finds its home from its own path, which a symbolic
// link would lead back to the build), the files/ and images/ beside it
// (linked), and brennick.ini (the one beside the program when ini is
// empty). False when the program could not be put there.
bool MakeInstall(const std::filesystem::path& dir, const std::filesystem::path& program,
                 const std::string& ini = "");
