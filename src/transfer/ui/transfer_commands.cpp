#include "transfer/ui/transfer_commands.h"

#include <QWidget>
#include <chrono>

#include "config/parameter_record.h"
#include "platform/dos_path.h"
#include "transfer/ui/protocol_list_dialog.h"

namespace ov::transfer::ui {

namespace {

namespace fld = config::fld;

// A name that does not fit the field is not kept cut short: the field is emptied.
void KeepName(config::Field field, const std::string& name) {
    config::Prm().SetText(field, name.size() < field.width ? name : std::string());
}

Millis Now() {
    using namespace std::chrono;
    // A steady clock keeps deadlines and elapsed time unaffected when the system time is changed.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TransferCommands::TransferCommands(QWidget* parent, TransferWiring wiring)
    : m_parent(parent), m_wiring(std::move(wiring)) {
    m_wiring.setCommand(kCmdReceiveFile, [this] { Choose(Direction::kReceive); });
    m_wiring.setCommand(kCmdSendFile, [this] { Choose(Direction::kSend); });
    m_wiring.setCommand(kCmdTransferDialog, [this] { Open(); });
}

// The dialog's callbacks capture this, so it must not outlive the object. The QPointer is null if
// the parent already deleted it.
TransferCommands::~TransferCommands() { delete m_dialog.data(); }

void TransferCommands::SetChoice(Direction direction, int protocol, std::string file) {
    m_direction = direction;
    m_protocol = protocol;
    m_file = std::move(file);
}

void TransferCommands::Choose(Direction direction) {
    if (Active()) return;
    config::ParameterRecord& prm = config::Prm();
    prm.SetText(fld::kSendFileName, "");
    ProtocolListDialog list(direction, m_parent);
    if (list.exec() != QDialog::Accepted) return;
    // The save picker proposes the name the last such receive was saved under.
    ProtocolChoice choice = CompleteChoice(
        direction, list.SelectedProtocol(), m_wiring.downloadDirectory(),
        m_wiring.uploadDirectory(), platform::PlainFileName(prm.Text(fld::kReceiveFileName)));
    if (choice.protocol == 0) {
        prm.SetByte(fld::kTransferProtocol, 0);
        return;
    }
    SetChoice(direction, choice.protocol, choice.file);
    m_wiring.runCommand(kCmdTransferDialog);
}

void TransferCommands::RememberChoice() const {
    // The record holds the protocol and the files of the last transfer, for the
    // scripts and the next choice.
    config::ParameterRecord& prm = config::Prm();
    prm.SetByte(fld::kTransferProtocol, static_cast<uint8_t>(m_protocol));
    if (m_direction == Direction::kSend) {
        KeepName(fld::kSendFileName, m_file);
    } else {
        prm.SetText(fld::kSendFileName, "");
        if (!m_file.empty()) KeepName(fld::kReceiveFileName, m_file);
    }
}

void TransferCommands::Open() {
    if (m_dialog || m_protocol == 0) return;
    RememberChoice();
    m_dialog = new TransferDialog(m_protocol, m_direction, m_parent);
    m_dialog->onCancel = [this] { m_transfer.Cancel(); };
    m_dialog->onBackground = [this] {
        if (m_parent) m_parent->window()->showMinimized();
    };
    std::string receiveDir =
        m_receiveDirectory.empty() ? m_wiring.downloadDirectory() : std::move(m_receiveDirectory);
    m_receiveDirectory.clear();
    const Millis now = Now();
    bool started = m_direction == Direction::kReceive
                       ? m_transfer.StartReceive(m_protocol, receiveDir, m_wiring.logPath(), now,
                                                 m_file, m_receiveRules)
                       : m_transfer.StartSend(m_protocol, {m_file}, now);
    m_receiveRules = {};
    if (started && m_timeLimit >= 0) m_transfer.SetTimeLimit(now + m_timeLimit);
    m_timeLimit = -1;
    m_wiring.setTransferActive(true);
    m_dialog->show();
    // A protocol that could not start shows what it stored; the next step closes.
    if (!started) m_dialog->Refresh(m_transfer.Status());
}

void TransferCommands::Step() {
    if (!m_dialog) return;
    m_transfer.Step(Now());
    m_dialog->Refresh(m_transfer.Status());
    // The refresh comes first, so the last status is still stored in the fields before the dialog
    // goes.
    if (!m_transfer.Active()) CloseDialog();
}

void TransferCommands::CloseDialog() {
    m_wiring.setTransferActive(false);
    m_protocol = 0;
    if (m_dialog) {
        // Out of sight at once; the object goes once the loop is back at its top (this
        // runs inside the dialog's own step).
        m_dialog->hide();
        m_dialog->deleteLater();
    }
    m_dialog = nullptr;
    m_wiring.runCommand(kCmdBackgroundRestore);
}

}  // namespace ov::transfer::ui
