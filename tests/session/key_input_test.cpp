// The keyboard: .KTS tables as read from files (the shipped ANSIBBS.KTS among them),
// the bounded walk, and what a key-down and a character send, in their order.
#include "session/key_input.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/message_box.h"
#include "serial/channel_state.h"
#include "serial/fake_driver.h"
#include "serial/line_settings.h"
#include "session/main_loop.h"
#include "session/run_state.h"

namespace ov::session {
namespace {

namespace fs = std::filesystem;
using config::Prm;
namespace fld = config::fld;

// Binary mode and raw buffer iterators keep every byte, zeros and line ends included. A file that
// can't be opened yields an empty vector instead of an error, so the failure shows up later, in
// the caller's comparison.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream closes when the function returns, so the whole table is on disk before a test asks
// LoadKeyTable to open it.
void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Takes ints so that hex values, lengths and character literals can share one list without
// narrowing errors; each is cut to its low 8 bits.
std::vector<uint8_t> Raw(std::initializer_list<int> bytes) {
    std::vector<uint8_t> out;
    for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The example of the format's description, byte for byte.
TEST(KeyTableFormat, EncodesAndDecodesTheDocumentedExample) {
    // The layout in order: a 16-bit count with the low byte first (1), the name length (4), the
    // name, then per entry a 16-bit code, a text length and the text. 0x26 0x00 is code 38. The
    // text is stored in caret notation, so "^[" is two characters here and not an escape byte.
    std::vector<uint8_t> file =
        Raw({0x01, 0x00, 0x04, 'A', 'N', 'S', 'I', 0x26, 0x00, 0x04, '^', '[', '[', 'A'});
    EXPECT_EQ(EncodeKeyTable("ANSI", {{.code = 38, .text = "^[[A"}}), file);
    KeyTableImage t = DecodeKeyTable(file);
    EXPECT_EQ(t.count, 1);
    EXPECT_EQ(t.name, "ANSI");
    EXPECT_EQ(KeyTableEntries(t), (std::vector<KeyEntry>{{.code = 38, .text = "^[[A"}}));
}

TEST(KeyTableFormat, ANameOfThirtyBytesKeepsTwentyAndEntriesStartAfterAllOfIt) {
    // The entries begin at offset 3 + 30 = 33. A decoder that skipped only the 20 bytes it keeps
    // would take the name's "uv" for a code and "w" for a text length, and would find neither 38
    // nor 40.
    std::vector<uint8_t> file = Raw({0x02, 0x00, 30});
    for (int i = 0; i < 30; ++i) file.push_back(static_cast<uint8_t>('a' + i % 26));
    for (int b : {0x26, 0x00, 0x01, int{'U'}, 0x28, 0x00, 0x01, int{'D'}})
        file.push_back(static_cast<uint8_t>(b));
    KeyTableImage t = DecodeKeyTable(file);
    // The length stays as the file gives it, while the name holds only the first 20 letters, a to
    // t.
    EXPECT_EQ(t.nameLength, 30);
    EXPECT_EQ(t.name, "abcdefghijklmnopqrst");
    EXPECT_EQ(FindKeyEntry(t, 38), "U");
    EXPECT_EQ(FindKeyEntry(t, 40), "D");
}

// The count says more than the block holds: the walk ends where the entries end,
// inside the 1,024-byte block, and a cut-off entry is not found.
TEST(KeyTableFormat, TheWalkStaysInsideTheBlockWhateverTheCountSays) {
    struct Row {
        const char* what;
        std::vector<uint8_t> file;
        std::vector<KeyEntry> entries;
    };
    // The largest count, 65,535, and an empty name, so the count sets no useful limit and the
    // entries start right after the third byte.
    std::vector<uint8_t> full = Raw({0xFF, 0xFF, 0});
    // Three entries of 258 bytes, then a fourth whose text runs 8 bytes past the block.
    std::vector<KeyEntry> fullEntries;
    for (int i = 0; i < 3; ++i) {
        for (int b : {i + 1, 0, 255}) full.push_back(static_cast<uint8_t>(b));
        full.insert(full.end(), 255, static_cast<uint8_t>('x'));
        fullEntries.push_back(
            {.code = static_cast<uint16_t>(i + 1), .text = std::string(255, 'x')});
    }
    // The first three entries take 3 * 258 = 774 bytes, which leaves 250 of the 1,024 for an entry
    // that needs 258. Its bytes are all present in the file, so only the block limit can cut it
    // off.
    for (int b : {4, 0, 255}) full.push_back(static_cast<uint8_t>(b));
    full.insert(full.end(), 255, static_cast<uint8_t>('y'));
    // The count and the bytes present are both limits, and the walk ends at whichever comes first:
    // "count 9" runs out of bytes after one entry, while "count 0" finds nothing although a
    // complete entry follows.
    const Row rows[] = {
        {.what = "count 9, one entry",
         .file = Raw({9, 0, 0, 65, 0, 1, 'a'}),
         .entries = {{.code = 65, .text = "a"}}},
        {.what = "truncated text",
         .file = Raw({2, 0, 0, 65, 0, 1, 'a', 66, 0, 5, 'b'}),
         .entries = {{.code = 65, .text = "a"}}},
        {.what = "truncated header",
         .file = Raw({2, 0, 0, 65, 0, 1, 'a', 66}),
         .entries = {{.code = 65, .text = "a"}}},
        {.what = "count 0", .file = Raw({0, 0, 0, 65, 0, 1, 'a'}), .entries = {}},
        {.what = "header only", .file = Raw({5, 0}), .entries = {}},
        {.what = "empty file", .file = {}, .entries = {}},
        {.what = "name past the end", .file = Raw({1, 0, 200, 'n'}), .entries = {}},
        {.what = "entries past 1,024 bytes", .file = full, .entries = fullEntries},
    };
    for (const Row& r : rows) {
        KeyTableImage t = DecodeKeyTable(r.file);
        EXPECT_LE(t.entryBytes, kKeyTableBlockSize) << r.what;
        EXPECT_EQ(KeyTableEntries(t), r.entries) << r.what;
        EXPECT_FALSE(FindKeyEntry(t, 0)) << r.what;  // no phantom entries of zeros
    }
    // Code 4 has its header inside the block but not all of its text, so a lookup must miss it
    // instead of returning a shortened text.
    EXPECT_FALSE(FindKeyEntry(DecodeKeyTable(full), 4));
}

// The path is fixed when the test is built, so the data files are found whatever directory the
// test runs in, as long as the source tree is still there.
fs::path SourceDir() { return fs::path(OV_SOURCE_DIR); }

// Ties the compiled table to its source: changing either file without the other fails the byte
// comparison, even if the lookups would still agree.
TEST(KeyTableFormat, TheShippedAnsiTableIsItsSourceCompiled) {
    std::vector<uint8_t> shipped = ReadFile(SourceDir() / "data/VIDEOKEY/ANSIBBS.KTS");
    std::vector<uint8_t> source = ReadFile(SourceDir() / "data/VIDEOKEY/ANSIBBS.KEYS");
    std::string name, error;
    std::vector<KeyEntry> entries;
    ASSERT_TRUE(
        ParseKeyTableSource(std::string(source.begin(), source.end()), &name, &entries, &error))
        << error;
    EXPECT_EQ(EncodeKeyTable(name, entries), shipped)
        << "data/VIDEOKEY/ANSIBBS.KTS is stale: build/bin/kts_compile "
           "data/VIDEOKEY/ANSIBBS.KEYS data/VIDEOKEY/ANSIBBS.KTS";
    // What bulletin-board software reads for the cursor and editing keys.
    KeyTableImage t = DecodeKeyTable(shipped);
    struct Row {
        uint16_t vk;
        std::string_view text;
    };
    // The cursor entries hold caret notation, but Delete holds the single raw byte 0x7F, so the
    // two forms mix within one table.
    for (Row r : {Row{.vk = 38, .text = "^[[A"}, Row{.vk = 40, .text = "^[[B"},
                  Row{.vk = 39, .text = "^[[C"}, Row{.vk = 37, .text = "^[[D"},
                  Row{.vk = 36, .text = "^[[H"}, Row{.vk = 35, .text = "^[[K"},
                  Row{.vk = 45, .text = "^[[@"}, Row{.vk = 46, .text = "\x7f"},
                  Row{.vk = 33, .text = "^[[V"}, Row{.vk = 34, .text = "^[[U"}})
        EXPECT_EQ(FindKeyEntry(t, r.vk), r.text) << r.vk;
    // Ten entries for the ten rows above, so an entry added to the source without a row here is
    // noticed.
    EXPECT_EQ(t.count, 10);
}

TEST(KeyTableFormat, SourceFaultsNameTheirLine) {
    std::string name, error;
    std::vector<KeyEntry> entries;
    EXPECT_FALSE(ParseKeyTableSource("name x\nNoSuchKey ^M\n", &name, &entries, &error));
    EXPECT_EQ(error, "line 2: unknown key NoSuchKey");
    // The parser sees \x4: a hex escape with one digit is refused, not read as the value 4.
    EXPECT_FALSE(ParseKeyTableSource("Up \\x4\n", &name, &entries, &error));
    EXPECT_EQ(error, "line 1: bad text");
    // What is accepted: a comment line, no name line at all, a doubled backslash for one
    // backslash, a two-digit hex escape, and a plain number as the key. The number may exceed 255,
    // since codes are 16 bits wide.
    ASSERT_TRUE(ParseKeyTableSource("# c\nF12 a\\\\b\\x1b\n300 z\n", &name, &entries, &error));
    EXPECT_EQ(entries, (std::vector<KeyEntry>{{.code = 123, .text = "a\\b\x1b"},
                                              {.code = 300, .text = "z"}}));
}

// A record with defaults, a line over a fake driver, the key table folder in a
// temporary directory, boxes and macros recorded.
class KeyInputTest : public ::testing::Test {
protected:
    // The order matters: defaults are filled in before the test's own values are set over them,
    // and the fake driver is in place before Open, so no real port is touched. No table is loaded
    // here; a test that needs one calls LoadTable.
    void SetUp() override {
        Prm().Clear();
        config::FillDefaults();
        Prm().SetWord(fld::kPortNumber, 0);
        Prm().SetWord(fld::kCaptureHandle, -1);
        Prm().SetText(fld::kKeyTableFolder, dir.Path());
        serial::testing::InstallFakeDriver(line);
        serial::InitChannel();
        serial::LoadLineSettings(serial::Settings());
        ASSERT_GE(serial::Open(serial::Settings()), 0);
        platform::InstallMessageBoxes(&boxes);
        hooks.runMacro = [this](const std::string& t) { macros.push_back(t); };
    }
    // Runs before the members are destroyed, so the line closes while the fake line and channel
    // still exist, and the message box pointer is dropped before the recorder it points to goes
    // away.
    void TearDown() override {
        serial::Close();
        platform::InstallMessageBoxes(nullptr);
    }
    // Goes through a real file, so encoding, opening and decoding are all exercised. A failed
    // ASSERT leaves only this helper; the test that called it carries on.
    void LoadTable(const std::vector<KeyEntry>& entries) {
        WriteFile(fs::path(dir.Path()) / "TEST.KTS", EncodeKeyTable("test", entries));
        ASSERT_EQ(LoadKeyTable("TEST.KTS"), 1);
    }
    // What the main loop's key step sends, in order: typed bytes as they reach the line,
    // key table texts in braces as the modem-string sender gets them.
    std::string Sent() {
        // Texts are appended to the same buffer the fake line fills with typed bytes, so a single
        // string shows how the two were interleaved. Each call sets this hook again, replacing any
        // a test has put there.
        hooks.sendModemString = [this](const std::string& t) {
            const std::string marked = "{" + t + "}";
            line.written.insert(line.written.end(), marked.begin(), marked.end());
        };
        SendQueuedKeys();
        std::string s(line.written.begin(), line.written.end());
        // Emptied so that the next call reports only what was sent since this one.
        line.written.clear();
        return s;
    }

    ov::test::TempDir dir{"ov-keys-"};
    serial::testing::FakeLine line;
    // Each object is declared just before the ScopedInstall that refers to it. Members are
    // destroyed in reverse order, so the install ends while its object is still alive; swapping a
    // pair would break that.
    serial::ChannelState channel;
    platform::ScopedInstall<serial::ChannelState> channelInstalled{channel};
    RunState run;
    platform::ScopedInstall<RunState> runInstalled{run};
    ActivityHooks hooks;
    platform::ScopedInstall<ActivityHooks> hooksInstalled{hooks};
    KeyboardState keys;
    platform::ScopedInstall<KeyboardState> keysInstalled{keys};
    platform::ScriptedMessageBoxes boxes;
    std::vector<std::string> macros;
};

TEST_F(KeyInputTest, AMissingTableSaysSoOnceAndTypingStillWorks) {
    EXPECT_EQ(LoadKeyTable(kDefaultKeyTableName), 0);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].caption, "VIDEIKEY File Error");
    // The message joins folder and file name with a backslash, even where the folder's own path
    // uses forward slashes.
    EXPECT_EQ(boxes.shown[0].text, "Error opening " + dir.Path() + "\\ANSIBBS.KTS");
    EXPECT_EQ(boxes.shown[0].icon, platform::BoxIcon::Stop);
    EXPECT_FALSE(keys.tableLoaded);
    EXPECT_EQ(config::Refs().keyTable, nullptr);
    // The letter arrives twice, as a key-down and as a character. Only the character sends,
    // otherwise the line would get it double.
    HandleKeyDown('A', {});
    HandleCharacter('a', {});
    HandleKeyDown(38, {});  // Up: no table, nothing for a key-down
    EXPECT_EQ(Sent(), "a");
    // The macro text comes from the defaults filled in by SetUp; function keys don't depend on a
    // loaded table.
    HandleKeyDown(vk::kF1, {});
    EXPECT_EQ(macros, (std::vector<std::string>{"<SendStr>[USER_NAME]^M"}));
}

TEST_F(KeyInputTest, LoadingNotesTheTableInTheRecordAndFindsTheFileInAnyCase) {
    std::vector<uint8_t> file = EncodeKeyTable(std::string(30, 'N'), {{.code = 38, .text = "up"}});
    // Written in lower case and asked for in upper case, so on a file system that tells case apart
    // the load must search the folder for a match.
    WriteFile(fs::path(dir.Path()) / "mixed.kts", file);
    ASSERT_EQ(LoadKeyTable("MIXED.KTS"), 1);
    EXPECT_EQ(Prm().Word(fld::kKeyTableEntryCount), 1);
    // The record keeps the file's length of 30 beside a name cut to 20, as the decoded table does.
    EXPECT_EQ(Prm().Byte(fld::kKeyTableNameLength), 30);
    EXPECT_EQ(Prm().Text(fld::kKeyTableName), std::string(20, 'N'));
    EXPECT_NE(config::Refs().keyTable, nullptr);
    HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), "{up}");
    ReleaseKeyTable();
    EXPECT_EQ(config::Refs().keyTable, nullptr);
    // After the release the same key must find no table, not the old entries.
    HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), "");
}

