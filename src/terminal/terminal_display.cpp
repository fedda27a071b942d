/*
 * Sorts each incoming byte by a 256-entry table and turns it into a screen operation, a drawn
 * character or a step of the escape-sequence emulator. The emulator keeps its state between calls,
 * so a sequence may be split over two blocks. While it is idle, printable runs bypass it and go to
 * the screen in one call.
 */
#include "terminal/terminal_display.h"

#include <array>

namespace ov::terminal {

namespace {

enum class ByteClass : uint8_t { Print, Escape, Nul, Bel, Bs, Tab, Lf, Ff, Cr };

// Built at compile time. Bytes not listed here count as Print, including those from 128 up and the
// remaining control codes.
constexpr std::array<ByteClass, 256> MakeClasses() {
    std::array<ByteClass, 256> t{};
    for (auto& c : t) c = ByteClass::Print;
    t[0] = ByteClass::Nul;
    t[7] = ByteClass::Bel;
    t[8] = ByteClass::Bs;
    t[9] = ByteClass::Tab;
    t[10] = ByteClass::Lf;
    t[12] = ByteClass::Ff;
    t[13] = ByteClass::Cr;
    t[27] = ByteClass::Escape;
    return t;
}

constexpr std::array<ByteClass, 256> kClasses = MakeClasses();

}  // namespace

// The scroll-back is held by pointer and not owned, so it must outlive its use here; null turns
// recording off.
TerminalDisplay::TerminalDisplay(int columns, int rows, ScrollBack* scrollBack)
    : m_screen(columns, rows) {
    m_screen.SetScrollBack(scrollBack);
}

void TerminalDisplay::DisplayBlock(const uint8_t* bytes, int count) {
    int i = 0;
    while (i < count) {
        uint8_t b = bytes[i];
        switch (kClasses[b]) {
            case ByteClass::Print:
                // Inside a sequence, printable bytes are its parameters or final letter, so they
                // must go to the emulator one at a time.
                if (m_emulator.Idle()) {
                    // Outside a sequence the emulator hands every printable byte
                    // back, so a whole run is drawn without asking it.
                    int end = i + 1;
                    while (end < count && kClasses[bytes[end]] == ByteClass::Print) ++end;
                    m_screen.DrawRun(bytes + i, end - i);
                    i = end;
                    // i already points past the run, so the increment at the loop's end must be
                    // skipped.
                    continue;
                }
                [[fallthrough]];
            case ByteClass::Escape:
                // A result of 0 means there is nothing to draw.
                if (uint8_t ch = m_emulator.EmulateChar(b, m_screen)) m_screen.DrawChar(ch);
                break;
            case ByteClass::Nul:
            case ByteClass::Bel:
                break;
            // Control bytes from here on act at once even in the middle of a sequence, and the
            // emulator does not see them.
            case ByteClass::Bs:
                m_screen.Backspace();
                break;
            case ByteClass::Tab:
                m_screen.Tab();
                break;
            case ByteClass::Lf:
                m_screen.NewLine();
                break;
            case ByteClass::Ff:
                m_screen.ClearScreen();
                break;
            case ByteClass::Cr:
                m_screen.CarriageReturn();
                break;
        }
        ++i;
    }
}

}  // namespace ov::terminal
