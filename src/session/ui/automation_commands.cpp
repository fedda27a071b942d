/*
 * Wires the automation dialogs, the script runner and the transfer commands into the main window's
 * command table. RegisterAutomationCommands first fills the runner's callbacks, then registers
 * handlers that build their dialog when the command runs. The handlers and callbacks keep plain
 * pointers, so nothing here extends the life of the window, the runner or the transfer commands. A
 * script's changes to an entry go to the one current entry that the phone directory shares.
 */
#include "session/ui/automation_commands.h"

#include <QApplication>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_entry.h"
#include "platform/help.h"
#include "script/ui/automation_dialogs.h"
#include "serial/modem_control.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "session/ui/script_runner.h"
#include "transfer/ui/transfer_commands.h"

namespace ov::session {

using config::Prm;

namespace {

// A command may run while another modal dialog is open; with that dialog as parent the new one
// stays above it and can take input.
QWidget* Owner(MainWindow& window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : &window;
}

// The hooks hold the runner by reference; the handlers below make a fresh set for each dialog they
// open.
script::ui::AutomationHooks Hooks(ScriptRunner& scripts) {
    script::ui::AutomationHooks h;
    h.showHelp = [](int topic) { platform::ShowHelp(topic); };
    h.tablesChanged = [&scripts] { scripts.Triggers().RebuildTriggerIndex(); };
    h.runMacro = [&scripts](const std::string& text) {
        if (!text.empty()) scripts.RunMacro(text);
    };
    h.sendToLine = [](const std::string& text) { serial::SendCommandText(text); };
    return h;
}

// A script's change to the current entry, the one "<Pho_ReDial>" dials.
void ChangeCurrentEntry(script::EntryChange change, std::string_view text, int value) {
    phone::PhoneEntry& entry = phone::Phone().current;
    switch (change) {
        case script::EntryChange::kClear: {
            // Every byte of the entry zero; a port of its own is not among them.
            const std::array<uint8_t, phone::kRecordSize> zero{};
            entry = phone::DecodeEntry(zero);
            // A longer name is cut to kSystemNameSize characters; a shorter or empty one is taken
            // whole.
            entry.systemName = std::string(text.substr(0, phone::kSystemNameSize));
            break;
        }
        case script::EntryChange::kCaptureFile:
            entry.captureFile = std::string(text);
            break;
        case script::EntryChange::kPhoneNumber:
            entry.phoneNumber = std::string(text);
            break;
        case script::EntryChange::kLineControl:
            entry.lineControl = static_cast<uint8_t>(value);
            break;
        case script::EntryChange::kBaudIndex:
            entry.baudIndex = static_cast<uint8_t>(value);
            break;
    }
}

}  // namespace

void RegisterAutomationCommands(MainWindow& window, ScriptRunner& scripts,
                                transfer::ui::TransferCommands* transfers) {
    // With no transfer commands this function leaves both transfer callbacks alone, while entry
    // changes and dialogs are still connected.
    if (transfers) {
        scripts.chooseTransfer = [transfers](bool send, std::string_view file) {
            transfers->SetChoice(send ? transfer::Direction::kSend : transfer::Direction::kReceive,
                                 script::kTransferZmodem, std::string(file));
        };
        // The transfer dialog sends it, one block a turn; the script waits for its end.
        scripts.sendAscii = [transfers, w = &window](std::string_view file) {
            // Refused before SetChoice, so a transfer already under way keeps its own choice.
            if (file.empty() || State().transferActive) return false;
            transfers->SetChoice(transfer::Direction::kSend, script::kTransferAscii,
                                 std::string(file));
            w->RunCommand(kCmdTransferDialog);
            // Read after the command has run: the flag tells whether the dialog left a transfer
            // going, so false means the script has no end to wait for.
            return State().transferActive;
        };
    }
    scripts.changeEntry = ChangeCurrentEntry;
    namespace sui = script::ui;
    CommandTable& table = window.Commands();
    MainWindow* w = &window;
    ScriptRunner* s = &scripts;
    // Owner is asked inside the handler because the active modal dialog can differ from one run to
    // the next.
    table.Register(kCmdAutoEngageSetup, CommandOwner::kSettings, [w, s] {
        sui::RunTriggerDialog(sui::MakeAutoEngageDialog(Owner(*w), Prm()), Hooks(*s));
    });
    table.Register(kCmdAutoLoginSetup, CommandOwner::kSettings, [w, s] {
        sui::RunTriggerDialog(sui::MakeAutoLoginDialog(Owner(*w), Prm()), Hooks(*s));
    });
    table.Register(kCmdUserFunctionsSetup, CommandOwner::kSettings,
                   [w] { sui::MakeUserFunctionsSetup(Owner(*w), Prm())->exec(); });
    table.Register(kCmdUserFunctions, CommandOwner::kMacros,
                   [w, s] { sui::MakeUserFunctionsPanel(Owner(*w), Prm(), Hooks(*s))->exec(); });
    table.Register(kCmdKeyboardMacros, CommandOwner::kSettings,
                   [w, s] { sui::MakeKeyMacrosDialog(Owner(*w), Prm(), Hooks(*s))->exec(); });
    table.Register(kCmdSendMessageFile, CommandOwner::kScripts,
                   [s] { s->RunMacro("<SendAscii>%PF"); });
    table.Register(kCmdStringsMenu, CommandOwner::kMacros,
                   [w, s] { sui::MakeStringsDialog(Owner(*w), Prm(), Hooks(*s))->exec(); });
}

}  // namespace ov::session
