#pragma once
// The automation dialogs: the auto-engage and auto-login tables, the key macros, the
// user-defined functions (their panel and their set-up) and the strings menu. Each
// set-up dialog edits copies of its fields and stores them only on OK. Controls carry
// their numbers as object names ("control1001"). The Make functions build a dialog
// without running it (the Run functions run it modally).

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "config/parameter_record.h"

namespace ov::script::ui {

inline constexpr int kMacrosOverviewHelp = 165;
inline constexpr int kMacrosReferenceHelp = 160;
inline constexpr const char* kSelectRecordText = "You need to select a record.";

struct AutomationHooks {
    std::function<void(int topic)> showHelp;
    std::function<void()> tablesChanged;                 // the trigger tables were edited
    std::function<void(const std::string&)> runMacro;    // RunMacro
    std::function<void(const std::string&)> sendToLine;  // the modem-string sender
};

// PRM_AUTOD_DLG: the ten auto-engage triggers (in caret notation) beside their actions.
std::unique_ptr<QDialog> MakeAutoEngageDialog(QWidget* parent, config::ParameterRecord& record);
// PRM_AUTOL_DLG: the first fourteen auto-login prompts beside their replies.
std::unique_ptr<QDialog> MakeAutoLoginDialog(QWidget* parent, config::ParameterRecord& record);
// Either table's dialog; the index is rebuilt (tablesChanged) once it closes.
bool RunTriggerDialog(std::unique_ptr<QDialog> dialog, const AutomationHooks& hooks);

// PRM_KBD_EDIT_DIALOG for set 0 (plain), 1 (Alt), 2 (Ctrl) or 3 (Shift).
std::unique_ptr<QDialog> MakeKeyMacroEditDialog(QWidget* parent, config::ParameterRecord& record,
                                                int set);
// PRM_KBD_DIALOGS: the four sets' buttons and the help topics.
std::unique_ptr<QDialog> MakeKeyMacrosDialog(QWidget* parent, config::ParameterRecord& record,
                                             const AutomationHooks& hooks);

// PRM_UTILS_EDIT_DLG: title (35 characters) and command text of each user function.
std::unique_ptr<QDialog> MakeUserFunctionsSetup(QWidget* parent, config::ParameterRecord& record);
// UTILITY_DIALOG: a button for each function; choosing one closes the panel and runs it.
std::unique_ptr<QDialog> MakeUserFunctionsPanel(QWidget* parent, config::ParameterRecord& record,
                                                const AutomationHooks& hooks);

// STRINGS_DIALOG: the strings list, sent or deleted.
std::unique_ptr<QDialog> MakeStringsDialog(QWidget* parent, config::ParameterRecord& record,
                                           const AutomationHooks& hooks);

}  // namespace ov::script::ui
