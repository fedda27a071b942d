/*
 * Translates a Qt key press into a virtual-key code and an optional character, then passes both to
 * the keyboard handling. ToWindowsKey first picks the key's code from ranges and tables, then
 * decides the character from the modifiers, the table row or the event's text. DeliverKeyPress
 * sends the two parts in that order, and KeyEventFilter feeds it the presses of a watched widget.
 * The conversion keeps no state between events.
 */
#include "session/ui/key_events.h"

#include <QEvent>
#include <QKeyEvent>

#include "platform/cp437.h"
#include "platform/installed.h"

namespace ov::session {

namespace {

// What a key without a character of its own makes as a character message.
enum : int { kFromText = -1, kNoCharacter = -2 };

// One key's translation. The markers in character are negative, so a value of 0 or more can be
// told apart as a real code.
struct KeyRow {
    int qtKey;
    uint16_t virtualKey;
    int character;  // a fixed character code, kFromText or kNoCharacter
};

// Qt keys that are not letters or digits, with their Windows virtual-key codes (US
// layout for the punctuation keys: a shifted symbol has its key's code).
constexpr KeyRow kKeys[] = {
    {Qt::Key_Backspace, 8, 8},
    {Qt::Key_Tab, 9, 9},
    {Qt::Key_Backtab, 9, 9},
    {Qt::Key_Clear, 12, kNoCharacter},
    {Qt::Key_Return, 13, 13},
    {Qt::Key_Enter, 13, 13},
    {Qt::Key_Shift, 16, kNoCharacter},
    {Qt::Key_Control, 17, kNoCharacter},
    {Qt::Key_Alt, 18, kNoCharacter},
    {Qt::Key_AltGr, 18, kNoCharacter},
    {Qt::Key_Pause, 19, kNoCharacter},
    {Qt::Key_CapsLock, 20, kNoCharacter},
    {Qt::Key_Escape, 27, 27},
    {Qt::Key_Space, 32, kFromText},
    {Qt::Key_PageUp, 33, kNoCharacter},
    {Qt::Key_PageDown, 34, kNoCharacter},
    {Qt::Key_End, 35, kNoCharacter},
    {Qt::Key_Home, 36, kNoCharacter},
    {Qt::Key_Left, 37, kNoCharacter},
    {Qt::Key_Up, 38, kNoCharacter},
    {Qt::Key_Right, 39, kNoCharacter},
    {Qt::Key_Down, 40, kNoCharacter},
    {Qt::Key_Select, 41, kNoCharacter},
    {Qt::Key_Print, 44, kNoCharacter},
    {Qt::Key_Insert, 45, kNoCharacter},
    {Qt::Key_Delete, 46, kNoCharacter},
    {Qt::Key_Help, 47, kNoCharacter},
    {Qt::Key_Meta, 91, kNoCharacter},
    {Qt::Key_Menu, 93, kNoCharacter},
    {Qt::Key_NumLock, 144, kNoCharacter},
    {Qt::Key_ScrollLock, 145, kNoCharacter},
    {Qt::Key_Semicolon, 186, kFromText},
    {Qt::Key_Colon, 186, kFromText},
    {Qt::Key_Equal, 187, kFromText},
    {Qt::Key_Plus, 187, kFromText},
    {Qt::Key_Comma, 188, kFromText},
    {Qt::Key_Less, 188, kFromText},
    {Qt::Key_Minus, 189, kFromText},
    {Qt::Key_Underscore, 189, kFromText},
    {Qt::Key_Period, 190, kFromText},
    {Qt::Key_Greater, 190, kFromText},
    {Qt::Key_Slash, 191, kFromText},
    {Qt::Key_Question, 191, kFromText},
    {Qt::Key_QuoteLeft, 192, kFromText},
    {Qt::Key_AsciiTilde, 192, kFromText},
    {Qt::Key_BracketLeft, 219, kFromText},
    {Qt::Key_BraceLeft, 219, kFromText},
    {Qt::Key_Backslash, 220, kFromText},
    {Qt::Key_Bar, 220, kFromText},
    {Qt::Key_BracketRight, 221, kFromText},
    {Qt::Key_BraceRight, 221, kFromText},
    {Qt::Key_Apostrophe, 222, kFromText},
    {Qt::Key_QuoteDbl, 222, kFromText},
    // Shifted digits are their digit keys.
    {Qt::Key_Exclam, '1', kFromText},
    {Qt::Key_At, '2', kFromText},
    {Qt::Key_NumberSign, '3', kFromText},
    {Qt::Key_Dollar, '4', kFromText},
    {Qt::Key_Percent, '5', kFromText},
    {Qt::Key_AsciiCircum, '6', kFromText},
    {Qt::Key_Ampersand, '7', kFromText},
    {Qt::Key_Asterisk, '8', kFromText},
    {Qt::Key_ParenLeft, '9', kFromText},
    {Qt::Key_ParenRight, '0', kFromText},
};

// The keypad's keys while Num Lock is on.
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, 106, kFromText}, {Qt::Key_Plus, 107, kFromText},
    {Qt::Key_Minus, 109, kFromText},    {Qt::Key_Period, 110, kFromText},
    {Qt::Key_Comma, 110, kFromText},    {Qt::Key_Slash, 111, kFromText},
};

