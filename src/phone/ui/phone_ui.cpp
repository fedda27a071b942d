/*
 * Connects the directory window, the dialer dialog and the host's services into one dialling path.
 * The entry to dial is put in Phone().current, StartDial prepares its line settings and has the
 * port reopened, and Run then leads to OpenDialer. One dialer is open at a time, and
 * session::State().modelessDialog is set to it until it closes.
 */
#include "phone/ui/phone_ui.h"

#include "config/parameter_record.h"
#include "phone/command_line.h"
#include "phone/phone_directory.h"
#include "phone/ui/dialer_dialog.h"
#include "phone/ui/directory_window.h"
#include "session/commands.h"
#include "session/run_state.h"

namespace ov::phone::ui {

PhoneUi::PhoneUi(PhoneUiServices services) : m_services(std::move(services)) {}

// The dialog's callbacks capture this, so it is deleted at once and not left to deleteLater.
PhoneUi::~PhoneUi() {
    if (!m_dialer) return;
    if (session::State().modelessDialog == m_dialer.data())
        session::State().modelessDialog = nullptr;
    delete m_dialer.data();
}

// A runCommand service receives every command and must open the dialogs itself; the branches below
// serve only when none is set.
void PhoneUi::Run(int command) {
    if (m_services.runCommand) {
        m_services.runCommand(command);
    } else if (command == session::kCmdDialCurrentEntry) {
        OpenDialer();
    } else if (command == session::kCmdPhoneDirectory) {
        OpenDirectoryWindow();
    }
}

void PhoneUi::OpenDirectoryWindow() {
    PhoneDirectoryWindow window(m_services.mainWindow);
    window.exec();
    switch (window.Result()) {
        case PhoneDirectoryWindow::Outcome::Dial:
            StartDirectoryDial();
            break;
        case PhoneDirectoryWindow::Outcome::ManualDial:
            AskManualDial();
            break;
        case PhoneDirectoryWindow::Outcome::Closed:
            break;
    }
}

bool PhoneUi::DialEntry(int k) {
    // A failed open ends the dial only if there are no entries to dial from either.
    if (!OpenPhoneDirectory() && EntryCount() == 0) return false;
    MarkOldFormat();
    if (!SelectEntryForDial(k)) return false;
    StartDirectoryDial();
    return true;
}

bool PhoneUi::DialByName(const std::string& nameOrNumber) {
    OpenPhoneDirectory();
    MarkOldFormat();
    const int k = FindEntry(nameOrNumber);
    if (k < 0 || !DialEntry(k)) {
        ReleaseDirectory();
        return false;
    }
    return true;
}

void PhoneUi::ManualDial(const std::string& number) {
    if (number.empty()) return;
    // A typed number goes straight to StartDial, so the directoryDial service is not called for
    // it.
    Phone().current = ManualEntry(number, LocalNow().tm_year);
    StartDial();
}

void PhoneUi::AskManualDial() {
    std::string number;
    if (!m_services.askNumber || !m_services.askNumber(number) || number.empty()) return;
    ManualDial(number);
}

void PhoneUi::StartDial() {
    serial::LineSettings settings = PrepareDialStart(Phone().current, config::Prm());
    // The port must be ready before the command runs, because the dialer makes its first attempt
    // in Start.
    if (m_services.reopenPort) m_services.reopenPort(settings);
    Run(session::kCmdDialCurrentEntry);
}

void PhoneUi::StartDirectoryDial() {
    if (m_services.directoryDial) m_services.directoryDial(Phone().current);
    StartDial();
}

void PhoneUi::OpenDialer() {
    if (m_dialer) return;
    DialerDialogActions actions;
    actions.background = m_services.minimiseMainWindow;
    actions.cancelled = [this] { Run(session::kCmdPhoneDirectory); };
    actions.closed = [this] {
        session::RunState& run = session::State();
        if (run.modelessDialog == m_dialer.data()) run.modelessDialog = nullptr;
        // The callback comes from the dialog's own code, so deletion waits for the event loop.
        if (m_dialer) m_dialer->deleteLater();
        m_dialer = nullptr;  // a new dial may open its dialog at once
    };
    m_dialer = new PhoneDialerDialog(m_services.modem, m_services.session, std::move(actions),
                                     m_services.mainWindow);
    // Set before Start, so that if the dialog closes during the first attempt, the closed callback
    // can clear it.
    session::State().modelessDialog = m_dialer.data();
    m_dialer->show();
    m_dialer->Start();
}

void PhoneUi::DialStep() {
    if (m_dialer && session::State().dialerActive) m_dialer->Step();
}

}  // namespace ov::phone::ui
