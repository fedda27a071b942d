/*
 * Keeps the phone directory file and its copy in memory, both built from 256-byte records: the
 * header first, then entry k at offset 256 * (k + 1). OpenPhoneDirectory reads the file into the
 * block; LoadEntry copies one slot to current, and StoreEntryInBlock and WriteEntryToFile put
 * current back. Appending, removing and sorting end by opening the directory again, so the block
 * then shows what the file holds. The functions share the one PhoneState and take the file's path
 * from the parameter record, and the single-record writes are skipped while a script runs.
 */
#include "phone/phone_directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "config/parameter_record.h"
#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "session/run_state.h"
#include "ui/text_util.h"

namespace ov::phone {

namespace {

namespace fld = config::fld;

constexpr mode_t kPrivateMode = 0600;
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
    while (got < bytes.size()) {
        const int n = file.Read(bytes.data() + got,
                                static_cast<int>(std::min<size_t>(kReadPiece, bytes.size() - got)));
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    // After a short read the vector holds only the bytes that arrived, not the zero filling of the
    // first resize. True therefore says nothing about the length, and code that decodes records
    // has to check it.
    bytes.resize(got);
    return true;
}

bool Save(const std::string& path, const std::vector<uint8_t>& bytes) {
    return platform::WriteFileAtomically(platform::ResolveDosPath(path), bytes.data(), bytes.size(),
                                         kPrivateMode);
}

void Append(std::vector<uint8_t>& out, const RecordBytes& record) {
    out.insert(out.end(), record.begin(), record.end());
}

// Writes one 256-byte record at offset into the file, keeping everything else. A file
// shorter than offset is padded with zero bytes (an append lands after the last whole
// entry, dropping a trailing partial one).
bool PatchFile(const std::string& path, size_t offset, const RecordBytes& record) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return false;
    if (bytes.size() < offset) bytes.resize(offset, 0);
    // For example, a 700-byte file holds one whole entry, so an append goes to offset 256 * 2 =
    // 512: the file grows to 768 and the 188 stray bytes are overwritten.
    if (bytes.size() < offset + kRecordSize) bytes.resize(offset + kRecordSize, 0);
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<long>(offset));
    return Save(path, bytes);
}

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

// The file rewritten as header + entries; then opened again.
bool RewriteDirectory(const std::vector<PhoneEntry>& entries) {
    PhoneState& s = Phone();
    std::vector<uint8_t> bytes;
    Append(bytes, EncodeHeader(s.header));
    for (const PhoneEntry& e : entries) Append(bytes, EncodeEntry(e));
    const bool saved = Save(DirectoryPath(), bytes);
    // Opened again even when the save failed, so that the block and header return to what the file
    // holds instead of keeping a change that never reached it. The caller must have adjusted
    // s.header beforehand, since it is written as it stands.
    OpenPhoneDirectory();
    return saved;
}

}  // namespace

PhoneState& Phone() { return InstalledPhone::Get(); }

std::tm LocalNow() {
    const std::time_t t = Phone().now();
    std::tm out{};
    localtime_r(&t, &out);
    return out;
}

// The record is read on each call, so changing its directory file redirects the next open or save
// without further steps.
std::string DirectoryPath() {
    return platform::ResolveDosPath(config::Prm().Text(fld::kPhoneDirectoryFile));
}

int CreateDefaultDirectory(const std::string& path) {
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
    // Together with the header and the four examples this makes 17 records, 4352 bytes, from which
    // opening derives (4352 - 256) / 256 = 16 entries. The numbers 0 to 11 given here last only
    // until LoadEntry numbers an entry by its slot.
    for (uint16_t i = 0; i < 12; ++i) {
        PhoneEntry e = NewEntry(year);
        e.entryNumber = i;
        Append(bytes, EncodeEntry(e));
    }
    return Save(path, bytes) ? 1 : 0;
}

