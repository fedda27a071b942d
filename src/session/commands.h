#pragma once
// The main window's commands by number. The menu, the accelerators and the buttons run
// a command by its number, other parts of the program send some of them (host mode at
// start-up, the typing editor's close, a transfer's end), and kCommandRoutes names the
// owner of each: the part of the program that registers what the number does.

#include <array>
#include <string_view>

namespace ov::session {

enum Command : int {
    kCmdNothing = 4,
    kCmdHostUserList = 70,
    kCmdHostDeactivate = 71,
    kCmdRecordScript = 72,
    kCmdAutoEngageSetup = 73,
    kCmdAutoLoginSetup = 74,
    kCmdClearScreen = 75,
    kCmdUserFunctionsSetup = 76,
    kCmdUserFunctions = 77,
    kCmdAbout = 80,
    kCmdTypingEditorClosed = 83,
    kCmdQwkReader = 84,
    kCmdQwkReaderToo = 85,
    kCmdKeyboardMacros = 86,
    kCmdHelp = 87,
    kCmdScrollBackAllToFile = 88,
    kCmdScrollBackMarkedToFile = 89,
    kCmdScrollBackClose = 90,
    kCmdScrollBackSendQuoted = 91,
    kCmdHostMode = 93,
    kCmdHostActivate = 94,
    kCmdHostFileAreas = 95,
    kCmdHostMessageAreas = 96,
    kCmdSelectionTargetNone = 97,
    kCmdSelectionTargetStep = 98,
    kCmdSelectionTargetNoneToo = 99,
    kCmdCopyToModem = 100,
    kCmdCopyToStrings = 101,
    kCmdExternalQwkReader = 102,
    kCmdScrollBackSendPlain = 103,
    kCmdTypingEditor = 107,
    kCmdExit = 108,
    kCmdFileLister = 109,
    kCmdEditorOpenFile = 110,
    kCmdDosShell = 111,
    kCmdCaptureToggle = 112,
    kCmdNothingToo = 113,
    kCmdDropFilesHold = 114,
    kCmdStringsMenu = 115,
    kCmdHangUp = 116,
    kCmdScrollBack = 117,
    kCmdRunScript = 118,
    kCmdSendModemSetup = 119,
    kCmdSendModemInit = 120,
    kCmdSendModemBusy = 121,
    kCmdSendModemUnBusy = 122,
    kCmdSendModemAnswer = 123,
    kCmdNothingAlso = 124,
    kCmdFont = 130,
    kCmdSendUserName = 296,
    kCmdSendPassword = 297,
    kCmdSendAlias = 298,
    kCmdSendId = 299,
    kCmdPhoneDirectory = 300,
    kCmdDialCurrentEntry = 301,
    kCmdReceiveFile = 303,
    kCmdSendFile = 304,
    kCmdDirectoriesSetup = 310,
    kCmdExternalProgramsSetup = 311,
    kCmdIemsiSetup = 315,
    kCmdPortModemSetup = 316,
    kCmdHostModeSetup = 317,
    kCmdColoursSetup = 318,
    kCmdButtonColour = 319,
    kCmdSendMessageFile = 320,
    kCmdMailSetup = 321,
    kCmdMailPoll = 330,
    kCmdBackgroundRestore = 600,
    kCmdTransferDialog = 601,
    kCmdClearAndShowText = 5050,
};

// Who does the work of a command: the part of the program that registers its handler.
enum class CommandOwner {
    kNobody,          // does nothing
    kMainWindow,      // the window itself: selection target, About, help, exit, button colour
    kTerminal,        // clear screen, font, a text shown on a cleared screen
    kScrollBack,      // the scroll-back list, capture file and typing editor
    kModemControl,    // hang-up and the modem strings of the Session menu
    kHostSession,     // host mode on and off
    kHostEditors,     // the host mode area and user editors
    kScriptRecorder,  // recording a script
    kScripts,         // running scripts and the texts of the bottom buttons
    kSettings,        // the configuration dialogs
    kMacros,          // key macros, strings, user-defined functions
    kQwkReader,       // the internal QWK reader
    kProgramRunner,   // external programs and the command shell
    kFileLister,      // the file lister
    kDropFiles,       // the drop files hold list
    kPhoneDirectory,  // the phone directory window
    kDialer,          // the dialer
    kTransfer,        // protocol choice and the transfer dialog
    kMailSession,     // polling the mail nodes
};

struct CommandRoute {
    int id;
    CommandOwner owner;
    std::string_view what;  // what the command does, for the help and for messages
};

// Every command the main window knows, with its owner.
inline constexpr std::array kCommandRoutes{
    CommandRoute{kCmdNothing, CommandOwner::kNobody, "nothing"},
    CommandRoute{kCmdHostUserList, CommandOwner::kHostEditors, "host user list"},
    CommandRoute{kCmdHostDeactivate, CommandOwner::kHostSession, "de-activate host mode"},
    CommandRoute{kCmdRecordScript, CommandOwner::kScriptRecorder, "record a script"},
    CommandRoute{kCmdAutoEngageSetup, CommandOwner::kSettings, "auto-engage set-up"},
    CommandRoute{kCmdAutoLoginSetup, CommandOwner::kSettings, "auto-login set-up"},
    CommandRoute{kCmdClearScreen, CommandOwner::kTerminal, "clear the screen"},
    CommandRoute{kCmdUserFunctionsSetup, CommandOwner::kSettings, "user function set-up"},
    CommandRoute{kCmdUserFunctions, CommandOwner::kMacros, "user functions"},
    CommandRoute{kCmdAbout, CommandOwner::kMainWindow, "About box"},
    CommandRoute{kCmdTypingEditorClosed, CommandOwner::kScrollBack, "typing editor closed"},
    CommandRoute{kCmdQwkReader, CommandOwner::kQwkReader, "internal QWK reader"},
    CommandRoute{kCmdQwkReaderToo, CommandOwner::kQwkReader, "internal QWK reader"},
    CommandRoute{kCmdKeyboardMacros, CommandOwner::kSettings, "keyboard macros"},
    CommandRoute{kCmdHelp, CommandOwner::kMainWindow, "help contents"},
    CommandRoute{kCmdScrollBackAllToFile, CommandOwner::kScrollBack, "all lines to a file"},
    CommandRoute{kCmdScrollBackMarkedToFile, CommandOwner::kScrollBack, "marked lines to a file"},
    CommandRoute{kCmdScrollBackClose, CommandOwner::kScrollBack, "close the scroll-back list"},
    CommandRoute{kCmdScrollBackSendQuoted, CommandOwner::kScrollBack, "send lines quoted"},
    CommandRoute{kCmdHostMode, CommandOwner::kHostSession, "open host mode"},
    CommandRoute{kCmdHostActivate, CommandOwner::kHostSession, "activate host mode"},
    CommandRoute{kCmdHostFileAreas, CommandOwner::kHostEditors, "file areas set-up"},
    CommandRoute{kCmdHostMessageAreas, CommandOwner::kHostEditors, "message areas set-up"},
    CommandRoute{kCmdSelectionTargetNone, CommandOwner::kMainWindow, "selection goes nowhere"},
    CommandRoute{kCmdSelectionTargetStep, CommandOwner::kMainWindow, "next selection target"},
    CommandRoute{kCmdSelectionTargetNoneToo, CommandOwner::kMainWindow, "selection goes nowhere"},
    CommandRoute{kCmdCopyToModem, CommandOwner::kMainWindow, "selection to the line"},
    CommandRoute{kCmdCopyToStrings, CommandOwner::kMainWindow, "selection to the strings"},
    CommandRoute{kCmdExternalQwkReader, CommandOwner::kProgramRunner, "external QWK reader"},
    CommandRoute{kCmdScrollBackSendPlain, CommandOwner::kScrollBack, "send lines plain"},
    CommandRoute{kCmdTypingEditor, CommandOwner::kScrollBack, "typing editor"},
    CommandRoute{kCmdExit, CommandOwner::kMainWindow, "exit"},
    CommandRoute{kCmdFileLister, CommandOwner::kFileLister, "file lister"},
    CommandRoute{kCmdEditorOpenFile, CommandOwner::kScrollBack, "typing editor: open a file"},
    CommandRoute{kCmdDosShell, CommandOwner::kProgramRunner, "command shell"},
    CommandRoute{kCmdCaptureToggle, CommandOwner::kScrollBack, "capture file on or off"},
    CommandRoute{kCmdNothingToo, CommandOwner::kNobody, "nothing"},
    CommandRoute{kCmdDropFilesHold, CommandOwner::kDropFiles, "drop files hold list"},
    CommandRoute{kCmdStringsMenu, CommandOwner::kMacros, "strings menu"},
    CommandRoute{kCmdHangUp, CommandOwner::kModemControl, "hang up"},
    CommandRoute{kCmdScrollBack, CommandOwner::kScrollBack, "scroll-back list"},
    CommandRoute{kCmdRunScript, CommandOwner::kScripts, "run a script"},
    CommandRoute{kCmdSendModemSetup, CommandOwner::kModemControl, "modem setup string"},
    CommandRoute{kCmdSendModemInit, CommandOwner::kModemControl, "modem init strings"},
    CommandRoute{kCmdSendModemBusy, CommandOwner::kModemControl, "modem busy string"},
    CommandRoute{kCmdSendModemUnBusy, CommandOwner::kModemControl, "modem un-busy string"},
    CommandRoute{kCmdSendModemAnswer, CommandOwner::kModemControl, "modem answer string"},
    CommandRoute{kCmdNothingAlso, CommandOwner::kNobody, "nothing"},
    CommandRoute{kCmdFont, CommandOwner::kTerminal, "terminal font"},
    CommandRoute{kCmdSendUserName, CommandOwner::kScripts, "send the user name"},
    CommandRoute{kCmdSendPassword, CommandOwner::kScripts, "send the password"},
    CommandRoute{kCmdSendAlias, CommandOwner::kScripts, "send the alias"},
    CommandRoute{kCmdSendId, CommandOwner::kScripts, "send the ID"},
    CommandRoute{kCmdPhoneDirectory, CommandOwner::kPhoneDirectory, "phone directory"},
    CommandRoute{kCmdDialCurrentEntry, CommandOwner::kDialer, "dial the current entry"},
    CommandRoute{kCmdReceiveFile, CommandOwner::kTransfer, "receive a file"},
    CommandRoute{kCmdSendFile, CommandOwner::kTransfer, "send a file"},
    CommandRoute{kCmdDirectoriesSetup, CommandOwner::kSettings, "sub-directories"},
    CommandRoute{kCmdExternalProgramsSetup, CommandOwner::kSettings, "external programs"},
    CommandRoute{kCmdIemsiSetup, CommandOwner::kSettings, "IEMSI log-in data"},
    CommandRoute{kCmdMailSetup, CommandOwner::kSettings, "mail address and mail nodes"},
    CommandRoute{kCmdPortModemSetup, CommandOwner::kSettings, "port and modem set-up"},
    CommandRoute{kCmdHostModeSetup, CommandOwner::kSettings, "host mode set-up"},
    CommandRoute{kCmdColoursSetup, CommandOwner::kSettings, "colours"},
    CommandRoute{kCmdButtonColour, CommandOwner::kMainWindow, "next button colour"},
    CommandRoute{kCmdSendMessageFile, CommandOwner::kScripts, "send a text file"},
    CommandRoute{kCmdMailPoll, CommandOwner::kMailSession, "poll the mail nodes"},
    CommandRoute{kCmdBackgroundRestore, CommandOwner::kMainWindow, "back from a background run"},
    CommandRoute{kCmdTransferDialog, CommandOwner::kTransfer, "transfer dialog"},
    CommandRoute{kCmdClearAndShowText, CommandOwner::kTerminal, "clear and show a text"},
};

// The route of id, or null when the main window does not know the number.
constexpr const CommandRoute* FindCommandRoute(int id) {
    for (const CommandRoute& route : kCommandRoutes)
        if (route.id == id) return &route;
    return nullptr;
}

}  // namespace ov::session
