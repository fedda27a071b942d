/*
 * Keeps an in-memory copy of a phone directory file and changes the file without losing what other
 * programs wrote to it. Opening probes the path, reads the bytes and fills two parallel lists in
 * the shared PhoneState: decoded entries in block, raw bytes in asRead. Changes to an open
 * directory run through ChangeFile, which locks, rereads, lets a callback edit the fresh bytes and
 * saves; asRead helps a callback find an entry that has moved. Appending, removing and sorting
 * then open the directory again, so slot numbers held from before may no longer fit.
 */
#include "phone/phone_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "config/parameter_record.h"
#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_dialog.h"
#include "platform/file_lock.h"
#include "platform/message_box.h"
#include "platform/outside_file.h"
#include "session/run_state.h"
#include "ui/text_util.h"

namespace ov::phone {

namespace {

namespace fld = config::fld;

constexpr mode_t kPrivateMode = 0600;
// Upper bound for one read; it also keeps the remaining size within int before the cast in
// ReadWholeFile.
constexpr int kReadPiece = 30720;

bool ScriptRunning() { return session::State().scriptRunning; }

// The whole file, or false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    platform::DosFile file = platform::DosFile::Open(path, platform::DosAccess::Read);
    if (!file.IsOpen()) return false;
    const long size = file.Size();
    if (size < 0) return false;
    bytes.resize(static_cast<size_t>(size));
    size_t got = 0;
    // One Read may deliver less than asked, so the loop goes on from got. For 70000 bytes the
    // requests are 30720, 30720 and 8560 when each is filled.
    while (got < bytes.size()) {
        const int n = file.Read(bytes.data() + got,
                                static_cast<int>(std::min<size_t>(kReadPiece, bytes.size() - got)));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return true;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    // The path is resolved here although DirectoryPath has done so already, because ConvertFonFile
    // passes its target as it received it.
    return platform::WriteFileAtomically(platform::ResolveDosPath(path), bytes.data(), bytes.size(),
                                         kPrivateMode, why);
}

void Append(std::vector<uint8_t>& out, const RecordBytes& record) {
    out.insert(out.end(), record.begin(), record.end());
}

// "PATH is a directory", "PATH: Permission denied".
std::string Describe(const std::string& path, int err) {
    const std::string why = platform::OutsideFileErrorText(err);
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    return path + (why.rfind("is ", 0) == 0 ? " " : ": ") + why;
}

enum class Access { kWritable, kReadOnly, kMissing, kUnusable };

// What the file at path allows; why receives the reason for kReadOnly and kUnusable.
Access Probe(const std::string& path, std::string& why) {
    // lstat looks at a link itself, not at its target, so a link that leads nowhere is not taken
    // for a missing file.
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) != 0) {
        if (errno == ENOENT) return Access::kMissing;
        why = Describe(path, errno);
        return Access::kUnusable;
    }
    const int readable = platform::OpenOutsideFile(path, O_RDONLY, platform::LinkRule::Follow);
    if (readable < 0) {
        // ENOENT after lstat found a link means that the target is missing. Reporting this as
        // kUnusable, not kMissing, keeps OpenPhoneDirectory from creating a directory under that
        // name.
        why = S_ISLNK(lst.st_mode) && errno == ENOENT ? path + " is a link to a missing file"
                                                      : Describe(path, errno);
        return Access::kUnusable;
    }
    struct stat st {};
    // Marked means that owner, group and others all lack the write bit: 0444 & 0222 is 0, while
    // 0600 & 0222 is 0200. A failed fstat counts as not marked and leaves the decision to the
    // write attempt below.
    const bool marked = ::fstat(readable, &st) == 0 && (st.st_mode & 0222) == 0;
    ::close(readable);
    // The read-only attribute holds for root too, as DosOpen keeps it.
    if (marked) {
        why = path + " is marked read-only";
        return Access::kReadOnly;
    }
    // Opening for reading and writing without truncation tests the permission and leaves the
    // contents as they are.
    const int writable = platform::OpenOutsideFile(path, O_RDWR, platform::LinkRule::Follow);
    if (writable < 0) {
        why = path + " cannot be written: " + platform::OutsideFileErrorText(errno);
        return Access::kReadOnly;
    }
    ::close(writable);
    return Access::kWritable;
}

