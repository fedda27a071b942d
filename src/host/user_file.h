#pragma once
// The user file BBSUSER.DAT: one 704-byte record a caller, in creation order.

#include <array>
#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_files.h"
#include "host/host_records.h"

namespace ov::host {

// Where the bytes for the caller go (the session sends them raw down the line).
using HostSink = std::function<void(std::string_view bytes)>;

// The session's current user: the record and its byte offset in BBSUSER.DAT.
struct CurrentUser {
    UserRecord record;
    long offset = -1;
};

// FindUser sends one "." per this many records it passes over.
inline constexpr int kRecordsPerDot = 100;

// Sends "\r\nSearching User List ." and then reads the file record by record; a record
// matches when its name equals name, letter case ignored. On a match the record and
// its offset become the current user (a clear-text password in it is converted to its
// hash in memory; the next SaveUser writes it) and the result is true. False when the
// file is missing or no record matches; current is then unchanged.
bool FindUser(const HostFiles& files, std::string_view name, CurrentUser& current,
              const HostSink& send);

// Appends record to the existing BBSUSER.DAT (a partial record at the end of the file
// is overwritten) and makes it current. False when the file cannot be opened, already
// holds a record of that name, or the record was not written whole.
bool AddUser(const HostFiles& files, const UserRecord& record, CurrentUser& current);
// The same for a new caller's record named name (NewCallerRecord).
bool AddUser(const HostFiles& files, std::string_view name, CurrentUser& current);

// Writes the current user back. The record is looked for by name: at its remembered
// offset first, anywhere in the file when another record lies there now (the file was
// packed meanwhile); the offset follows. False when the name is no longer in the file
// or the write fails.
bool SaveUser(const HostFiles& files, CurrentUser& current);

// Creates BBSUSER.DAT holding only the SysOp's record when the file does not exist.
// When it exists, a SysOp's record made before the SysOp name was given (the first
// record, of the SysOp's level, without a name) takes sysOpName, unless another record
// has it. True when the file exists afterwards.
bool EnsureSysOpRecord(const HostFiles& files, std::string_view sysOpName);

// What the operator needs to hear about the SysOp's password: how to choose it while
// the SysOp's record (the record named sysOpName) has none or is not there yet; ""
// once it has one. Nobody calling in takes a record without a password: the SysOp
// chooses his at the board's own keyboard, in a local session.
std::string SysOpPasswordNote(const HostFiles& files, std::string_view sysOpName);

// Brings the call counters of a record up to date for a call at now: the daily minutes
// follow the level when the day of month (local time) differs from the last call's,
// times on + 1, reserved C at least 1 when 0, reserved B at least 1.
void UpdateCallCounters(UserRecord& user, std::time_t now);

// Copies every record with a name to BBSUSER.TMP and renames it over BBSUSER.DAT
// (through ReplaceThroughTemp: every write checked, flushed, the original kept on any
// failure). Clear-text passwords are hashed on the way, never copied. True when the
// file was packed or is missing.
bool PackUsers(const HostFiles& files);

// Every whole record of BBSUSER.DAT in file order, removed ones included.
std::vector<UserRecord> ReadUserRecords(const HostFiles& files);

// Blanks the record at index (704 zero bytes) and packs the file. False when there is
// no record at index, when listed is given and the record there is no longer those
// bytes (another line changed the file), or the pack failed.
bool RemoveUser(const HostFiles& files, long index,
                const std::array<uint8_t, kUserRecordSize>* listed = nullptr);

// Progress of a password conversion: records done, records to do. False stops it.
using ConversionProgress = std::function<bool(int done, int total)>;

struct ConversionResult {
    int converted = 0;    // clear-text passwords hashed and stored by this call
    int left = 0;         // clear-text passwords the file still holds
    bool failed = false;  // the file could not be replaced (it holds what was stored)
};

// Hashing time between two stores of a conversion's work, at least: a store rewrites
// the whole file, so it waits longer when that takes a while (20 times as long).
inline constexpr std::chrono::milliseconds kConversionStoreEvery{2000};

// Hashes every clear-text password of BBSUSER.DAT (about 0.1 s each), storing the
// work as it goes: every storeEvery of hashing the file is replaced by a copy holding
// what has been converted so far, so an end at any moment (a SIGKILL included) loses
// at most that much, and the next call goes on with what is left. progress, when
// given, hears (0, total) first and then each record; when it returns false the work
// done is stored and the call returns. Nothing to do when the file is missing.
ConversionResult ConvertLegacyPasswords(
    const HostFiles& files, const ConversionProgress& progress = {},
    std::chrono::milliseconds storeEvery = kConversionStoreEvery);

// A new caller's record (all fields as AddUser sets them).
UserRecord NewCallerRecord(std::string_view name);
// The SysOp's record as EnsureSysOpRecord creates it.
UserRecord SysOpRecord(std::string_view name);

}  // namespace ov::host
