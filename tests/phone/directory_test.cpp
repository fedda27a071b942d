// Opening, creating and rewriting phone directory files, and the .FON conversion.

#include <unistd.h>

#include <cstring>

#include "phone/phone_directory.h"
#include "phone/phone_texts.h"
#include "phone_fixture.h"
#include "platform/dos_file.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace ov::phone::testing {
namespace {

using Directory = PhoneTest;

// A refused file opens with 0 as well, so the count alone cannot tell an empty directory from a
// failed open; the header text settles which one happened.
TEST_F(Directory, HeaderOnlyFileOpensWithNoEntries) {
    WriteDirectory({});
    EXPECT_EQ(OpenPhoneDirectory(), 0);
    EXPECT_EQ(EntryCount(), 0);
    EXPECT_EQ(phone.header.formatText, "Windows") << "the header was read";
}

// Only whole 256-byte records count: the header, two entries and 100 spare bytes make 868 bytes,
// and (868 - 256) / 256 leaves 2. Both counts in the header in memory have to agree with that.
TEST_F(Directory, TrailingPartialEntryIsNotCounted) {
    WriteDirectory({Named("One", "1"), Named("Two", "2")});
    std::vector<uint8_t> bytes = ReadBytes(path);
    bytes.resize(bytes.size() + 100, 'x');
    WriteBytes(path, bytes);
    EXPECT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(phone.header.entryCount, 2);
    EXPECT_EQ(phone.header.countCopy, 2);
}

// Slots are counted from 0 but entryNumber from 1, so slot 1 loads as number 2. Trailing blanks go
// from the name and the number on loading. A slot outside the block leaves phone.current as it
// was, so a caller still sees the entry loaded before.
TEST_F(Directory, LoadedEntryIsNumberedAndTrimmed) {
    WriteDirectory({Named("One", "1"), Named("Board   ", "555-0100   ")});
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    LoadEntry(1);
    EXPECT_EQ(phone.current.entryNumber, 2);
    EXPECT_EQ(phone.current.systemName, "Board");
    EXPECT_EQ(phone.current.phoneNumber, "555-0100");
    LoadEntry(7);
    EXPECT_EQ(phone.current.systemName, "Board") << "a slot past the end changes nothing";
}

// The conversion takes two steps. MarkOldFormat rewrites the port of each entry in the file at
// once but sets the marker only in memory; PublishEntryTexts then writes the header. Once the
// marker is on disk, a later MarkOldFormat leaves the ports alone.
TEST_F(Directory, OldFormatIsRewrittenWithProgramPortOnceThenMarked) {
    PhoneFileHeader old;  // no port marker
    PhoneEntry a = Named("A", "1"), b = Named("B", "2");
    a.port = 2;
    b.port = 0;
    std::vector<uint8_t> bytes = DirectoryImage(old, {a, b});
    bytes.push_back('x');  // a partial entry stays as it is
    WriteBytes(path, bytes);
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    MarkOldFormat();
    EXPECT_EQ(phone.header.formatMarker, kPortMarker);
    bytes = ReadBytes(path);
    // Header, two entries and the stray byte: 769 bytes. The rewrite neither drops the tail nor
    // pads it to a full record.
    EXPECT_EQ(bytes.size(), 256u * 3 + 1);
    EXPECT_EQ(bytes[14], 0) << "the mark waits for the next publish";
    // The port is byte 221 of a 256-byte record, so the first entry's is at 477 and the second's
    // at 733. The ports 2 and 0 set above both become 255.
    EXPECT_EQ(bytes[256 + 221], 255);
    EXPECT_EQ(bytes[512 + 221], 255);
    PublishEntryTexts();
    bytes = ReadBytes(path);
    EXPECT_EQ(bytes[14] | (bytes[15] << 8), kPortMarker) << "the mark reaches the file";

    bytes[256 + 221] = 1;  // a port chosen later must survive the next open
    WriteBytes(path, bytes);
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    MarkOldFormat();
    LoadEntry(0);
    EXPECT_EQ(phone.current.port, 1);
}

TEST_F(Directory, WritesKeepTheFileOwnerOnlyAndLeaveNoTemporary) {
    ASSERT_TRUE(CreateDefaultDirectory(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // 17 records of 256 bytes: the header and 16 entries.
    EXPECT_EQ(st.st_size, 4352);
    ASSERT_EQ(OpenPhoneDirectory(), 16);
    LoadEntry(3);
    phone.current.password = "changed";
    WriteEntryToFile(3);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // Checked again after a change to an entry, since a save that puts a new file in place of the
    // old one could lose the mode set at creation.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Beside the file only the lock file that guards it, which stays.
    EXPECT_EQ(NamesIn(temp / "PHONE"), "ORV.PHO ORV.PHO.LCK");
    // Opening again reads the block from disk, so the password found below came from the file and
    // not from the copy edited in memory.
    ASSERT_EQ(OpenPhoneDirectory(), 16);
    EXPECT_EQ(phone.block[3].password, "changed");
}

TEST_F(Directory, DefaultDirectoryHasFourSeedsAndTwelveBlanks) {
    ASSERT_TRUE(CreateDefaultDirectory(path));
    ASSERT_EQ(OpenPhoneDirectory(), 16);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FALSE(phone.block[k].systemName.empty());
        EXPECT_NE(phone.block[k].captureFile.find("[MODA]"), std::string::npos);
    }
    for (int k = 4; k < 16; ++k) {
        EXPECT_TRUE(phone.block[k].systemName.empty());
        // The blanks carry their own numbering from 0: slot 4 holds 0 and slot 15 holds 11.
        // LoadEntry numbers by slot instead, so the stored number is no guide to an entry's
        // position.
        EXPECT_EQ(phone.block[k].entryNumber, k - 4);
    }
    for (const PhoneEntry& e : phone.block) {
        EXPECT_EQ(e.flags, kFlagWritten);
        EXPECT_EQ(e.baudIndex, 6);
        EXPECT_EQ(e.totalsYear, 126);
    }
}

// Nothing under the name the record gives: the default directory is made there, and
// the record keeps naming it. A record that names nothing gets ORV.PHO of the current
// directory.
TEST_F(Directory, AMissingFileIsMadeWhereTheRecordNamesIt) {
    const std::string before = platform::DosCurrentDirectory();
    ASSERT_TRUE(platform::DosChangeDirectory(temp.Path()));
    const std::string named = temp / "PHONE/NONE.PHO";
    config::Prm().SetText(fld::kPhoneDirectoryFile, named);
    const int count = OpenPhoneDirectory();
    // Looked up before the second open, which makes this very file; any later and the check could
    // not tell which open had created it.
    const bool elsewhere = std::filesystem::exists(temp / "ORV.PHO");
    config::Prm().SetText(fld::kPhoneDirectoryFile, "");
    const int unnamed = OpenPhoneDirectory();
    const bool own = std::filesystem::exists(temp / "ORV.PHO");
    // The working directory belongs to the whole process, so it is put back before the results are
    // checked, and those are kept in locals until then.
    platform::DosChangeDirectory(before);
    EXPECT_EQ(count, 16);
    EXPECT_TRUE(std::filesystem::is_regular_file(named));
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(unnamed, 16);
    EXPECT_TRUE(own);
    EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), "ORV.PHO");
}

