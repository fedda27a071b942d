#include "config/parameter_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "config/parameter_fields.h"
#include "config/parameter_layout.h"
#include "config/script_commands.h"
#include "config/settings_file.h"
#include "platform/atomic_file.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/outside_file.h"

namespace ov::config {

namespace {

// OV.PRM holds passwords (the user's, the current phone entry's).
constexpr mode_t kPrivateFileMode = 0600;
// The longest text composed onto the base: "PHONE/ORV.PHO".
constexpr size_t kLongestFolderTail = 13;

// The directory of the last load; the save goes back there even if the program
// changed its current directory meanwhile, and even when the base was too long to
// be stored in full.
std::string& LoadedDirectory() {
    static std::string dir;
    return dir;
}

std::vector<std::function<void(ParameterRecord&)>>& LoadObservers() {
    static std::vector<std::function<void(ParameterRecord&)>> observers;
    return observers;
}

bool EndsWithSeparator(std::string_view s) {
    return !s.empty() && (s.back() == '/' || s.back() == '\\');
}

// The base as the record can hold it. A base so long that the composed folders would
// be cut inside their 128 bytes is stored as "." instead: the program runs in that
// directory, so the relative folders name the same places, where cut absolute ones
// would name a different directory.
std::string StorableBase(std::string_view base) {
    size_t withSeparator = base.size() + (EndsWithSeparator(base) ? 0 : 1);
    if (base.empty() || withSeparator + kLongestFolderTail >= fld::kBaseDirectory.width) return ".";
    return std::string(base);
}

std::string FolderPrefix(std::string_view base) {
    std::string prefix = StorableBase(base);
    if (!EndsWithSeparator(prefix)) prefix += '/';
    return prefix;
}

std::string EntryDefault(const LayoutRow& row, uint32_t i) {
    return i < row.texts.size() ? std::string(row.texts[i]) : std::string();
}

void WriteRowDefault(ParameterRecord& record, const LayoutRow& row, const std::string& prefix) {
    for (uint32_t i = 0; i < row.count; ++i) {
        Field f = row.Entry(i);
        switch (row.kind) {
            case FieldKind::Byte:
                record.SetByte(f, static_cast<uint8_t>(row.number));
                break;
            case FieldKind::Word:
                record.SetWord(f, row.number);
                break;
            case FieldKind::Long:
                record.SetLong(f, row.number);
                break;
            case FieldKind::Text:
            case FieldKind::Bytes:
                record.SetText(f, EntryDefault(row, i));
                break;
            case FieldKind::Folder:
                record.SetText(f, prefix + EntryDefault(row, i));
                break;
            case FieldKind::Colour: {
                uint8_t* p = record.At(f.offset);
                p[0] = static_cast<uint8_t>(row.number >> 16);
                p[1] = static_cast<uint8_t>(row.number >> 8);
                p[2] = static_cast<uint8_t>(row.number);
                p[3] = 0;
                break;
            }
            case FieldKind::PhoneFile:
            case FieldKind::ProfileCopy:  // composed from other fields: second pass
                break;
            case FieldKind::Reference:
            case FieldKind::Handle:
            case FieldKind::Runtime:
            case FieldKind::CommandName:
                std::memset(record.At(f.offset), 0, f.width);
                break;
        }
    }
}

void WriteComposedDefault(ParameterRecord& record, const LayoutRow& row) {
    for (uint32_t i = 0; i < row.count; ++i) {
        Field f = row.Entry(i);
        if (row.kind == FieldKind::PhoneFile)
            record.SetText(f, record.Text(fld::kPhoneFolder) + EntryDefault(row, i));
        else if (row.kind == FieldKind::ProfileCopy)
            std::memcpy(record.At(f.offset), record.At(fld::kLiveModemProfile.offset), f.width);
    }
}

// A record copied over from DOS names its folders under its old base ("C:\OV\PHONE\");
// the path layer maps those onto this directory once it knows that base. The base
// field itself is replaced at every load, so after the first save here it is a host
// path; spare folder 1 is the base as first set up and no dialog edits it, so it
// still tells the old base.
std::string DosBaseOf(const ParameterRecord& record) {
    for (Field f : {fld::kBaseDirectory, fld::kSpareFolder1}) {
        std::string text = record.Text(f);
        if (!platform::HasDriveLetter(text)) continue;
        if (EndsWithSeparator(text) && text.size() > 3) text.pop_back();
        return text;
    }
    return {};
}

bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7F;
    });
}

