#pragma once
// The main window's commands by number. The menu, the accelerators and the buttons run
// a command by its number, and start-up posts one (host mode) the same way; the parts
// of the program register what each number does.

namespace ov::session {

enum Command : int {
    kCmdUserFunctions = 77,
    kCmdTypingEditorClosed = 83,
    kCmdQwkReader = 84,
    kCmdHelp = 87,
    kCmdScrollBackAllToFile = 88,
    kCmdScrollBackMarkedToFile = 89,
    kCmdScrollBackClose = 90,
    kCmdScrollBackSendQuoted = 91,
    kCmdHostMode = 93,
    kCmdScrollBackSendPlain = 103,
    kCmdTypingEditor = 107,
    kCmdExit = 108,
    kCmdDosShell = 111,
    kCmdCaptureToggle = 112,
    kCmdHangUp = 116,
    kCmdScrollBack = 117,
    kCmdRunScript = 118,
    kCmdSendModemSetup = 119,
    kCmdSendModemInit = 120,
    kCmdSendModemBusy = 121,
    kCmdSendModemUnBusy = 122,
    kCmdSendModemAnswer = 123,
    kCmdFont = 130,
    kCmdSendUserName = 296,
    kCmdSendPassword = 297,
    kCmdSendAlias = 298,
    kCmdSendId = 299,
    kCmdPhoneDirectory = 300,
    kCmdReceiveFile = 303,
    kCmdSendFile = 304,
    kCmdSendMessageFile = 320,
};

}  // namespace ov::session