TEST_F(KeyInputTest, ATruncatedTableLoadsWhatItHolds) {
    std::vector<uint8_t> file =
        EncodeKeyTable("cut", {{.code = 38, .text = "up"}, {.code = 40, .text = "down"}});
    // Drops the "wn" of "down". The second entry still claims four bytes but has two, so it is not
    // found, while the first remains usable and the load still returns 1.
    file.resize(file.size() - 2);
    WriteFile(fs::path(dir.Path()) / "CUT.KTS", file);
    ASSERT_EQ(LoadKeyTable("CUT.KTS"), 1);
    HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), "{up}");
    HandleKeyDown(40, {});
    EXPECT_EQ(Sent(), "");
}

// A character is looked up by its own code, which shares the number range with key codes. '%' is
// 37, the code of the Left key, so characters below '0' (48) skip the lookup; otherwise typing '%'
// would send "left". With Shift held, 'A' (65) skips it too.
TEST_F(KeyInputTest, CharactersFollowTheShiftAndBelowZeroRules) {
    LoadTable({{.code = 65, .text = "sixty-five"},
               {.code = 49, .text = "one"},
               {.code = 37, .text = "left"},
               {.code = 97, .text = "small a"}});
    struct Row {
        const char* what;
        uint16_t code;
        KeyModifiers held;
        std::string sent;
    };
    // NUL goes out as two zero bytes. The expected string is built with a length, because a
    // literal of zeros would convert to an empty string.
    const Row rows[] = {
        {.what = "Shift+A: no lookup", .code = 'A', .held = {.shift = true}, .sent = "A"},
        {.what = "A without Shift", .code = 'A', .held = {}, .sent = "{sixty-five}"},
        {.what = "1 has an entry", .code = '1', .held = {}, .sent = "{one}"},
        {.what = "% is below 0", .code = '%', .held = {}, .sent = "%"},
        {.what = "a has an entry", .code = 'a', .held = {}, .sent = "{small a}"},
        {.what = "b has none", .code = 'b', .held = {}, .sent = "b"},
        {.what = "CR", .code = 13, .held = {}, .sent = "\r"},
        {.what = "NUL", .code = 0, .held = {}, .sent = std::string(2, '\0')},
    };
    for (const Row& r : rows) {
        HandleCharacter(r.code, r.held);
        EXPECT_EQ(Sent(), r.sent) << r.what;
    }
}

