#pragma once
// The open phone directory: its header, the directory block (every entry of the file,
// read when the directory is opened), the current entry the dialer, the directory
// window and the scripts work on, and the copies the call log charges a call to. The
// program owns one PhoneState and installs it (platform::Installed<PhoneState>); the
// free functions below act on that one.
//
// The file is the parameter record's phone directory file: a 256-byte header then one
// 256-byte entry per slot. Every write goes through a temporary file and a rename; a
// new directory is readable by its owner only, since entries hold passwords.
//
// Another program (a second suite, a later line of the same board) may change the
// file while it is open here. So every change is made to the file as it is at that
// moment, read again under the directory's lock (platform::LockFileFor), never by
// writing back the block read earlier: an entry another program added or changed
// meanwhile stays. A file that can be read but not written opens read-only: dialling
// works, changes are refused with the reason. A file that cannot be read is reported
// and left alone; the record keeps naming it.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "phone/phone_entry.h"
#include "platform/file_lock.h"
#include "platform/installed.h"

namespace ov::phone {

inline constexpr const char* kDefaultDirectoryName = "ORV.PHO";

// What the dialer keeps of a call it connected, for the call log.
struct ConnectCopies {
    PhoneEntry entry;
    PhoneFileHeader header;
    std::string path;  // empty: no call to charge
};

// The call on line, from its connection until the call log has it. A call charged to a
// directory entry has its connect copies; any other call is logged under the name and
// number kept here.
struct CallOnLine {
    bool open = false;
    std::string name;
    std::string number;
};

struct PhoneState {
    static constexpr const char* kInstanceName = "phone directory";

    PhoneFileHeader header;
    std::vector<PhoneEntry> block;  // the directory block; empty once released
    PhoneEntry current;
    ConnectCopies copies;
    uint32_t onlineStart = 0;  // tick count of the connection
    CallOnLine call;
    // The command line being sent to the modem, and the number or address of the last
    // dial command sent (empty once a call took it or another command followed).
    std::string commandLine;
    std::string typedDial;

    // The calendar clock (tests set a fixed one).
    std::function<std::time_t()> now = [] { return std::time(nullptr); };

    // Why no directory may be changed, whatever its file allows (the suite is open
    // read-only); empty when it may. The program sets it.
    std::string suiteReadOnly;
    // Why the open directory can only be read; empty when its file can be written.
    std::string fileReadOnly;
    // Why the last open found no directory, or why the last change was not made;
    // empty after an open or a change that succeeded.
    std::string lastError;
    // How long a change waits for another program writing the file (milliseconds).
    int lockWaitMs = platform::kDefaultLockWaitMs;
    // Each slot's bytes as last read from the file or written to it.
    std::vector<RecordBytes> asRead;
};

using InstalledPhone = platform::Installed<PhoneState>;
PhoneState& Phone();

// The local calendar fields of now (years since 1900, month 0..11).
std::tm LocalNow();

// Opens the directory named by the record's phone directory file (ORV.PHO in the
// current directory when the record names none). Nothing under that name: a new one
// with default entries is made there. A file that can be read but not written opens
// read-only (fileReadOnly says why). Reads every entry into the block. Returns the
// entry count; 0 also on failure, when lastError says why (a directory, a FIFO, a
// link to a missing file, an unreadable file, a file whose format text lacks
// "WINDOWS"). The record's file name is never changed and no file is replaced.
int OpenPhoneDirectory();
// Writes a new directory of four example entries and twelve blank ones. Non-zero on
// success; otherwise why, when given, says what failed.
int CreateDefaultDirectory(const std::string& path, std::string* why = nullptr);
// Why the open directory may not be changed (suiteReadOnly, else fileReadOnly); empty
// when it may.
std::string ReadOnlyReason();
// (file size - 256) / 256 of the open directory, also stored in the header's count
// words.
int CountPhoneEntries();
int EntryCount();

// current := block slot k (no effect for k outside the block); rewrites the slot with
// port 255 when the header lacks the port marker; numbers it k + 1; trims its texts.
void LoadEntry(int k);
// block slot k := current (appends when k is the block's size).
void StoreEntryInBlock(int k);
// Writes current over its own entry in the file: slot k when that holds an entry of
// current's System Name and Phone Number, else the first slot that does (another
// program moved it); nothing when none does (it was removed or renamed elsewhere).
// Skipped while a script file runs. False when nothing was written (lastError says
// why, unless a script runs).
bool WriteEntryToFile(int k);
// Writes current over the entry the block holds in slot k, as the file held it when
// read: at slot k, or where another program moved it. Refused (false, lastError says
// why) when no slot holds it any more, when the directory is read-only, or while a
// script file runs.
bool SaveEditedEntry(int k);
// Copies the current entry's password, alias, ID, capture file and log-on script into
// the record's entry texts and writes the header to the file. Skipped while a script
// file runs.
void PublishEntryTexts();
// Releases the directory block.
void ReleaseDirectory();

// When the header lacks the port marker: gives every entry the program's port (255)
// in the block and the file, and sets the marker in memory (it reaches the file with
// the next PublishEntryTexts).
void MarkOldFormat();

// Appends the current entry to the file after its last entry (one another program
// added included) and opens the directory again. False when nothing was added.
bool AppendCurrentEntry();
// Removes the entry the block holds in slot k from the file (wherever it is now) and
// rewrites the file with the rest in order; removing the only entry leaves the file
// as it is. Opens the directory again. False when nothing was removed (lastError says
// why when the file refused it or no longer holds the entry).
bool RemoveEntry(int k);
// Sorts the file's entries by System Name (letter case ignored; blank entries last)
// and rewrites the file; the header's current index follows its entry.
bool SortEntries();

// Converts a DOS .FON directory into a .PHO file. Returns the entries converted; -1
// when the source cannot be read or the target cannot be written (nothing changed).
int ConvertFonFile(const std::string& sourcePath, const std::string& targetPath);
// The whole conversion as the user drives it: picks the source and the target with
// the file dialogs, confirms with message boxes, converts and makes the target the
// current directory. Returns the count, 0 when nothing was converted.
int ConvertFonDirectory();

// Makes entry k the one to dial, as the directory window's Dial does: loads it, writes
// it back, saves k as the header's current index (PublishEntryTexts) and releases the
// block. False (nothing done) for a slot outside the block or an empty Phone Number.
bool SelectEntryForDial(int k);

// The entry with that System Name (letter case and trailing blanks ignored), or a
// number "1".."count" of the open directory; -1 when none.
int FindEntry(const std::string& nameOrNumber);

// The host path of the directory file.
std::string DirectoryPath();

// Removes the temporary files that saves of the directory file cut short left beside
// it (platform::RemoveStaleTemporaries), only while holding the directory's lock, so
// another program's save under way keeps its own; nothing while the suite is open
// read-only. Returns the paths removed.
std::vector<std::string> RemoveStaleDirectoryTemporaries();

}  // namespace ov::phone
