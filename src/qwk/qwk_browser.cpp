/*
 * Keeps the browser's place in a loaded packet and builds the texts for showing, saving and
 * answering messages. Start fills the area list, then the browser alternates between choosing and
 * reading: SelectArea loads an index and shows a message, while NextArea, EnterMessage and running
 * past the last message return to choosing. The reader in the session holds the position and the
 * current message, so m_area and m_count have to match the index it last loaded. Position changes
 * are followed by ShowCurrent to refresh the message.
 */
#include "qwk/qwk_browser.h"

#include <cctype>

#include "qwk/qwk_files.h"

namespace ov::qwk {

LineColour ColourOfLine(std::string_view line) {
    // A mark counts only if it lies wholly inside these 16 characters: "* Origin" is 8 long, so it
    // must start at index 0 to 8. A shorter or empty line is no problem for substr.
    std::string_view head = line.substr(0, 16);
    LineColour colour = LineColour::Text;
    if (head.find('>') != std::string_view::npos) colour = LineColour::Quote;
    if (head.find("-=-=-=-") != std::string_view::npos) colour = LineColour::Banner;
    if (head.find("---") != std::string_view::npos) colour = LineColour::Rule;
    if (head.find("* Origin") != std::string_view::npos) colour = LineColour::Origin;
    return colour;
}

std::string SuggestedFileName(std::string_view subject) {
    std::string name;
    for (char c : subject.substr(0, 8)) {
        char u = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // "Re: Test" gives "RE__TEST" and "v1.2" gives "V___", as digits fall outside the range
        // too. An empty subject gives an empty name.
        name += (u >= 0x40 && u <= 0x5A) ? u : '_';
    }
    return name;
}

std::string QuotedReply(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += ">" + line + "\r\n";
    return text + "\r\n";
}

std::string WrittenText(const std::vector<std::string>& lines) {
    std::string text = "\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    return text + "\r\n";
}

std::string AreaNumberText(int number) {
    if (number == kPersonalArea) return "**";
    if (number == kReplyArea) return "##";
    return std::to_string(number);
}

ComposeFields ReplyFieldsFor(const QwkBrowser& b) {
    ComposeFields f;
    QwkHeader h = b.Header();
    f.to = h.from;
    f.subject = h.subject;
    f.answered = DecimalField(h.number);
    // A negative area number is no conference to post to, so the conference then comes from the
    // message header.
    f.conference = b.CurrentArea() >= 0 ? b.CurrentArea() : HeaderConference(h);
    return f;
}

ComposeFields NewMessageFieldsFor(const QwkBrowser& b) {
    ComposeFields f;
    f.conference = b.CurrentArea() >= 0 ? b.CurrentArea() : HeaderConference(b.Header());
    return f;
}

std::vector<std::string> EditorCommand(std::string_view program, const std::string& file) {
    std::vector<std::string> argv = SplitWords(program);
    // Added after the split, so a path containing spaces stays one argument.
    argv.push_back(file);
    return argv;
}

bool QwkBrowser::Start() {
    // State is reset before the packet check, so a failed start leaves an empty list, not the
    // areas of an earlier packet.
    m_areas.clear();
    m_selected = m_listIndex = -1;
    m_choosing = true;
    m_hasArea = m_showing = m_composeAfterSelection = false;
    if (!m_session.loaded) return false;
    QwkReader& r = m_session.reader;
    // The reply area must stay first, even with no entries: ReplyAdded looks for it only at the
    // front.
    m_areas.push_back({kReplyArea, "Reply/Entered Messages", r.CountIndexEntries(kReplyArea)});
    int personal = r.CountIndexEntries(kPersonalArea);
    if (personal > 0) m_areas.push_back({kPersonalArea, "Personal Messages", personal});
    for (const Conference& c : r.Control().conferences)
        m_areas.push_back({c.number, c.name, r.CountIndexEntries(c.number)});
    for (size_t i = 0; i < m_areas.size(); ++i) {
        if (m_areas[i].count > 0) {
            m_selected = static_cast<int>(i);
            break;
        }
    }
    if (m_selected >= 0) {
        // The first area's index is loaded; the user still confirms it.
        m_area = m_areas[static_cast<size_t>(m_selected)].number;
        // m_hasArea stays false although the index is loaded, so SaveLastRead writes nothing until
        // SelectArea confirms the area.
        m_count = r.LoadConferenceIndex(m_area);
        m_listIndex = m_selected;
    }
    return true;
}

void QwkBrowser::Preselect(int index) {
    // Other values are ignored, which keeps m_selected fit for indexing m_areas; -1 clears the
    // selection.
    if (index >= -1 && index < static_cast<int>(m_areas.size())) m_selected = index;
}

bool QwkBrowser::SelectArea() {
    if (m_selected < 0) return false;
    m_listIndex = m_selected;
    m_area = m_areas[static_cast<size_t>(m_selected)].number;
    m_count = m_session.reader.LoadConferenceIndex(m_area);
    m_choosing = false;
    m_hasArea = true;
    // Read and cleared in one go, so one Enter Msg leads to one composition. The result says
    // nothing about whether a message could be shown.
    bool compose = m_composeAfterSelection;
    m_composeAfterSelection = false;
    ShowCurrent();
    return compose;
}

int QwkBrowser::NextAreaIndex() const {
    int n = static_cast<int>(m_areas.size());
    if (n == 0) return -1;
    int from = m_listIndex < 0 ? -1 : m_listIndex;
    // With 4 areas and the current index 2 the order is 3, 0, 1, 2, so the current area comes last
    // and is found again if it alone has messages. With no current area the search starts at 0. If
    // all are empty, index 0 is returned.
    for (int step = 1; step <= n; ++step) {
        int i = (from + step) % n;
        if (m_areas[static_cast<size_t>(i)].count > 0) return i;
    }
    return 0;
}

void QwkBrowser::SaveLastRead() {
    if (m_hasArea) m_session.reader.SaveLastRead(m_area);
}

void QwkBrowser::NextArea() {
    SaveLastRead();
    // Only the selection moves; m_area and m_listIndex keep the old area until SelectArea.
    m_selected = NextAreaIndex();
    m_choosing = true;
}

void QwkBrowser::EnterMessage() {
    SaveLastRead();
    m_choosing = true;
    m_composeAfterSelection = true;
}

bool QwkBrowser::ShowCurrent() {
    QwkReader& r = m_session.reader;
    // The order of the tests matters: the reader is asked for a message only when the position
    // lies inside the index.
    m_showing = m_count > 0 && r.Position() < m_count && r.ReadQwkMessage();
    return m_showing;
}

bool QwkBrowser::Next() {
    QwkReader& r = m_session.reader;
    if (r.Position() < m_count) r.SetPosition(r.Position() + 1);
    if (r.Position() < m_count && ShowCurrent()) return true;
    // Past the last message: stay on it and offer the next area.
    if (m_count > 0) r.SetPosition(m_count - 1);
    NextArea();
    return false;
}

bool QwkBrowser::Previous() {
    QwkReader& r = m_session.reader;
    if (m_count <= 0 || r.Position() <= 0) return false;
    r.SetPosition(r.Position() - 1);
    return ShowCurrent();
}

std::string QwkBrowser::PositionText() const {
    // Positions count from 0 and the text from 1: position 2 of 12 reads "3  of  12".
    return std::to_string(Position() + 1) + "  of  " + std::to_string(m_count);
}

const std::vector<std::string>& QwkBrowser::Lines() const {
    // Static, because a reference is returned and must stay valid after the call.
    static const std::vector<std::string> kNone;
    return m_showing ? m_session.reader.Lines() : kNone;
}

void QwkBrowser::ReplyAdded() {
    if (!m_areas.empty() && m_areas.front().number == kReplyArea) ++m_areas.front().count;
    // The list count is simply raised, but m_count must follow the reader's index, so that is
    // reloaded when the reply area is open.
    if (m_area == kReplyArea) m_count = m_session.reader.LoadConferenceIndex(kReplyArea);
}

}  // namespace ov::qwk
