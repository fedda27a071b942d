#pragma once
// The main window's commands by number. The menu, the accelerators and the buttons run
// a command by its number, and start-up posts one (host mode) the same way; the parts
// of the program register what each number does.

namespace ov::session {

enum Command : int {
    kCmdTypingEditorClosed = 83,
    kCmdScrollBackAllToFile = 88,
    kCmdScrollBackMarkedToFile = 89,
    kCmdScrollBackClose = 90,
    kCmdScrollBackSendQuoted = 91,
    kCmdHostMode = 93,
    kCmdScrollBackSendPlain = 103,
    kCmdTypingEditor = 107,
    kCmdExit = 108,
    kCmdCaptureToggle = 112,
    kCmdScrollBack = 117,
    kCmdFont = 130,
};

}  // namespace ov::session