// Linear search in which the first matching row wins; null means that the table has no such key.
const KeyRow* Find(std::span<const KeyRow> rows, int key) {
    for (const KeyRow& r : rows)
        if (r.qtKey == key) return &r;
    return nullptr;
}

// The first code point of the event's text as a code page 437 byte: é gives 130. Empty text, or a
// character that the page lacks, gives no character at all rather than a substitute.
std::optional<uint16_t> TextCharacter(const QKeyEvent& event) {
    const QList<uint> ucs = event.text().toUcs4();
    if (ucs.isEmpty()) return std::nullopt;
    int b = platform::UnicodeToCp437(static_cast<char32_t>(ucs.front()));
    if (b < 0) return std::nullopt;
    return static_cast<uint16_t>(b);
}

// The control code Ctrl makes with a key, as the original platform makes it.
std::optional<uint16_t> ControlCharacter(int key) {
    // Letters count from 1: Ctrl+C is 67 - 65 + 1 = 3.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(key - Qt::Key_A + 1);
    switch (key) {
        // Zero is a real result here, distinct from nullopt, so Ctrl+2 delivers a NUL character.
        case Qt::Key_At:
        case Qt::Key_2:
            return 0;
        case Qt::Key_BracketLeft:
            return 27;
        case Qt::Key_Backslash:
            return 28;
        case Qt::Key_BracketRight:
            return 29;
        case Qt::Key_AsciiCircum:
        case Qt::Key_6:
            return 30;
        case Qt::Key_Underscore:
        case Qt::Key_Minus:
            return 31;
        // With Ctrl this is a line feed, not the 13 that kKeys gives the plain key.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return 10;
        case Qt::Key_Backspace:
            return 127;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The order of the tests matters: keypad first, then the ranges whose codes can be computed, then
// kKeys. A key that none of them knows keeps virtual key 0 but may still make a character from its
// text.
WindowsKeyEvent ToWindowsKey(const QKeyEvent& event) {
    WindowsKeyEvent out;
    const Qt::KeyboardModifiers mods = event.modifiers();
    out.held = {.shift = (mods & Qt::ShiftModifier) != 0,
                .ctrl = (mods & Qt::ControlModifier) != 0,
                .alt = (mods & Qt::AltModifier) != 0};
    const int key = event.key();
    int character = kFromText;
    const bool keypad = (mods & Qt::KeypadModifier) != 0;
    // Keypad digits have codes of their own: 5 gives 96 + 5 = 101, while the main row's 5 gives
    // 53. The other keypad keys are looked up in kKeypad before kKeys, because there an asterisk
    // means the shifted 8 key. Keypad keys in neither, such as Enter, fall through to the common
    // tests.
    if (keypad && key >= Qt::Key_0 && key <= Qt::Key_9) {
        out.virtualKey = static_cast<uint16_t>(96 + key - Qt::Key_0);
    } else if (const KeyRow* pad = keypad ? Find(kKeypad, key) : nullptr) {
        out.virtualKey = pad->virtualKey;
    } else if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) {
        out.virtualKey = static_cast<uint16_t>(key);  // the same codes
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F24) {
        // Qt numbers the function keys consecutively, so the offset from F1 carries over.
        out.virtualKey = static_cast<uint16_t>(vk::kF1 + key - Qt::Key_F1);
        character = kNoCharacter;
    } else if (const KeyRow* row = Find(kKeys, key)) {
        out.virtualKey = row->virtualKey;
        character = row->character;
    }
    // Returning here leaves character empty, so the caller sends the key-down alone.
    if (out.held.alt || character == kNoCharacter) return out;
    // A Ctrl combination without a control code falls through to the ordinary rules: Ctrl+Tab
    // still makes 9.
    if (out.held.ctrl) {
        if (std::optional<uint16_t> c = ControlCharacter(key)) {
            out.character = c;
            return out;
        }
    }
    if (character >= 0)
        out.character = static_cast<uint16_t>(character);
    else
        out.character = TextCharacter(event);
    return out;
}

bool DeliverKeyPress(const QKeyEvent& event) {
    WindowsKeyEvent k = ToWindowsKey(event);
    bool handled = false;
    // A key without a code skips the key-down, though its character can still follow below.
    if (k.virtualKey != 0) handled = HandleKeyDown(k.virtualKey, k.held);
    if (k.character) {
        HandleCharacter(*k.character, k.held);
        // A character counts as handled whatever the key-down reported.
        handled = true;
    }
    return handled;
}

bool KeyEventFilter::eventFilter(QObject* watched, QEvent* event) {
    // Without an installed KeyboardState the press goes on to the widget as usual.
    if (event->type() == QEvent::KeyPress && platform::Installed<KeyboardState>::Current()) {
        DeliverKeyPress(*static_cast<QKeyEvent*>(event));
        // The press is consumed even when DeliverKeyPress returns false, so the watched widget
        // does not see it as well.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace ov::session
