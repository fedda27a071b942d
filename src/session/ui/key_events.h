#pragma once
// Qt key events as the keyboard handling sees them: the Windows virtual-key code of
// the key-down and the character code (in the PC character set) of the character
// message that the key would have made, so .KTS tables written for the original
// platform keep working. One table maps the keys.

#include <QObject>
#include <optional>

#include "session/key_input.h"

class QKeyEvent;

namespace ov::session {

struct WindowsKeyEvent {
    uint16_t virtualKey = 0;            // 0: a key without a virtual-key code
    std::optional<uint16_t> character;  // the character message, if the key makes one
    KeyModifiers held;
};

// The key-down and character of a Qt key press. Alt combinations make no character
// (they are system keys); Ctrl with a letter makes its control code.
WindowsKeyEvent ToWindowsKey(const QKeyEvent& event);

// Delivers a key press to the keyboard handling: the key-down, then the character.
// Returns false for a key the handling leaves alone (Tab's key-down makes no
// difference: its character still goes out).
bool DeliverKeyPress(const QKeyEvent& event);

// Sends the key presses of the widget it is installed on to the keyboard handling
// (while a KeyboardState is installed).
class KeyEventFilter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace ov::session
