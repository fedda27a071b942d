// The trigger tables on the line as the program runs them: each read's bytes go
// through the receive history, the auto-login matcher (while armed) and the
// auto-engage matcher, then a main-loop turn runs what became pending. Every case
// is read in chunks of every size; what ran must not depend on how the data was split.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/shared_corpus.h"
#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "platform/installed.h"
#include "script/caret_text.h"
#include "script/triggers.h"
#include "serial/receive_history.h"
#include "session/main_loop.h"
#include "session/run_state.h"

namespace ov::script {
namespace {

namespace fld = config::fld;
using config::Prm;
using namespace std::string_literals;

// One action that ran, with the place in the input at which it ran. Comparing both members catches
// an action that runs at the wrong read as well as a wrong text.
struct Reply {
    size_t afterByte;  // the last byte of the read whose turn ran it
    std::string text;
    bool operator==(const Reply&) const = default;
};

// GoogleTest prints the values through this when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Reply& r) {
    return os << "{" << r.afterByte << ", \"" << r.text << "\"}";
}

// Drives the matchers and the main-loop turn on the shared record. Receive starts a fresh
// connection, feeds each byte to the history and then to the matchers, and calls RunActivitySteps
// after each read. The runMacro hook turns what would have run into an entry of `runs`.
class TriggerLine : public ::testing::Test {
protected:
    void SetUp() override {
        // The record and the references are not members of the fixture, so whatever an earlier
        // test left in them has to be wiped here.
        Prm().Clear();
        config::FillDefaultValues(Prm(), "/nonexistent/");
        config::Refs() = config::RecordReferences{};
        // Only notes the text. It reads m_readEnd at the time of the call, so Receive must set
        // that before the turn.
        session::Hooks().runMacro = [this](const std::string& text) {
            runs.push_back({m_readEnd, text});
        };
        // Looks m_triggers up when called, not now: it is still null here, and Connect replaces it
        // for every run.
        session::Hooks().autoLoginReplyTaken = [this] { m_triggers->LoginReplyTaken(); };
    }

    // A new connection from the directory, as the dialer leaves the record.
    void Connect() {
        // Armed, with nothing pending and neither name nor password sent. A flag left from the
        // previous chunk size would suppress or repeat a reply.
        Prm().SetByte(fld::kAutoLoginArmed, 1);
        Prm().SetByte(fld::kAutoLoginReplyPending, 0);
        Prm().SetByte(fld::kAutoLoginNameSent, 0);
        Prm().SetByte(fld::kAutoLoginPasswordSent, 0);
        Prm().SetByte(fld::kAutoEngagePending, 0);
        m_history.Reset();
        // A new object, so no matching state from the previous connection carries over.
        m_triggers = std::make_unique<Triggers>(Prm(), config::Refs());
        runs.clear();
    }

    // Reads bytes chunk by chunk, with a main-loop turn after each read.
    std::vector<Reply> Receive(const std::string& bytes, size_t chunk) {
        // Connecting here gives every chunk size the same start. The chunk must be at least 1, or
        // the loop below would never advance.
        Connect();
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            // The last read may be shorter: ten bytes in chunks of four are read up to index 3, 7
            // and 9.
            const size_t end = std::min(bytes.size(), at + chunk);
            for (size_t i = at; i < end; ++i) {
                const auto byte = static_cast<uint8_t>(bytes[i]);
                // The byte goes in first because the matchers get it together with a history that
                // already ends with it. The view is made anew for each byte, as its length has
                // changed.
                m_history.Append(byte);
                const std::string_view h(m_history.Text(), static_cast<size_t>(m_history.Length()));
                // Tested for every byte rather than once per read, so the matcher is left out as
                // soon as the flag is no longer 1.
                if (Prm().Byte(fld::kAutoLoginArmed) == 1) m_triggers->MatchAutoLogin(byte, h);
                m_triggers->MatchAutoEngage(byte, h, false);
            }
            // Set before the turn because the hook copies it into the reply.
            m_readEnd = end - 1;
            session::RunActivitySteps();
            // A turn whose follow-up left another reply pending runs it next turn.
            while (Prm().Byte(fld::kAutoLoginReplyPending) == 1) session::RunActivitySteps();
        }
        return runs;
    }

