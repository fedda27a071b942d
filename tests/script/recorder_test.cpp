// The recorder: what it writes for typed lines at prompts, for a directory dial and at
// the end, that a typed password goes in as its variable, and that what it recorded
// plays back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/temp_dir.h"
#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "script/interpreter.h"
#include "script/recorder.h"
#include "script/script_file.h"
#include "serial/receive_history.h"

namespace ov::script {
namespace {

namespace fld = config::fld;
using namespace std::string_literals;

// Joins a ScriptRecorder to plain memory: what it would write to disk lands in `file`, and the
// path it creates in `created`. A test calls Start, then alternates Receive and Type, and compares
// `file`. The service lambdas capture this, so the rig has to stay where it was built.
class RecorderRig {
public:
    RecorderRig() {
        // The two passwords differ so that the written variable shows which field matched: sesame
        // comes out as [PHO_PWD], hunter2 as [PASSWORD].
        m_record.SetText(fld::kEntryPassword, "sesame");
        m_record.SetText(fld::kUserPassword, "hunter2");
        RecorderServices s;
        // The path is noted and the old text dropped even when createOk makes the creation fail.
        s.create = [this](const std::string& path) {
            created = path;
            file.clear();
            return createOk;
        };
        // A failing append returns before it adds anything, so `file` keeps just what was written
        // up to then.
        s.append = [this](const std::string&, std::string_view text) {
            if (!appendOk) return false;
            file += text;
            return true;
        };
        // Returns a copy, so later bytes or a reset cannot change text the recorder has already
        // taken.
        s.historyText = [this] { return std::string(history.Text()); };
        s.resetHistory = [this] { history.Reset(); };
        // Built in the constructor body because m_record is declared after `recorder` and would
        // not exist yet in the initialiser list.
        recorder = std::make_unique<ScriptRecorder>(m_record, std::move(s));
    }
    // The recorder is not told about received bytes. It sees them when it asks for the history, so
    // the prompt has to be received before the reply is typed.
    void Receive(std::string_view text) {
        for (char c : text) history.Append(static_cast<uint8_t>(c));
    }
    void Type(std::string_view text) {
        for (char c : text) recorder->RecordSentByte(static_cast<uint8_t>(c));
    }
    config::ParameterRecord& Record() { return m_record; }

