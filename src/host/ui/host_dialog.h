#pragma once
// The host dialog (modeless): the board's identity, what the modem did last, and the
// buttons that leave host mode, start a local session or open the setup.

#include <QDialog>
#include <functional>
#include <string_view>

class QCheckBox;
class QLabel;

namespace ov::host::ui {

class HostDialog : public QDialog {
public:
    // Control numbers the dialog's texts and buttons keep.
    enum Control {
        kTerminal = 2,
        kStatus = 11,
        kModemLine = 12,
        kStatusExtra = 13,
        kLocal = 14,
        kSystemName = 20,
        kSysOpName = 21,
        kWelcomeFile = 22,
        kMainMenuFile = 23,
        kLogoffFile = 24,
        kAllowNew = 41,
        kSetup = 317,
        kBackground = 500,
    };

    explicit HostDialog(QWidget* parent);

    void SetText(int control, std::string_view text);
    void SetAllowNew(bool on);
    std::function<void(int control)> onButton;  // kTerminal, kLocal, kSetup, kBackground
    std::function<void(bool)> onAllowNew;
    std::function<void()> onClosed;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* Label(int control) const;
    QCheckBox* m_allowNew = nullptr;
};

}  // namespace ov::host::ui
