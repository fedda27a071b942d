/*
 * Keeps a host session running over the serial line, with a dialog that stands while the session
 * waits for a call. The main loop drives it through Step: with the kHostAtStartup setting at 1 and
 * no session, Step opens both, and otherwise it moves the session on and reacts to the change of
 * its state. The dialog goes when a call or local session begins, while the session lives on
 * without it. Once idle again, the session is replaced together with a new dialog, or dropped if
 * the setting was cleared. PublishState copies the session's state into the parameter record.
 */
#include "host/ui/host_mode.h"

#include <QApplication>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>
#include <ctime>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "emsi/files/mail_nodes.h"
#include "host/user_file.h"
#include "platform/clock.h"
#include "platform/dos_path.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"

namespace ov::host::ui {

namespace fld = config::fld;

HostMode::HostMode(HostWiring wiring) : m_wiring(std::move(wiring)) {}

// The dialog's callbacks capture this, so it must not outlive the object. The QPointer is null if
// the parent widget has already deleted the dialog, and deleting null does nothing.
HostMode::~HostMode() { delete m_dialog.data(); }

HostSettings HostMode::SettingsFromRecord() const {
    const config::ParameterRecord& prm = config::Prm();
    HostSettings s;
    s.systemName = prm.Text(fld::kSystemName);
    s.sysOpName = prm.Text(fld::kSysOpName);
    s.welcomeFile = prm.Text(fld::kHostWelcomeFile);
    s.mainMenuFile = prm.Text(fld::kHostMainMenuFile);
    s.aboutFile = prm.Text(fld::kHostAboutFile);
    s.logoffFile = prm.Text(fld::kHostLogoffFile);
    s.downloadDir = platform::ResolveDosPath(prm.Text(fld::kDownloadFolder));
    // Only the exact value 1 means yes; any other stored word reads as no.
    s.allowNewCallers = prm.Word(fld::kAllowNewCallers) == 1;
    s.minutesPerCall = prm.Word(fld::kMinutesPerCall);
    s.pageBeeps = prm.Word(fld::kAllowPageBeeps) == 1;
    s.answer = prm.Text(fld::kModemAnswer);
    s.init[0] = prm.Text(fld::kModemHostInit1);
    s.init[1] = prm.Text(fld::kModemHostInit2);
    s.init[2] = prm.Text(fld::kModemHostInit3);
    s.mailer = emsi::OurEmsiDataFrom(prm);
    // Reads the record when a mailer calls, not when the settings are taken, so a password entered
    // in between is found.
    s.mailPasswords = [](const std::vector<std::string>& addresses) {
        return emsi::SessionPasswordFor(config::Prm(), addresses);
    };
    return s;
}

void HostMode::Activate() {
    config::Prm().SetByte(fld::kHostAtStartup, 1);
    OpenDialog();
}

ConversionResult SecureStoredPasswords(QWidget* parent, const HostFiles& files,
                                       const std::function<bool()>& quitRequested) {
    QProgressDialog progress(QStringLiteral("Securing the stored passwords..."),
                             QStringLiteral("Cancel"), 0, 1, parent);
    progress.setWindowTitle(QStringLiteral("Host Mode"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(500);
    return ConvertLegacyPasswords(files, [&](int done, int total) {
        // A maximum of 0 would turn the bar into Qt's endless busy display, so it is kept at 1 or
        // more.
        progress.setMaximum(std::max(total, 1));
        progress.setValue(done);
        // Until the dialog shows, its updates run no events: a quit signal, and the
        // timer that shows the dialog, are let in here (the user's input is not).
        if (!progress.isVisible())
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return !progress.wasCanceled() && !(quitRequested && quitRequested());
    });
}

void HostMode::OpenDialog() {
    // m_opening guards against re-entry: the conversion below lets events run, and one of them may
    // lead back here before m_dialog is set.
    if (config::Prm().Byte(fld::kHostAtStartup) != 1 || m_dialog || m_opening) return;
    if (!m_passwordsSecured) {
        m_opening = true;
        const ConversionResult r = SecureStoredPasswords(
            m_wiring.parent, HostFiles(platform::ProgramDirectory()), m_wiring.quitRequested);
        m_opening = false;
        if (!r.failed && r.left > 0) {
            // Stopped: nobody is answered while clear text is left; a cancel leaves host
            // mode off until it is asked for again, which goes on with the rest.
            if (!(m_wiring.quitRequested && m_wiring.quitRequested()))
                config::Prm().SetByte(fld::kHostAtStartup, 0);
            PublishState();
            return;
        }
        // After a failure the board still opens, but the flag stays false, so the next opening
        // tries the conversion again.
        m_passwordsSecured = !r.failed;
    }
    HostSettings settings = SettingsFromRecord();
    serial::DiscardInput();
    // The session asks m_line whether the connection is direct, and the answer is the one noted
    // here. It is taken anew at each opening because the port may have changed.
    m_line.NoteOpenPort();
    HostEvents events;
    events.display = m_wiring.display;
    events.status = [this](std::string_view status, std::string_view line) {
        // The session outlives its dialog during a call, so status texts can arrive with nothing
        // to show them.
        if (!m_dialog) return;
        m_dialog->SetText(HostDialog::kStatus, status);
        m_dialog->SetText(HostDialog::kModemLine, line);
    };
    events.liveTexts = [] {
        const config::ParameterRecord& prm = config::Prm();
        return HostLiveTexts{.connectRate = serial::ConnectionRate(),
                             .date = prm.Text(fld::kCurrentDateText),
                             .time = prm.Text(fld::kCurrentTimeText)};
    };
    events.page = [](int beeps) {
        for (int i = 0; i < beeps; ++i) QApplication::beep();
    };
    m_session = std::make_unique<HostSession>(HostFiles(platform::ProgramDirectory()), settings,
                                              m_line, events);
    m_dialog = new HostDialog(m_wiring.parent);
    m_dialog->SetText(HostDialog::kSystemName, settings.systemName);
    m_dialog->SetText(HostDialog::kSysOpName, settings.sysOpName);
    m_dialog->SetText(HostDialog::kWelcomeFile, settings.welcomeFile);
    m_dialog->SetText(HostDialog::kMainMenuFile, settings.mainMenuFile);
    m_dialog->SetText(HostDialog::kLogoffFile, settings.logoffFile);
    m_dialog->SetAllowNew(settings.allowNewCallers);
    m_dialog->onButton = [this](int control) { OnButton(control); };
    m_dialog->onAllowNew = [this](bool on) {
        config::Prm().SetWord(fld::kAllowNewCallers, on ? 1 : 0);
        if (m_session) m_session->Settings().allowNewCallers = on;
    };
    // Closing the window drops only the dialog; the setting stays and Step goes on stepping the
    // session.
    m_dialog->onClosed = [this] { CloseDialog(); };
    // Comes after the dialog is built, so that a status reported while starting has somewhere to
    // appear.
    m_session->Activate(platform::TickCount());
    PublishState();
    // With the main window minimized the dialog exists but stays hidden; m_dialog is set all the
    // same, so it is not built twice.
    if (m_wiring.parent == nullptr || !m_wiring.parent->window()->isMinimized()) m_dialog->show();
}

void HostMode::OnButton(int control) {
    switch (control) {
        case HostDialog::kTerminal:
            Deactivate();
            break;
        case HostDialog::kLocal:
            // The state changes here, outside Step, so Step never sees it leave Idle; that is why
            // this case closes the dialog itself.
            if (m_session) m_session->StartLocal(platform::TickCount());
            PublishState();
            CloseDialog();
            break;
        case HostDialog::kSetup:
            if (m_wiring.setup) m_wiring.setup();
            break;
        case HostDialog::kBackground:
            if (m_wiring.parent) m_wiring.parent->window()->showMinimized();
            break;
        default:
            break;
    }
}

void HostMode::Deactivate() {
    // Must be cleared, or the next Step would find no session and open everything again.
    config::Prm().SetByte(fld::kHostAtStartup, 0);
    // A session that is not idle is kept to finish; Step drops it when it returns to Idle and
    // finds the setting off.
    if (m_session && m_session->State() == HostState::Idle) m_session.reset();
    serial::DiscardInput();
    serial::FlushReceive();
    serial::SendModemCommand(config::Prm().Text(fld::kModemAbort));
    CloseDialog();
    PublishState();
}

void HostMode::CloseDialog() {
    if (!m_dialog) return;
    HostDialog* dialog = m_dialog;
    // Forgetting the dialog and unhooking onClosed before hiding it keeps a close event from
    // coming back in here.
    m_dialog = nullptr;
    dialog->onClosed = nullptr;
    dialog->hide();
    // This can run inside one of the dialog's own callbacks, so deletion waits for the event loop.
    dialog->deleteLater();
}

void HostMode::PublishState() {
    uint8_t state = m_session ? static_cast<uint8_t>(m_session->State()) : 0;
    config::Prm().SetByte(fld::kHostState, state);
}

void HostMode::LocalKey(uint16_t key) {
    // Only the low byte is passed on: a key of 0x1C0D arrives as 0x0D.
    if (m_session && m_session->State() == HostState::Local)
        m_session->LocalKey(static_cast<uint8_t>(key & 0xFF));
}

void HostMode::Step() {
    if (!m_session) {
        if (config::Prm().Byte(fld::kHostAtStartup) == 1) OpenDialog();
        return;
    }
    HostState before = m_session->State();
    const uint32_t ticks = platform::TickCount();
    m_session->Step(ticks, std::time(nullptr));
    if (before == HostState::Idle && m_session->State() != HostState::Idle) CloseDialog();
    if (std::optional<HostTransfer> t = m_session->TakeTransfer(ticks); t && m_wiring.startTransfer)
        m_wiring.startTransfer(*t);
    // A mail call that nobody takes over would leave the mailer waiting on the line, so it is hung
    // up on.
    if (std::optional<HostMailCall> call = m_session->TakeMailCall())
        if (!m_wiring.startMail || !m_wiring.startMail(*call)) serial::HangUp();
    PublishState();
    // True only in the step where a call or local session ends. An idle session that was idle
    // before is left alone.
    if (m_session->State() == HostState::Idle && before != HostState::Idle) {
        if (config::Prm().Byte(fld::kHostAtStartup) != 1) {
            m_session.reset();
            PublishState();
        } else if (!m_dialog) {
            // Dropped first, so that if OpenDialog returns early, later steps find no session and
            // try again. The new one reads the settings afresh.
            m_session.reset();
            OpenDialog();
        }
    }
}

}  // namespace ov::host::ui
