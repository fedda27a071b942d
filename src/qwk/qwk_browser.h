#pragma once
// The state of the area and message browser, without its window: the area list (the
// reply area, the personal area when it has messages, then every conference), the
// choice between picking an area and reading one, moving between messages, and the
// texts the window shows or writes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qwk/qwk_packet.h"

namespace ov::qwk {

struct AreaEntry {
    int number = 0;  // kReplyArea, kPersonalArea or a conference number
    std::string name;
    int count = 0;  // index entries when the list was built
};

enum class LineColour { Text, Quote, Banner, Rule, Origin };

// The colour of a message line, from its first 16 characters, later rules winning:
// ">" anywhere, "-=-=-=-", "---", "* Origin".
LineColour ColourOfLine(std::string_view line);

// The file name Write to file proposes: the subject's first 8 characters in upper
// case, every character outside "@" .. "Z" replaced by "_".
std::string SuggestedFileName(std::string_view subject);

// MSG.TMP for a reply: each line as ">" + line + CR LF, then one more CR LF.
std::string QuotedReply(const std::vector<std::string>& lines);

// What Write to file appends: CR LF, every line with CR LF, a final CR LF.
std::string WrittenText(const std::vector<std::string>& lines);

// The area list entry as drawn: "**" for the personal area, "##" for the replies.
std::string AreaNumberText(int number);

class QwkBrowser;

// The header fields a new reply starts with.
struct ComposeFields {
    std::string to;
    std::string subject;
    int conference = 0;
    std::optional<long> answered{};
};
// A reply to the shown message: To its From, its subject, its number as the
// reference, its own conference (the personal and reply areas hold messages of
// several). A new message: To and Subject empty, the current area's conference.
ComposeFields ReplyFieldsFor(const QwkBrowser& browser);
ComposeFields NewMessageFieldsFor(const QwkBrowser& browser);

// The editor or speller command for MSG.TMP: the program text split into words, the
// file as one more whole argument.
std::vector<std::string> EditorCommand(std::string_view program, const std::string& file);

class QwkBrowser {
public:
    explicit QwkBrowser(QwkSession& session) : m_session(session) {}

    // Builds the area list from the loaded packet and pre-selects the first area with
    // messages (none: the browser waits with no area). Returns false without a packet.
    bool Start();

    const std::vector<AreaEntry>& Areas() const { return m_areas; }
    // The list index the area list shows as selected (-1: none).
    int SelectedIndex() const { return m_selected; }
    void Preselect(int index);
    // True while an area is being chosen (only Select Area, Next Area and Close work).
    bool Choosing() const { return m_choosing; }
    bool HasArea() const { return m_hasArea; }

    // Makes the selected entry the current area and shows its current message.
    // Returns true when a new message should be composed (Enter Msg was pressed).
    bool SelectArea();
    // The next area after the current list index with messages, wrapping to the start.
    int NextAreaIndex() const;
    // Next Area: the position is remembered, the next area is pre-selected, and the
    // browser goes back to choosing.
    void NextArea();
    // Enter Msg: choose an area, then compose.
    void EnterMessage();
    // ">>": the next message, or Next Area after the last one. True when one is shown.
    bool Next();
    // "<<": the previous message. True when one is shown.
    bool Previous();
    // Reads the current message; false when the area has none.
    bool ShowCurrent();

    int CurrentArea() const { return m_area; }
    void SetCurrentArea(int conference) { m_area = conference; }
    int Count() const { return m_count; }
    int Position() const { return m_session.reader.Position(); }
    // "3  of  12"
    std::string PositionText() const;
    bool Showing() const { return m_showing; }
    const std::vector<std::string>& Lines() const;
    QwkHeader Header() const { return m_session.reader.Header(); }
    // Adds one to the reply area's count after a reply was saved.
    void ReplyAdded();
    // Remembers the position of the current area (before Reply, Next Area, closing).
    void SaveLastRead();

    QwkSession& Session() { return m_session; }

private:
    QwkSession& m_session;
    std::vector<AreaEntry> m_areas;
    int m_selected = -1;
    int m_listIndex = -1;  // the entry of the current area
    int m_area = 0;
    int m_count = 0;
    bool m_choosing = true;
    bool m_hasArea = false;
    bool m_showing = false;
    bool m_composeAfterSelection = false;
};

}  // namespace ov::qwk
