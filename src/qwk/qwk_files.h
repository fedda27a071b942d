#pragma once
// The reader's work directory and the archiver programs that fill and empty it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::qwk {

// dir + "/" + name, without doubling a trailing separator.
std::string JoinPath(const std::string& dir, const std::string& name);

// Creates the work directory (mode 0700) when missing and checks it: after realpath it
// must be a directory owned by this user that no one else may enter, and neither the
// root, the home directory nor the current directory. Returns its real path, or
// nothing with error set.
std::optional<std::string> PrepareWorkDirectory(const std::string& dir, std::string* error);

// Deletes the files (not the directories) in the work directory once PrepareWork-
// Directory accepts it and it is not the current directory. Returns false, deleting
// nothing, otherwise.
bool EmptyWorkDirectory(const std::string& dir);

// The words of a command text, split at blanks and tabs.
std::vector<std::string> SplitWords(std::string_view text);

// The whole file, or nothing when it cannot be read or is larger than limit.
std::optional<std::vector<uint8_t>> ReadFileBytes(const std::string& path, size_t limit);

// --- Archivers --------------------------------------------------------------------------
// A command template is split into words at blanks once; a word that is exactly a
// placeholder becomes one whole argument, whatever the value holds. A template without
// placeholders gets the values appended in order (the form "PKUNZIP.EXE" of old
// records). An empty template, or one naming the DOS programs PKZIP / PKUNZIP that this
// system does not have, means the default.
constexpr std::string_view kDefaultUnarc = "unzip -o -j -qq %f -d %d";
constexpr std::string_view kDefaultArc = "zip -j -q %a %f";

// unarc: %f the packet, %d the directory to unpack into.
std::vector<std::string> UnarcCommand(std::string_view templateText, const std::string& packet,
                                      const std::string& directory);
// arc: %a the archive, %f the file to add.
std::vector<std::string> ArcCommand(std::string_view templateText, const std::string& archive,
                                    const std::string& file);

// The argument vector as one line for messages.
std::string CommandLineText(const std::vector<std::string>& argv);

// Starts the program in directory cwd and waits for it: its exit code (0 .. 255), or
// a negative errno when it could not be started.
int RunArchiver(const std::vector<std::string>& argv, const std::string& cwd);

}  // namespace ov::qwk
