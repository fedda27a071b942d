// The phone directory file as something other programs use too: a second program
// changing it while it is open here, one that holds its lock, a file that can only be
// read, and one that cannot be opened at all.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "phone/phone_directory.h"
#include "phone_fixture.h"
#include "platform/dos_file.h"
#include "platform/file_lock.h"

namespace ov::phone::testing {
namespace {

namespace fs = std::filesystem;

// The names of the entries of the file at path, in file order.
std::vector<std::string> NamesInFile(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    std::vector<std::string> names;
    for (size_t at = kRecordSize; at + kRecordSize <= bytes.size(); at += kRecordSize)
        names.push_back(
            DecodeEntry(std::span<const uint8_t, kRecordSize>(bytes.data() + at, kRecordSize))
                .systemName);
    return names;
}

using Names = std::vector<std::string>;

// The bytes of a regular file at path (through a link); none for anything else, which
// reading could block on.
std::vector<uint8_t> FileBytes(const std::string& path) {
    return fs::is_regular_file(path) ? ReadBytes(path) : std::vector<uint8_t>{};
}

// Two programs on one directory: this test's own state and another's, each with the
// block it read at its own open.
class SharedDirectory : public PhoneTest {
protected:
    // Runs step as the other program.
    void AsOther(const std::function<void()>& step) {
        platform::ScopedInstall<PhoneState> installed(other);
        step();
    }
    PhoneState other;
};

// The other program adds an entry while this one shows its list; whatever this one
// then changes, from the list it read before, keeps the new entry.
TEST_F(SharedDirectory, AnEntryAddedElsewhereSurvivesEveryChangeMadeHere) {
    const struct {
        const char* name;
        std::function<bool()> change;
        Names after;
    } rows[] = {
        {.name = "remove", .change = [] { return RemoveEntry(1); }, .after = {"C", "B", "New"}},
        {.name = "sort", .change = [] { return SortEntries(); }, .after = {"A", "B", "C", "New"}},
        {.name = "append",
         .change =
             [this] {
                 phone.current = Named("Mine", "9");
                 return AppendCurrentEntry();
             },
         .after = {"C", "A", "B", "New", "Mine"}},
        {.name = "edit",
         .change =
             [this] {
                 LoadEntry(2);
                 phone.current.systemName = "B2";
                 return SaveEditedEntry(2);
             },
         .after = {"C", "A", "B2", "New"}},
        {.name = "mark old format",
         .change =
             [this] {
                 phone.header.formatMarker = 0;
                 MarkOldFormat();
                 return true;
             },
         .after = {"C", "A", "B", "New"}},
    };
    for (const auto& row : rows) {
        WriteDirectory({Named("C", "3"), Named("A", "1"), Named("B", "2")});
        ASSERT_EQ(OpenPhoneDirectory(), 3) << row.name;
        AsOther([&] {
            ASSERT_EQ(OpenPhoneDirectory(), 3);
            other.current = Named("New", "4");
            EXPECT_TRUE(AppendCurrentEntry());
        });
        EXPECT_TRUE(row.change()) << row.name << ": " << phone.lastError;
        EXPECT_EQ(NamesInFile(path), row.after) << row.name;
    }
}

// The other program removed or moved entries: a change made here lands on the entry
// it was meant for, wherever it now is, and never on another one.
TEST_F(SharedDirectory, AChangeFindsItsEntryWhereAnotherProgramMovedIt) {
    WriteDirectory({Named("A", "1"), Named("B", "2"), Named("C", "3")});
    ASSERT_EQ(OpenPhoneDirectory(), 3);
    AsOther([&] {
        ASSERT_EQ(OpenPhoneDirectory(), 3);
        EXPECT_TRUE(RemoveEntry(0));  // B and C move up a slot
    });
    LoadEntry(2);  // C, from the block read before
    phone.current.password = "secret";
    EXPECT_TRUE(WriteEntryToFile(2)) << phone.lastError;
    phone.current.systemName = "C renamed";
    EXPECT_TRUE(SaveEditedEntry(2)) << phone.lastError;
    EXPECT_EQ(NamesInFile(path), (Names{"B", "C renamed"}));
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(phone.block[1].password, "secret");

    // An entry the other program removed is not written, nor removed twice.
    WriteDirectory({Named("A", "1"), Named("B", "2"), Named("C", "3")});
    ASSERT_EQ(OpenPhoneDirectory(), 3);
    AsOther([&] {
        ASSERT_EQ(OpenPhoneDirectory(), 3);
        EXPECT_TRUE(RemoveEntry(1));
    });
    LoadEntry(1);
    EXPECT_FALSE(WriteEntryToFile(1));
    EXPECT_NE(phone.lastError.find("\"B\" was changed or removed by another program"),
              std::string::npos)
        << phone.lastError;
    EXPECT_FALSE(SaveEditedEntry(1));
    ASSERT_EQ(EntryCount(), 3);  // the stale block still lists B
    EXPECT_FALSE(RemoveEntry(1));
    EXPECT_EQ(NamesInFile(path), (Names{"A", "C"}));
}

// While another program holds the directory's lock a change waits for it; when the
// wait is over the change is refused, naming the holder, and the file is as it was.
TEST_F(SharedDirectory, AChangeWaitsForTheLockAndSaysWhoHoldsIt) {
    WriteDirectory({Named("A", "1"), Named("B", "2")});
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    const std::vector<uint8_t> before = ReadBytes(path);
    platform::FileLock held;
    ASSERT_EQ(held.TryHold(platform::LockFileFor(path)), platform::FileLock::Outcome::kHeld);
    phone.lockWaitMs = 50;
    phone.current = Named("Mine", "9");
    EXPECT_FALSE(AppendCurrentEntry());
    EXPECT_NE(phone.lastError.find("is being changed by process " + std::to_string(::getpid())),
              std::string::npos)
        << phone.lastError;
    EXPECT_FALSE(RemoveEntry(0));
    EXPECT_EQ(ReadBytes(path), before);

    held.Release();
    phone.current = Named("Mine", "9");
    EXPECT_TRUE(AppendCurrentEntry()) << phone.lastError;
    EXPECT_EQ(NamesInFile(path), (Names{"A", "B", "Mine"}));
}

// What can stand where the directory should be. A file that can be read opens
// read-only: its entries list and dial, and every change is refused with the reason.
// Anything else opens nothing and says why. Either way nothing on disk changes and
// the record keeps naming the user's file.
struct Obstacle {
    const char* name;
    std::function<void(const std::string& path)> make;
    const char* says;
    int entries;  // the count that opens; 0: nothing opens
};

void PrintTo(const Obstacle& o, std::ostream* os) { *os << o.name; }

class DirectoryObstacle : public PhoneTest, public ::testing::WithParamInterface<Obstacle> {};

TEST_P(DirectoryObstacle, IsReportedAndNeitherReplacedNorRenamed) {
    const Obstacle& o = GetParam();
    WriteDirectory({Named("A", "1"), Named("B", "2")});
    o.make(path);
    const std::string folder = NamesIn(temp / "PHONE");
    const std::vector<uint8_t> before = FileBytes(path);
    const std::string cwd = platform::DosCurrentDirectory();
    ASSERT_TRUE(platform::DosChangeDirectory(temp.Path()));

    const int count = OpenPhoneDirectory();
    const std::string said = o.entries ? ReadOnlyReason() : phone.lastError;
    bool dialled = false;
    bool changed = false;
    if (count > 0) {
        dialled = SelectEntryForDial(1) && phone.current.systemName == "B";
        ASSERT_EQ(OpenPhoneDirectory(), count);
        LoadEntry(0);
        phone.current.password = "new";
        changed = WriteEntryToFile(0) || SaveEditedEntry(0) || RemoveEntry(0) || SortEntries();
        phone.current = Named("Mine", "9");
        changed = changed || AppendCurrentEntry();
        EXPECT_EQ(phone.lastError, said) << "the refusal gives the reason";
    }
    platform::DosChangeDirectory(cwd);

    EXPECT_EQ(count, o.entries);
    EXPECT_NE(said.find(path), std::string::npos) << said;
    EXPECT_NE(said.find(o.says), std::string::npos) << said;
    EXPECT_EQ(dialled, o.entries > 0);
    EXPECT_FALSE(changed);
    EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), path);
    EXPECT_EQ(NamesIn(temp / "PHONE"), folder);
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(fs::exists(temp / "ORV.PHO")) << "no directory made elsewhere";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DirectoryObstacle,
    ::testing::Values(Obstacle{.name = "ReadOnlyFile",
                               .make = [](const std::string& p) { ::chmod(p.c_str(), 0400); },
                               .says = "is marked read-only",
                               .entries = 2},
                      Obstacle{.name = "LinkToAReadOnlyFile",
                               .make =
                                   [](const std::string& p) {
                                       fs::rename(p, p + ".real");
                                       ::chmod((p + ".real").c_str(), 0444);
                                       fs::create_symlink(p + ".real", p);
                                   },
                               .says = "is marked read-only",
                               .entries = 2},
                      Obstacle{.name = "Directory",
                               .make =
                                   [](const std::string& p) {
                                       fs::remove(p);
                                       fs::create_directory(p);
                                   },
                               .says = "is a directory",
                               .entries = 0},
                      Obstacle{.name = "Fifo",
                               .make =
                                   [](const std::string& p) {
                                       fs::remove(p);
                                       ::mkfifo(p.c_str(), 0600);
                                   },
                               .says = "is not a regular file",
                               .entries = 0},
                      Obstacle{.name = "DanglingLink",
                               .make =
                                   [](const std::string& p) {
                                       fs::remove(p);
                                       fs::create_symlink(p + ".gone", p);
                                   },
                               .says = "is a link to a missing file",
                               .entries = 0},
                      Obstacle{.name = "TooShort",
                               .make =
                                   [](const std::string& p) {
                                       WriteBytes(p, {1, 2, 3});
                                   },
                               .says = "holds no directory header",
                               .entries = 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A save of the directory cut short leaves its temporary beside it: the next start
// removes it, but not while another program holds the directory's lock (its save may
// be under way), nor with the suite open read-only.
TEST_F(SharedDirectory, ASavesLeftoverGoesOnlyUnderTheDirectorysLock) {
    WriteDirectory({Named("A", "1")});
    const std::string leftover = path + ".tmpAbC123";
    WriteBytes(leftover, {1, 2, 3});
    platform::FileLock held;
    ASSERT_EQ(held.TryHold(platform::LockFileFor(path)), platform::FileLock::Outcome::kHeld);
    EXPECT_TRUE(RemoveStaleDirectoryTemporaries().empty());
    held.Release();
    phone.suiteReadOnly = "read-only";
    EXPECT_TRUE(RemoveStaleDirectoryTemporaries().empty());
    EXPECT_TRUE(fs::exists(leftover));
    phone.suiteReadOnly.clear();
    EXPECT_EQ(RemoveStaleDirectoryTemporaries(), std::vector<std::string>{leftover});
    EXPECT_EQ(NamesIn(temp / "PHONE"), "ORV.PHO ORV.PHO.LCK");
}

// With the suite open read-only no directory is changed, made or marked, even one
// whose file could be written; dialling still works.
using SuiteReadOnly = PhoneTest;

TEST_F(SuiteReadOnly, NoDirectoryIsChangedMadeOrMarked) {
    const std::string reason = "the suite is open read-only";
    phone.suiteReadOnly = reason;
    WriteBytes(path, DirectoryImage(PhoneFileHeader{}, {Named("A", "1"), Named("B", "2")}));
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(ReadOnlyReason(), reason);
    MarkOldFormat();
    EXPECT_TRUE(SelectEntryForDial(1));
    EXPECT_EQ(phone.current.port, kProgramPort) << "the old format is read as marked";
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    phone.current = Named("Mine", "9");
    EXPECT_FALSE(AppendCurrentEntry());
    EXPECT_EQ(phone.lastError, reason);
    EXPECT_FALSE(RemoveEntry(0));
    EXPECT_FALSE(SortEntries());
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(NamesIn(temp / "PHONE"), "ORV.PHO") << "not even a lock file";

    config::Prm().SetText(fld::kPhoneDirectoryFile, temp / "PHONE/NEW.PHO");
    EXPECT_EQ(OpenPhoneDirectory(), 0);
    EXPECT_NE(phone.lastError.find("NEW.PHO does not exist"), std::string::npos) << phone.lastError;
    EXPECT_FALSE(fs::exists(temp / "PHONE/NEW.PHO"));
}

}  // namespace
}  // namespace ov::phone::testing
