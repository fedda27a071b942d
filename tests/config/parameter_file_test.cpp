// OV.PRM on disk: creation, the size check and OV.OLD, run-time fields at load, and a
// save that can never lose the previous file. Every test runs in its own directory.

#include "config/parameter_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/script_commands.h"
#include "platform/dos_path.h"
#include "platform/strings.h"

namespace ov::config {
namespace {

namespace fs = std::filesystem;
using test::InTempDir;

// A 45,503-byte image of defaults, as a previous run would have saved it.
std::vector<uint8_t> DefaultImage() {
    // The base directory in the image is the current one, so this must be called after the fixture
    // has entered its temporary directory. The bytes are copied out, and the record itself goes
    // away on return.
    auto r = std::make_unique<ParameterRecord>();
    FillDefaultValues(*r, fs::current_path().string());
    return std::vector<uint8_t>(r->Data(), r->Data() + kRecordSize);
}

// Stores the low 16 bits of v, low byte first, without a bounds check, so offset + 1 must lie
// inside the image. For example 1955 (0x07A3) becomes A3 07, and -1 becomes FF FF.
void PutWord(std::vector<uint8_t>& image, uint32_t offset, int v) {
    image[offset] = static_cast<uint8_t>(v);
    image[offset + 1] = static_cast<uint8_t>(v >> 8);
}

// Four bytes, low byte first. The value is made unsigned before the shift so that a negative one
// shifts in zeros. For example 12345 (0x3039) becomes 39 30 00 00. The caller keeps offset + 3
// inside the image.
void PutLong(std::vector<uint8_t>& image, uint32_t offset, int32_t v) {
    for (int i = 0; i < 4; ++i)
        image[offset + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// The base fixture makes a fresh temporary directory current before each test body. That matters
// because the loads and saves here are given no path and work on OV.PRM in the current directory.
class ConfigParameterFile : public InTempDir {
protected:
    // GoogleTest builds a new fixture object for each test, so no test sees a record that another
    // one loaded.
    std::unique_ptr<ParameterRecord> m_record = std::make_unique<ParameterRecord>();
};

TEST_F(ConfigParameterFile, MissingFileIsCreatedWithDefaultsAndPrivatePermissions) {
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    struct stat st {};
    ASSERT_EQ(::stat(Path("OV.PRM").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(kRecordSize));
    // The mask drops the file type bits of st_mode and leaves the permissions: read and write for
    // the owner, nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(m_record->Word(fld::kPortNumber), -1);  // start-up then shows Port Setup
    for (const char* folder :
         {"PHONE", "CAPTURE", "SCRIPTS", "SCREENS", "VIDEOKEY", "DNLDS", "UPLDS", "TEMP"})
        EXPECT_TRUE(fs::is_directory(Path(folder))) << folder;
    std::vector<uint8_t> file = ReadBytes(Path("OV.PRM"));
    // Literal offsets check the layout on disk without going through the field constants. FF FF is
    // a 16-bit -1.
    EXPECT_EQ(file[410], 0xFF);
    EXPECT_EQ(file[411], 0xFF);
}

TEST_F(ConfigParameterFile, WrongSizeBecomesOvOldHoldingTheOldBytes) {
    // One byte too many is the smallest excess, so a check that only asked for at least a full
    // record would let this file through.
    std::vector<uint8_t> old(kRecordSize + 1);
    // Multiplying by 7 and keeping the low byte runs through all 256 values before it repeats
    // (index 37 gives 259, stored as 3), so a shifted, cut or refilled copy would not compare
    // equal.
    for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 7);
    WriteBytes(Path("OV.PRM"), old);
    WriteBytes(Path("OV.OLD"), {1, 2, 3});  // an older OV.OLD gives way

    // The load that sets the old file aside stops there: it reports the rename and leaves no
    // OV.PRM. The caller has to load a second time to get a usable record.
    EXPECT_EQ(LoadParameterFile(*m_record), kLoadRenamedToOld);
    EXPECT_FALSE(fs::exists(Path("OV.PRM")));
    EXPECT_EQ(ReadBytes(Path("OV.OLD")), old);

    // The second load of the start-up creates the defaults.
    EXPECT_EQ(LoadParameterFile(*m_record), kLoadOk);
    EXPECT_EQ(fs::file_size(Path("OV.PRM")), kRecordSize);
    // Creating the defaults must not touch OV.OLD, which now holds the only copy of the user's old
    // settings.
    EXPECT_EQ(ReadBytes(Path("OV.OLD")), old);
}

TEST_F(ConfigParameterFile, ShortAndEmptyFilesAreIncompatibleToo) {
    // Each pass relies on the load having moved OV.PRM away, and on the OV.OLD of the pass before
    // being replaced. The size of OV.OLD shows which pass it came from: 0, then 100, then one byte
    // short of a record.
    for (size_t size : {size_t{0}, size_t{100}, kRecordSize - 1}) {
        WriteBytes(Path("OV.PRM"), std::vector<uint8_t>(size, 0x41));
        EXPECT_EQ(LoadParameterFile(*m_record), kLoadRenamedToOld) << size;
        EXPECT_EQ(fs::file_size(Path("OV.OLD")), size);
    }
}

TEST_F(ConfigParameterFile, HeaderRecordSizeIsNotTrusted) {
    std::vector<uint8_t> image = DefaultImage();
    // The field constant is the size a file claims in its header; the plain kRecordSize used
    // elsewhere is the real size of the record. A loader that believed the 100 written here would
    // stop long before byte 45000.
    PutLong(image, fld::kRecordSize.offset, 100);
    image[45000] = 0x5A;  // a reserved byte far past the claimed size
    PutWord(image, fld::kTrailingVersionStamp.offset, 1955);
    WriteBytes(Path("OV.PRM"), image);

    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    EXPECT_EQ(*m_record->At(45000), 0x5A);
    EXPECT_EQ(m_record->Word(fld::kTrailingVersionStamp), 1955);
    // Reserved bytes and the header travel through the save unchanged.
    ASSERT_EQ(SaveParameterFile(*m_record), kRecordSize);
    std::vector<uint8_t> saved = ReadBytes(Path("OV.PRM"));
    EXPECT_EQ(saved[45000], 0x5A);
    // The false size is kept, not corrected: 100 fits in one byte, so the low byte alone shows it.
    EXPECT_EQ(saved[8], 100);
}

TEST_F(ConfigParameterFile, AnyVersionStampIsAccepted) {
    // The version stamps are set to arbitrary values while the size stays right. The port number
    // is changed as well, to prove that the file's own settings were loaded and not a fresh set of
    // defaults.
    std::vector<uint8_t> image = DefaultImage();
    PutLong(image, fld::kVersionStamp.offset, 12345);
    PutWord(image, fld::kTrailingVersionStamp.offset, 7);
    PutWord(image, fld::kPortNumber.offset, 2);
    WriteBytes(Path("OV.PRM"), image);

    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    EXPECT_EQ(m_record->Long(fld::kVersionStamp), 12345);
    EXPECT_EQ(m_record->Word(fld::kTrailingVersionStamp), 7);
    EXPECT_EQ(m_record->Word(fld::kPortNumber), 2);
}

TEST_F(ConfigParameterFile, StaleRunTimeFieldsAreResetAtLoad) {
    std::vector<uint8_t> image = DefaultImage();
    // Every slot is filled with a nonzero value first. Without that, a load that forgot to reset
    // one could pass merely because the default image already held zero there.
    for (uint32_t at = 339; at <= 349; ++at) image[at] = 0xEE;
    PutLong(image, fld::kSelfReference.offset, 0x12345678);
    PutLong(image, fld::kPendingAutoEngageAction.offset, 0x11111111);
    PutLong(image, fld::kPendingAutoLoginReply.offset, 0x22222222);
    PutWord(image, fld::kCaptureHandle.offset, 5);
    PutWord(image, fld::kSpareFileHandle.offset, 7);
    image[fld::kScriptRecording.offset] = 1;
    PutWord(image, fld::kButtonFaceBrush.offset, 0x3333);
    PutWord(image, fld::kInstanceHandle.offset, 0x4444);
    std::fill_n(image.begin() + fld::kKeyTableReference.offset, 8, 0x55);
    // This covers 26 entries of 46 bytes, 1,196 bytes in all, with no zero among them. A name that
    // was not rewritten, or was written without its terminator, would show up with x characters in
    // it.
    std::fill_n(image.begin() + fld::kScriptCommandNames.offset, 26 * 46, 'x');
    PutWord(image, fld::kCellWidth.offset, 8);  // a plain value: kept
    WriteBytes(Path("OV.PRM"), image);

    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    for (uint32_t at = 339; at <= 349; ++at) EXPECT_EQ(*m_record->At(at), 0) << at;
    EXPECT_EQ(m_record->Long(fld::kSelfReference), 0);
    EXPECT_EQ(m_record->Long(fld::kPendingAutoEngageAction), 0);
    EXPECT_EQ(m_record->Long(fld::kPendingAutoLoginReply), 0);
    // The two file handles go back to -1 and not to 0, unlike the references, brushes and instance
    // handle, because 0 is a valid file descriptor on POSIX systems.
    EXPECT_EQ(m_record->Word(fld::kCaptureHandle), -1);
    EXPECT_EQ(m_record->Word(fld::kSpareFileHandle), -1);
    EXPECT_EQ(m_record->Byte(fld::kScriptRecording), 0);
    EXPECT_EQ(m_record->Word(fld::kButtonFaceBrush), 0);
    EXPECT_EQ(m_record->Word(fld::kInstanceHandle), 0);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(*m_record->At(fld::kKeyTableReference.offset + i), 0);
    EXPECT_EQ(m_record->Word(fld::kCellWidth), 8);

    // The position in this list is the command's index in the record, so the order is part of what
    // is checked. A new or moved command changes the indexes of those after it.
    const char* names[] = {"<Delay>",        "<WaitStr>",    "<SendStr>",     "<RunProg>",
                           "<Shell>",        "<WaitTime>",   "<AutoD>",       "<Resume>",
                           "<Rename>",       "<RecvZmo>",    "<SendZmo>",     "<SendEmsiCLI>",
                           "<SendEmsiICI>",  "<SendAscii>",  "<OpenCapture>", "<CloseCapture>",
                           "<GetDCD>",       "<InitPhoRec>", "<Pho_CapFile>", "<Pho_Num>",
                           "<Pho_LineCtrl>", "<Pho_Baud>",   "<Pho_ReDial>",  "<EndS>",
                           "<MdmHup>",       "<MdmStill>"};
    for (uint32_t k = 0; k < 26; ++k) {
        EXPECT_EQ(m_record->Text(fld::kScriptCommandNames[k]), names[k]) << k;
        EXPECT_EQ(m_record->Long(fld::kScriptCommandHandlers[k]), 0) << k;
    }
}

TEST_F(ConfigParameterFile, BaseDirectoryIsTheCurrentDirectoryWithoutTrailingSlash) {
    WriteBytes(Path("OV.PRM"), DefaultImage());
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    // The comparison is exact, so a base stored with a slash at its end would fail. Code that
    // appends "/DNLDS/" and the like depends on this form.
    EXPECT_EQ(m_record->Text(fld::kBaseDirectory), fs::current_path().string());
}

TEST_F(ConfigParameterFile, FoldersCopiedOverFromDosLandInThisDirectory) {
    // The base field of a DOS file, and of one saved here since (which holds a host
    // path, but its folders are still DOS forms).
    for (const char* storedBase : {"/some/earlier/place", "C:\\OV"}) {
        std::vector<uint8_t> image = DefaultImage();
        // The field is cleared before the text goes in, so a shorter text leaves no tail of the
        // longer default behind. Nothing limits the length here: the text has to be shorter than
        // the field.
        auto put = [&image](Field f, const std::string& text) {
            std::fill_n(image.begin() + f.offset, f.width, 0);
            std::copy(text.begin(), text.end(), image.begin() + f.offset);
        };
        put(fld::kBaseDirectory, storedBase);
        put(fld::kSpareFolder1, "C:\\OV\\");
        put(fld::kPhoneFolder, "C:\\OV\\PHONE\\");
        put(fld::kWorkFolder, "C:\\OV\\TEMP\\");
        WriteBytes(Path("OV.PRM"), image);
        // The pass before has already made PHONE, so it is removed; otherwise the second stored
        // base would pass on the first one's directory.
        fs::remove_all(Path("PHONE"));
        // The program directory and the DOS base belong to the process, not to the record, so they
        // are set again on each pass to keep earlier tests and passes from deciding the result.
        platform::SetProgramDirectory(fs::current_path().string());
        platform::SetDosBaseDirectory("");  // nothing known from an earlier load

        ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk) << storedBase;
        EXPECT_EQ(m_record->Text(fld::kPhoneFolder), "C:\\OV\\PHONE\\");  // stored as it was
        EXPECT_TRUE(fs::is_directory(Path("PHONE"))) << storedBase;
        EXPECT_TRUE(fs::is_directory(Path("TEMP"))) << storedBase;
        // C:\OV stands for this directory itself. Merely dropping the drive letter and turning the
        // slashes would make OV/PHONE below it, which this rules out.
        EXPECT_FALSE(fs::exists(Path("OV"))) << storedBase;
    }
}

// A damaged record: folder texts with line breaks and other control characters, one
// filling its field without a terminator. They go back to their defaults; no directory
// with a control character in its name is made; a plain user path stays.
TEST_F(ConfigParameterFile, FolderTextsWithControlCharactersFallBackToTheirDefaults) {
    std::vector<uint8_t> image = DefaultImage();
    // Unlike a plain copy, this cuts the text at the field's width. A text of exactly that width
    // fills the field and leaves no terminating zero, which the download folder below makes use
    // of.
    auto put = [&image](Field f, const std::string& text) {
        std::fill_n(image.begin() + f.offset, f.width, 0);
        std::copy_n(text.begin(), std::min<size_t>(text.size(), f.width), image.begin() + f.offset);
    };
    put(fld::kCaptureDirectory, "CAPTURE\nEVIL/");
    put(fld::kDownloadFolder, std::string(fld::kDownloadFolder.width, '\x1B'));
    put(fld::kPhoneFolder, "PH\tONE/");
    put(fld::kPhoneDirectoryFile, "x\r/ORV.PHO");
    // Spaces are ordinary characters in a path, so this text has to come through while its damaged
    // neighbours are replaced.
    put(fld::kUploadFolder, "/srv/uploads for callers/");
    WriteBytes(Path("OV.PRM"), image);

    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    const std::string base = fs::current_path().string() + "/";
    EXPECT_EQ(m_record->Text(fld::kCaptureDirectory), base + "CAPTURE/");
    EXPECT_EQ(m_record->Text(fld::kDownloadFolder), base + "DNLDS/");
    EXPECT_EQ(m_record->Text(fld::kPhoneFolder), base + "PHONE/");
    // The damaged file path is replaced as a whole, folder and name together; its intact ending is
    // not joined to some other folder.
    EXPECT_EQ(m_record->Text(fld::kPhoneDirectoryFile), base + "PHONE/ORV.PHO");
    EXPECT_EQ(m_record->Text(fld::kUploadFolder), "/srv/uploads for callers/");
    // The walk is recursive because a bad text such as "x\r/ORV.PHO" could also leave a directory
    // further down. The cast to unsigned keeps bytes of 0x80 and above, as in UTF-8 names, from
    // counting as negative and so as control characters.
    for (const auto& e : fs::recursive_directory_iterator(m_dir)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(std::none_of(name.begin(), name.end(), [](char c) {
            return static_cast<unsigned char>(c) < 0x20;
        })) << e.path();
    }
}

TEST_F(ConfigParameterFile, SaveWritesTheRecordBackWithRunTimeSlotsZeroed) {
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    m_record->SetText(fld::kUserName, "Ann Example");
    m_record->SetLong(fld::kSelfReference, 0x7777);
    m_record->SetWord(fld::kDialogBrush, 0x99);
    ASSERT_EQ(SaveParameterFile(*m_record), kRecordSize);

    std::vector<uint8_t> saved = ReadBytes(Path("OV.PRM"));
    ASSERT_EQ(saved.size(), kRecordSize);
    // Reading the bytes as a C string also checks the terminator: without a zero after the name,
    // the text would run on into what follows.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[7120])), "Ann Example");
    // Looking at the first byte is enough, since the low bytes of the values set above, 0x77 and
    // 0x99, are not zero.
    EXPECT_EQ(saved[fld::kSelfReference.offset], 0);
    EXPECT_EQ(saved[fld::kDialogBrush.offset], 0);
    EXPECT_EQ(m_record->Long(fld::kSelfReference), 0x7777);  // the live record keeps it

    auto again = std::make_unique<ParameterRecord>();
    ASSERT_EQ(LoadParameterFile(*again), kLoadOk);
    EXPECT_EQ(again->Text(fld::kUserName), "Ann Example");
}

TEST_F(ConfigParameterFile, ExistingFileSurvivesAFailedSave) {
    std::vector<uint8_t> image = DefaultImage();
    // The mark makes this file differ from a default one, so the final comparison would notice an
    // OV.PRM that had been replaced by new defaults.
    image[7120] = 'Z';
    WriteBytes(Path("OV.PRM"), image);
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    m_record->SetText(fld::kUserName, "Changed");

    // The file-size limit makes every write past 1,000 bytes fail, even for root.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Once it is ignored, a write beyond the limit fails with
    // an error instead, which is the failure the save has to handle.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered. The hard limit stays where it was, so an ordinary user may
    // raise the soft one again afterwards.
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error;
    size_t written = SaveParameterFile(*m_record, &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // The limit and the handler are put back before anything is checked, so that a failed check
    // can still write its report and later tests run under normal conditions.
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(written, 0u);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadBytes(Path("OV.PRM")), image);
    // A save that fails must also clear up after itself: no file with .tmp in its name may remain
    // beside the record.
    for (const auto& entry : fs::directory_iterator(m_dir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos)
            << "left behind: " << entry.path();
}

// Something other than a record file stands where OV.PRM would be: the load fails,
// says what is there, and leaves it as it was.
TEST_F(ConfigParameterFile, SomethingElseNamedOvPrmIsNeverReplacedAndIsNamed) {
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* reason;
    };
    const Case cases[] = {
        {.what = "directory",
         .make = [](const std::string& p) { fs::create_directory(p); },
         .reason = "OV.PRM is a directory"},
        {.what = "FIFO",
         .make = [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
         .reason = "OV.PRM is not a regular file"},
        {.what = "dangling link",
         .make = [this](const std::string& p) { fs::create_symlink(Path("elsewhere/OV.PRM"), p); },
         .reason = "OV.PRM is a link to a missing file"},
    };
    for (const Case& c : cases) {
        c.make(Path("OV.PRM"));
        // symlink_status looks at the link itself. Following it would report the dangling link as
        // not found and hide whether it was replaced.
        fs::file_type before = fs::symlink_status(Path("OV.PRM")).type();
        std::string why;
        // An ordinary blocking open of a FIFO waits for the other end, so for that row the mere
        // return of this call is part of the test.
        EXPECT_EQ(LoadParameterFile(*m_record, &why), kLoadFailed) << c.what;
        // Cutting the 6 characters of "OV.PRM" leaves the folder with its slash, and the reason
        // brings the name back: "/tmp/d/OV.PRM" gives "/tmp/d/" and then "OV.PRM is a directory".
        EXPECT_EQ(why, Path("OV.PRM").substr(0, Path("OV.PRM").size() - 6) + c.reason) << c.what;
        EXPECT_EQ(fs::symlink_status(Path("OV.PRM")).type(), before) << c.what;
        EXPECT_FALSE(CreateParameterFile(m_dir.string())) << c.what;
        // This clears the name for the next row; it works on the empty directory, the FIFO and the
        // link alike, and removes the link rather than its target.
        fs::remove(Path("OV.PRM"));
    }
}

TEST_F(ConfigParameterFile, LowerCaseFileNameIsFoundAndSavedBackInPlace) {
    WriteBytes(Path("ov.prm"), DefaultImage());
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    m_record->SetText(fld::kUserAlias, "Annie");
    ASSERT_EQ(SaveParameterFile(*m_record), kRecordSize);
    // The save has to reuse the name the load found. A second file in capitals would leave two
    // records in the folder, with the new settings in only one of them.
    EXPECT_FALSE(fs::exists(Path("OV.PRM")));
    std::vector<uint8_t> saved = ReadBytes(Path("ov.prm"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&saved[7156])), "Annie");
}

TEST_F(ConfigParameterFile, LoadObserversRunAfterEachLoad) {
    // Observers stay registered for the process: this one counts in a static.
    static int calls = 0;
    AddLoadObserver([](ParameterRecord& r) {
        // Counting only when the data bits read 8 shows that the observer is handed a record
        // already filled in, and not one still empty.
        if (r.Byte(fld::kDataBits) == 8) ++calls;
    });
    int before = calls;
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    // The two loads take different ways: the first finds no file and creates it, the second reads
    // the file just made. Observers have to run after both.
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    EXPECT_EQ(calls - before, 2);
}

// A suite opened read-only: the record is read as it is, and whatever keeps it from
// being read gives the defaults in memory with a note; nothing is created, renamed or
// made on disk either way.
TEST_F(ConfigParameterFile, AReadOnlyLoadChangesNothingOnDisk) {
    std::vector<uint8_t> saved = DefaultImage();
    PutWord(saved, fld::kPortNumber.offset, 3);
    const struct {
        const char* name;
        std::function<void()> make;
        int port;  // as loaded
        const char* note;
    } rows[] = {
        {.name = "a record",
         .make = [&] { WriteBytes(Path("OV.PRM"), saved); },
         .port = 3,
         .note = ""},
        {.name = "none", .make = [] {}, .port = -1, .note = "OV.PRM: No such file or directory"},
        {.name = "another size",
         .make =
             [&] {
                 WriteBytes(Path("OV.PRM"), {1, 2, 3});
             },
         .port = -1,
         .note = "OV.PRM is not a record of this version"},
        {.name = "a folder",
         .make = [&] { fs::create_directory(Path("OV.PRM")); },
         .port = -1,
         .note = "OV.PRM is a directory"},
    };
    for (const auto& row : rows) {
        fs::remove_all(Path("OV.PRM"));
        row.make();
        std::vector<std::string> before;
        for (const auto& e : fs::directory_iterator(m_dir)) before.push_back(e.path().string());
        const std::vector<uint8_t> bytes = fs::is_regular_file(Path("OV.PRM"))
                                               ? ReadBytes(Path("OV.PRM"))
                                               : std::vector<uint8_t>{};
        // The marker tells a note that was left alone from one that was set to empty: a clean load
        // must not write to the string at all.
        std::string note = "untouched";
        // The result is kLoadOk for every row, even when the defaults stand in for the file, so a
        // caller learns of the fallback only from the note.
        EXPECT_EQ(LoadParameterFileReadOnly(*m_record, &note), kLoadOk) << row.name;
        std::vector<std::string> after;
        for (const auto& e : fs::directory_iterator(m_dir)) after.push_back(e.path().string());
        // Comparing the whole listing also catches the suite folders, such as PHONE and TEMP,
        // which an ordinary load would make.
        EXPECT_EQ(after, before) << row.name;
        if (fs::is_regular_file(Path("OV.PRM"))) {
            EXPECT_EQ(ReadBytes(Path("OV.PRM")), bytes) << row.name;
        }
        EXPECT_EQ(m_record->Word(fld::kPortNumber), row.port) << row.name;
        EXPECT_EQ(m_record->Text(fld::kBaseDirectory), m_dir.string()) << row.name;
        if (*row.note == '\0') {
            EXPECT_EQ(note, "untouched") << row.name;
        } else {
            // Each note in the table starts with OV.PRM, so passing it through Path puts the
            // folder in front and yields the full message.
            EXPECT_EQ(note, Path(row.note) + "; the default settings are used") << row.name;
        }
    }
}

TEST(ConfigScriptCommandNames, ResourceTextsAreCutAtCommaAndSixteenCharacters) {
    EXPECT_EQ(ScriptCommandNameFromResource("<Delay>"), "<Delay>");
    EXPECT_EQ(ScriptCommandNameFromResource("<Delay>,seconds"), "<Delay>");
    // The limit of sixteen counts the opening bracket: "<" and the 15 letters A to O. The closing
    // bracket is lost with the rest.
    EXPECT_EQ(ScriptCommandNameFromResource("<ABCDEFGHIJKLMNOPQRSTU>"), "<ABCDEFGHIJKLMNO");
    EXPECT_EQ(ScriptCommandNameFromResource(""), "");
}

// Another table holds "<Delay>" (with a comma) before the record's table is built.
[[noreturn]] void RebuildAfterDelayRegisteredElsewhere() {
    // Static storage keeps the entry valid until the process ends, whether or not registering it
    // makes a copy.
    static constexpr platform::StringEntry kDelay[] = {{166, "<Delay>,seconds"}};
    platform::RegisterStrings(kDelay);
    bool ok = false;
    {  // gone before the exit, which runs no destructors of this frame
        auto r = std::make_unique<ParameterRecord>();
        RebuildScriptCommandTable(*r);
        // The first name comes from the entry registered above and still has to be cut at its
        // comma; the second shows that the other names are filled in although one number was
        // already taken.
        ok = ScriptCommandName(*r, 0) == "<Delay>" && ScriptCommandName(*r, 1) == "<WaitStr>";
    }
    std::exit(ok ? 0 : 1);
}

TEST(ConfigScriptCommandNames, NumbersRegisteredElsewhereFirstAreTakenAsTheyStand) {
    // In a fresh process: the string table belongs to the process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for the child, so strings registered by
    // earlier tests are not there. The child reports its result through the exit code alone.
    EXPECT_EXIT(RebuildAfterDelayRegisteredElsewhere(), ::testing::ExitedWithCode(0), "");
}

TEST(ConfigParameterImage, OnlyTheExactSizeIsTaken) {
    auto r = std::make_unique<ParameterRecord>();
    r->SetText(fld::kUserName, "kept");
    // The buffer really holds the extra byte, so the call with the larger size stays within valid
    // memory.
    std::vector<uint8_t> bytes(kRecordSize + 1, 0xAB);
    EXPECT_FALSE(LoadParameterImage(*r, bytes.data(), bytes.size(), "/x"));
    EXPECT_FALSE(LoadParameterImage(*r, bytes.data(), kRecordSize - 1, "/x"));
    // A refused image leaves the record as it was, so a caller can go on using the old settings.
    EXPECT_EQ(r->Text(fld::kUserName), "kept");
    // The contents are nothing but 0xAB and are still accepted: the size alone decides, and the
    // base directory comes from the argument, not from the bytes.
    EXPECT_TRUE(LoadParameterImage(*r, bytes.data(), kRecordSize, "/x"));
    EXPECT_EQ(r->Text(fld::kBaseDirectory), "/x");
}

// A suite moved or copied to another folder: its path texts under the old base follow
// it; paths the user set elsewhere stay; the load writes them in the new base's form.
TEST(ConfigParameterImage, AMovedSuiteUsesItsOwnFolders) {
    struct Row {
        const char* name;
        const char* oldBase;
        const char* base;
        const char* download;  // as stored
        const char* expected;  // after the load
    };
    // The old base must match up to a separator. "/home/ann/Orvane2/DNLDS/" begins with the same
    // 16 characters as "/home/ann/Orvane", but a "2" follows them, so it stays. DOS and relative
    // bases are left as stored too.
    const Row rows[] = {
        {"moved", "/home/ann/Orvane", "/mnt/usb/Orvane", "/home/ann/Orvane/DNLDS/",
         "/mnt/usb/Orvane/DNLDS/"},
        {"saved with a separator", "/home/ann/Orvane/", "/srv/bbs", "/home/ann/Orvane/DNLDS/",
         "/srv/bbs/DNLDS/"},
        {"a folder outside the suite", "/home/ann/Orvane", "/srv/bbs", "/home/ann/Downloads/",
         "/home/ann/Downloads/"},
        {"a sibling that shares the prefix", "/home/ann/Orvane", "/srv/bbs",
         "/home/ann/Orvane2/DNLDS/", "/home/ann/Orvane2/DNLDS/"},
        {"not moved", "/home/ann/Orvane", "/home/ann/Orvane", "/home/ann/Orvane/DNLDS/",
         "/home/ann/Orvane/DNLDS/"},
        {"a record from DOS", "C:\\OV", "/srv/bbs", "C:\\OV\\DNLDS\\", "C:\\OV\\DNLDS\\"},
        {"a relative base", ".", "/srv/bbs", "./DNLDS/", "./DNLDS/"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto stored = std::make_unique<ParameterRecord>();
        FillDefaultValues(*stored, row.oldBase);
        // The base is set again exactly as the row spells it, so that a separator at its end or a
        // lone "." is what the load gets to see.
        stored->SetText(fld::kBaseDirectory, row.oldBase);
        stored->SetText(fld::kDownloadFolder, row.download);
        auto r = std::make_unique<ParameterRecord>();
        ASSERT_TRUE(LoadParameterImage(*r, stored->Data(), kRecordSize, row.base));
        EXPECT_EQ(r->Text(fld::kDownloadFolder), row.expected);
        EXPECT_EQ(r->Text(fld::kBaseDirectory), row.base);
    }
    // Every folder and the phone directory of a moved default suite follow it.
    auto stored = std::make_unique<ParameterRecord>();
    FillDefaultValues(*stored, "/home/ann/Orvane");
    // A bare file name has no folder part, so there is nothing in it to move.
    stored->SetText(fld::kCaptureFileName, "NOTES.CAP");
    auto r = std::make_unique<ParameterRecord>();
    ASSERT_TRUE(LoadParameterImage(*r, stored->Data(), kRecordSize, "/mnt/usb/Orvane"));
    EXPECT_EQ(r->Text(fld::kKeyTableFolder), "/mnt/usb/Orvane/VIDEOKEY/");
    EXPECT_EQ(r->Text(fld::kPhoneFolder), "/mnt/usb/Orvane/PHONE/");
    EXPECT_EQ(r->Text(fld::kPhoneDirectoryFile), "/mnt/usb/Orvane/PHONE/ORV.PHO");
    EXPECT_EQ(r->Text(fld::kCaptureFileName), "NOTES.CAP");
    // A search backwards from position 0 can match only at the start, so this asks whether the
    // text begins with the new base. The slash at the end of the prefix excludes a sibling such as
    // Orvane2.
    for (uint32_t i = 0; i < fld::kWorkFolders.count; ++i)
        EXPECT_EQ(r->Text(fld::kWorkFolders[i]).rfind("/mnt/usb/Orvane/", 0), 0u)
            << r->Text(fld::kWorkFolders[i]);
}

// A moved suite's OV.PRM, loaded in its new folder and saved, names the new folders.
TEST_F(ConfigParameterFile, AMovedSuiteIsSavedWithItsNewFolders) {
    auto stored = std::make_unique<ParameterRecord>();
    FillDefaultValues(*stored, "/nowhere/old-suite");
    WriteBytes(Path("OV.PRM"), std::vector<uint8_t>(stored->Data(), stored->Data() + kRecordSize));
    ASSERT_EQ(LoadParameterFile(*m_record), kLoadOk);
    const std::string here = CurrentDirectory();
    EXPECT_EQ(m_record->Text(fld::kKeyTableFolder), here + "/VIDEOKEY/");
    EXPECT_TRUE(fs::is_directory(Path("VIDEOKEY")));
    // The paths are moved before the folders are made; in the other order the load would try to
    // create the old suite's directories.
    EXPECT_FALSE(fs::exists("/nowhere"));
    ASSERT_TRUE(SaveParameterFile(*m_record));
    // The saved base is now this directory, so the second load has nothing left to move. The new
    // folder it reports must have come from the file.
    auto again = std::make_unique<ParameterRecord>();
    ASSERT_EQ(LoadParameterFile(*again), kLoadOk);
    EXPECT_EQ(again->Text(fld::kDownloadFolder), here + "/DNLDS/");
}

}  // namespace
}  // namespace ov::config
