#pragma once
// The ANSI emulator: watches the characters on their way to the screen, swallows
// escape sequences and acts on them (cursor moves, erasing, colours, lines and
// characters inserted or deleted, the scrolling region) and answers the host's
// cursor-position request through a reply sink.

#include <cstdint>
#include <functional>

#include "terminal/terminal_screen.h"

namespace ov::terminal {

struct Rgb {
    uint8_t r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Colour tables in ANSI order: black, red, green, yellow, blue, magenta, cyan, white.
// Bright black stays black; backgrounds always come from the normal table.
inline constexpr Rgb kNormalColours[8] = {{0, 0, 0},     {143, 0, 0},    {0, 168, 0},
                                          {136, 136, 0}, {0, 0, 143},    {143, 0, 143},
                                          {0, 143, 143}, {170, 170, 170}};
inline constexpr Rgb kBrightColours[8] = {{0, 0, 0},     {255, 0, 0},    {0, 255, 0},
                                          {255, 255, 0}, {0, 0, 255},    {255, 0, 255},
                                          {0, 255, 255}, {255, 255, 255}};

// The colour a cell's character is drawn in, and the colour behind it.
inline Rgb ForegroundColour(uint8_t attr) {
    return (attribute::Bold(attr) ? kBrightColours : kNormalColours)[attribute::Foreground(attr)];
}
inline Rgb BackgroundColour(uint8_t attr) { return kNormalColours[attribute::Background(attr)]; }

// The sequence being collected. Parameters past the 16th are dropped and every
// value stops at kMaxParameter, so no sequence can make a long loop.
struct EscapeState {
    enum class Phase : uint8_t { Idle, Escape, Sequence };
    static constexpr int kMaxParameters = 16;
    static constexpr int kMaxParameter = 9999;

    Phase phase = Phase::Idle;
    bool ignored = false;       // a private marker or an intermediate byte was seen
    bool intermediate = false;  // an intermediate byte was seen: the next byte ends it
    bool inNumber = false;      // digits of the current parameter are being read
    bool firstDone = false;     // a semicolon ended the first parameter
    uint8_t extra = 0;          // parameters found after the first
    uint16_t p[kMaxParameters] = {};
};

class AnsiEmulator {
public:
    // Gets each byte of the cursor-position reply, in order.
    using ReplySink = std::function<void(uint8_t)>;

    void SetReplySink(ReplySink sink) { m_reply = std::move(sink); }

    // Returns 0 when ch was consumed by an escape sequence, else ch, to be drawn.
    // Control characters the display handles itself (CR, LF, FF, BS, TAB, BEL, NUL)
    // never come here and do not end a pending sequence.
    uint8_t EmulateChar(uint8_t ch, TerminalScreen& screen);

    bool Idle() const { return m_state.phase == EscapeState::Phase::Idle; }
    const EscapeState& State() const { return m_state; }

    // Light grey on black and similar resets: foreground and background from the
    // normal table, bold and reverse video off.
    void SetTerminalColours(int backgroundIndex, int foregroundIndex, TerminalScreen& screen);
    void SetBackgroundIndex(int index, TerminalScreen& screen);
    void SetForegroundIndex(int index, TerminalScreen& screen);

    int ForegroundIndex() const { return m_foreground; }
    int BackgroundIndex() const { return m_background; }
    bool BoldOn() const { return m_bold; }
    bool BlinkOn() const { return m_blink; }
    bool ReverseOn() const { return m_reverse; }

private:
    void Collect(uint8_t ch);
    bool Act(uint8_t final, TerminalScreen& screen);
    void SelectGraphicRendition();
    void ApplyColours(TerminalScreen& screen) const;
    void ReportCursor(const TerminalScreen& screen) const;
    int Param(int i) const { return i <= m_state.extra ? m_state.p[i] : 0; }
    // The count a cursor move takes: the last parameter given, 0 meaning 1.
    int MoveCount() const { return m_state.p[m_state.extra] == 0 ? 1 : m_state.p[m_state.extra]; }

    EscapeState m_state;
    int m_savedColumn = 0;
    int m_savedRow = 0;
    int m_foreground = 7;
    int m_background = 0;
    bool m_bold = false;
    bool m_blink = false;
    bool m_reverse = false;
    ReplySink m_reply;
};

}  // namespace ov::terminal