// A folder or file path with control characters is no path the user gave (a damaged
// OV.PRM): it would become a directory with a line break in its name. Such a text goes
// back to its default, with a note. Folders first: the phone file is composed from
// the phone folder.
void RepairPathTexts(ParameterRecord& record, std::string_view base) {
    const std::string prefix = FolderPrefix(base);
    for (FieldKind kind : {FieldKind::Folder, FieldKind::PhoneFile}) {
        for (const LayoutRow& row : ParameterLayout()) {
            if (row.kind != kind) continue;
            for (uint32_t i = 0; i < row.count; ++i) {
                Field f = row.Entry(i);
                if (f.offset == fld::kBaseDirectory.offset) continue;  // set by the load
                if (!HasControlCharacter(record.Text(f))) continue;
                std::string fresh =
                    (kind == FieldKind::Folder ? prefix : record.Text(fld::kPhoneFolder)) +
                    EntryDefault(row, i);
                record.SetText(f, fresh);
                std::fprintf(stderr, "ov: OV.PRM: \"%.*s\" held control characters; using %s\n",
                             static_cast<int>(row.name.size()), row.name.data(),
                             record.Text(f).c_str());
            }
        }
    }
}

// dir without its trailing separators (a root stays "/").
std::string_view WithoutTrailingSeparator(std::string_view dir) {
    while (dir.size() > 1 && EndsWithSeparator(dir)) dir.remove_suffix(1);
    return dir;
}

// A suite that was moved or copied still names its folders under the base it was
// saved in. A path text under that old base is taken relative to the new one, so the
// suite uses its own files and never the original's; paths elsewhere are the user's and
// stay as they are. Only an absolute host base is compared: a DOS base is mapped by the
// path layer, and "." names the program directory wherever it is.
void RebaseMovedPaths(ParameterRecord& record, std::string_view oldBase, std::string_view base) {
    oldBase = WithoutTrailingSeparator(oldBase);
    if (oldBase.empty() || oldBase.front() != '/' || oldBase == "/") return;
    if (oldBase == WithoutTrailingSeparator(base)) return;
    const std::string prefix = FolderPrefix(base);
    for (const LayoutRow& row : ParameterLayout()) {
        if (row.kind != FieldKind::Folder && row.kind != FieldKind::PhoneFile &&
            row.kind != FieldKind::Text)
            continue;
        for (uint32_t i = 0; i < row.count; ++i) {
            Field f = row.Entry(i);
            if (f.offset == fld::kBaseDirectory.offset) continue;  // set by the load
            const std::string text = record.Text(f);
            if (text.size() <= oldBase.size() || text.compare(0, oldBase.size(), oldBase) != 0 ||
                (text[oldBase.size()] != '/' && text[oldBase.size()] != '\\'))
                continue;
            std::string moved = prefix + text.substr(oldBase.size() + 1);
            if (moved.size() >= f.width) {
                std::fprintf(stderr, "ov: OV.PRM: \"%.*s\" (%s) does not fit under %s; kept\n",
                             static_cast<int>(row.name.size()), row.name.data(), text.c_str(),
                             prefix.c_str());
                continue;
            }
            record.SetText(f, moved);
        }
    }
}

bool IsRunTimeSlot(FieldKind kind) {
    return kind == FieldKind::Reference || kind == FieldKind::Handle;
}