// The header's format text decides, not the contents: the image holds one whole entry, yet the
// open gives 0.
TEST_F(Directory, DosFileOpenedByNameIsRefused) {
    PhoneFileHeader dos;
    dos.formatText = "ORV";
    WriteBytes(path, DirectoryImage(dos, {Named("A", "1")}));
    EXPECT_EQ(OpenPhoneDirectory(), 0);
}

// The entry goes in just as NewEntry made it, with an empty name; appending does not ask for any
// field to be filled. The file grows to header plus two records.
TEST_F(Directory, AddedEntryWithCancelledEditorStillAppends) {
    WriteDirectory({Named("One", "1")});
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    phone.current = NewEntry(126);
    AppendCurrentEntry();
    EXPECT_EQ(EntryCount(), 2);
    EXPECT_EQ(phone.block[1].systemName, "");
    EXPECT_EQ(ReadBytes(path).size(), 256u * 3);
}

// Later entries close the gap, so C moves from slot 2 to slot 1. A directory never drops to zero
// entries this way: removing the last one is refused and the file keeps its bytes.
TEST_F(Directory, RemovingKeepsOrderAndTheOnlyEntryStays) {
    WriteDirectory({Named("A", "1"), Named("B", "2"), Named("C", "3")});
    ASSERT_EQ(OpenPhoneDirectory(), 3);
    EXPECT_TRUE(RemoveEntry(1));
    ASSERT_EQ(EntryCount(), 2);
    EXPECT_EQ(phone.block[0].systemName, "A");
    EXPECT_EQ(phone.block[1].systemName, "C");

    WriteDirectory({Named("Only", "1")});
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    const std::vector<uint8_t> before = ReadBytes(path);
    EXPECT_FALSE(RemoveEntry(0));
    EXPECT_EQ(ReadBytes(path), before);
}