// The file the lock guards: the one a save through a link lands in.
std::string LockPathOf(const std::string& path) {
    std::string real = path;
    // realpath returns a malloc'd string that must be freed, or null when the path cannot be
    // resolved, and then the path stands as given. Resolving links makes a save by link name and
    // one by real name use the same lock file.
    if (char* target = ::realpath(path.c_str(), nullptr)) {
        real = target;
        std::free(target);
    }
    return platform::LockFileFor(real);
}

// Returns false so that a caller can record the reason and fail in one return statement;
// ChangeFile callbacks decline a change this way.
bool Refuse(const std::string& why) {
    Phone().lastError = why;
    return false;
}

// The counterpart of Refuse for OpenPhoneDirectory, whose failure value is a count of 0.
int Unopened(const std::string& why) {
    Refuse(why);
    return 0;
}

// The whole entries of a directory image (a trailing partial one is not counted).
size_t WholeEntries(const std::vector<uint8_t>& bytes) {
    // The size test comes first because the subtraction is unsigned and would wrap to a huge
    // count. With 256-byte records, 1000 bytes give 744 / 256 = 2 entries, and the last 232 bytes
    // are ignored.
    return bytes.size() < kRecordSize ? 0 : (bytes.size() - kRecordSize) / kRecordSize;
}

std::span<const uint8_t, kRecordSize> Slot(const std::vector<uint8_t>& bytes, size_t k) {
    // k + 1 steps over the header: slot 0 starts at byte 256, slot 2 at byte 768. There is no
    // range check, so k must be below WholeEntries(bytes).
    return std::span<const uint8_t, kRecordSize>(bytes.data() + kRecordSize * (k + 1), kRecordSize);
}

bool SlotHolds(const std::vector<uint8_t>& bytes, size_t k, const RecordBytes& record) {
    return std::equal(record.begin(), record.end(), Slot(bytes, k).begin());
}

void PutSlot(std::vector<uint8_t>& bytes, size_t k, const RecordBytes& record) {
    std::copy(record.begin(), record.end(),
              bytes.begin() + static_cast<long>(kRecordSize * (k + 1)));
}

// Changes the directory file as it is now: under its lock, reads it again, lets change
// edit the bytes and saves them. False, with the reason in lastError, when the
// directory may not be changed, another program keeps it locked, it cannot be read
// or saved, or change declines (having set lastError).
bool ChangeFile(const std::function<bool(std::vector<uint8_t>& bytes)>& change) {
    PhoneState& s = Phone();
    s.lastError.clear();
    // Checked before the lock is asked for, so a read-only directory is refused without waiting.
    if (const std::string why = ReadOnlyReason(); !why.empty()) return Refuse(why);
    const std::string path = DirectoryPath();
    // Held until the function returns, so the reread, the edit and the save are one step to other
    // programs that take the same lock.
    platform::FileLock lock;
    std::string why;
    // A lock file that cannot be made (a folder others may not write in) leaves the
    // save as safe as it was without one.
    if (lock.Hold(LockPathOf(path), s.lockWaitMs, &why) == platform::FileLock::Outcome::kBusy)
        return Refuse(path + " is being changed by " + why + "; try again");
    std::vector<uint8_t> bytes;
    // Callbacks may rely on a full header being present, but must check slot numbers themselves,
    // as the file may have shrunk since it was opened.
    if (!ReadWholeFile(path, bytes) || bytes.size() < kRecordSize)
        return Refuse(path + " cannot be read again");
    if (!change(bytes)) return false;
    if (!Save(path, bytes, &why)) return Refuse(path + " could not be saved: " + why);
    s.lastError.clear();
    return true;
}

// Two blank entries count as the same, since their empty names and numbers compare equal.
// WriteEntryToFile therefore tries the expected slot before it searches.
bool SameEntry(const PhoneEntry& a, const PhoneEntry& b) {
    return ui::EqualsIgnoringCase(ui::TrimRight(a.systemName), ui::TrimRight(b.systemName)) &&
           ui::EqualsIgnoringCase(ui::TrimRight(a.phoneNumber), ui::TrimRight(b.phoneNumber));
}