bool ReadFully(int fd, uint8_t* out, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// dir + name with one separator between them, also at the root.
std::string FileIn(std::string_view dir, std::string_view name) {
    std::string path(dir);
    if (!EndsWithSeparator(path)) path += '/';
    path += name;
    return path;
}

std::string ParameterFileIn(const std::string& dir) {
    return platform::MatchExistingCase(ParameterFilePath(dir));
}

// Opens OV.PRM for reading: a regular file only (a FIFO under the name cannot hang the
// start-up), through a link if the user put one there. errno tells a missing file from
// other failures.
int OpenParameterFile(const std::string& path) {
    return platform::OpenOutsideFile(path, O_RDONLY, platform::LinkRule::Follow);
}

// "PATH is a directory", "PATH: Permission denied".
std::string Describe(const std::string& path, int err) {
    std::string why = platform::OutsideFileErrorText(err);
    return path + (why.rfind("is ", 0) == 0 ? " " : ": ") + why;
}

bool Failed(std::string* errorText, std::string text) {
    if (errorText) *errorText = std::move(text);
    return false;
}

int LoadFailure(std::string* errorText, std::string text) {
    Failed(errorText, std::move(text));
    return kLoadFailed;
}

}  // namespace

std::string CurrentDirectory() { return platform::DosCurrentDirectory(); }

void FillDefaultValues(ParameterRecord& record, std::string_view base) {
    const std::string prefix = FolderPrefix(base);
    for (const LayoutRow& row : ParameterLayout())
        if (!row.colourGroup) WriteRowDefault(record, row, prefix);
    for (const LayoutRow& row : ParameterLayout()) WriteComposedDefault(record, row);
    FillColourDefaults(record);
}

void FillDefaults(ParameterRecord& record) {
    FillDefaultValues(record, CurrentDirectory());
    MakeWorkDirectories(record);
}

void FillColourDefaults(ParameterRecord& record) {
    for (const LayoutRow& row : ParameterLayout())
        if (row.colourGroup) WriteRowDefault(record, row, {});
}

void MakeWorkDirectories(const ParameterRecord& record) {
    for (uint32_t i = 0; i < fld::kWorkFolders.count; ++i) {
        std::string path = record.Text(fld::kWorkFolders[i]);
        if (EndsWithSeparator(path)) path.pop_back();
        if (!path.empty()) platform::DosMakeDirectory(path);
    }
}

std::string ParameterFilePath(std::string_view base) { return FileIn(base, kParameterFileName); }

bool CreateParameterFile(const std::string& directory, std::string* errorText) {
    const std::string path = ParameterFileIn(directory);
    struct stat st {};
    // Only a missing file is created: whatever else stands there is never replaced.
    if (::lstat(path.c_str(), &st) == 0)
        return Failed(errorText, path + (S_ISLNK(st.st_mode) ? " is a link to a missing file"
                                                             : " is in the way"));
    if (errno != ENOENT) return Failed(errorText, Describe(path, errno));
    auto fresh = std::make_unique<ParameterRecord>();
    FillDefaultValues(*fresh, directory);
    MakeWorkDirectories(*fresh);
    std::string why;
    if (platform::WriteFileAtomically(path, fresh->Data(), kRecordSize, kPrivateFileMode, &why))
        return true;
    return Failed(errorText, path + " could not be created: " + why);
}