// An entry without a name sorts last, where plain string order would put it first. currentIndex
// names an entry rather than a slot, so it moves from 0 to 2 along with "delta".
TEST_F(Directory, SortingOrdersByNameAndTheCurrentIndexFollows) {
    PhoneFileHeader h = MarkedHeader();
    h.currentIndex = 0;  // "delta"
    WriteBytes(path, DirectoryImage(h, {Named("delta", "4"), Named("", ""), Named("Alpha", "1"),
                                        Named("charlie", "3")}));
    ASSERT_EQ(OpenPhoneDirectory(), 4);
    ASSERT_TRUE(SortEntries());
    ASSERT_EQ(EntryCount(), 4);
    EXPECT_EQ(phone.block[0].systemName, "Alpha");
    EXPECT_EQ(phone.block[1].systemName, "charlie");
    EXPECT_EQ(phone.block[2].systemName, "delta");
    EXPECT_EQ(phone.block[3].systemName, "");
    EXPECT_EQ(phone.header.currentIndex, 2);
}

TEST_F(Directory, PublishCopiesTextsAndSavesTheCurrentIndex) {
    WriteDirectory({Named("A", "1"), Named("B", "2")});
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    LoadEntry(1);
    phone.current.password = "pw";
    phone.current.alias = "al";
    phone.current.id = "id";
    phone.current.captureFile = "CAP[MODA]";
    phone.current.logonScript = "B.SCR";
    phone.header.currentIndex = 1;
    PublishEntryTexts();
    const config::ParameterRecord& prm = config::Prm();
    EXPECT_EQ(prm.Text(fld::kEntryPassword), "pw");
    EXPECT_EQ(prm.Text(fld::kEntryAlias), "al");
    EXPECT_EQ(prm.Text(fld::kEntryId), "id");
    EXPECT_EQ(prm.Text(fld::kEntryCaptureFile), "CAP[MODA]");
    EXPECT_EQ(prm.Text(fld::kEntryText5), "B.SCR");
    // Byte 2 of the header holds currentIndex, so publishing writes to the file as well as to the
    // parameter record.
    EXPECT_EQ(ReadBytes(path)[2], 1);
}

// Both ways to the file are tried, the entry write and the header write in PublishEntryTexts. The
// script flag stops them both, and also keeps the password out of the parameter record.
TEST_F(Directory, NothingReachesTheFileWhileAScriptRuns) {
    WriteDirectory({Named("A", "1")});
    ASSERT_EQ(OpenPhoneDirectory(), 1);
    const std::vector<uint8_t> before = ReadBytes(path);
    run.scriptRunning = true;
    LoadEntry(0);
    phone.current.password = "script";
    WriteEntryToFile(0);
    phone.header.currentIndex = 5;
    PublishEntryTexts();
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(config::Prm().Text(fld::kEntryPassword), "");
}

// The result is a slot counted from 0, while a number typed by the user counts from 1, so "2"
// gives slot 1. Names match whatever their case and despite trailing blanks. "0", a number past
// the end and empty text all give -1.
TEST_F(Directory, FindsEntriesByNameOrNumber) {
    WriteDirectory({Named("Alpha", "1"), Named("The Board  ", "2")});
    ASSERT_EQ(OpenPhoneDirectory(), 2);
    EXPECT_EQ(FindEntry("the board"), 1);
    EXPECT_EQ(FindEntry("2"), 1);
    EXPECT_EQ(FindEntry("1"), 0);
    EXPECT_EQ(FindEntry("3"), -1);
    EXPECT_EQ(FindEntry("0"), -1);
    EXPECT_EQ(FindEntry("Beta"), -1);
    EXPECT_EQ(FindEntry(""), -1);
}

// A .FON image: a 256-byte header, then 192-byte entries named by number.
std::vector<uint8_t> FonImage(int entries, int extra) {
    // The zero fill ends the name and number copied in below, which are written without a
    // terminator.
    std::vector<uint8_t> bytes(256 + 192 * entries + extra, 0);
    std::memcpy(bytes.data() + 16, "ORV", 3);
    for (int i = 0; i < entries; ++i) {
        const std::string name = "Board " + std::to_string(i + 1);
        std::memcpy(bytes.data() + 256 + 192 * i + 2, name.data(), name.size());
        // One digit, counted from 0 while the names count from 1: "Board 3" gets the number "2".
        // This holds for at most ten entries.
        bytes[256 + 192 * i + 27] = static_cast<uint8_t>('0' + i);
    }
    return bytes;
}

