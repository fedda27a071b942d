/*
 * Finds, adds, changes and removes the fixed-size records of the user file. Single records are
 * written in place, while packing, removal and password conversion copy the file to a temporary
 * one that replaces it. A replacement can shift records, so a byte offset is only a hint and the
 * name is what identifies a user. Whatever writes takes the file's lock first and opens the file
 * after that; plain reading takes no lock. Clear-text passwords become hashes when a record is
 * looked up, in memory only, and when the file is copied.
 */
#include "host/user_file.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "host/password.h"
#include "platform/atomic_file.h"
#include "ui/text_util.h"

namespace ov::host {

namespace {

using platform::DosAccess;
using platform::DosFile;
using Image = std::array<uint8_t, kUserRecordSize>;

// A short read counts as the end, so scans ignore a partial record at the end of the file. It
// works on a DosFile for a single record and on a BlockReader for a scan.
template <typename Source>
bool ReadRecord(Source& file, Image& image) {
    return ReadFully(file, image) == static_cast<long>(kUserRecordSize);
}

// A blank stored name matches nothing, not even a blank search, so removed records are never
// found.
bool SameName(std::string_view stored, std::string_view wanted) {
    return !stored.empty() && ui::EqualsIgnoringCase(stored, wanted);
}

// The caller holds the lock. A seek that lands elsewhere or a short write gives false, and a short
// write may leave part of the record in the file.
bool WriteAt(DosFile& file, long offset, const UserRecord& user) {
    Image image{};
    EncodeUser(user, image);
    return file.Seek(offset) == offset &&
           file.Write(image.data(), static_cast<int>(image.size())) ==
               static_cast<int>(image.size());
}

// The offset of the record named name, trying hint first; -1 when none.
long LocateByName(DosFile& file, std::string_view name, long hint) {
    Image image{};
    // The hint must be a record boundary and still hold the wanted name. If a user was at 1408 and
    // an earlier record was packed away, he is now at 704: the name at 1408 no longer matches and
    // the scan below finds him.
    if (hint >= 0 && hint % static_cast<long>(kUserRecordSize) == 0 && file.Seek(hint) == hint &&
        ReadRecord(file, image) && SameName(GetText(image, user_field::kName), name))
        return hint;
    // Trying the hint moved the file position, so the scan has to go back to the start.
    if (file.Seek(0) != 0) return -1;
    BlockReader records(file);
    for (long at = 0; ReadRecord(records, image); at += static_cast<long>(kUserRecordSize))
        if (SameName(GetText(image, user_field::kName), name)) return at;
    return -1;
}

UserRecord BaseRecord(std::string_view name) {
    UserRecord u;
    // Names are cut to 35 characters here, so AddUser checks a new caller's name for duplicates in
    // its cut form.
    u.name = std::string(name.substr(0, std::min<size_t>(name.size(), 35)));
    u.reservedB = 1;
    u.reservedC = 1;
    u.reservedA = 1;
    u.reservedD = 0x4F;
    return u;
}

}  // namespace

UserRecord NewCallerRecord(std::string_view name) {
    UserRecord u = BaseRecord(name);
    u.level = kCallerLevel;
    u.dailyMinutes = 20;
    u.flags = 0x90;
    u.pageLength = 24;
    return u;
}

UserRecord SysOpRecord(std::string_view name) {
    UserRecord u = BaseRecord(name);
    u.level = kSysOpLevel;
    u.dailyMinutes = 500;
    u.pageLength = 23;
    return u;
}

bool FindUser(const HostFiles& files, std::string_view name, CurrentUser& current,
              const HostSink& send) {
    // Goes out before the file is opened, so the caller sees it even when there is no user file.
    send("\r\nSearching User List .");
    DosFile file = DosFile::Open(files.PathOf(kUserFile), DosAccess::Read);
    if (!file.IsOpen()) return false;
    Image image{};
    int passed = 0;
    BlockReader records(file);
    for (long at = 0; ReadRecord(records, image); at += static_cast<long>(kUserRecordSize)) {
        if (SameName(GetText(image, user_field::kName), name)) {
            current.record = DecodeUser(image);
            current.offset = at;
            // Changes only the copy in memory; its result is not checked, so the clear text may
            // still be there after a failure.
            ConvertPasswordText(current.record);
            return true;
        }
        // A user at index 250 has 250 records before him, so two dots are sent, after 100 and
        // after 200.
        if (++passed % kRecordsPerDot == 0) send(".");
    }
    return false;
}

bool AddUser(const HostFiles& files, const UserRecord& record, CurrentUser& current) {
    platform::FileLock lock;
    // The lock comes before the open because a pack renames a new file into place; a handle opened
    // earlier could still point to the replaced one.
    if (!files.Lock(kUserFile, lock)) return false;
    DosFile file = DosFile::Open(files.PathOf(kUserFile), DosAccess::ReadWrite);
    if (!file.IsOpen() || LocateByName(file, record.name, -1) >= 0) return false;
    long size = file.Size();
    if (size < 0) return false;
    // Rounds down to a record boundary: with 1500 bytes, 92 are a partial record and the new one
    // goes to 1408.
    long at = size - size % static_cast<long>(kUserRecordSize);
    if (!WriteAt(file, at, record)) {
        // Takes off what a failed write added past the old end. The result is false either way;
        // current stays as it was.
        if (::ftruncate(file.Handle(), size) != 0) return false;
        return false;
    }
    current.record = record;
    current.offset = at;
    return true;
}

bool AddUser(const HostFiles& files, std::string_view name, CurrentUser& current) {
    return AddUser(files, NewCallerRecord(name), current);
}

bool SaveUser(const HostFiles& files, CurrentUser& current) {
    platform::FileLock lock;
    if (!files.Lock(kUserFile, lock)) return false;
    DosFile file = DosFile::Open(files.PathOf(kUserFile), DosAccess::ReadWrite);
    if (!file.IsOpen()) return false;
    // The name is the key, so a record renamed in memory since it was loaded is not found under
    // its new name and the save fails.
    long at = LocateByName(file, current.record.name, current.offset);
    if (at < 0 || !WriteAt(file, at, current.record)) return false;
    current.offset = at;
    return true;
}

bool EnsureSysOpRecord(const HostFiles& files, std::string_view sysOpName) {
    std::string path = files.PathOf(kUserFile);
    platform::FileLock lock;
    if (::access(path.c_str(), F_OK) != 0) {
        if (!files.Lock(kUserFile, lock)) return false;
        // Another line may have made it while this one waited.
        if (::access(path.c_str(), F_OK) != 0) {
            Image image{};
            EncodeUser(SysOpRecord(sysOpName), image);
            return platform::WriteFileAtomically(path, image.data(), image.size());
        }
    }
    std::string name(ui::TrimRight(ui::TrimLeft(sysOpName)));
    // From here on the file exists, so every path returns true, even when no name was given to the
    // record.
    if (name.empty()) return true;
    // Naming a nameless SysOp record is a change like any other: under the lock.
    if (!lock.Held() && !files.Lock(kUserFile, lock)) return true;
    DosFile file = DosFile::Open(path, DosAccess::ReadWrite);
    Image image{};
    if (!file.IsOpen() || !ReadRecord(file, image)) return true;
    UserRecord first = DecodeUser(image);
    if (!first.name.empty() || first.level != kSysOpLevel || LocateByName(file, name, -1) >= 0)
        return true;
    // Only the name is taken from the fresh record, for its length limit; the stored record keeps
    // its other fields.
    first.name = SysOpRecord(name).name;
    WriteAt(file, 0, first);
    return true;
}

std::string SysOpPasswordNote(const HostFiles& files, std::string_view sysOpName) {
    std::string name(ui::TrimRight(ui::TrimLeft(sysOpName)));
    if (name.empty())
        return "No SysOp name is set: give it here, then log on with it through \"Local\" "
               "in the host dialog to choose the SysOp's password.";
    CurrentUser sysOp;
    // The search's output is thrown away. Clear text counts as a password too, since FindUser may
    // have failed to hash it.
    if (FindUser(files, name, sysOp, [](std::string_view) {}) &&
        (sysOp.record.passwordLength != 0 || HasPasswordText(sysOp.record)))
        return {};
    return "The SysOp record of " + name +
           " has no password yet, and no caller can log on with it. Choose it at the "
           "board: \"Local\" in the host dialog, log on as " +
           name + ", and the password typed there becomes his.";
}

void UpdateCallCounters(UserRecord& user, std::time_t now) {
    std::time_t last = static_cast<std::time_t>(user.lastCall);
    std::tm lastTm{}, nowTm{};
    localtime_r(&last, &lastTm);
    localtime_r(&now, &nowTm);
    // Reads the previous call's time, so lastCall must not be set to the new call before this
    // runs. On another day a user of level 0x50 gets 40 minutes again; a level not listed keeps
    // what he has.
    if (lastTm.tm_mday != nowTm.tm_mday) {
        switch (user.level) {
            case 0x10:
                user.dailyMinutes = 20;
                break;
            case 0x50:
            case 0x70:
                user.dailyMinutes = 40;
                break;
            case 0xD0:
                user.dailyMinutes = 240;
                break;
            default:
                break;
        }
    }
    user.timesOn = static_cast<int16_t>(user.timesOn + 1);
    if (user.reservedC == 0) user.reservedC = 1;
    if (user.reservedB < 1) user.reservedB = 1;
}

namespace {

// Copies the records (all, or only those with a name when dropRemoved), hashing
// clear-text passwords on the way while convertMore says so (always when empty);
// converted hears of each one hashed. The caller holds the user file's lock.
ReplaceResult RewriteUsers(const HostFiles& files, bool dropRemoved,
                           const std::function<bool()>& convertMore,
                           const std::function<void()>& converted) {
    std::string target = files.PathOf(kUserFile);
    auto copy = [&](BlockReader& in, PackWriter& out) {
        Image image{};
        while (ReadRecord(in, image)) {
            UserRecord user = DecodeUser(image);
            if (dropRemoved && user.Removed()) continue;
            // convertMore is asked only about records that hold clear text, right before the
            // hashing; ConvertLegacyPasswords starts its clock there. A no leaves the record's
            // clear text in the copy.
            if (HasPasswordText(user) && (!convertMore || convertMore())) {
                // A password that cannot be hashed ends the whole copy, and the original file
                // stays.
                if (!ConvertPasswordText(user)) return false;
                if (converted) converted();
            }
            EncodeUser(user, image);
            if (!out.Write(image)) return false;
        }
        return true;
    };
    // The file is both source and target: it is read to the end before the finished copy takes its
    // place.
    return ReplaceThroughTemp(target, files.PathOf(kUserTemp), target, copy);
}

}  // namespace

bool PackUsers(const HostFiles& files) {
    platform::FileLock lock;
    // A missing file counts as packed; only a real failure gives false.
    return files.Lock(kUserFile, lock) &&
           RewriteUsers(files, true, {}, {}) != ReplaceResult::Failed;
}

std::vector<UserRecord> ReadUserRecords(const HostFiles& files) {
    std::vector<UserRecord> out;
    // Blanked records are kept so that a position in the result is the index RemoveUser expects,
    // for as long as the file is not packed.
    for (const auto& bytes : ReadWholeRecords(files.PathOf(kUserFile), kUserRecordSize))
        out.push_back(
            DecodeUser(std::span<const uint8_t, kUserRecordSize>(bytes.data(), bytes.size())));
    return out;
}

bool RemoveUser(const HostFiles& files, long index, const Image* listed) {
    platform::FileLock lock;
    if (!files.Lock(kUserFile, lock)) return false;
    std::string path = files.PathOf(kUserFile);
    DosFile file = DosFile::Open(path, DosAccess::Read);
    long records = file.Size() / static_cast<long>(kUserRecordSize);
    Image now{};
    const long at = index * static_cast<long>(kUserRecordSize);
    // The index may come from an old listing. When the listed bytes are given, the record must
    // still equal them exactly, or another user could be removed in its place.
    if (listed != nullptr &&
        (index < 0 || file.Seek(at) != at || !ReadRecord(file, now) || now != *listed))
        return false;
    // The steps below open the file again by its path, so this handle is closed first.
    file.Close();
    Image zero{};
    // The range is checked before anything is written: with 3 records, index 3 is refused. If the
    // pack then fails, the record stays blanked and can no longer be found by name.
    return index >= 0 && index < records && WriteRecordAt(path, index, zero) &&
           RewriteUsers(files, true, {}, {}) != ReplaceResult::Failed;
}

ConversionResult ConvertLegacyPasswords(const HostFiles& files, const ConversionProgress& progress,
                                        std::chrono::milliseconds storeEvery) {
    using Clock = std::chrono::steady_clock;
    // Counted without the lock, so other lines may change the number meanwhile; total and left are
    // estimates from here on.
    int total = 0;
    {
        DosFile file = DosFile::Open(files.PathOf(kUserFile), DosAccess::Read);
        if (!file.IsOpen()) return {};
        Image image{};
        BlockReader records(file);
        while (ReadRecord(records, image))
            if (!GetText(image, user_field::kPasswordText).empty()) ++total;
    }
    ConversionResult result{.left = total};
    if (total == 0) return result;
    // A no at this point stops before any hashing, with left still at total.
    bool stop = progress && !progress(0, total);
    Clock::duration storeAfter = storeEvery;
    while (!stop && result.left > 0) {
        // One store: records are hashed until its time is up or a stop is asked for,
        // the rest is copied as it is.
        const Clock::time_point start = Clock::now();
        Clock::duration hashing{};
        Clock::time_point hashStart{};
        bool full = false;
        int hashed = 0;
        // Each store under the lock, so other lines' writes go in between.
        platform::FileLock lock;
        if (!files.Lock(kUserFile, lock)) {
            result.failed = true;
            return result;
        }
        ReplaceResult r = RewriteUsers(
            files, false,
            [&] {
                // Marks the start of one hash; the callback below adds the time since then.
                // Copying and progress calls are thus not counted as hashing.
                hashStart = Clock::now();
                return !full;
            },
            [&] {
                hashing += Clock::now() - hashStart;
                ++hashed;
                // A stop does not break off the copy: it sets full, the remaining records are
                // copied unhashed, and the work done so far is stored.
                if (progress && !progress(result.converted + hashed, total)) stop = true;
                full = stop || hashing >= storeAfter;
            });
        // The file was there when counted, so a missing one is a failure here too. This round's
        // hashes are not counted, as they were not stored.
        if (r != ReplaceResult::Replaced) {
            result.failed = true;
            return result;
        }
        result.converted += hashed;
        // Passwords added since the count could take this below 0.
        result.left = std::max(0, result.left - hashed);
        if (hashed == 0) break;  // the file changed under us: nothing more to convert
        // The store's own cost (copying, flushing) stays a small part of the work.
        storeAfter = std::max<Clock::duration>(storeEvery, 20 * (Clock::now() - start - hashing));
    }
    return result;
}

}  // namespace ov::host
