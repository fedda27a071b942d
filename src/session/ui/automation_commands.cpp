/*
 * Fills the main window's command table with handlers that open the automation dialogs, and lets
 * the script runner choose the next transfer. A handler builds its dialog only when its command
 * runs, on the window that Owner picks at that moment. Where a dialog has to act on the running
 * program, Hooks gives it callbacks into the script runner, the help and the serial line.
 */
#include "session/ui/automation_commands.h"

#include <QApplication>

#include "config/parameter_record.h"
#include "platform/help.h"
#include "script/ui/automation_dialogs.h"
#include "serial/modem_control.h"
#include "session/commands.h"
#include "session/ui/main_window.h"
#include "session/ui/script_runner.h"
#include "transfer/ui/transfer_commands.h"

namespace ov::session {

using config::Prm;

namespace {

// A dialog opened while another modal one is up takes that one as its parent, so it stacks above
// it.
QWidget* Owner(MainWindow& window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : &window;
}

// The callbacks refer to the runner and do not own it, so they must not be called after it is
// gone.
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

}  // namespace

void RegisterAutomationCommands(MainWindow& window, ScriptRunner& scripts,
                                transfer::ui::TransferCommands* transfers) {
    // Without a transfer object the runner's chooseTransfer stays as it was.
    if (transfers) {
        scripts.chooseTransfer = [transfers](bool send, std::string_view file) {
            // The name arrives as a view, so it is copied into a string of its own.
            transfers->SetChoice(send ? transfer::Direction::kSend : transfer::Direction::kReceive,
                                 script::kTransferZmodem, std::string(file));
        };
    }
    namespace sui = script::ui;
    CommandTable& table = window.Commands();
    MainWindow* w = &window;
    ScriptRunner* s = &scripts;
    // Owner, Prm and Hooks are evaluated on each run, not at registration.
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
    table.Register(kCmdStringsMenu, CommandOwner::kMacros,
                   [w, s] { sui::MakeStringsDialog(Owner(*w), Prm(), Hooks(*s))->exec(); });
}

}  // namespace ov::session
