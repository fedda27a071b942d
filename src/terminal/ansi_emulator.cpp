#include "terminal/ansi_emulator.h"

#include <algorithm>
#include <cstdio>

namespace ov::terminal {

namespace {

bool IsDigit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

// 0x3A and 0x3C..0x3F: private markers and sub-parameter separators; 0x20..0x2F:
// intermediate bytes. Sequences carrying them are for modes and features this
// terminal does not have, so they are swallowed whole.
bool IsIgnoredParameterByte(uint8_t ch) {
    return ch == ':' || (ch >= '<' && ch <= '?') || (ch >= 0x20 && ch <= 0x2F);
}

}  // namespace

uint8_t AnsiEmulator::EmulateChar(uint8_t ch, TerminalScreen& screen) {
    using Phase = EscapeState::Phase;
    if (ch == 27) {
        m_state = EscapeState{};
        m_state.phase = Phase::Escape;
        return 0;
    }
    if (m_state.phase == Phase::Idle) return ch;
    if (ch == '[') {
        // The bracket is optional after ESC, and repeated brackets are ignored.
        m_state.phase = Phase::Sequence;
        return 0;
    }
    if (m_state.intermediate && ch >= 0x30 && ch <= 0x7E) {
        // After an intermediate byte (ESC ( B, ESC ) 0, CSI ... SP q) any byte from
        // 0x30 on is the final one.
        m_state = EscapeState{};
        return 0;
    }
    if (IsDigit(ch) || ch == ';') {
        m_state.phase = Phase::Sequence;
        Collect(ch);
        return 0;
    }
    if (IsIgnoredParameterByte(ch)) {
        m_state.phase = Phase::Sequence;
        m_state.ignored = true;
        if (ch <= 0x2F) m_state.intermediate = true;
        return 0;
    }
    bool acted = ch >= 0x40 && ch <= 0x7E && (m_state.ignored || Act(ch, screen));
    m_state = EscapeState{};
    // An unknown final byte abandons the sequence and is drawn.
    return acted ? 0 : ch;
}

void AnsiEmulator::Collect(uint8_t ch) {
    EscapeState& s = m_state;
    if (ch == ';') {
        s.firstDone = true;
        s.inNumber = false;
        return;
    }
    int digit = ch - '0';
    int index;
    if (!s.firstDone) {
        index = 0;
    } else if (s.inNumber) {
        index = s.extra;
    } else {
        // A digit after semicolons starts the next parameter; empty ones are skipped.
        s.inNumber = true;
        if (s.extra + 1 >= EscapeState::kMaxParameters) {
            s.extra = EscapeState::kMaxParameters;  // marks the rest as dropped
            return;
        }
        index = ++s.extra;
    }
    if (index >= EscapeState::kMaxParameters) return;
    s.p[index] =
        static_cast<uint16_t>(std::min(s.p[index] * 10 + digit, EscapeState::kMaxParameter));
}

bool AnsiEmulator::Act(uint8_t final, TerminalScreen& screen) {
    // A 17th parameter sets extra past the table; the first 16 stay usable.
    m_state.extra = std::min<uint8_t>(m_state.extra, EscapeState::kMaxParameters - 1);
    int p1 = Param(0);
    switch (final) {
        case 'A':
            screen.CursorUp(MoveCount());
            break;
        case 'B':
            screen.CursorDown(MoveCount());
            break;
        case 'C':
            screen.CursorRight(MoveCount());
            break;
        case 'D':
            screen.CursorLeft(MoveCount());
            break;
        case 'H':
        case 'f':
            screen.SetCursor(std::max(Param(1), 1) - 1, std::max(p1, 1) - 1);
            break;
        case 's':
            m_savedColumn = std::min(screen.CursorColumn(), screen.ColumnCount() - 1);
            m_savedRow = screen.CursorRow();
            break;
        case 'u':
            // Each half of the saved place is used only when it lies on this screen.
            screen.SetCursor(
                m_savedColumn < screen.ColumnCount() ? m_savedColumn : screen.CursorColumn(),
                m_savedRow < screen.RowCount() ? m_savedRow : screen.CursorRow());
            break;
        case 'n':
            if (p1 == 5 || p1 == 6) ReportCursor(screen);
            break;
        case 'J':
            // Clearing the whole screen also homes the cursor, as PC terminals do.
            if (p1 == 2)
                screen.ClearScreen();
            else
                screen.EraseInDisplay(p1);
            break;
        case 'K':
            screen.EraseInLine(p1);
            break;
        case 'm':
            SelectGraphicRendition();
            ApplyColours(screen);
            break;
        case 'L':
            screen.InsertLines(p1);
            break;
        case 'M':
            screen.DeleteLines(p1);
            break;
        case '@':
            screen.InsertChars(p1);
            break;
        case 'P':
            screen.DeleteChars(p1);
            break;
        case 'r':
            screen.SetScrollRegion(std::max(p1, 1) - 1,
                                   (Param(1) == 0 ? screen.RowCount() : Param(1)) - 1);
            break;
        default:
            return false;
    }
    return true;
}

void AnsiEmulator::SelectGraphicRendition() {
    for (int i = 0; i <= m_state.extra; ++i) {
        int v = m_state.p[i];
        switch (v) {
            case 0:
                m_foreground = 7;
                m_background = 0;
                m_bold = m_blink = m_reverse = false;
                break;
            case 1:
                m_bold = true;
                break;
            case 2:
            case 22:
                m_bold = false;
                break;
            case 5:
                m_blink = true;
                break;
            case 25:
                m_blink = false;
                break;
            case 7:
                m_reverse = true;
                break;
            case 27:
                m_reverse = false;
                break;
            case 39:
                m_foreground = 7;
                break;
            case 49:
                m_background = 0;
                break;
            default:
                if (v >= 30 && v <= 37) m_foreground = v - 30;
                if (v >= 40 && v <= 47) m_background = v - 40;
                break;
        }
    }
}

void AnsiEmulator::ApplyColours(TerminalScreen& screen) const {
    // Reverse video swaps the two indexes; bold keeps brightening what is drawn in
    // the foreground.
    int fg = m_reverse ? m_background : m_foreground;
    int bg = m_reverse ? m_foreground : m_background;
    screen.SetAttribute(attribute::Make(fg, bg, m_bold, m_blink));
}

void AnsiEmulator::ReportCursor(const TerminalScreen& screen) const {
    if (!m_reply) return;
    char text[32];
    int column = std::min(screen.CursorColumn(), screen.ColumnCount() - 1);
    int n = std::snprintf(text, sizeof text, "\x1b[%d;%dR", screen.CursorRow() + 1, column + 1);
    for (int i = 0; i < n; ++i) m_reply(static_cast<uint8_t>(text[i]));
}

void AnsiEmulator::SetTerminalColours(int backgroundIndex, int foregroundIndex,
                                      TerminalScreen& screen) {
    m_background = backgroundIndex & 7;
    m_foreground = foregroundIndex & 7;
    m_bold = false;
    m_reverse = false;
    ApplyColours(screen);
}

void AnsiEmulator::SetBackgroundIndex(int index, TerminalScreen& screen) {
    m_background = index & 7;
    ApplyColours(screen);
}

void AnsiEmulator::SetForegroundIndex(int index, TerminalScreen& screen) {
    m_foreground = index & 7;
    ApplyColours(screen);
}

}  // namespace ov::terminal