TEST_F(KeyInputTest, AKeyDownSendsOnlyATableTextAndTabIsLeftAlone) {
    LoadTable({{.code = 38, .text = "^[[A"}, {.code = 9, .text = "tab"}});
    EXPECT_TRUE(HandleKeyDown(38, {}));
    EXPECT_EQ(Sent(), "{^[[A}");
    // The return value says the key was dealt with, not that something was sent: 'B' has no entry
    // and still gives true.
    EXPECT_TRUE(HandleKeyDown('B', {}));
    EXPECT_EQ(Sent(), "");
    // Tab gives false and sends nothing although the table has an entry for code 9, so the caller
    // still has the key to pass on.
    EXPECT_FALSE(HandleKeyDown(vk::kTab, {}));
    EXPECT_EQ(Sent(), "");
    // A key without an entry leaves a key string still waiting where it is.
    HandleKeyDown(38, {});
    HandleKeyDown(vk::kShift, {.shift = true});
    EXPECT_EQ(Sent(), "{^[[A}");
}

// Many keys handled before the loop's next turn (they arrived together, or piled up
// while the program was busy) all go out, in the order typed: each table text in its
// place between the typed characters, a key typed while a text is being sent after it.
TEST_F(KeyInputTest, KeysHandledInOneTurnAllGoOutInTheOrderTyped) {
    LoadTable({{.code = 38, .text = "^[[A"}, {.code = 40, .text = "^[[B"}});
    for (int i = 0; i < 10; ++i) HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), [] {
        std::string ten;
        for (int i = 0; i < 10; ++i) ten += "{^[[A}";
        return ten;
    }());
    // The key-down for X adds nothing to the queue, so the six sends expected below come from
    // seven calls.
    HandleKeyDown(38, {});
    HandleKeyDown('X', {});
    HandleCharacter('x', {});
    HandleKeyDown(40, {});
    HandleCharacter('%', {});
    HandleCharacter('\r', {});
    HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), "{^[[A}x{^[[B}%\r{^[[A}");
    HandleKeyDown(38, {});
    HandleCharacter('y', {});
    bool typedMeanwhile = false;
    // Queues a key from inside the send, as happens when sending lets input through. The flag
    // limits this to the first text; without it each sent text would queue another and the queue
    // would never empty.
    hooks.sendModemString = [&](const std::string& t) {
        if (!typedMeanwhile) HandleKeyDown(40, {});  // typed while the first text goes out
        typedMeanwhile = true;
        line.written.insert(line.written.end(), t.begin(), t.end());
    };
    SendQueuedKeys();
    // The Down key was queued before the first text was written, yet it comes out after 'y', which
    // was already waiting.
    EXPECT_EQ(std::string(line.written.begin(), line.written.end()), "^[[Ay^[[B");
    // The same call that was running when the key arrived also took it, leaving nothing for a
    // later turn.
    EXPECT_TRUE(run.keyQueue.empty());
}

