#pragma once
// Where ov keeps its files and where it finds the ones it ships.
//
// The program folder holds OV.PRM, PORTS.INI, the work folders and the user's copies of
// the shipped files. It is the folder --suite DIR names, else $OV_SUITE_DIR, else
// ~/Orvane; never the directory the program happened to be started in.
//
// The data folder holds the shipped files as installed. It is found from the program's
// own executable, so every layout works without configuration:
//   <prefix>/bin/ov        -> <prefix>/share/orvane   (an install, and the build tree:
//   build/bin/ov           -> build/share/orvane       test programs in build/tests too)
//   ~/Orvane/ov            -> ~/Orvane                 (what setup installs: data beside
//                                                       the program)

#include <array>
#include <string>
#include <string_view>

namespace ov::platform {

inline constexpr std::string_view kProgramFolderVariable = "OV_SUITE_DIR";
inline constexpr std::string_view kDefaultProgramFolderName = "Orvane";
// The data folder below the installation prefix.
inline constexpr std::string_view kDataFolderBelowPrefix = "share/orvane";

// The shipped files the program reads from its folder, as paths relative to both the
// data folder and the program folder.
inline constexpr std::array<std::string_view, 3> kShippedFiles{"ORV.MDM", "VIDEOKEY/ANSIBBS.KTS",
                                                               "help/ov-help.txt"};

// The directory of the running executable; empty when it cannot be read.
std::string ExecutableDirectory();

// The program folder for these sources, an absolute path (a relative one is taken from
// the current directory): option (--suite DIR; empty when not given), else suiteVariable
// ($OV_SUITE_DIR; null or empty when unset), else home + "/Orvane". Empty when none of
// them gives a folder (no option, no variable, no home).
std::string ChooseProgramFolder(std::string_view option, const char* suiteVariable,
                                const char* home);

// The data folder for an executable in exeDir: the first of exeDir/../share/orvane and
// exeDir that holds one of the shipped files; empty when neither does.
std::string DataFolderFor(const std::string& exeDir);
// DataFolderFor(ExecutableDirectory()).
std::string InstalledDataFolder();

// The path of a shipped file (a kShippedFiles entry) for reading: the user's copy in the
// program folder (the current directory, once EnterProgramFolder has run) when there is
// one, names matched ignoring case; else the data folder's.
// Empty when neither exists.
std::string FindShippedFile(std::string_view relative);

// Copies every shipped file that the program folder lacks (names matched ignoring case)
// from dataFolder, making the folders they go in; a file the user has is never touched,
// and each copy is written through a temporary file and a rename. Returns "" when
// nothing failed, else what failed, one line a file.
std::string CopyMissingShippedFiles(const std::string& dataFolder,
                                    const std::string& programFolder);

// Makes folder (and its parents) when missing (unless make is false), makes it the
// current directory and the program directory. Returns "" on success, else why it
// could not.
std::string EnterProgramFolder(const std::string& folder, bool make = true);

// The lock a running ov holds in its program folder while it may write there: one
// lock file a node (each line of a board served by a process of its own), so "ov
// --node N" can hold "OVNODEN.LCK" beside another node's. Node 1 is the one ov runs
// as without the option.
inline constexpr int kFirstNode = 1;
std::string SuiteLockName(int node = kFirstNode);

}  // namespace ov::platform