// The source is 256 + 3 * 192 + 100 = 932 bytes, and the last 100 are too few for an entry. Each
// 192-byte entry becomes a 256-byte record, so the target has four records with its header. It is
// written with the port marker already set, so its first open does not count as old format.
TEST_F(Directory, FonConversionDropsAPartialEntryAndOpensAsMarked) {
    const std::string fon = temp / "OLD.FON";
    WriteBytes(fon, FonImage(3, 100));
    const std::string target = temp / "PHONE/OLD.PHO";
    EXPECT_EQ(ConvertFonFile(fon, target), 3);
    EXPECT_EQ(ReadBytes(target).size(), 256u * 4);
    config::Prm().SetText(fld::kPhoneDirectoryFile, target);
    ASSERT_EQ(OpenPhoneDirectory(), 3);
    EXPECT_EQ(phone.header.formatMarker, kPortMarker);
    EXPECT_EQ(phone.block[2].systemName, "Board 3");
    EXPECT_EQ(phone.block[2].phoneNumber, "2");
}

TEST_F(Directory, FonConversionAsksAndMakesTheTargetCurrent) {
    const std::string fon = temp / "PHONE/MY.FON";
    WriteBytes(fon, FonImage(2, 0));
    const std::string target = temp / "PHONE/MY.PHO";
    // The target has to exist for the overwrite question to come up, and its three bytes show
    // afterwards whether the refused run touched it.
    WriteBytes(target, {1, 2, 3});
    platform::ScriptedFileDialogs dialogs;
    dialogs.answers = {{fon}, {target}};
    platform::ScriptedMessageBoxes boxes;
    boxes.answers = {platform::kIdYes, platform::kIdNo};
    platform::InstallFileDialogs(&dialogs);
    platform::InstallMessageBoxes(&boxes);
    EXPECT_EQ(ConvertFonDirectory(), 0) << "No to overwriting ends it";
    EXPECT_EQ(ReadBytes(target).size(), 3u);
    ASSERT_EQ(dialogs.shown.size(), 2u);
    EXPECT_EQ(dialogs.shown[1].proposedName, "MY.PHO");
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].caption, "Confirm writting to file");
    EXPECT_EQ(boxes.shown[0].text, target);
    EXPECT_EQ(boxes.shown[1].caption, "Output filename exists, Over write?");
    EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), path);

    // The second run asks for both files and both confirmations again, so each list of answers is
    // filled anew. Only this completed run changes the directory the record names.
    dialogs.answers = {{fon}, {target}};
    boxes.answers = {platform::kIdYes, platform::kIdYes};
    EXPECT_EQ(ConvertFonDirectory(), 2);
    EXPECT_EQ(config::Prm().Text(fld::kPhoneDirectoryFile), target);
    // The dialogs and boxes are locals of this test, so the installed pointers are withdrawn
    // before they go out of scope.
    platform::InstallFileDialogs(nullptr);
    platform::InstallMessageBoxes(nullptr);
}

}  // namespace
}  // namespace ov::phone::testing

namespace ov::phone::testing {
namespace {

// The name and number are longer than their columns and must be cut, each leaving a blank before
// the next: 4 + 25 puts the number at 29, and 16 more puts the line settings at 45. Index 11 is
// shown as 12. The password and dial prefix must not appear in the list.
TEST_F(Directory, ListLineKeepsEachFieldInItsColumns) {
    PhoneEntry e = Named(std::string(30, 'N'), std::string(26, '9'));
    e.password = "SECRETPW";
    e.dialPrefix = "PREFIX";
    e.lastDate = static_cast<uint32_t>(FixedNow());
    const std::string line = DirectoryListLine(e, 11, config::Prm());
    EXPECT_EQ(line.substr(0, 4), "12  ");
    EXPECT_EQ(line.substr(4, 25), std::string(24, 'N') + " ");
    EXPECT_EQ(line.substr(29, 16), std::string(15, '9') + " ");
    EXPECT_EQ(line[45], '1') << "the line settings start at their column: " << line;
    EXPECT_EQ(line.substr(57, 4), "Ansi");
    EXPECT_EQ(line.substr(63), "12-22-2026");
    EXPECT_EQ(line.find("SECRET"), std::string::npos);
    EXPECT_EQ(line.find("PREFIX"), std::string::npos);
}

TEST_F(Directory, StatusTextsUseFourDigitYears) {
    EXPECT_EQ(DateTimeText(static_cast<uint32_t>(FixedNow())), "12-22-2026 10:30");
    EXPECT_EQ(DateText(0), "");
    // Taking 65536 ticks to the hour, 1093 more are about 60.04 seconds, just enough for the full
    // minute. The line above has a zero time stand for no date, giving empty text rather than the
    // epoch.
    EXPECT_EQ(TicksText(65536 + 1093), "01:01:00");
}

}  // namespace
}  // namespace ov::phone::testing
