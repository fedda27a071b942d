#pragma once
// The terminal display's model: received or local bytes go in through DisplayBlock,
// which acts on the TTY control characters itself, passes everything else through
// the ANSI emulator and draws what it gives back into the screen model. A view
// paints from Screen(); nothing here knows about windows.

#include <cstdint>
#include <string_view>

#include "terminal/ansi_emulator.h"
#include "terminal/terminal_screen.h"

namespace ov::terminal {

class ScrollBack;

class TerminalDisplay {
public:
    explicit TerminalDisplay(int columns = 80, int rows = 25, ScrollBack* scrollBack = nullptr);

    // Shows count bytes: CR, LF, FF, BS and TAB act on the cursor and the screen,
    // BEL and NUL are ignored, every other byte goes through the emulator. Drawn
    // characters and line ends are appended to the scroll-back.
    void DisplayBlock(const uint8_t* bytes, int count);
    void DisplayText(std::string_view text) {
        DisplayBlock(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
    }

    // A new terminal size in cells (after a window resize or a font change). The
    // colours and a pending escape sequence survive it.
    void ResizeTerminal(int columns, int rows) { m_screen.Resize(columns, rows); }
    void ClearScreen() { m_screen.ClearScreen(); }

    void SetScrollBack(ScrollBack* scrollBack) { m_screen.SetScrollBack(scrollBack); }
    // Where the cursor-position reply (ESC[6n) goes, one byte at a time: the line.
    void SetReplySink(AnsiEmulator::ReplySink sink) { m_emulator.SetReplySink(std::move(sink)); }

    void SetTerminalColours(int backgroundIndex, int foregroundIndex) {
        m_emulator.SetTerminalColours(backgroundIndex, foregroundIndex, m_screen);
    }
    void SetBackgroundIndex(int index) { m_emulator.SetBackgroundIndex(index, m_screen); }
    void SetForegroundIndex(int index) { m_emulator.SetForegroundIndex(index, m_screen); }

    const TerminalScreen& Screen() const { return m_screen; }
    TerminalScreen& Screen() { return m_screen; }
    const AnsiEmulator& Emulator() const { return m_emulator; }

private:
    TerminalScreen m_screen;
    AnsiEmulator m_emulator;
};

}  // namespace ov::terminal