    // Binary mode keeps CR, ESC and the other control bytes as they are. A file that cannot be
    // opened gives an empty string.
    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // The order of these members matters. The state and the hooks come before the installers that
    // refer to them, so they are in place when SetUp runs and are destroyed only after the
    // installers are gone.
    session::RunState m_state;
    session::ActivityHooks m_hooks;
    platform::ScopedInstall<session::RunState> m_stateInstalled{m_state};
    platform::ScopedInstall<session::ActivityHooks> m_hooksInstalled{m_hooks};
    serial::ReceiveHistory m_history;
    std::unique_ptr<Triggers> m_triggers;
    size_t m_readEnd = 0;
    std::vector<Reply> runs;
};

// The read that completes the trigger is the one whose turn runs the action.
size_t ReadEndFor(size_t lastByte, size_t chunk, size_t total) {
    // Rounds up to the end of the read that holds the byte. Byte 8 in chunks of 4 lies in the
    // third read, so the result is 3 * 4 - 1 = 11; if there are only ten bytes, it is 9.
    return std::min(total, (lastByte / chunk + 1) * chunk) - 1;
}

TEST_F(TriggerLine, ZmodemDownloadEngagesOnceOnTheSendersOpeningHeader) {
    OV_SHARED_OR_SKIP(dir, "corpus/transfers/lrzsz-sessions");
    const std::string sz = ReadFile(dir / "zmodem_default.s2r.bin");
    const std::string rz = ReadFile(dir / "zmodem_default.r2s.bin");
    // Confirms that the recording opens as the loop below assumes: nine bytes, with the final '0'
    // of the header at index 8.
    ASSERT_EQ(sz.substr(0, 9),
              "rz\r**\x18"
              "B00");
    for (size_t chunk = 1; chunk <= sz.size(); ++chunk) {
        // sz's ZRQINIT ends at its byte 8; nothing later in the session looks like one.
        EXPECT_EQ(Receive(sz, chunk),
                  (std::vector<Reply>{{ReadEndFor(8, chunk, sz.size()), "<RecvZmo>"}}))
            << "chunk " << chunk;
    }
    for (size_t chunk = 1; chunk <= rz.size(); ++chunk)
        EXPECT_TRUE(Receive(rz, chunk).empty()) << "rz's B01 headers, chunk " << chunk;
}

TEST_F(TriggerLine, ColouredPromptsMatchOnlyTheTextAfterTheLastEscape) {
    OV_SHARED_OR_SKIP(file, "corpus/ansi/bbs-menus/LOGIN.ANS");
    const std::string ans = ReadFile(file);
    const size_t user = ans.find("username");
    const size_t pass = ans.find("password");
    ASSERT_NE(user, std::string::npos);
    // The seven bytes before the word are a colour change, so "36m" stands directly before
    // "username" in the raw history. The trigger "36musername" below relies on that.
    ASSERT_EQ(ans.substr(user - 7, 7), "\x1b[0;36m");
    for (size_t chunk = 1; chunk <= ans.size(); ++chunk) {
        // The defaults: "Password" and "PASSWORD" are case-sensitive, the screen's
        // lower-case prompts match no entry.
        Prm().Clear();
        // The second half of each pass changes three prompts and Connect does not restore them, so
        // the defaults are filled in again first.
        config::FillDefaultValues(Prm(), "/nonexistent/");
        EXPECT_TRUE(Receive(ans, chunk).empty()) << "chunk " << chunk;

        // The raw history does contain this text, but it begins inside the escape sequence. If
        // matching did not start after the sequence, entry 0 would win over entry 1 and the reply
        // would differ.
        Prm().SetText(fld::kAutoLoginPrompts[0], "36musername");  // inside the colour code
        Prm().SetText(fld::kAutoLoginPrompts[1], "username");
        Prm().SetText(fld::kAutoLoginPrompts[9], "password");
        const size_t end = ans.size();
        // Both words have eight letters, so each one is complete at its start plus 7.
        EXPECT_EQ(Receive(ans, chunk),
                  (std::vector<Reply>{
                      {ReadEndFor(user + 7, chunk, end), Prm().Text(fld::kAutoLoginReplies[1])},
                      {ReadEndFor(pass + 7, chunk, end), Prm().Text(fld::kAutoLoginReplies[9])}}))
            << "chunk " << chunk;
    }
}

