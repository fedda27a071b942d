#pragma once
// The settings dialogs of the Configure menu. Each edits parameter-record fields in
// place: OK copies every edit field back, bounded by its field's size; Cancel and
// closing discard the edits, except where a dialog says otherwise (check boxes that
// apply at once stay applied). Controls carry their numbers as object names
// ("control200"). Nothing is written to OV.PRM here.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "config/parameter_record.h"

class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace ov::config::ui {
struct PortModemPanelOptions;
}

namespace ov::ui {

struct SettingsHooks {
    std::function<void(int topic)> showHelp;  // the help topic of a "&Help" button
    std::function<void(QWidget*)> portSetup;  // "COMM Port Setup Defaults"
};

// One edit field of a settings dialog.
struct FieldRow {
    int control;
    const char* label;
    config::Field field;
    int maxLength = 0;  // 0: the field's width
};

// A dialog of labelled edit fields over record fields, with "&Ok", "&Cancel" and
// (when topic is not 0) "&Help", in the 3-D look.
class FieldsDialog : public QDialog {
    Q_OBJECT
public:
    FieldsDialog(config::ParameterRecord& record, const char* resourceName, const char* title,
                 const std::vector<FieldRow>& rows, int helpTopic, const SettingsHooks& hooks,
                 QWidget* parent = nullptr);

    QLineEdit* Edit(int control) const;
    // Runs after the fields were copied back by OK.
    std::function<void()> afterOk;
    // Runs before the fields are copied back (may change the edits).
    std::function<void()> beforeOk;
    // Checks the edits before anything is copied back: a text to show keeps the dialog
    // open and the record as it was; empty lets OK go on.
    std::function<std::string()> refuseOk;
    // A close by the window's close button is an OK (the directory dialog).
    bool closeIsOk = false;
    QGroupBox* FieldsGroup() const { return m_fields; }
    // The fields' grid (label column 0, edit column 1), for further controls.
    QGridLayout* Grid() const { return m_grid; }
    // Adds a button to the button row.
    QPushButton* AddButton(const QString& text, const QString& objectName);

public slots:
    void accept() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    config::ParameterRecord& m_record;

private:
    std::vector<std::pair<FieldRow, QLineEdit*>> m_rows;
    QGroupBox* m_fields = nullptr;
    QGridLayout* m_grid = nullptr;
    QHBoxLayout* m_buttons = nullptr;
};

// "&Modem Command Strings": the fifteen command strings; OK also copies the live modem
// block into the modem profile of the record's port when that is COM1..COM4.
bool RunModemCommandsDialog(QWidget* parent, config::ParameterRecord& record,
                            const SettingsHooks& hooks = {});
// "Modem &Response Strings": the eleven responses.
bool RunModemResponsesDialog(QWidget* parent, config::ParameterRecord& record,
                             const SettingsHooks& hooks = {});
// "&Dial String Modifiers": five search texts with their replacements.
bool RunDialModifiersDialog(QWidget* parent, config::ParameterRecord& record);
// "Sub &Directories": eight folders; OK and closing store them with a trailing
// separator and create them.
bool RunDirectoriesDialog(QWidget* parent, config::ParameterRecord& record);
// "&External Programs used internaly": the program texts (templates with %f, %d, %a).
bool RunProgramsDialog(QWidget* parent, config::ParameterRecord& record);
// "&Host Mode Setup". hostDirectory holds the host's files (empty: the current
// directory).
bool RunHostSetupDialog(QWidget* parent, config::ParameterRecord& record,
                        const std::string& hostDirectory = {});
// "&IEMSI Login": the user's log-on texts sent in EMSI_ICI; the password is masked.
bool RunIemsiDialog(QWidget* parent, config::ParameterRecord& record);
// "&Mail Setup": our mail address and AKAs, the EMSI texts, the outbound folder and the
// mail-node table (address, name, phone or host:port, session password masked). OK
// refuses an address that is not zone:net/node[.point].
bool RunMailSetupDialog(QWidget* parent, config::ParameterRecord& record);

// The panel's modem buttons: the modem command, response and dial-modifier dialogs on
// the record, over whatever dialog is up.
void AddModemDialogs(config::ui::PortModemPanelOptions& options, config::ParameterRecord& record,
                     const SettingsHooks& hooks = {});

// The folder text as stored: a separator ("/") added unless it ends in "/" or "\".
std::string WithTrailingSeparator(const std::string& folder);

// The dialogs by name, for screenshots and tests: each made, not shown.
std::unique_ptr<QDialog> MakeSettingsDialog(const std::string& resourceName,
                                            config::ParameterRecord& record,
                                            const SettingsHooks& hooks = {});

}  // namespace ov::ui
