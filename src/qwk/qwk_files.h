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

// --- The reader's own files in the work directory ---------------------------------------
// Whether path is a plain file of its own: a regular file, not a symbolic link, with
// no other name. Only such files are read back for a change, written over or packed,
// so that nothing of the reader's goes through a name to a file elsewhere.
bool IsPlainFile(const std::string& path);
// ReadFileBytes of a plain file; nothing for a link or a file with other names too.
std::optional<std::vector<uint8_t>> ReadWorkFile(const std::string& path, size_t limit);
// Saves a file of the reader's through a temporary file and a rename. A link or a
// second name of another file under the name is removed first, so the reader's file
// takes its place and the file it named stays as it was; a directory or another kind
// of file under the name is refused (false).
bool WriteWorkFile(const std::string& path, const void* data, size_t size);

// A fresh private directory in parent, named from nameTemplate (ending in "XXXXXX"),
// removed with everything in it (links are removed, not followed) when it goes away.
// Path() is empty when none could be made (errno tells why).
class ScratchDirectory {
public:
    ScratchDirectory(const std::string& parent, const std::string& nameTemplate);
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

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
