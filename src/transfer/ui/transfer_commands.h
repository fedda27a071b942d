#pragma once
// The main window's transfer commands: "&Receive file" and "&Send file" open the
// protocol list, the chosen protocol opens the modeless transfer dialog, and the
// loop's transfer step advances the engine and refreshes the dialog; when the
// transfer is over the dialog closes and the window hears it.

#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "session/commands.h"
#include "transfer/line/channel_transfer.h"
#include "transfer/ui/transfer_dialog.h"

class QWidget;

namespace ov::transfer::ui {

using session::kCmdBackgroundRestore;
using session::kCmdReceiveFile;
using session::kCmdSendFile;
using session::kCmdTransferDialog;

struct TransferWiring {
    // Registers what a command number does (the main window's command table).
    std::function<void(int, std::function<void()>)> setCommand;
    // Runs a command number (the dialog's messages to the main window).
    std::function<void(int)> runCommand;
    // The program's run state: a transfer runs.
    std::function<void(bool)> setTransferActive;
    // Where received files go, where uploads are picked, where recv.log is kept.
    std::function<std::string()> downloadDirectory;
    std::function<std::string()> uploadDirectory;
    std::function<std::string()> logPath;
};

class TransferCommands {
public:
    TransferCommands(QWidget* parent, TransferWiring wiring);
    ~TransferCommands();

    // The main loop's transfer step.
    void Step();
    bool Active() const { return m_transfer.Active(); }
    bool HasWork() const { return m_transfer.HasWork(); }
    TransferDialog* Dialog() const { return m_dialog; }
    ChannelTransfer& Transfer() { return m_transfer; }

    // The choice made by the protocol list (also set by scripts and triggers).
    void SetChoice(Direction direction, int protocol, std::string file = {});
    // The next receive goes into directory instead of the download directory.
    void SetReceiveDirectory(std::string directory) { m_receiveDirectory = std::move(directory); }
    // What the peer of the next receive may do in its directory.
    void SetReceiveRules(StoreRules rules) { m_receiveRules = rules; }
    // The next transfer is cancelled when it still runs span milliseconds after its start.
    void SetTimeLimit(Millis span) { m_timeLimit = span; }

private:
    void Choose(Direction direction);
    void Open();
    void RememberChoice() const;
    void CloseDialog();

    QWidget* m_parent;
    TransferWiring m_wiring;
    ChannelTransfer m_transfer;
    QPointer<TransferDialog> m_dialog;
    Direction m_direction = Direction::kNone;
    int m_protocol = 0;
    std::string m_file;
    std::string m_receiveDirectory;
    Millis m_timeLimit = -1;
    StoreRules m_receiveRules;
};

}  // namespace ov::transfer::ui