TEST_F(KeyInputTest, FunctionKeysRunTheMacroOfTheSetTheModifiersChoose) {
    struct Row {
        KeyModifiers held;
        int set;
    };
    // Shift outranks Ctrl and Ctrl outranks Alt: Ctrl+Alt picks set 2, and all three together pick
    // set 3.
    const Row rows[] = {
        {.held = {}, .set = 0},
        {.held = {.alt = true}, .set = 1},
        {.held = {.ctrl = true}, .set = 2},
        {.held = {.ctrl = true, .alt = true}, .set = 2},
        {.held = {.shift = true}, .set = 3},
        {.held = {.shift = true, .ctrl = true}, .set = 3},
        {.held = {.shift = true, .ctrl = true, .alt = true}, .set = 3},
    };
    // The macros lie in one run of 4 * 12 fields of 128 bytes. Set 3, key 4 is field 3 * 12 + 4 =
    // 40, at 5,120 bytes past the first. Each text names its own place, so a wrong index shows
    // which macro ran instead.
    for (uint32_t set = 0; set < 4; ++set)
        for (uint32_t key = 0; key < 12; ++key)
            Prm().SetText(config::Field{fld::kFKeyMacros.offset + (set * 12 + key) * 128, 128},
                          "set " + std::to_string(set) + " key " + std::to_string(key));
    for (const Row& r : rows) {
        EXPECT_EQ(FunctionKeySet(r.held), r.set);
        macros.clear();
        HandleKeyDown(static_cast<uint16_t>(vk::kF1 + 4), r.held);
        EXPECT_EQ(macros, (std::vector<std::string>{"set " + std::to_string(r.set) + " key 4"}));
        EXPECT_FALSE(keys.keyUnhandled);
    }
    macros.clear();
    // F12 is the last key of a set. Without an upper bound, F13 would give index 12, which is the
    // first macro of set 1, and the code before F1 would point ahead of the first macro.
    HandleKeyDown(vk::kF12, {});
    HandleKeyDown(vk::kF12 + 1, {});  // F13 is no function key
    HandleKeyDown(vk::kF1 - 1, {});
    EXPECT_EQ(macros, (std::vector<std::string>{"set 0 key 11"}));
    EXPECT_EQ(Sent(), "");
}