// Only prompts are changed. The reply stays the default one of that entry, so the entry number
// decides which text is expected in `ran`.
struct LoginCase {
    const char* name = "";
    std::vector<std::pair<int, std::string>> prompts = {};  // entries changed from the defaults
    std::string received = {};
    std::vector<std::string> ran = {};
};

TEST_F(TriggerLine, PromptsAreAnsweredOnceInTheOrderTheyCame) {
    const std::string name = "<SendStr>[USER_NAME]^MY^M";
    const std::string pwd = "<SendStr>[PHO_PWD]^M";
    // With "Password" and "Password:" both set, small chunks answer at the 'd' and then see the
    // colon complete the second entry; that must not send the password again. "Keyword:" completes
    // entries 2 and 10 on the same colon, and the reply of entry 2 is expected. Auto-login disarms
    // only once both name and password are sent, so a second password prompt before the name is
    // answered again.
    const std::vector<LoginCase> cases = {
        {.name = "name then password, possibly in one read",
         .received = "Welcome\r\nFIRST name: Password: ",
         .ran = {name, pwd}},
        {.name = "\"Password\" completes first; \"Password:\" answers the same prompt",
         .prompts = {{9, "Password:"}, {12, "Password"}},
         .received = "Password:",
         .ran = {pwd}},
        {.name = "a prompt without its colon is still answered",
         .prompts = {{9, "Password:"}, {12, "Password"}},
         .received = "Password",
         .ran = {pwd}},
        {.name = "case counts", .received = "password: PASSWORD", .ran = {pwd}},
        {.name = "two entries with one last character: the lower one wins",
         .prompts = {{2, "word:"}, {10, "yword:"}},
         .received = "Keyword:",
         .ran = {"<SendStr>CIS^M"}},
        {.name = "both sent: auto-login disarms, later prompts are not answered",
         .received = "FIRST name: Password: FIRST name: Password: ",
         .ran = {name, pwd}},
        {.name = "a prompt shown twice before the name is answered twice",
         .received = "Password: Password: FIRST name: ",
         .ran = {pwd, pwd, name}},
        {.name = "a prompt inside a colour change does not match",
         .received = "Pass\x1b[1mword:",
         .ran = {}},
        {.name = "a trigger holding ESC is compared byte for byte",
         .prompts = {{3, "\x1b[1mgo:"}},
         .received = "\x1b[0m\x1b[1mgo:",
         .ran = {"<SendStr>[USER_NAME]^MY^M"}},
    };
    for (const LoginCase& c : cases) {
        for (size_t chunk = 1; chunk <= c.received.size(); ++chunk) {
            // Prompts changed by the case before would otherwise still be set.
            Prm().Clear();
            config::FillDefaultValues(Prm(), "/nonexistent/");
            for (const auto& [entry, prompt] : c.prompts)
                Prm().SetText(fld::kAutoLoginPrompts[static_cast<uint32_t>(entry)], prompt);
            std::vector<std::string> ran;
            // Only the texts and their order are compared here, since where a reply runs depends
            // on the chunk size.
            for (const Reply& r : Receive(c.received, chunk)) ran.push_back(r.text);
            EXPECT_EQ(ran, c.ran) << c.name << ", chunk " << chunk;
        }
    }
}

TEST_F(TriggerLine, ActionPendingOrTransferRunningTakesNoFurtherMatch) {
    Connect();
    // Split in two because a hex escape takes every hex digit that follows: "\x18B00" would be
    // read as one character.
    const std::string header =
        "\x18"
        "B00";
    // The trigger is completed in full, but with the last argument true for a running transfer, so
    // nothing may become pending.
    for (char ch : header) {
        m_history.Append(static_cast<uint8_t>(ch));
        m_triggers->MatchAutoEngage(static_cast<uint8_t>(ch),
                                    {m_history.Text(), static_cast<size_t>(m_history.Length())},
                                    true);
    }
    EXPECT_EQ(Prm().Byte(fld::kAutoEngagePending), 0);
    Prm().SetText(fld::kAutoEngageActions[1], "second");
    // Entry 1 is made pending by hand, flag and reference together. The call below then completes
    // the default trigger of entry 0 with no transfer running; if it were accepted, the reference
    // would change from 1 to 0.
    Prm().SetByte(fld::kAutoEngagePending, 1);
    config::Refs().pendingAutoEngageEntry = 1;
    m_triggers->MatchAutoEngage('0',
                                {"\x18"
                                 "B00",
                                 4},
                                false);
    EXPECT_EQ(config::Refs().pendingAutoEngageEntry, 1);
}

