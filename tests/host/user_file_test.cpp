/*
 * Checks the host's user file, BBSUSER.DAT, which is a plain run of 704-byte records, so the
 * record at index n starts at byte n * 704. The tests lay the file down through the HostUsers
 * fixture, call the user functions on the same directory and then compare raw bytes or decoded
 * records. FindUser fills a CurrentUser with the record and its byte offset, and SaveUser writes
 * that pair back, so a test that saves must find first. Text meant for the caller goes through a
 * sink into one string of the fixture. The parameterised suites derive from the same fixture and
 * add a table of cases.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <string>
#include <vector>

#include "host/password.h"
#include "host/user_file.h"
#include "host_fixture.h"

namespace ov::host {
namespace {

using testing::HostDirTest;

// The image starts zeroed, so a byte that EncodeUser did not write would be 0 and comparisons of
// whole records stay repeatable.
std::vector<uint8_t> UserBytes(const UserRecord& u) {
    std::array<uint8_t, kUserRecordSize> image{};
    EncodeUser(u, image);
    return {image.begin(), image.end()};
}

class HostUsers : public HostDirTest {
protected:
    // A user file of the given records (an empty name writes 704 zero bytes).
    void WriteUsers(const std::vector<UserRecord>& users) {
        std::vector<uint8_t> bytes;
        for (const UserRecord& u : users) {
            // The zeros stand for a removed record. Encoding a record with an empty name instead
            // would still store its other fields, such as the level.
            std::vector<uint8_t> one =
                u.name.empty() ? std::vector<uint8_t>(kUserRecordSize) : UserBytes(u);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        Write("BBSUSER.DAT", bytes);
    }
    // Takes bytes index * 704 up to (index + 1) * 704, so index 1 is bytes 704 to 1407. There is
    // no range check: the file must hold at least index + 1 whole records.
    std::vector<uint8_t> RecordAt(const std::vector<uint8_t>& file, size_t index) {
        return {file.begin() + index * kUserRecordSize,
                file.begin() + (index + 1) * kUserRecordSize};
    }
    // timesOn serves as a marker that shows whether the rest of a record came through along with
    // its name.
    static UserRecord Named(const std::string& name, int16_t timesOn = 0) {
        UserRecord u = NewCallerRecord(name);
        u.timesOn = timesOn;
        return u;
    }
    // Grows over the whole test and is not cleared between calls, so a test that compares it
    // exactly makes a single FindUser call.
    std::string sent;
    // Appends, so text sent in several pieces compares as one string. The sink holds a pointer to
    // the fixture and must not outlive it.
    HostSink Sink() {
        return [this](std::string_view b) { sent += b; };
    }
};

// The banner itself ends in a dot, so one dot means that no records were passed.
TEST_F(HostUsers, FindUserOnAMissingFileSendsOnlyTheBanner) {
    CurrentUser cur;
    EXPECT_FALSE(FindUser(Files(), "Anyone", cur, Sink()));
    EXPECT_EQ(sent, "\r\nSearching User List .");
}

struct FindCase {
    const char* typed;
    int found;  // index, or -1
};

class HostFindUser : public HostUsers, public ::testing::WithParamInterface<FindCase> {};

TEST_P(HostFindUser, MatchesWholeNamesIgnoringCase) {
    // The blank record at index 1 keeps its place in the count, so John Doe is at 2 * 704 = 1408.
    // It is also the record that an empty typed name would match if blank names were compared like
    // others.
    WriteUsers({Named("Sys Op"), Named(""), Named("John Doe"), Named("Ann Lee")});
    CurrentUser cur;
    bool found = FindUser(Files(), GetParam().typed, cur, Sink());
    EXPECT_EQ(found, GetParam().found >= 0);
    if (found) {
        EXPECT_EQ(cur.offset, GetParam().found * 704);
    }
}

// "John" is only the start of a stored name and "John Doe " has a blank too many, so a comparison
// of a common prefix or of trimmed names would wrongly find index 2.
INSTANTIATE_TEST_SUITE_P(Cases, HostFindUser,
                         ::testing::Values(FindCase{.typed = "John Doe", .found = 2},
                                           FindCase{.typed = "JOHN DOE", .found = 2},
                                           FindCase{.typed = "ann lee", .found = 3},
                                           FindCase{.typed = "John", .found = -1},
                                           FindCase{.typed = "John Doe ", .found = -1},
                                           FindCase{.typed = "", .found = -1}));

// The 250 records ahead of the match give one dot at the first hundred and one at the second; with
// the banner's own dot that makes three. The remaining 50 add none.
TEST_F(HostUsers, FindUserSendsADotPerHundredRecordsPassed) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 250; ++i) users.push_back(Named("User " + std::to_string(i)));
    users.push_back(Named("Last One"));
    WriteUsers(users);
    CurrentUser cur;
    ASSERT_TRUE(FindUser(Files(), "last one", cur, Sink()));
    EXPECT_EQ(sent, "\r\nSearching User List ...");
    EXPECT_EQ(cur.offset, 250 * 704);
}

// A record taken over from an old file holds its password as text; any letter case of
// it is accepted and the record reaches the file hashed.
TEST_F(HostUsers, ALegacyPasswordInAnyCase) {
    // The 12 is checked again at the end, to show that saving the hashed password keeps the other
    // fields.
    UserRecord old = Named("Old Timer", 12);
    old.passwordText = "MySecret";
    WriteUsers({Named("Sys Op"), old});
    // The record is found anew for each spelling, so a check that altered cur.record could not
    // help the next one. "mysecre" is one letter short: a matching beginning is not enough.
    for (const char* typed : {"MYSECRET", "mysecret", "MySeCrEt"}) {
        CurrentUser cur;
        ASSERT_TRUE(FindUser(Files(), "old timer", cur, Sink()));
        EXPECT_TRUE(CheckPassword(cur.record, typed)) << typed;
        EXPECT_FALSE(CheckPassword(cur.record, "mysecre")) << typed;
    }
    CurrentUser cur;
    ASSERT_TRUE(FindUser(Files(), "Old Timer", cur, Sink()));
    ASSERT_TRUE(SaveUser(Files(), cur));
    std::vector<uint8_t> file = Read("BBSUSER.DAT");
    std::vector<uint8_t> rec = RecordAt(file, 1);
    // Bytes 72 to 84 are where the text password sat. They must be zeroed, not just ignored, or
    // the password could still be read from the file. Byte 134 tells which scheme made the hash.
    for (int i = 72; i < 85; ++i) EXPECT_EQ(rec[i], 0) << "clear text left at " << i;
    EXPECT_EQ(rec[85], 8);
    EXPECT_EQ(rec[134], kSchemeArgon2idInteractive);
    // The span only points into rec and has a fixed length of 704, so rec must stay alive and hold
    // a full record during the call.
    UserRecord stored = DecodeUser(std::span<const uint8_t, kUserRecordSize>(rec.data(), 704));
    EXPECT_TRUE(CheckPassword(stored, "mysecret"));
    EXPECT_EQ(stored.timesOn, 12);
}

// Only records that still hold text count as work: b is hashed beforehand, so both the result and
// the progress total are 2 although the file has three records.
TEST_F(HostUsers, LegacyPasswordsAreConvertedAtFirstOpenWithProgress) {
    UserRecord a = Named("A A"), b = Named("B B"), c = Named("C C");
    a.passwordText = "alpha";
    c.passwordText = "Gamma";
    ASSERT_TRUE(SetPassword(b, "beta"));
    WriteUsers({a, b, c});
    // Progress is reported once before any work, as {0, 2}, and again after each converted record.
    std::vector<std::pair<int, int>> steps;
    EXPECT_EQ(ConvertLegacyPasswords(Files(),
                                     [&](int d, int t) {
                                         steps.push_back({d, t});
                                         return true;
                                     })
                  .converted,
              2);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    std::vector<uint8_t> file = Read("BBSUSER.DAT");
    ASSERT_EQ(file.size(), 3 * kUserRecordSize);
    // In file order a, b, c, and in another letter case than the one set, so the hashes must not
    // depend on case: "Gamma" was stored and "gamma" has to pass.
    const char* passwords[] = {"ALPHA", "BETA", "gamma"};
    for (size_t i = 0; i < 3; ++i) {
        UserRecord u = DecodeUser(std::span<const uint8_t, 704>(file.data() + i * 704, 704));
        EXPECT_TRUE(u.passwordText.empty());
        EXPECT_TRUE(CheckPassword(u, passwords[i])) << i;
    }
    // A second run finds no text passwords, which makes it harmless to call the conversion at
    // every opening. The progress function may be left out.
    const ConversionResult again = ConvertLegacyPasswords(Files());
    EXPECT_EQ(again.converted + again.left, 0);
    EXPECT_FALSE(Exists("BBSUSER.TMP"));
}

// The conversion stores its work as it goes: stopped at any record (its progress says
// stop) or killed between two stores, the file holds every record, those converted
// hashed and the rest as they were, and the next conversion takes only the rest.
TEST_F(HostUsers, AConversionStoresItsWorkAndGoesOnWhereItStopped) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 6; ++i) {
        users.push_back(Named("User " + std::to_string(i)));
        users.back().passwordText = "word" + std::to_string(i);
    }
    WriteUsers(users);
    // Reads the records back from disk rather than from the conversion's memory. Called inside the
    // progress function, it shows what a kill at that very moment would leave behind.
    auto hashed = [&] {
        std::vector<bool> out;
        for (const UserRecord& u : ReadUserRecords(Files())) out.push_back(!HasPasswordText(u));
        return out;
    };
    // With no time between stores, the first record is stored by itself; later stores
    // wait as long as a store takes (20 times over), which depends on the machine. The
    // file on disk holds a growing front of hashed records, never one still in work.
    std::vector<std::vector<bool>> seen;
    ConversionResult first = ConvertLegacyPasswords(
        Files(),
        [&](int done, int) {
            seen.push_back(hashed());
            // Returning false stops the conversion. The calls come with done = 0, 1, 2, 3 and 4,
            // and the last one stops it, hence five snapshots, four records converted and two
            // left.
            return done < 4;
        },
        std::chrono::milliseconds(0));
    EXPECT_EQ(first.converted, 4);
    EXPECT_EQ(first.left, 2);
    EXPECT_FALSE(first.failed);
    ASSERT_EQ(seen.size(), 5u);
    size_t before = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        ASSERT_EQ(seen[i].size(), 6u);
        const size_t stored = static_cast<size_t>(std::count(seen[i].begin(), seen[i].end(), true));
        // Heard as record i - 1 was hashed: at most those before it are on disk.
        EXPECT_LE(stored, i >= 1 ? i - 1 : 0) << "at " << i;
        // A later store may add hashed records but must not bring back text that an earlier store
        // had replaced.
        EXPECT_GE(stored, before) << "stored work undone at " << i;
        // Records are converted from the front: with stored = 2, indexes 0 and 1 must be hashed
        // and 2 to 5 still text. A hashed record further back would mean that the order was
        // broken.
        for (size_t r = 0; r < 6; ++r) EXPECT_EQ(seen[i][r], r < stored) << r << " at " << i;
        before = stored;
    }
    // At index 2 the bound above allows at most one stored record. Asking for exactly one proves
    // that the first store happened during the run and not just when it ended.
    EXPECT_EQ(std::count(seen[2].begin(), seen[2].end(), true), 1) << "no store before the end";
    // Stopping stores what was finished but not yet written, so all four converted records are on
    // disk whatever the timing of the stores was.
    EXPECT_EQ(hashed(), (std::vector<bool>{true, true, true, true, false, false}));
    std::vector<std::pair<int, int>> steps;
    // The total counts the text passwords still in the file, so the resumed run reports 2 and not
    // 6.
    ConversionResult rest = ConvertLegacyPasswords(Files(), [&](int done, int total) {
        steps.push_back({done, total});
        return true;
    });
    EXPECT_EQ(rest.converted, 2);
    EXPECT_EQ(rest.left, 0);
    EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
    std::vector<UserRecord> after = ReadUserRecords(Files());
    ASSERT_EQ(after.size(), 6u);
    // Records from both runs must keep their place and accept their own password, so neither run
    // may shift or mix them.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(after[static_cast<size_t>(i)].name, "User " + std::to_string(i));
        EXPECT_TRUE(CheckPassword(after[static_cast<size_t>(i)], "WORD" + std::to_string(i)));
    }
}

struct PackCase {
    // Becomes the end of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    std::vector<int> removed;  // indexes of the 5 records blanked before the pack
};

class HostPackUsers : public HostUsers, public ::testing::WithParamInterface<PackCase> {};

// Removed records go; those after them move up by 704 bytes each, byte for byte.
TEST_P(HostPackUsers, MovesRecordsUpBy704Bytes) {
    std::vector<UserRecord> users;
    for (int i = 0; i < 5; ++i) users.push_back(Named("User " + std::to_string(i), int16_t(i)));
    // Holds the images of all five records before any is blanked, so a survivor can be compared
    // with its old bytes wherever it lands.
    std::vector<uint8_t> before;
    for (auto& u : users) {
        auto b = UserBytes(u);
        before.insert(before.end(), b.begin(), b.end());
    }
    std::vector<UserRecord> written = users;
    // Clearing the name is what makes WriteUsers put zeros in that slot.
    for (int r : GetParam().removed) written[r].name.clear();
    WriteUsers(written);

    ASSERT_TRUE(PackUsers(Files()));
    std::vector<uint8_t> after = Read("BBSUSER.DAT");
    size_t kept = 5 - GetParam().removed.size();
    ASSERT_EQ(after.size(), kept * kUserRecordSize);
    // Counts only the survivors. With records 1 and 3 removed, old records 0, 2 and 4 must be
    // found in slots 0, 1 and 2, and the file is 3 * 704 = 2112 bytes long.
    size_t slot = 0;
    for (size_t i = 0; i < 5; ++i) {
        if (std::find(GetParam().removed.begin(), GetParam().removed.end(), int(i)) !=
            GetParam().removed.end())
            continue;
        EXPECT_EQ(RecordAt(after, slot), RecordAt(before, i)) << "record " << i;
        ++slot;
    }
    EXPECT_FALSE(Exists("BBSUSER.TMP"));
}

// "none" checks that a file without gaps keeps its bytes, and "all" that packing can shrink the
// data to nothing.
INSTANTIATE_TEST_SUITE_P(Cases, HostPackUsers,
                         ::testing::Values(PackCase{.name = "none", .removed = {}},
                                           PackCase{.name = "first", .removed = {0}},
                                           PackCase{.name = "second", .removed = {1}},
                                           PackCase{.name = "last", .removed = {4}},
                                           PackCase{.name = "alternate", .removed = {1, 3}},
                                           PackCase{.name = "all", .removed = {0, 1, 2, 3, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Having nothing to pack counts as success, and packing must not create an empty file as a side
// effect.
TEST_F(HostUsers, PackUsersOfAMissingFileDoesNothing) {
    EXPECT_TRUE(PackUsers(Files()));
    EXPECT_FALSE(Exists("BBSUSER.DAT"));
}

// The blank first record forces the old one to move up a slot. Its password has to be hashed on
// the way, so packing is a second route, beside the conversion, by which text leaves the file.
TEST_F(HostUsers, PackUsersNeverCopiesAClearTextPassword) {
    UserRecord old = Named("Old Timer");
    old.passwordText = "plain";
    WriteUsers({Named(""), old});
    ASSERT_TRUE(PackUsers(Files()));
    // Read as a string so that find can search the whole record; the search runs past zero bytes,
    // so it covers every field.
    std::string file = ReadText("BBSUSER.DAT");
    ASSERT_EQ(file.size(), kUserRecordSize);
    EXPECT_EQ(file.find("plain"), std::string::npos);
    UserRecord u = DecodeUser(
        std::span<const uint8_t, 704>(reinterpret_cast<const uint8_t*>(file.data()), 704));
    EXPECT_TRUE(CheckPassword(u, "PLAIN"));
}

// The editor packed the file while the caller was on: the caller's record moved.
TEST_F(HostUsers, SaveUserFindsTheRecordByNameAfterAPack) {
    WriteUsers({Named("Sys Op"), Named("Gone Soon"), Named("Caller One"), Named("After")});
    CurrentUser cur;
    ASSERT_TRUE(FindUser(Files(), "caller one", cur, Sink()));
    ASSERT_EQ(cur.offset, 2 * 704);
    std::vector<uint8_t> file = Read("BBSUSER.DAT");
    // Zeroes record 1, "Gone Soon", as an editor would on removal. The pack then moves Caller One
    // from 1408 to 704, while cur.offset still says 1408, where "After" now is.
    std::fill(file.begin() + 704, file.begin() + 1408, 0);
    Write("BBSUSER.DAT", file);
    ASSERT_TRUE(PackUsers(Files()));
    std::vector<uint8_t> packed = Read("BBSUSER.DAT");

    cur.record.timesOn = 99;
    ASSERT_TRUE(SaveUser(Files(), cur));
    // SaveUser also corrects the offset in cur, so later saves start from the right place.
    EXPECT_EQ(cur.offset, 704);
    std::vector<uint8_t> saved = Read("BBSUSER.DAT");
    ASSERT_EQ(saved.size(), 3 * kUserRecordSize);
    EXPECT_EQ(DecodeUser(std::span<const uint8_t, 704>(saved.data() + 704, 704)).timesOn, 99);
    // This is the record that a write at the old offset would have replaced.
    EXPECT_EQ(RecordAt(saved, 2), RecordAt(packed, 2)) << "the record now after it is untouched";
    EXPECT_EQ(RecordAt(saved, 0), RecordAt(packed, 0));
}

TEST_F(HostUsers, SaveUserOfARemovedCallerWritesNothing) {
    WriteUsers({Named("Sys Op"), Named("Caller One")});
    CurrentUser cur;
    ASSERT_TRUE(FindUser(Files(), "Caller One", cur, Sink()));
    // The new file is as long as the old one, so the caller's offset still lies inside it. Only
    // the name in that slot shows that the caller is gone.
    WriteUsers({Named("Sys Op"), Named("Someone Else")});
    std::vector<uint8_t> before = Read("BBSUSER.DAT");
    EXPECT_FALSE(SaveUser(Files(), cur));
    EXPECT_EQ(Read("BBSUSER.DAT"), before);
}

TEST_F(HostUsers, AddUserAppendsANewCallerToAnExistingFile) {
    CurrentUser cur;
    // Creating the file is left to EnsureSysOpRecord, which puts the SysOp in the first slot;
    // AddUser on its own would put an ordinary caller there.
    EXPECT_FALSE(AddUser(Files(), "New Caller", cur)) << "the file must exist";
    EXPECT_FALSE(Exists("BBSUSER.DAT"));

    ASSERT_TRUE(EnsureSysOpRecord(Files(), "The SysOp"));
    std::vector<uint8_t> file = Read("BBSUSER.DAT");
    // The file is now 804 bytes, which is one whole record and a rest. The new record has to start
    // at 704, over the rest, and end at 1408; appending at 804 would put it and all later records
    // off the 704-byte grid.
    file.resize(file.size() + 100, 0xEE);  // a partial record left by a crash
    Write("BBSUSER.DAT", file);
    ASSERT_TRUE(AddUser(Files(), "New Caller", cur));
    EXPECT_EQ(cur.offset, 704);
    std::vector<uint8_t> after = Read("BBSUSER.DAT");
    ASSERT_EQ(after.size(), 2 * kUserRecordSize);
    // Holds only while a new record carries nothing that differs between two calls, such as the
    // current time.
    EXPECT_EQ(RecordAt(after, 1), UserBytes(NewCallerRecord("New Caller")));
}

TEST_F(HostUsers, EnsureSysOpRecordCreatesOnlyAMissingFile) {
    // Fifty letters are more than the name field takes, so the stored name is cut to 35.
    ASSERT_TRUE(EnsureSysOpRecord(Files(), std::string(50, 'S')));
    std::vector<uint8_t> file = Read("BBSUSER.DAT");
    ASSERT_EQ(file.size(), kUserRecordSize);
    UserRecord u = DecodeUser(std::span<const uint8_t, 704>(file.data(), 704));
    EXPECT_EQ(u.name, std::string(35, 'S'));
    EXPECT_EQ(u.level, kSysOpLevel);
    EXPECT_EQ(u.dailyMinutes, 500);
    EXPECT_EQ(u.pageLength, 23);

    // The existing file has no SysOp record at all, yet it must stay as it is: a first record with
    // a name is not taken over.
    WriteUsers({Named("Someone")});
    std::vector<uint8_t> other = Read("BBSUSER.DAT");
    ASSERT_TRUE(EnsureSysOpRecord(Files(), "The SysOp"));
    EXPECT_EQ(Read("BBSUSER.DAT"), other);
}

// A SysOp record made while no SysOp name was set takes the name given later; any
// other file stays as it is.
struct SysOpNameCase {
    // Used as the end of the test's name, with the same limits as in PackCase.
    const char* what;
    std::vector<UserRecord> users;
    const char* sysOpName;
    const char* firstNameAfter;  // nullptr: the file unchanged
};

class HostSysOpName : public HostUsers, public ::testing::WithParamInterface<SysOpNameCase> {};

// Any level other than kSysOpLevel gives an ordinary new caller; the argument only selects the
// kind and is not stored in the record.
UserRecord Nameless(uint8_t level) {
    return level == kSysOpLevel ? SysOpRecord("") : NewCallerRecord("");
}

TEST_P(HostSysOpName, ANamelessSysOpRecordTakesTheName) {
    const SysOpNameCase& c = GetParam();
    std::vector<uint8_t> bytes;
    // The bytes are put together here because WriteUsers would turn a nameless record into zeros
    // and lose the level, which is what tells a SysOp record without a name from a removed caller.
    for (const UserRecord& u : c.users) {
        std::vector<uint8_t> one = UserBytes(u);
        bytes.insert(bytes.end(), one.begin(), one.end());
    }
    Write("BBSUSER.DAT", bytes);
    ASSERT_TRUE(EnsureSysOpRecord(Files(), c.sysOpName));
    if (c.firstNameAfter == nullptr) {
        EXPECT_EQ(Read("BBSUSER.DAT"), bytes);
        return;
    }
    std::vector<UserRecord> after = ReadUserRecords(Files());
    ASSERT_EQ(after.size(), c.users.size());
    EXPECT_EQ(after[0].name, c.firstNameAfter);
    EXPECT_EQ(after[0].level, kSysOpLevel);
    // Naming the first record must leave the names after it alone.
    for (size_t i = 1; i < after.size(); ++i) EXPECT_EQ(after[i].name, c.users[i].name);
}

// The name is trimmed before it is stored, so "  Sys Op " becomes "Sys Op". It is refused if
// another record has it in any letter case, since lookups by name ignore case and would then fit
// two records.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostSysOpName,
    ::testing::Values(SysOpNameCase{"named_now",
                                    {Nameless(kSysOpLevel), NewCallerRecord("Ann Lee")},
                                    "  Sys Op ",
                                    "Sys Op"},
                      SysOpNameCase{"still_no_name", {Nameless(kSysOpLevel)}, "", nullptr},
                      SysOpNameCase{"already_named", {SysOpRecord("Old Name")}, "Sys Op", nullptr},
                      SysOpNameCase{
                          "a_removed_caller", {Nameless(kCallerLevel)}, "Sys Op", nullptr},
                      SysOpNameCase{"the_name_is_taken",
                                    {Nameless(kSysOpLevel), NewCallerRecord("sys op")},
                                    "Sys Op",
                                    nullptr}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(HostUsers, TheSysOpPasswordNoteSaysHowToChooseIt) {
    EXPECT_NE(SysOpPasswordNote(Files(), "").find("No SysOp name is set"), std::string::npos);
    // Taken while there is no user file yet. It serves as the reference for the next step, where a
    // record exists but has no password and the advice must read the same.
    const std::string none = SysOpPasswordNote(Files(), "Sys Op");
    EXPECT_NE(none.find("The SysOp record of Sys Op has no password yet"), std::string::npos)
        << none;
    EXPECT_NE(none.find("\"Local\" in the host dialog, log on as Sys Op"), std::string::npos)
        << none;
    // The record made at activation has no password either.
    ASSERT_TRUE(EnsureSysOpRecord(Files(), "Sys Op"));
    EXPECT_EQ(SysOpPasswordNote(Files(), "Sys Op"), none);
    UserRecord sysOp = SysOpRecord("Sys Op");
    ASSERT_TRUE(SetPassword(sysOp, "board1"));
    WriteUsers({sysOp});
    // An empty note means that nothing is left to do. The name is given in capitals to show that
    // the record is found regardless of case.
    EXPECT_EQ(SysOpPasswordNote(Files(), "SYS OP"), "");
}

struct CounterCase {
    uint8_t level;
    bool newDay;
    uint16_t minutes;
};

class HostCallCounters : public HostUsers, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(HostCallCounters, DailyMinutesFollowTheLevelOnANewDay) {
    UserRecord u = NewCallerRecord("A B");
    u.level = GetParam().level;
    // 7 is not the allowance of any level in the table, so an expected 7 means the minutes were
    // left alone: on the same day, or for level 0x33, which has no allowance of its own.
    u.dailyMinutes = 7;
    // Simply adding one to -3 would give -2. The expected 1 shows that a negative count starts
    // over before the call is counted, while reservedC goes from 0 to 1 in the usual way.
    u.reservedB = -3;
    u.reservedC = 0;
    u.lastCall = 760060800;  // 1994-02-01 00:00 UTC
    // One hour later is still 1 February in UTC, and 86400 seconds later is 2 February.
    std::time_t now = 760060800 + (GetParam().newDay ? 86400 : 3600);
    UpdateCallCounters(u, now);
    EXPECT_EQ(u.dailyMinutes, GetParam().minutes);
    EXPECT_EQ(u.timesOn, 1);
    EXPECT_EQ(u.reservedB, 1);
    EXPECT_EQ(u.reservedC, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostCallCounters,
    ::testing::Values(CounterCase{.level = 0x10, .newDay = true, .minutes = 20},
                      CounterCase{.level = 0x50, .newDay = true, .minutes = 40},
                      CounterCase{.level = 0x70, .newDay = true, .minutes = 40},
                      CounterCase{.level = 0xD0, .newDay = true, .minutes = 240},
                      CounterCase{.level = 0x33, .newDay = true, .minutes = 7},
                      CounterCase{.level = 0x50, .newDay = false, .minutes = 7}));

}  // namespace
}  // namespace ov::host

namespace ov::host {
namespace {

TEST_F(HostUsers, RemoveUserBlanksThePickedRecordAndPacks) {
    WriteUsers({Named("Sys Op"), Named("Gone"), Named("Stays")});
    // Three records have indexes 0 to 2, so 3 is just past the end and -1 before the start. Both
    // must be refused without touching the file, or the two names expected below would not be
    // left.
    EXPECT_FALSE(RemoveUser(Files(), 3));
    EXPECT_FALSE(RemoveUser(Files(), -1));
    ASSERT_TRUE(RemoveUser(Files(), 1));
    std::vector<UserRecord> left = ReadUserRecords(Files());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].name, "Sys Op");
    EXPECT_EQ(left[1].name, "Stays");
}

}  // namespace
}  // namespace ov::host