int OpenPhoneDirectory() {
    PhoneState& s = Phone();
    // Block and header are reset before anything can fail, so a return of 0 leaves no entries of
    // the previous directory behind. The current entry is not touched, which ConnectionSteps in
    // the dialer depends on.
    ReleaseDirectory();
    s.header = FreshHeader();

    config::ParameterRecord& prm = config::Prm();
    std::vector<uint8_t> bytes;
    bool read = false;
    {
        // The probe asks for write access as well, so a directory that can be read but not opened
        // for writing takes the fallback below, which also changes the file name in the record.
        platform::DosFile probe =
            platform::DosFile::Open(DirectoryPath(), platform::DosAccess::ReadWrite);
        read = probe.IsOpen() && ReadWholeFile(DirectoryPath(), bytes);
    }
    if (!read) {
        prm.SetText(fld::kPhoneDirectoryFile, kDefaultDirectoryName);
        if (!platform::DosFileExists(DirectoryPath()) && !CreateDefaultDirectory(DirectoryPath()))
            return 0;
        if (!ReadWholeFile(DirectoryPath(), bytes)) return 0;
    }
    if (bytes.size() < kRecordSize) return 0;
    const PhoneFileHeader header =
        DecodeHeader(std::span<const uint8_t, kRecordSize>(bytes.data(), kRecordSize));
    // A file that is read but not accepted gets no fallback: the record keeps its name and the
    // directory stays empty.
    if (!HeaderAccepted(header)) return 0;
    s.header = header;

    // The division drops a trailing partial entry: 700 bytes give (700 - 256) / 256 = 1.
    const size_t count = (bytes.size() - kRecordSize) / kRecordSize;
    s.block.reserve(count);
    for (size_t k = 0; k < count; ++k)
        s.block.push_back(DecodeEntry(std::span<const uint8_t, kRecordSize>(
            bytes.data() + kRecordSize * (k + 1), kRecordSize)));
    s.header.openedWord = 0;
    return CountPhoneEntries();
}

int CountPhoneEntries() {
    PhoneState& s = Phone();
    // The header's count words have 16 bits, so the count stops at 65535; EntryCount still gives
    // the block's full size.
    const auto count = static_cast<uint16_t>(std::min<size_t>(s.block.size(), 0xFFFF));
    s.header.entryCount = count;
    s.header.countCopy = count;
    return count;
}

int EntryCount() { return static_cast<int>(Phone().block.size()); }

void ReleaseDirectory() {
    Phone().block.clear();
    Phone().block.shrink_to_fit();
}

void LoadEntry(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount()) return;
    s.current = s.block[static_cast<size_t>(k)];
    // Without the marker the stored port is not used, so the program's port replaces it in the
    // block and the file. This happens before the numbering and trimming below, so the slot is
    // written back with its number and texts as stored.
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
    // One past the end is allowed and appends; anything further is ignored, so the block never
    // gets gaps. After ReleaseDirectory the size is 0 and slot 0 would append, so the directory
    // must be open when an existing slot is meant.
    if (k < 0 || k > EntryCount()) return;
    if (k == EntryCount())
        s.block.push_back(s.current);
    else
        s.block[static_cast<size_t>(k)] = s.current;
}

void WriteEntryToFile(int k) {
    if (ScriptRunning() || k < 0) return;
    PatchFile(DirectoryPath(), kRecordSize * (static_cast<size_t>(k) + 1),
              EncodeEntry(Phone().current));
}

void PublishEntryTexts() {
    if (ScriptRunning()) return;
    PhoneState& s = Phone();
    config::ParameterRecord& prm = config::Prm();
    prm.SetText(fld::kEntryPassword, s.current.password);
    prm.SetText(fld::kEntryAlias, s.current.alias);
    prm.SetText(fld::kEntryId, s.current.id);
    prm.SetText(fld::kEntryCaptureFile, s.current.captureFile);
    prm.SetText(fld::kEntryText5, s.current.logonScript);
    // Record 0 is the header, so a currentIndex set only in memory reaches the file here.
    PatchFile(DirectoryPath(), 0, EncodeHeader(s.header));
}

void MarkOldFormat() {
    PhoneState& s = Phone();
    if (s.header.formatMarker == kPortMarker) return;
    // Every entry gets the program's port, as loading it one by one would give it, in
    // one save of the file; the header's mark follows with the next PublishEntryTexts.
    for (PhoneEntry& e : s.block) e.port = kProgramPort;
    if (!ScriptRunning()) {
        std::vector<uint8_t> bytes;
        if (ReadWholeFile(DirectoryPath(), bytes) && bytes.size() >= kRecordSize) {
            // Entry k ends at 256 * (k + 2), so entry 0 needs a file of at least 512 bytes.
            // Entries the file no longer holds whole are left out, and the file never grows here.
            for (size_t k = 0; k < s.block.size() && kRecordSize * (k + 2) <= bytes.size(); ++k) {
                const RecordBytes r = EncodeEntry(s.block[k]);
                std::copy(r.begin(), r.end(),
                          bytes.begin() + static_cast<long>(kRecordSize * (k + 1)));
            }
            Save(DirectoryPath(), bytes);
        }
    }
    s.header.formatMarker = kPortMarker;
}