TEST_F(KeyInputTest, ATableEntryForAFunctionKeyWinsOverItsMacro) {
    // F1 has a default macro as well, so the empty macro list shows that the entry replaces the
    // macro instead of running beside it.
    LoadTable({{.code = vk::kF1, .text = "table"}});
    HandleKeyDown(vk::kF1, {});
    EXPECT_EQ(Sent(), "{table}");
    EXPECT_TRUE(macros.empty());
}

TEST_F(KeyInputTest, InHostModesLocalStateCharactersGoToHostMode) {
    LoadTable({{.code = 38, .text = "^[[A"}});
    Prm().SetText(config::Field{fld::kFKeyMacros.offset, 128}, "f1 macro");
    Prm().SetByte(fld::kHostState, 3);
    // In state 3 the character is stored in the record for host mode to pick up and never reaches
    // the line.
    HandleCharacter('x', {});
    EXPECT_EQ(Prm().Word(fld::kHostLocalKey), 'x');
    EXPECT_EQ(Sent(), "");
    // Nobody is on the line: no key-table sequence goes out; a macro still runs.
    EXPECT_TRUE(HandleKeyDown(38, {}));
    EXPECT_EQ(Sent(), "");
    HandleKeyDown(vk::kF1, {});
    EXPECT_EQ(macros, std::vector<std::string>{"f1 macro"});
    // State 1 brings back normal sending for characters and table texts, so it is the particular
    // state that counts, not merely a value other than zero.
    Prm().SetByte(fld::kHostState, 1);
    HandleCharacter('y', {});
    EXPECT_EQ(Sent(), "y");
    HandleKeyDown(38, {});
    EXPECT_EQ(Sent(), "{^[[A}");
}

}  // namespace
}  // namespace ov::session