// The slot of the file that holds the block's slot k as it was read: k itself, else
// wherever another program moved it.
std::optional<size_t> FindAsRead(const std::vector<uint8_t>& bytes, int k) {
    const PhoneState& s = Phone();
    // A slot that StoreEntryInBlock appended has no copy in asRead, so an index past its end finds
    // nothing.
    if (k < 0 || static_cast<size_t>(k) >= s.asRead.size()) return std::nullopt;
    const RecordBytes& was = s.asRead[static_cast<size_t>(k)];
    const size_t count = WholeEntries(bytes);
    // Slot k goes first because identical entries would otherwise all resolve to the first of
    // them.
    if (static_cast<size_t>(k) < count && SlotHolds(bytes, static_cast<size_t>(k), was))
        return static_cast<size_t>(k);
    for (size_t i = 0; i < count; ++i)
        if (SlotHolds(bytes, i, was)) return i;
    return std::nullopt;
}

// Writes record into slot at of the file's bytes; the block slot read as the bytes
// replaced is from now on read as record.
void WriteSlot(std::vector<uint8_t>& bytes, size_t at, const RecordBytes& record) {
    PhoneState& s = Phone();
    // This must run before PutSlot, while the slot still holds the old bytes to compare with. It
    // stops at the first match because identical slots have a copy each and just one slot is being
    // replaced.
    for (RecordBytes& was : s.asRead)
        if (SlotHolds(bytes, at, was)) {
            was = record;
            break;
        }
    PutSlot(bytes, at, record);
}

constexpr const char* kChangedElsewhere = " was changed or removed by another program";

// tm_year counts from 1900, so the year 2000 gives 100; NewEntry and ConvertFonEntry are handed
// the year in this form.
int YearsSince1900() { return LocalNow().tm_year; }

PhoneFileHeader FreshHeader() {
    PhoneFileHeader h;
    h.formatText.clear();
    return h;
}

struct SeedEntry {
    const char* name;
    const char* number;
    const char* capture;
};
constexpr SeedEntry kSeeds[] = {
    {.name = "Local test board", .number = "127.0.0.1:2323", .capture = "LOCL[MODA]"},
    {.name = "Orvane support BBS", .number = "1-555-0100", .capture = "SUPP[MODA]"},
    {.name = "Network board", .number = "bbs.example.org:23", .capture = "NETB[MODA]"},
    {.name = "Voice line (not a modem)", .number = "555-0199", .capture = "VOIC[MODA]"},
};

// The header in slot 0 of bytes with the entry counts of the file.
void PutHeader(std::vector<uint8_t>& bytes, PhoneFileHeader header) {
    // The counts come from bytes and override those in the header passed in, so the entries must
    // be in place before this call. The count words hold 16 bits, hence the cap at 65535.
    const auto count = static_cast<uint16_t>(std::min<size_t>(WholeEntries(bytes), 0xFFFF));
    header.entryCount = header.countCopy = count;
    const RecordBytes h = EncodeHeader(header);
    std::copy(h.begin(), h.end(), bytes.begin());
}

// The file's entries, from bytes.
std::vector<RecordBytes> EntriesOf(const std::vector<uint8_t>& bytes) {
    std::vector<RecordBytes> out(WholeEntries(bytes));
    for (size_t k = 0; k < out.size(); ++k)
        std::copy_n(Slot(bytes, k).begin(), kRecordSize, out[k].begin());
    return out;
}

// bytes := header + entries (a trailing partial entry goes).
void Rebuild(std::vector<uint8_t>& bytes, const PhoneFileHeader& header,
             const std::vector<RecordBytes>& entries) {
    // The zeroed record reserves the header's place, so that WholeEntries counts correctly when
    // PutHeader fills it in last.
    bytes.assign(kRecordSize, 0);
    for (const RecordBytes& e : entries) Append(bytes, e);
    PutHeader(bytes, header);
}

}  // namespace

PhoneState& Phone() { return InstalledPhone::Get(); }

