#pragma once
// Host mode in the program: the host dialog, the session over the serial line, and the
// main loop's host step. The owner supplies what the session shows on the terminal and
// how it starts a ZMODEM transfer.

#include <QPointer>
#include <functional>
#include <memory>
#include <string_view>

#include "host/host_session.h"
#include "host/ui/host_dialog.h"
#include "host/ui/serial_host_line.h"
#include "host/user_file.h"

class QWidget;

namespace ov::host::ui {

struct HostWiring {
    QWidget* parent = nullptr;
    std::function<void(std::string_view)> display;
    // Starts a transfer; true when it runs (the loop stops stepping the host meanwhile).
    std::function<bool(const HostTransfer&)> startTransfer;
    std::function<void()> setup;  // the Host Mode Setup dialog
    // Runs a mailer's session; true when it runs (it hangs up at its end). Without it,
    // or when it does not run, the mailer is hung up on.
    std::function<bool(const HostMailCall&)> startMail;
    // True once the program is ending: long work in host mode stops for it.
    std::function<bool()> quitRequested;
};

// Hashes the clear-text passwords that user files taken over from older systems still
// hold, once, before the board answers anyone; a progress dialog shows when it takes a
// while (each takes about 0.1 s). Its Cancel, or quitRequested, stops the work within
// a hash; what was done is kept, and the next call goes on from there.
ConversionResult SecureStoredPasswords(QWidget* parent, const HostFiles& files,
                                       const std::function<bool()>& quitRequested = {});

class HostMode {
public:
    explicit HostMode(HostWiring wiring);
    ~HostMode();

    // "&Activate Host Mode": host mode at start-up = 1, then the dialog.
    void Activate();
    // Opens the dialog when host mode at start-up is 1 and it is not open.
    void OpenDialog();
    // "&De-activate Host Mode": as the dialog's "&Terminal".
    void Deactivate();
    // The main loop's host step.
    void Step();
    // A character typed in the main window while a local session runs.
    void LocalKey(uint16_t key);

    HostSession* Session() const { return m_session.get(); }
    HostDialog* Dialog() const { return m_dialog; }

private:
    HostSettings SettingsFromRecord() const;
    void OnButton(int control);
    void CloseDialog();
    void PublishState();

    HostWiring m_wiring;
    SerialHostLine m_line;
    std::unique_ptr<HostSession> m_session;
    QPointer<HostDialog> m_dialog;
    bool m_opening = false;           // OpenDialog runs (the password conversion turns the loop)
    bool m_passwordsSecured = false;  // the user file holds no clear text any more
};

}  // namespace ov::host::ui