    std::unique_ptr<ScriptRecorder> recorder;
    serial::ReceiveHistory history;
    std::string file;
    std::string created;
    bool createOk = true;
    bool appendOk = true;

private:
    config::ParameterRecord m_record;
};

// The year is written as the plain count since 1900, which gives "12/22/126" in the header, while
// hour and minute are padded to "09:05".
const RecorderStamp kStamp{.hour = 9, .minute = 5, .month = 12, .day = 22, .yearsSince1900 = 126};

struct Exchange {
    std::string received;  // before the typing
    std::string typed;
};

struct RecorderCase {
    const char* name;
    std::vector<Exchange> exchanges;
    std::string lines;  // what follows the header
};

// A wait holds only what follows the last line break or '<' of the received text:
// "Welcome\r\nName: " gives "Name: ". Control bytes are written as a caret and the byte plus 64,
// so CR (13) becomes ^M and backspace (8) becomes ^H. A password is replaced only when it is the
// whole line: "sesame2" stays as typed. Sixty letters are split into 50, then 10 with the ^M.
const RecorderCase kRecorderCases[] = {
    {.name = "AWordAtAPrompt",
     .exchanges = {{"Welcome\r\nName: ", "ann\r"}},
     .lines = "<Waitstr>Name: \r\n<Sendstr>ann^M\r\n"},
    {.name = "ABackspaceEndsTheLine",
     .exchanges = {{"login:", "ab\bc\r"}},
     .lines = "<Waitstr>login:\r\n<Sendstr>ab^H\r\n<Sendstr>c^M\r\n"},
    {.name = "APromptEndingWithALineBreakIsNoWait",
     .exchanges = {{"Hello\r\n", "x\r"}},
     .lines = "<Sendstr>x^M\r\n"},
    {.name = "OnlyTheTextAfterTheLastBracket",
     .exchanges = {{"Enter <name>: ", "bo\r"}},
     .lines = "<Waitstr>name>: \r\n<Sendstr>bo^M\r\n"},
    {.name = "PasswordsAreWrittenAsTheirVariables",
     .exchanges = {{"Password: ", "sesame\r"},
                   {"Master password: ", "hunter2\r"},
                   {"Again: ", "sesame2\r"}},
     .lines = "<Waitstr>Password: \r\n<Sendstr>[PHO_PWD]^M\r\n"
              "<Waitstr>Master password: \r\n<Sendstr>[PASSWORD]^M\r\n"
              "<Waitstr>Again: \r\n<Sendstr>sesame2^M\r\n"},
    {.name = "ALongLineIsWrittenInParts",
     .exchanges = {{"", std::string(60, 'x') + "\r"}},
     .lines =
         "<Sendstr>" + std::string(50, 'x') + "\r\n<Sendstr>" + std::string(10, 'x') + "^M\r\n"},
};

class RecorderTableTest : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(RecorderTableTest, WritesTheLines) {
    RecorderRig rig;
    ASSERT_TRUE(rig.recorder->Start("LOGON.SCR", kStamp));
    for (const Exchange& e : GetParam().exchanges) {
        rig.Receive(e.received);
        rig.Type(e.typed);
    }
    EXPECT_EQ(rig.file, RecorderHeader(kStamp) + GetParam().lines);
}

// GoogleTest puts these names into the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Lines, RecorderTableTest, ::testing::ValuesIn(kRecorderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecorderTest, HeaderDialAndEnd) {
    RecorderRig rig;
    ASSERT_TRUE(rig.recorder->Start("C:\\OV\\SCRIPTS\\REC.SCR", kStamp));
    EXPECT_EQ(rig.created, "C:\\OV\\SCRIPTS\\REC.SCR");
    EXPECT_EQ(rig.Record().Text(fld::kRecorderFile), "C:\\OV\\SCRIPTS\\REC.SCR");
    // Line control 3 is written as 8N1 and baud index 6 as 38400. The redial value in the expected
    // text is not among the fields passed here.
    rig.recorder->RecordEntryInit({.systemName = "The Board",
                                   .phoneNumber = "127.0.0.1:2323",
                                   .captureFile = "BOARD.CAP",
                                   .lineControl = 3,
                                   .baudIndex = 6});
    // Finish adds the closing <EndS> and an empty line. The table cases never call it, so their
    // expected lines stop at the last <Sendstr>.
    rig.recorder->Finish();
    EXPECT_EQ(rig.file,
              ";\r\n;Script Recorded at 09:05 on 12/22/126\r\n;\r\n"
              "; Initialise Phone Record\r\n<InitPhoRec>The Board\r\n<Pho_Num>127.0.0.1:2323\r\n"
              "<Pho_CapFile>BOARD.CAP\r\n<Pho_LineCtrl>8N1\r\n<Pho_Baud>38400\r\n"
              "<Pho_ReDial>25\r\n<EndS>\r\n\r\n");
}

TEST(RecorderTest, NothingIsWrittenWhileOffAndAFileThatFailsStopsIt) {
    RecorderRig rig;
    rig.Type("abc\r");
    rig.recorder->Finish();
    EXPECT_EQ(rig.file, "");
    rig.createOk = false;
    EXPECT_FALSE(rig.recorder->Start("X.SCR", kStamp));
    EXPECT_FALSE(rig.recorder->Recording());
    rig.createOk = true;
    ASSERT_TRUE(rig.recorder->Start("X.SCR", kStamp));
    // Switched only after Start, because the header goes through the same append. The failure
    // therefore comes from the typed line, and that alone has to end the recording.
    rig.appendOk = false;
    rig.Type("a\r");
    EXPECT_FALSE(rig.recorder->Recording());
}

// A typed log-on recorded, then played back against the same prompts: the password
// comes from the entry, never from the file.
TEST(RecorderTest, ARecordedLogOnPlaysBack) {
    RecorderRig rig;
    ASSERT_TRUE(rig.recorder->Start("LOGON.SCR", kStamp));
    rig.Receive("FIRST name: ");
    rig.Type("Ann\r");
    rig.Receive("Password: ");
    rig.Type("sesame\r");
    rig.recorder->Finish();
    EXPECT_EQ(rig.file.find("sesame"), std::string::npos) << rig.file;

    // Playback gets a history of its own, so prompts left from the recording cannot satisfy a
    // wait. The lambdas hold references to these locals, which is why they are declared before the
    // interpreter.
    serial::ReceiveHistory history;
    std::string sent;
    uint32_t tick = 0;
    ScriptServices s;
    s.now = [&] { return tick; };
    // The bar marks where one send ends, so the final comparison also checks how the text was
    // divided into calls.
    s.sendText = [&](std::string_view t) { sent += std::string(t) + "|"; };
    s.historyContains = [&](std::string_view t) { return history.Find(t) >= 0; };
    s.resetHistory = [&] { history.Reset(); };
    Interpreter interp(rig.Record(), s);
    ASSERT_TRUE(interp.StartScript("LOGON.SCR", rig.file));
    // Each round is one recorded exchange: a step reaches the wait, the prompt arrives byte by
    // byte, and the next step sends the reply. The byte enters the history before the watcher is
    // told of it, so a search made from the watcher already finds it.
    for (const char* prompt : {"FIRST name: ", "Password: "}) {
        interp.ScriptStep();
        ASSERT_TRUE(interp.WaitingForText());
        for (const char* c = prompt; *c; ++c) {
            history.Append(static_cast<uint8_t>(*c));
            interp.WaitStrWatcher(static_cast<uint8_t>(*c));
        }
        interp.ScriptStep();
        ++tick;
    }
    // After both replies only <EndS> is left, so one more step must stop the script.
    interp.ScriptStep();
    EXPECT_FALSE(interp.ScriptRunning());
    EXPECT_EQ(sent, "Ann^M|sesame^M|");
}

TEST(RecorderFileTest, TheFileIsTheOwnersOnlyAndAppended) {
    ov::test::TempDir dir("ov-recorder-");
    const std::string path = (std::filesystem::path(dir.Path()) / "REC.SCR").string();
    // The file starts with old text and full permissions, so CreateRecorderFile has to both empty
    // it and narrow its mode. A fresh file would prove neither.
    std::ofstream(path) << "old text";
    std::filesystem::permissions(path, std::filesystem::perms::all);
    ASSERT_TRUE(CreateRecorderFile(path));
    ASSERT_TRUE(AppendRecorderText(path, "one\r\n"));
    ASSERT_TRUE(AppendRecorderText(path, "two\r\n"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask removes the file type bits that st_mode also carries, leaving the permissions to
    // compare with read and write for the owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\r\ntwo\r\n");
    // The directory "none" was never made, so the file cannot be opened and the append must report
    // false.
    EXPECT_FALSE(
        AppendRecorderText((std::filesystem::path(dir.Path()) / "none" / "X.SCR").string(), "x"));
}

}  // namespace
}  // namespace ov::script