std::tm LocalNow() {
    const std::time_t t = Phone().now();
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

std::string DirectoryPath() {
    return platform::ResolveDosPath(config::Prm().Text(fld::kPhoneDirectoryFile));
}

std::string ReadOnlyReason() {
    const PhoneState& s = Phone();
    return s.suiteReadOnly.empty() ? s.fileReadOnly : s.suiteReadOnly;
}

// Builds the whole image in memory and saves it once: header, 4 seeds and 12 blank entries make 17
// records, or 4352 bytes. It does not check whether path exists; OpenPhoneDirectory calls it after
// Probe has reported kMissing.
int CreateDefaultDirectory(const std::string& path, std::string* why) {
    PhoneFileHeader header = FreshHeader();
    header.formatText = "Windows";
    std::vector<uint8_t> bytes;
    Append(bytes, EncodeHeader(header));
    const int year = YearsSince1900();
    for (const SeedEntry& seed : kSeeds) {
        PhoneEntry e = NewEntry(year);
        e.systemName = seed.name;
        e.phoneNumber = seed.number;
        e.captureFile = seed.capture;
        Append(bytes, EncodeEntry(e));
    }
    for (uint16_t i = 0; i < 12; ++i) {
        PhoneEntry e = NewEntry(year);
        // Blank entries are stored with numbers 0 to 11. LoadEntry numbers by slot instead, so the
        // first blank one, in slot 4, becomes 5 in current.
        e.entryNumber = i;
        Append(bytes, EncodeEntry(e));
    }
    return Save(path, bytes, why) ? 1 : 0;
}

int OpenPhoneDirectory() {
    PhoneState& s = Phone();
    // Releasing and resetting first means that a failed open leaves no entries, header or reason
    // from the previous directory. The current entry is not touched.
    ReleaseDirectory();
    s.header = FreshHeader();
    s.fileReadOnly.clear();
    s.lastError.clear();

    config::ParameterRecord& prm = config::Prm();
    // A record that names no directory uses the program folder's own.
    if (prm.Text(fld::kPhoneDirectoryFile).empty())
        prm.SetText(fld::kPhoneDirectoryFile, kDefaultDirectoryName);
    const std::string path = DirectoryPath();
    std::string why;
    // A missing file is created and then read like an existing one, so it passes the same header
    // test. A read-only file is read too; fileReadOnly later makes ChangeFile refuse.
    switch (Probe(path, why)) {
        case Access::kMissing:
            if (!s.suiteReadOnly.empty()) return Unopened(path + " does not exist");
            if (!CreateDefaultDirectory(path, &why))
                return Unopened(path + " does not exist and cannot be made: " + why);
            break;
        case Access::kUnusable:
            return Unopened(why);
        case Access::kReadOnly:
            s.fileReadOnly = why;
            break;
        case Access::kWritable:
            break;
    }
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return Unopened(path + " cannot be read");
    if (bytes.size() < kRecordSize) return Unopened(path + " holds no directory header");
    const PhoneFileHeader header =
        DecodeHeader(std::span<const uint8_t, kRecordSize>(bytes.data(), kRecordSize));
    // s.header is assigned after this test, so a rejected file leaves the fresh header in place.
    if (!HeaderAccepted(header))
        return Unopened(path + " is no phone directory of this program (Import reads DOS ones)");
    s.header = header;

    // asRead and block are filled from the same bytes in the same order. FindAsRead depends on
    // index k meaning the same entry in both.
    s.asRead = EntriesOf(bytes);
    s.block.reserve(s.asRead.size());
    for (const RecordBytes& r : s.asRead) s.block.push_back(DecodeEntry(r));
    s.header.openedWord = 0;
    return CountPhoneEntries();
}

int CountPhoneEntries() {
    PhoneState& s = Phone();
    // Counts the block, not the file, so the result is 0 once the directory is released. It is
    // capped at 65535, while EntryCount gives the block's full size.
    const auto count = static_cast<uint16_t>(std::min<size_t>(s.block.size(), 0xFFFF));
    s.header.entryCount = count;
    s.header.countCopy = count;
    return count;
}

int EntryCount() { return static_cast<int>(Phone().block.size()); }

// The header and the current entry outlive the block, which lets SelectEntryForDial release it as
// its last step. clear alone would keep the memory; shrink_to_fit asks for it back.
void ReleaseDirectory() {
    PhoneState& s = Phone();
    s.block.clear();
    s.block.shrink_to_fit();
    s.asRead.clear();
    s.asRead.shrink_to_fit();
}

void LoadEntry(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount()) return;
    s.current = s.block[static_cast<size_t>(k)];
    // The port is set and stored before the two steps below, so the number k + 1 and the trimmed
    // texts stay in current until a later store. Once MarkOldFormat has set the marker, this
    // rewrite is skipped.
    if (s.header.formatMarker != kPortMarker) {
        s.current.port = kProgramPort;
        StoreEntryInBlock(k);
        WriteEntryToFile(k);
    }
    s.current.entryNumber = static_cast<uint16_t>(k + 1);
    TrimEntryTexts(s.current);
}

