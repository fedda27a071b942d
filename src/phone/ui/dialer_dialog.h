#pragma once
// The dialer's modeless dialog (PHONE_DIALER_DIALOG): the entry's number, line,
// flags, capture file, a dot per password character, its call statistics, the
// seconds left before the next attempt ("timer"), the attempts ("tries"), the dial
// string ("status") and the modem's last result ("result"); the buttons "cycle"
// (C&ycle), "backgrnd" (&Backgrnd) and "cancel" (&Cancel). The main loop calls Step
// once a turn while it is open.

#include <QDialog>
#include <functional>
#include <map>
#include <string>

#include "phone/dialer.h"

class QLabel;

namespace ov::phone::ui {

struct DialerDialogActions {
    std::function<void()> background;  // minimise the main window; dialling goes on
    std::function<void()> cancelled;   // after Cancel: open the phone directory again
    std::function<void()> closed;      // the dialog is going away (connected or stopped)
};

class PhoneDialerDialog : public QDialog {
    Q_OBJECT
public:
    PhoneDialerDialog(DialerModem modem, DialerSession session, DialerDialogActions actions,
                      QWidget* parent = nullptr);
    ~PhoneDialerDialog() override;

    // Fills the dialog from the current entry and makes the first attempt.
    void Start();
    // One dialer step; closes the dialog once the call is connected.
    void Step();

    const Dialer& Machine() const { return m_dialer; }
    // The text of one of the named fields ("tries", "timer", ...).
    QString FieldText(const char* name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    QLabel* AddField(const char* name, const char* label);
    void Finish();

    Dialer m_dialer;
    DialerDialogActions m_actions;
    std::map<std::string, QLabel*> m_fields;
    bool m_finished = false;
};

}  // namespace ov::phone::ui
