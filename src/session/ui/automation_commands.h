#pragma once
// The automation commands of the main window: the auto-engage (73) and auto-login
// (74) tables, the user-defined functions' set-up (76) and panel (77), the keyboard
// macros (86) and the strings menu (115); and the scripts' ZMODEM commands choose the
// transfer that command 601 opens. The objects must outlive the window's commands.

namespace ov::transfer::ui {
class TransferCommands;
}

namespace ov::session {

class MainWindow;
class ScriptRunner;

void RegisterAutomationCommands(MainWindow& window, ScriptRunner& scripts,
                                transfer::ui::TransferCommands* transfers);

}  // namespace ov::session