void StoreEntryInBlock(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k > EntryCount()) return;
    // With 16 entries, k = 16 appends and 17 is ignored. asRead does not grow along, so
    // SaveEditedEntry cannot find the new slot until the directory is opened again.
    if (k == EntryCount())
        s.block.push_back(s.current);
    else
        s.block[static_cast<size_t>(k)] = s.current;
}

bool WriteEntryToFile(int k) {
    if (ScriptRunning() || k < 0) return false;
    const PhoneEntry entry = Phone().current;
    return ChangeFile([&](std::vector<uint8_t>& bytes) {
        const size_t count = WholeEntries(bytes);
        // The match uses the name and number about to be written, so an entry with either of them
        // edited is not found here. SaveEditedEntry covers that case by comparing the old bytes.
        const auto holds = [&](size_t i) { return SameEntry(DecodeEntry(Slot(bytes, i)), entry); };
        std::optional<size_t> at;
        if (static_cast<size_t>(k) < count && holds(static_cast<size_t>(k)))
            at = static_cast<size_t>(k);
        for (size_t i = 0; !at && i < count; ++i)
            if (holds(i)) at = i;
        if (!at) return Refuse("The entry \"" + entry.systemName + "\"" + kChangedElsewhere);
        WriteSlot(bytes, *at, EncodeEntry(entry));
        return true;
    });
}

bool SaveEditedEntry(int k) {
    if (ScriptRunning()) return false;
    const PhoneEntry entry = Phone().current;
    return ChangeFile([&](std::vector<uint8_t>& bytes) {
        // The entry is identified by the bytes read earlier, so its name and number are free to
        // change. WriteSlot renews the asRead copy, which lets a second edit find the entry again.
        const std::optional<size_t> at = FindAsRead(bytes, k);
        if (!at) return Refuse("The entry \"" + entry.systemName + "\"" + kChangedElsewhere);
        WriteSlot(bytes, *at, EncodeEntry(entry));
        return true;
    });
}

void PublishEntryTexts() {
    if (ScriptRunning()) return;
    PhoneState& s = Phone();
    config::ParameterRecord& prm = config::Prm();
    // The record receives the texts even when the directory is read-only; just the header save
    // below is left out.
    prm.SetText(fld::kEntryPassword, s.current.password);
    prm.SetText(fld::kEntryAlias, s.current.alias);
    prm.SetText(fld::kEntryId, s.current.id);
    prm.SetText(fld::kEntryCaptureFile, s.current.captureFile);
    prm.SetText(fld::kEntryText5, s.current.logonScript);
    // Returning here, not letting ChangeFile refuse, keeps lastError as it was.
    if (!ReadOnlyReason().empty()) return;
    ChangeFile([&](std::vector<uint8_t>& bytes) {
        // currentIndex and the format marker come from s.header, but the entry counts come from
        // the reread file, which another program may have lengthened.
        PutHeader(bytes, s.header);
        return true;
    });
}

void MarkOldFormat() {
    PhoneState& s = Phone();
    if (s.header.formatMarker == kPortMarker) return;
    // Every entry gets the program's port, as loading it one by one would give it, in
    // one save of the file; the header's mark follows with the next PublishEntryTexts.
    for (PhoneEntry& e : s.block) e.port = kProgramPort;
    // With a script running or a read-only directory the new port stays in the block, and the
    // marker set below still stops LoadEntry from rewriting entries one by one.
    if (!ScriptRunning() && ReadOnlyReason().empty()) {
        ChangeFile([&](std::vector<uint8_t>& bytes) {
            // Goes by the file's slots, not the block's, so entries that another program added get
            // the port too.
            for (size_t k = 0; k < WholeEntries(bytes); ++k) {
                PhoneEntry e = DecodeEntry(Slot(bytes, k));
                e.port = kProgramPort;
                WriteSlot(bytes, k, EncodeEntry(e));
            }
            return true;
        });
    }
    s.header.formatMarker = kPortMarker;
}