void AppendCurrentEntry() {
    PhoneState& s = Phone();
    // The count comes from the block, so the directory must be open; with a released block the
    // entry would be written over slot 0.
    const int count = EntryCount();
    s.current.entryNumber = static_cast<uint16_t>(count + 1);
    if (!ScriptRunning())
        PatchFile(DirectoryPath(), kRecordSize * (static_cast<size_t>(count) + 1),
                  EncodeEntry(s.current));
    OpenPhoneDirectory();
}

bool RemoveEntry(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount() || EntryCount() < 2) return false;
    std::vector<PhoneEntry> rest = s.block;
    rest.erase(rest.begin() + k);
    // Entries behind the removed one move down a slot, so with index 3 and k = 1 the index becomes
    // 2. Removing the last of four while it is current also gives 2, since slot 3 is gone. If the
    // current entry is removed from further up, the index stays and names the entry that followed.
    if (s.header.currentIndex > k || s.header.currentIndex >= rest.size())
        s.header.currentIndex =
            static_cast<uint16_t>(s.header.currentIndex > 0 ? s.header.currentIndex - 1 : 0);
    s.header.entryCount = s.header.countCopy = static_cast<uint16_t>(rest.size());
    return RewriteDirectory(rest);
}

bool SortEntries() {
    PhoneState& s = Phone();
    if (EntryCount() == 0) return false;
    std::vector<size_t> order(s.block.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    auto key = [&](size_t i) { return ui::StrUpper(ui::TrimRight(s.block[i].systemName)); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const std::string ka = key(a), kb = key(b);
        // When just one of the names is blank, a goes first exactly if b is the blank one. Two
        // blank or equal names compare as equal, and the stable sort keeps their file order.
        if (ka.empty() != kb.empty()) return kb.empty();
        return ka < kb;
    });
    std::vector<PhoneEntry> sorted;
    for (size_t i = 0; i < order.size(); ++i) {
        sorted.push_back(s.block[order[i]]);
        if (order[i] == s.header.currentIndex) s.header.currentIndex = static_cast<uint16_t>(i);
    }
    return RewriteDirectory(sorted);
}

int ConvertFonFile(const std::string& sourcePath, const std::string& targetPath) {
    std::vector<uint8_t> source;
    if (!ReadWholeFile(sourcePath, source) || source.size() < kRecordSize) return -1;
    PhoneFileHeader header =
        DecodeHeader(std::span<const uint8_t, kRecordSize>(source.data(), kRecordSize));
    // The marker keeps LoadEntry and MarkOldFormat from replacing the ports of the converted
    // entries with the program's.
    header.formatMarker = kPortMarker;
    header.formatText = "Windows";
    std::vector<uint8_t> out;
    Append(out, EncodeHeader(header));
    const int year = YearsSince1900();
    int count = 0;
    // Source entries have their own size, kFonEntrySize, and are followed by no check of the
    // header's count: the file's length alone sets how many are converted, and a partial last one
    // is dropped.
    for (size_t at = kRecordSize; at + kFonEntrySize <= source.size(); at += kFonEntrySize) {
        PhoneEntry e = ConvertFonEntry(
            std::span<const uint8_t, kFonEntrySize>(source.data() + at, kFonEntrySize), year);
        Append(out, EncodeEntry(e));
        ++count;
    }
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
    // The cut is at the first dot, so "OLD.LST.FON" proposes "OLD.PHO"; a name without a dot is
    // kept whole.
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
    // Only the record's file name changes here; the new directory is read by the next
    // OpenPhoneDirectory.
    prm.SetText(fld::kPhoneDirectoryFile, target);
    return count;
}

bool SelectEntryForDial(int k) {
    PhoneState& s = Phone();
    if (k < 0 || k >= EntryCount()) return false;
    LoadEntry(k);
    // The number is tested after loading, so current already holds entry k when this returns
    // false; the header's index and the record's texts are still the old ones.
    if (s.current.phoneNumber.empty()) return false;
    StoreEntryInBlock(k);
    WriteEntryToFile(k);
    // The index has to be set before PublishEntryTexts, which writes the header. Releasing the
    // block comes last, because the steps above need it; dialling then works from current alone.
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
    // Only text that is a number to its last character is taken as a slot: "12" gives 11 if there
    // are that many entries, else -1, and is never compared with names. "12 Oaks" stops short of
    // the end and is looked up as a name, as is a number too large for int.
    if (error == std::errc() && end == wanted.data() + wanted.size())
        return number >= 1 && number <= EntryCount() ? number - 1 : -1;
    for (size_t k = 0; k < s.block.size(); ++k)
        if (ui::EqualsIgnoringCase(ui::TrimRight(s.block[k].systemName), wanted))
            return static_cast<int>(k);
    return -1;
}

}  // namespace ov::phone