int LoadParameterFile(ParameterRecord& record, std::string* errorText) {
    const std::string dir = CurrentDirectory();
    std::string path = ParameterFileIn(dir);
    int fd = OpenParameterFile(path);
    if (fd < 0) {
        // Any failure other than a missing file leaves the file alone: creating a
        // new one there would destroy settings that could not be read this time.
        if (errno != ENOENT) return LoadFailure(errorText, Describe(path, errno));
        if (!CreateParameterFile(dir, errorText)) return kLoadFailed;
        path = ParameterFileIn(dir);
        fd = OpenParameterFile(path);
        if (fd < 0) return LoadFailure(errorText, Describe(path, errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return LoadFailure(errorText, Describe(path, err));
    }
    if (static_cast<uint64_t>(st.st_size) != kRecordSize) {
        ::close(fd);
        // rename replaces an older OV.OLD in one step.
        std::string old = platform::MatchExistingCase(FileIn(dir, kOldParameterFileName));
        if (::rename(path.c_str(), old.c_str()) == 0) return kLoadRenamedToOld;
        return LoadFailure(errorText, path + " could not be renamed to " +
                                          std::string(kOldParameterFileName) + ": " +
                                          std::strerror(errno));
    }
    // The header's record size is not trusted: the record is always kRecordSize bytes.
    auto image = std::make_unique<uint8_t[]>(kRecordSize);
    bool complete = ReadFully(fd, image.get(), kRecordSize);
    int err = errno;
    ::close(fd);
    if (!complete)
        return LoadFailure(errorText, path + " could not be read: " + std::strerror(err));
    LoadedDirectory() = dir;
    LoadParameterImage(record, image.get(), kRecordSize, dir);
    MakeWorkDirectories(record);
    return kLoadOk;
}

int LoadParameterFileReadOnly(ParameterRecord& record, std::string* note) {
    const std::string dir = CurrentDirectory();
    const std::string path = ParameterFileIn(dir);
    auto image = std::make_unique<uint8_t[]>(kRecordSize);
    std::string why;
    const int fd = OpenParameterFile(path);
    if (fd < 0) {
        why = Describe(path, errno);
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            why = Describe(path, errno);
        else if (static_cast<uint64_t>(st.st_size) != kRecordSize)
            why = path + " is not a record of this version";
        else if (!ReadFully(fd, image.get(), kRecordSize))
            why = path + " could not be read: " + std::strerror(errno);
        ::close(fd);
    }
    if (why.empty()) {
        LoadParameterImage(record, image.get(), kRecordSize, dir);
        return kLoadOk;
    }
    // The defaults as a first start would write them, kept in memory only.
    auto fresh = std::make_unique<ParameterRecord>();
    FillDefaultValues(*fresh, dir);
    LoadParameterImage(record, fresh->Data(), kRecordSize, dir);
    if (note) *note = why + "; the default settings are used";
    return kLoadOk;
}

bool LoadParameterImage(ParameterRecord& record, const void* bytes, size_t size,
                        std::string_view base) {
    if (bytes == nullptr || size != kRecordSize) return false;
    std::memcpy(record.Data(), bytes, kRecordSize);
    std::memset(record.Data() + kRecordSize, 0, kRecordBlockSize - kRecordSize);

    std::string dosBase = DosBaseOf(record);
    if (!dosBase.empty()) platform::SetDosBaseDirectory(dosBase);
    RebaseMovedPaths(record, record.Text(fld::kBaseDirectory), base);
    record.SetText(fld::kBaseDirectory, StorableBase(base));
    RepairPathTexts(record, base);

    for (const LayoutRow& row : ParameterLayout())
        if (IsRunTimeSlot(row.kind) || row.kind == FieldKind::Runtime)
            for (uint32_t i = 0; i < row.count; ++i)
                std::memset(record.At(row.Entry(i).offset), 0, row.width);
    // Stored handles name descriptors of a previous run; closing them at exit would
    // close whatever this run has open under those numbers.
    record.SetWord(fld::kCaptureHandle, -1);
    record.SetWord(fld::kSpareFileHandle, -1);
    record.SetByte(fld::kScriptRecording, 0);
    if (&record == &Prm()) Refs() = RecordReferences{};

    RebuildScriptCommandTable(record);
    for (auto& observer : LoadObservers()) observer(record);
    return true;
}

void StoredImage(const ParameterRecord& record, uint8_t* out) {
    std::memcpy(out, record.Data(), kRecordSize);
    for (const LayoutRow& row : ParameterLayout())
        if (IsRunTimeSlot(row.kind))
            for (uint32_t i = 0; i < row.count; ++i)
                std::memset(out + row.Entry(i).offset, 0, row.width);
}

std::string LoadedParameterDirectory() { return LoadedDirectory(); }

size_t SaveParameterFile(const ParameterRecord& record, std::string* errorText) {
    std::string dir = ParameterDirectory(record);
    auto image = std::make_unique<uint8_t[]>(kRecordSize);
    StoredImage(record, image.get());
    const std::string path = ParameterFileIn(dir);
    std::string why;
    if (platform::WriteFileAtomically(path, image.get(), kRecordSize, kPrivateFileMode, &why))
        return kRecordSize;
    Failed(errorText, path + ": " + why);
    return 0;
}

void AddLoadObserver(std::function<void(ParameterRecord&)> observer) {
    LoadObservers().push_back(std::move(observer));
}

}  // namespace ov::config