bool AppendCurrentEntry() {
    PhoneState& s = Phone();
    s.current.entryNumber = static_cast<uint16_t>(EntryCount() + 1);
    bool added = false;
    if (!ScriptRunning()) {
        added = ChangeFile([&](std::vector<uint8_t>& bytes) {
            const size_t count = WholeEntries(bytes);
            // The file's count replaces the number taken from the block: if the block has 16
            // entries and another program has added one, the new entry is number 18.
            s.current.entryNumber = static_cast<uint16_t>(count + 1);
            // Cuts off a trailing partial entry so that the new one starts on a slot boundary:
            // 1000 bytes with 2 whole entries shrink to 768 before the append.
            bytes.resize(kRecordSize * (count + 1));
            Append(bytes, EncodeEntry(s.current));
            return true;
        });
    }
    // OpenPhoneDirectory clears lastError, so the reason for a failed append is set aside and put
    // back, unless the reopening failed with a reason of its own. The return value tells of the
    // append, not of the reopening.
    const std::string why = s.lastError;
    OpenPhoneDirectory();
    if (!added && s.lastError.empty()) s.lastError = why;
    return added;
}

bool RemoveEntry(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount() || EntryCount() < 2) return false;
    const bool removed = ChangeFile([&](std::vector<uint8_t>& bytes) {
        const std::optional<size_t> at = FindAsRead(bytes, k);
        if (!at)
            return Refuse("The entry \"" + s.block[static_cast<size_t>(k)].systemName + "\"" +
                          kChangedElsewhere);
        std::vector<RecordBytes> rest = EntriesOf(bytes);
        // The test on the block is repeated on the fresh bytes, because another program may have
        // removed entries since.
        if (rest.size() < 2) return false;
        rest.erase(rest.begin() + static_cast<long>(*at));
        const auto gone = static_cast<uint16_t>(*at);
        // Keeps the index on its entry when an earlier one goes: index 3 becomes 2 after slot 1 is
        // removed. If the indexed entry itself goes, the index passes to its successor, or to the
        // new last entry when it was the last.
        if (s.header.currentIndex > gone || s.header.currentIndex >= rest.size())
            s.header.currentIndex =
                static_cast<uint16_t>(s.header.currentIndex > 0 ? s.header.currentIndex - 1 : 0);
        Rebuild(bytes, s.header, rest);
        return true;
    });
    // Reopening also reads the header back from the file, which undoes the index change above when
    // the save failed.
    const std::string why = s.lastError;
    OpenPhoneDirectory();
    if (!removed && s.lastError.empty()) s.lastError = why;
    return removed;
}

bool SortEntries() {
    PhoneState& s = Phone();
    if (EntryCount() == 0) return false;
    const bool sorted = ChangeFile([&](std::vector<uint8_t>& bytes) {
        const std::vector<RecordBytes> entries = EntriesOf(bytes);
        // Slot numbers are sorted, not the records, so that the old position of each entry is
        // still known when the current index is moved.
        std::vector<size_t> order(entries.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        auto key = [&](size_t i) {
            return ui::StrUpper(ui::TrimRight(DecodeEntry(entries[i]).systemName));
        };
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            const std::string ka = key(a), kb = key(b);
            // When just one name is blank, a sorts first if b is the blank one. Equal names, blank
            // ones included, keep their order through stable_sort.
            if (ka.empty() != kb.empty()) return kb.empty();
            return ka < kb;
        });
        std::vector<RecordBytes> out;
        // The old index is copied because the loop overwrites the header's field, and a later slot
        // could then match the new value. For "beta", "" and "Alpha" the order is 2, 0, 1, so a
        // current index of 0 becomes 1.
        const uint16_t current = s.header.currentIndex;
        for (size_t i = 0; i < order.size(); ++i) {
            out.push_back(entries[order[i]]);
            if (order[i] == current) s.header.currentIndex = static_cast<uint16_t>(i);
        }
        Rebuild(bytes, s.header, out);
        return true;
    });
    const std::string why = s.lastError;
    OpenPhoneDirectory();
    if (!sorted && s.lastError.empty()) s.lastError = why;
    return sorted;
}

