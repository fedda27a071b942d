// ORV.MDM: records as the picker lists them, the port profiles they are stored in and
// how a profile reaches the live modem strings.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "serial/modem_database.h"
#include "ui/text_util.h"

namespace ov::serial {
namespace {

namespace fld = config::fld;

// The cases use designated initialisers, which must follow the order of these members. A case that
// leaves out cut expects a file that fits within the limit.
struct ParseCase {
    const char* name;
    std::string file;
    std::vector<std::string> names;
    ModemRecord first;  // the first record in full
    bool cut = false;
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ModemParse : public ::testing::TestWithParam<ParseCase> {};

// Compares the names of all records in order, but the strings of the first one only, so a case
// puts the record it cares about first.
TEST_P(ModemParse, FindsTheRecords) {
    const ParseCase& c = GetParam();
    const ModemDatabase db = ParseModemDatabase(c.file);
    std::vector<std::string> names;
    for (const ModemRecord& r : db.records) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
    EXPECT_EQ(db.cut, c.cut);
    // An empty list has no front() to look at; its names and cut flag have been checked by now.
    if (db.records.empty()) return;
    const ModemRecord& r = db.records.front();
    EXPECT_EQ(r.name, c.first.name);
    EXPECT_EQ(r.setup, c.first.setup);
    EXPECT_EQ(r.init, c.first.init);
    EXPECT_EQ(r.hostInit, c.first.hostInit);
    EXPECT_EQ(r.dial, c.first.dial);
    EXPECT_EQ(r.answer, c.first.answer);
}

// Fills the record by position, so the order here must match the members of ModemRecord. Rec("A",
// "", "ATZ") leaves setup empty and sets init.
ModemRecord Rec(std::string name, std::string setup = "", std::string init = "",
                std::string hostInit = "", std::string dial = "", std::string answer = "") {
    return {std::move(name),     std::move(setup), std::move(init),
            std::move(hostInit), std::move(dial),  std::move(answer)};
}

// 31 KB of records and no end marker: the limit cuts the file inside a record line.
std::string LongFile() {
    std::string f = "<-BEGIN->\r\n";
    // The size is tested before each append, so the text ends with a whole record, a little past
    // 31 KB. Records with a three-digit number take 67 bytes: 5 for the dashes, 11 for the name
    // line and 51 for the DIAL line.
    for (int i = 0; f.size() < 31 * 1024; ++i)
        f += "---\r\nModem " + std::to_string(i) + "\r\nDIAL ATDT" + std::string(40, '9') + "\r\n";
    return f;
}

std::vector<std::string> LongFileNames() {
    // Every record whose name line lies wholly inside the first 30,720 bytes.
    std::vector<std::string> names;
    // Cuts at the same limit as the parser, so the expected names follow if the limit or the
    // record layout changes.
    const std::string f = LongFile().substr(0, kModemDatabaseLimit);
    for (size_t at = f.find("---\r\n"); at != std::string::npos; at = f.find("---\r\n", at + 1)) {
        // Skips the three dashes and their CR LF to reach the start of the name line.
        const size_t name = at + 5;
        const size_t eol = f.find("\r\n", name);
        // No line end means the limit fell inside this name, so the record is not expected.
        if (eol == std::string::npos) break;
        // The parser upper-cases names. Only the word needs changing: for "Modem 12" the six
        // characters of "Modem " are skipped and the remaining two, "12", go behind "MODEM ".
        names.push_back("MODEM " + f.substr(name + 6, eol - name - 6));
    }
    return names;
}

// The cases fix these rules. Without a begin marker the whole text is read, and a later marker
// discards the records before it. Names, keywords and values are folded to upper case. A keyword
// must start its line and end at a space or tab, so INIT2 and an indented SETUP are ignored, and
// the first of two INIT lines wins. The NUL case passes its length, 25, since the literal would
// otherwise stop at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, ModemParse,
    ::testing::Values(
        ParseCase{.name = "generic2400",
                  .file = "header\r\n<-BEGIN->\r\n---\r\nGeneric 2400\r\nsetup at&f\r\n"
                          "dial  atdt\r\n<-END->\r\n",
                  .names = {"GENERIC 2400"},
                  .first = Rec("GENERIC 2400", "AT&F", "", "", "ATDT")},
        ParseCase{.name = "noBeginMarker",
                  .file = "notes before\r\nmore notes\r\n---\r\nA\r\nINIT ATZ\r\n---\r\nB\r\n",
                  .names = {"A", "B"},
                  .first = Rec("A", "", "ATZ")},
        ParseCase{.name = "secondBeginMarker",
                  .file = "<-BEGIN->\r\n---\r\nSkipped\r\n<-BEGIN->\r\n---\r\nKept\r\n<-END->",
                  .names = {"KEPT"},
                  .first = Rec("KEPT")},
        ParseCase{.name = "lfOnly",
                  .file = "<-BEGIN->\n---\nUnix Modem\nANSWER ata\nHOSTINIT ats0=1\n<-END->\n",
                  .names = {"UNIX MODEM"},
                  .first = Rec("UNIX MODEM", "", "", "ATS0=1", "", "ATA")},
        ParseCase{.name = "keywordsMatchWholeWords",
                  .file = "---\r\nM\r\nINIT2 AT&F2\r\nINITIAL x\r\nxSETUP y\r\n SETUP z\r\n"
                          "HOSTINIT ATH\r\nINIT\tAT&F1\r\nINIT AT&F9\r\n",
                  .names = {"M"},
                  .first = Rec("M", "", "AT&F1", "ATH")},
        ParseCase{.name = "endMarkerEndsTheList",
                  .file = "---\r\nA\r\n<-END->\r\n---\r\nAfter\r\n",
                  .names = {"A"},
                  .first = Rec("A")},
        ParseCase{.name = "nulEndsTheText",
                  .file = std::string("---\r\nA\r\n---\r\nB\0\r\n---\r\nC\r\n", 25),
                  .names = {"A", "B"},
                  .first = Rec("A")},
        ParseCase{.name = "stringsAreBoundedTo80",
                  .file = "---\r\n" + std::string(90, 'n') + "\r\nDIAL " + std::string(85, '7'),
                  .names = {std::string(80, 'N')},
                  .first = Rec(std::string(80, 'N'), "", "", "", std::string(80, '7'))},
        ParseCase{.name = "nothingAtAll", .file = "no records here\r\n", .names = {}, .first = {}},
        ParseCase{.name = "longFileWithoutEnd",
                  .file = LongFile(),
                  .names = LongFileNames(),
                  .first = Rec("MODEM 0", "", "", "", "ATDT" + std::string(40, '9')),
                  .cut = true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ModemDatabase, TheLongFileLosesOnlyWhatLiesPastTheLimit) {
    const ModemDatabase db = ParseModemDatabase(LongFile());
    // The marker line and the first 100 records take 6601 bytes, and 359 records of 67 bytes
    // follow whole. That leaves 66 bytes for Modem 459, which lacks only the final LF, so 460
    // records are expected. Its digits are all present, which is why the check below accepts
    // either a full dial string or none.
    ASSERT_GT(db.records.size(), 300u);
    EXPECT_EQ(db.records.size(), LongFileNames().size());
    // The record cut by the limit keeps its name; its cut line is not taken as a value.
    EXPECT_TRUE(db.records.back().dial.empty() ||
                db.records.back().dial == "ATDT" + std::string(40, '9'));
}

// Reads one 80-byte string of a port's profile; at counts from the start of the profile. The port
// is used as an index unchecked, so it must be 0 to 3.
std::string ProfileText(const config::ParameterRecord& r, int port, uint32_t at) {
    return r.Text({fld::kPortModemProfiles[static_cast<uint32_t>(port)].offset + at, 80});
}

TEST(ModemDatabase, StoringAPickClearsTheWholeProfile) {
    config::ParameterRecord record;
    const config::Field profile = fld::kPortModemProfiles[1];
    // Fills the profile with a visible letter, so any byte that storing fails to clear shows up
    // below.
    std::fill_n(record.At(profile.offset), profile.width, uint8_t{'J'});
    // Built through the parser, so the lower-case input also has to reach the profile in upper
    // case. at(0) throws if no record is found.
    const ModemRecord generic =
        ParseModemDatabase("---\r\nGeneric 2400\r\nsetup at&f\r\ndial  atdt\r\n").records.at(0);
    StorePortProfile(record, 1, generic);
    EXPECT_EQ(ProfileText(record, 1, 0), "GENERIC 2400");
    EXPECT_EQ(ProfileText(record, 1, 80), "AT&F");
    EXPECT_EQ(ProfileText(record, 1, 400), "ATDT");
    // These strings have no value in the picked record and must read as empty instead of keeping
    // the old filler.
    for (uint32_t at : {160u, 240u, 320u, 480u, 560u, 640u, 1040u, 1280u})
        EXPECT_EQ(ProfileText(record, 1, at), "") << "offset " << at;
    // The last byte of the profile shows that clearing covers its full width and not just the
    // strings.
    EXPECT_EQ(record.At(profile.offset)[profile.width - 1], 0);
}

TEST(ModemDatabase, ApplyingSkipsEmptyStringsButAlwaysTakesTheName) {
    config::ParameterRecord record;
    // Live values from before the pick. ATA1 and ATM0 must survive, the first because the
    // profile's string is empty and the second because no profile string feeds it.
    record.SetText(fld::kModemName, "Old Modem");
    record.SetText(fld::kModemAnswer, "ATA1");
    record.SetText(fld::kModemSetup, "AT&F0");
    record.SetText(fld::kModemInit2, "ATM0");
    StorePortProfile(record, 2,
                     {.name = "NO ANSWER LINE",
                      .setup = "ATZ",
                      .init = "AT&C1&D2",
                      .hostInit = "ATS0=0",
                      .dial = "ATDP",
                      .answer = ""});
    // Storing fills only the port's profile; this call copies it into the live modem strings that
    // the checks read.
    ApplyPortProfile(record, 2);
    EXPECT_EQ(record.Text(fld::kModemName), "NO ANSWER LINE");
    EXPECT_EQ(record.Text(fld::kModemSetup), "ATZ");
    EXPECT_EQ(record.Text(fld::kModemInit1), "AT&C1&D2");
    EXPECT_EQ(record.Text(fld::kModemHostInit1), "ATS0=0");
    EXPECT_EQ(record.Text(fld::kModemDialPrefix), "ATDP");
    EXPECT_EQ(record.Text(fld::kModemAnswer), "ATA1") << "an empty profile string is skipped";
    EXPECT_EQ(record.Text(fld::kModemInit2), "ATM0") << "not a profile string";

    // A record with nothing set empties port 3's profile. Applying it blanks the live name, while
    // the setup string stays at the ATZ that port 2 supplied.
    StorePortProfile(record, 3, {});
    ApplyPortProfile(record, 3);
    EXPECT_EQ(record.Text(fld::kModemName), "") << "the name even when empty";
    EXPECT_EQ(record.Text(fld::kModemSetup), "ATZ");
}

TEST(ModemDatabase, PortsOutsideTheFourProfilesAreLeftAlone) {
    config::ParameterRecord record;
    record.SetText(fld::kModemName, "Live");
    // A copy of the whole record, so a stray write anywhere in it is noticed, not just one in the
    // modem fields.
    const std::vector<uint8_t> before(record.Data(), record.Data() + config::kRecordSize);
    // Valid ports are 0 to 3; these are the values just outside, on both sides. Both calls have to
    // ignore them, because the port selects an offset in the record.
    for (int port : {-1, 4, 5}) {
        StorePortProfile(
            record, port,
            {.name = "X", .setup = "ATZ", .init = "", .hostInit = "", .dial = "", .answer = ""});
        ApplyPortProfile(record, port);
    }
    EXPECT_TRUE(std::equal(before.begin(), before.end(), record.Data()));
}

// The first record is the modem of a new set of settings, with its strings, so the
// name a first start's Port Setup shows is one the picker lists.
TEST(ModemDatabase, TheShippedFileListsTheDefaultModemFirstThenFourOthers) {
    ModemDatabase db;
    // A result of 1 means loaded. It is asserted because everything below reads the records.
    ASSERT_EQ(LoadModemDatabase(db, OV_SOURCE_DIR "/data/ORV.MDM"), 1);
    ASSERT_FALSE(db.records.empty());
    auto fresh = std::make_unique<config::ParameterRecord>();
    config::FillDefaultValues(*fresh, "/");
    const ModemRecord& first = db.records[0];
    // Only the name is folded before comparing, since the parser upper-cases it while the settings
    // keep their own spelling. The other strings must match exactly, so the defaults have to be in
    // upper case already.
    EXPECT_EQ(first.name, ui::StrUpper(fresh->Text(fld::kModemName)));
    EXPECT_EQ(first.setup, fresh->Text(fld::kModemSetup));
    EXPECT_EQ(first.init, fresh->Text(fld::kModemInit1));
    EXPECT_EQ(first.hostInit, fresh->Text(fld::kModemHostInit1));
    EXPECT_EQ(first.dial, fresh->Text(fld::kModemDialPrefix));
    EXPECT_EQ(first.answer, fresh->Text(fld::kModemAnswer));
    std::vector<std::string> names;
    // Starts at 1 because the first record was compared with the defaults above. The rest must all
    // carry the same five strings and differ only in name.
    for (size_t i = 1; i < db.records.size(); ++i) {
        const ModemRecord& r = db.records[i];
        names.push_back(r.name);
        EXPECT_EQ(r.setup, "ATZ");
        EXPECT_EQ(r.init, "AT&C1&D2");
        EXPECT_EQ(r.hostInit, "ATS0=0");
        EXPECT_EQ(r.dial, "ATDT");
        EXPECT_EQ(r.answer, "ATA");
    }
    // Fixes the number and order of the other records; adding a modem to the data file means
    // extending this list.
    EXPECT_EQ(names, (std::vector<std::string>{"GENERIC HAYES", "USR SPORTSTER 56K", "GENERIC V.90",
                                               "NETWORK MODEM"}));
    EXPECT_FALSE(db.cut);
    // The build tree's data folder has it, where FindModemDatabase looks after the
    // program folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(OV_BIN_DIR "/../share/orvane/ORV.MDM"));
}

TEST(ModemDatabase, LoadingAFileReportsItsLengthAndAMissingOne) {
    ov::test::TempDir dir;
    ModemDatabase db;
    EXPECT_EQ(LoadModemDatabase(db, dir / "ORV.MDM"), 0);
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here,
    // so a plain blocking open would hang the test. The loader has to report it like a missing
    // file.
    ASSERT_EQ(::mkfifo((dir / "FIFO.MDM").c_str(), 0600), 0);
    EXPECT_EQ(LoadModemDatabase(db, dir / "FIFO.MDM"), 0) << "no wait for a writer";
    dir.Write("ORV.MDM", LongFile());
    // A file over the limit still counts as loaded; only the cut flag tells that records were
    // dropped.
    ASSERT_EQ(LoadModemDatabase(db, dir / "ORV.MDM"), 1);
    EXPECT_TRUE(db.cut);
    // The reported size is that of the whole file, 31793 bytes, and not the 30720 that were
    // parsed.
    EXPECT_EQ(db.fileSize, LongFile().size());
}

}  // namespace
}  // namespace ov::serial