TEST(TriggerText, PlainTextStartsAfterTheLastSequence) {
    struct Case {
        std::string history;
        size_t start;
    };
    // The result is an index into the history. In "ab\x1b[0;36mname" the sequence fills 2 to 8, so
    // the text starts at 9. Without its final letter the sequence is still open and the result is
    // the length, 8, meaning there is no plain text yet. A CAN inside a sequence breaks it off and
    // counts as text itself, because a Zmodem header begins with it.
    const Case cases[] = {
        {.history = "plain", .start = 0},
        {.history = "ab\x1b[0;36mname", .start = 9},
        {.history = "ab\x1b[0;36", .start = 8},  // still open
        {.history = "\x1b"
                    "7x",
         .start = 2},  // two-byte sequence
        {.history = "\x1b[1;3\x18"
                    "B00",
         .start = 5},  // CAN cancels, is text
        {.history = "\x1b[1m\x1b[0mx\x1b[33mPass", .start = 14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PlainTextStart(c.history), c.start) << c.history;
    }
}

// The action is read as commands, so RunProg inside the argument of <SendStr> does not count.
// Names match in any case, the blank before the next command is not part of the program, and
// <Shell> is reported as "$SHELL".
TEST(TriggerText, ActionsThatStartAProgramAreKnown) {
    EXPECT_TRUE(ProgramsInAction("<RecvZmo>").empty());
    EXPECT_TRUE(ProgramsInAction("<SendStr>RunProg^M").empty());
    EXPECT_EQ(ProgramsInAction("<RunProg>HSLINK.EXE"), std::vector<std::string>{"HSLINK.EXE"});
    EXPECT_EQ(ProgramsInAction("<SendStr>x <runprog>mpt -r <Shell>"),
              (std::vector<std::string>{"mpt -r", "$SHELL"}));
}

TEST(CaretText, RawToCaretToRawIsTheIdentity) {
    // Every pair of non-NUL bytes, so a caret before any byte is covered too.
    for (int a = 1; a < 256; ++a) {
        // Pairs are needed because a caret takes its meaning from the byte after it: a raw '^'
        // followed by 'X' must come back as those two characters and not as the single byte 0x18.
        // NUL is left out of both loops.
        for (int b = 1; b < 256; ++b) {
            const std::string raw{static_cast<char>(a), static_cast<char>(b)};
            ASSERT_EQ(RawFromCaret(CaretFromRaw(raw)), raw) << a << " " << b;
        }
    }
    // Each of these control bytes takes two characters in caret form, so the text is twice the
    // limit on the way and must not be cut before it is converted back.
    const std::string longest(kTriggerTextLimit, '\x18');
    EXPECT_EQ(RawFromCaret(CaretFromRaw(longest)), longest);
}

TEST(CaretText, TypedNotation) {
    struct Case {
        std::string caret;
        std::string raw;
    };
    // The letter after the caret may be in either case: 'X' is 0x58, less 0x40 gives 0x18.
    // "^^^[^?" is read in pairs as 0x1e, 0x1b and 0x7f. A caret before '!' or '1', or at the end,
    // stands for itself. Text over the limit is cut.
    const Case cases[] = {
        {.caret = "^XB00",
         .raw = "\x18"
                "B00"},
        {.caret = "^xB00",
         .raw = "\x18"
                "B00"},
        {.caret = "HS*^B", .raw = "HS*\x02"},
        {.caret = "MPt ^V^H", .raw = "MPt \x16\x08"},
        {.caret = "^^^[^?", .raw = "\x1e\x1b\x7f"},
        {.caret = "^!^1^", .raw = "^^1^"},
        {.caret = std::string(30, 'a'), .raw = std::string(kTriggerTextLimit, 'a')},
    };
    for (const Case& c : cases) EXPECT_EQ(RawFromCaret(c.caret), c.raw) << c.caret;
    // Control bytes are written back with an upper-case letter, even though lower case is accepted
    // when reading.
    EXPECT_EQ(CaretFromRaw("\x18"
                           "B00"),
              "^XB00");
}

}  // namespace
}  // namespace ov::script