int ConvertFonFile(const std::string& sourcePath, const std::string& targetPath) {
    std::vector<uint8_t> source;
    if (!ReadWholeFile(sourcePath, source) || source.size() < kRecordSize) return -1;
    PhoneFileHeader header =
        DecodeHeader(std::span<const uint8_t, kRecordSize>(source.data(), kRecordSize));
    // With the marker set, LoadEntry and MarkOldFormat leave the converted entries' ports alone.
    // The format text is the one a new directory gets.
    header.formatMarker = kPortMarker;
    header.formatText = "Windows";
    std::vector<uint8_t> out;
    Append(out, EncodeHeader(header));
    const int year = YearsSince1900();
    int count = 0;
    // The source has a header of kRecordSize followed by entries of kFonEntrySize; a partial entry
    // at the end is skipped.
    for (size_t at = kRecordSize; at + kFonEntrySize <= source.size(); at += kFonEntrySize) {
        PhoneEntry e = ConvertFonEntry(
            std::span<const uint8_t, kFonEntrySize>(source.data() + at, kFonEntrySize), year);
        Append(out, EncodeEntry(e));
        ++count;
    }
    // A source with a header and no entries still writes the target and returns 0, so -1 alone
    // means failure.
    return Save(targetPath, out) ? count : -1;
}

int ConvertFonDirectory() {
    config::ParameterRecord& prm = config::Prm();
    const std::string phoneFolder = platform::ResolveDosPath(prm.Text(fld::kPhoneFolder));
    const std::string source = platform::ChooseOpenFileName(
        phoneFolder,
        {{.label = "(*.FON)", .pattern = "*.FON"}, {.label = "(*.*)", .pattern = "*"}});
    if (source.empty()) return 0;
    std::string base(ui::FileNamePart(source));
    // Cuts at the first dot, so "MY.OLD.FON" suggests "MY.PHO"; a name without a dot is kept
    // whole.
    base = base.substr(0, base.find('.')) + ".PHO";
    const std::string target =
        platform::ChooseSaveFileName(phoneFolder, base, {{.label = "(*.PHO)", .pattern = "*.PHO"}});
    if (target.empty()) return 0;
    if (platform::ShowMessageBox("Confirm writting to file", target, platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) != platform::kIdYes)
        return 0;
    if (!platform::DosFileExists(source)) return 0;
    if (platform::DosFileExists(target) &&
        platform::ShowMessageBox("Output filename exists, Over write?", target,
                                 platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) != platform::kIdYes)
        return 0;
    const int count = ConvertFonFile(source, target);
    if (count < 0) return 0;
    // Set after a successful conversion, so a failed or cancelled one leaves the record's
    // directory name alone. The new directory is not opened here.
    prm.SetText(fld::kPhoneDirectoryFile, target);
    return count;
}

bool SelectEntryForDial(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount()) return false;
    LoadEntry(k);
    if (s.current.phoneNumber.empty()) return false;
    StoreEntryInBlock(k);
    WriteEntryToFile(k);
    // The index must be set before PublishEntryTexts, which writes s.header to the file. The block
    // is released last, as the steps before it use the block and asRead.
    s.header.currentIndex = static_cast<uint16_t>(k);
    PublishEntryTexts();
    ReleaseDirectory();
    return true;
}

int FindEntry(const std::string& nameOrNumber) {
    const PhoneState& s = Phone();
    const std::string_view wanted = ui::TrimRight(ui::TrimLeft(nameOrNumber));
    if (wanted.empty()) return -1;
    int number = 0;
    const auto [end, error] = std::from_chars(wanted.data(), wanted.data() + wanted.size(), number);
    // The whole text must be a number: "12" gives slot 11, while "0" or a number above the count
    // gives -1 without a name search. "12a", or digits too large for int, are looked up as a name.
    if (error == std::errc() && end == wanted.data() + wanted.size())
        return number >= 1 && number <= EntryCount() ? number - 1 : -1;
    for (size_t k = 0; k < s.block.size(); ++k)
        if (ui::EqualsIgnoringCase(ui::TrimRight(s.block[k].systemName), wanted))
            return static_cast<int>(k);
    return -1;
}

std::vector<std::string> RemoveStaleDirectoryTemporaries() {
    if (!Phone().suiteReadOnly.empty()) return {};
    const std::string path = DirectoryPath();
    // Without leftovers no lock is taken, and no lock file made beside the directory.
    if (platform::TemporariesOf(path).empty()) return {};
    platform::FileLock lock;
    // TryHold does not wait, and any outcome but kHeld ends the cleanup. ChangeFile is less strict
    // and gives up on kBusy alone.
    if (lock.TryHold(LockPathOf(path)) != platform::FileLock::Outcome::kHeld) return {};
    return platform::RemoveStaleTemporaries(path).removed;
}

}  // namespace ov::phone
