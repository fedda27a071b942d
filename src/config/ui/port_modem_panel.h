#pragma once
// The "Port / Modem / Dialing" panel (PRM_PORTMDM_DIALOGS): a column of buttons that
// open the port and modem dialogs. A button whose dialog the owner does not give is
// greyed. Buttons are named "portSetup", "modemCommands", "modemResponses",
// "dialModifiers", "atReference" and "close".

#include <QDialog>
#include <functional>

namespace ov::config::ui {

struct PortModemPanelOptions {
    std::function<void()> portSetup;          // "COMM Port Setup Defaults"
    std::function<void()> modemCommands;      // "&Modem Command Strings"
    std::function<void()> modemResponses;     // "Modem &Response Strings"
    std::function<void()> dialModifiers;      // "&Dial String Modifiers"
    std::function<void(int topic)> showHelp;  // "AT Command Reference" opens topic 100
};

class PortModemPanel : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAtReferenceTopic = 100;
    explicit PortModemPanel(PortModemPanelOptions options, QWidget* parent = nullptr);

private:
    PortModemPanelOptions m_options;
};

// Runs the panel modally.
void RunPortModemPanel(QWidget* parent, PortModemPanelOptions options);

}  // namespace ov::config::ui
