#pragma once
// The Port Setup dialog (PRM_PORT_EDIT_DIALOG). Controls are named for what they are:
//   "port" the "Comm Port" combo ("COMM 1" .. "COMM 4"), "modem" (its name),
//   "baudRate" the "Baud Rate" combo (the nine rates), the flow check boxes "rtsCts",
//   "dsrDtr", "xonXoff", the radio buttons "parityNone" .. "paritySpace",
//   "stopBitsOne", "stopBitsOneAndHalf", "stopBitsTwo", "dataBits5" .. "dataBits8",
//   the check boxes "lockBaud", "carrierDetect", "parityCheck", the buttons "ok",
//   "cancel" and "help", and "portEntry": what the chosen port is in the port map (a
//   device path, "modem" or "exec:COMMAND").
// Check boxes and radio buttons change the record at once, so Cancel keeps those
// changes. OK stores the port and baud indices, writes the port's map entry and calls
// the owner's reopen function.

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "config/parameter_record.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QGridLayout;
class QRadioButton;

namespace ov::config::ui {

struct PortSetupOptions {
    // Builds the line settings from the record, closes the port and opens it again
    // (Close + OpenWithReport of the serial channel).
    std::function<void()> reopen;
    // The port map file; empty: the one the serial channel opens ports from.
    std::string portMapPath;
    // Opens a help topic (115 for this dialog); without it the Help button is hidden.
    std::function<void(int topic)> showHelp;
};

class PortSetupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kHelpTopic = 115;
    static constexpr int kPortChoices = 4;

    PortSetupDialog(ParameterRecord& record, PortSetupOptions options, QWidget* parent = nullptr);

public slots:
    void accept() override;

private:
    void BuildPortRow(QGridLayout* grid);
    void BuildFlowAndOptions(QGridLayout* grid);
    struct RadioChoice {
        const char* label;
        const char* name;  // the button's object name
    };
    void BuildRadioGroup(QGridLayout* grid, int row, const char* title, Field field,
                         std::initializer_list<RadioChoice> choices, int firstValue);
    void ShowPortEntry(int port);
    // Writes the entries edited in the dialog into the port map; false (after a box
    // saying why) when the map could not be read or written or an entry is unusable.
    bool WriteEditedEntries();
    QCheckBox* AddFlagBox(const char* name, const char* text, Field field);

    ParameterRecord& m_record;
    PortSetupOptions m_options;
    QComboBox* m_port = nullptr;
    QComboBox* m_baud = nullptr;
    QLineEdit* m_entry = nullptr;
    std::array<std::string, kPortChoices> m_loaded;   // the port map's entries at opening
    std::array<std::string, kPortChoices> m_entries;  // as edited
    int m_shownPort = -1;
    bool m_mapReadable = true;  // false: the entry field is disabled, the map never written
    std::string m_mapError;
};

// Runs the dialog modally on the program's record; true when it was confirmed.
bool RunPortSetupDialog(QWidget* parent, PortSetupOptions options);

}  // namespace ov::config::ui
