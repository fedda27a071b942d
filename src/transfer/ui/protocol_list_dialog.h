#pragma once
// The protocol choice (PROTOCOL_LIST_DIALOG): the built-in protocols and the
// external names, then the file a protocol needs: a file name to save into for an
// XMODEM or ASCII receive, the file to send for every upload.

#include <QDialog>
#include <string>

#include "transfer/protocols.h"

class QListWidget;

namespace ov::transfer::ui {

class ProtocolListDialog : public QDialog {
    Q_OBJECT
public:
    explicit ProtocolListDialog(Direction direction, QWidget* parent = nullptr);

    // The protocol number of the selected "Internals" line (1..6).
    int SelectedProtocol() const;
    QListWidget* Internals() const { return m_internals; }
    QListWidget* Externals() const { return m_externals; }

private:
    QListWidget* m_internals;
    QListWidget* m_externals;
};

struct ProtocolChoice {
    int protocol = 0;  // 0: nothing starts
    std::string file;  // the file to send, or to receive into (XMODEM, ASCII)
};

// What OK leads to once a protocol is chosen: the save-file picker for a receive of
// protocols 4..6 (proposing proposedName), the open-file picker (in the upload
// directory) for a send. A cancelled picker leaves protocol 0.
ProtocolChoice CompleteChoice(Direction direction, int protocol, const std::string& startDirectory,
                              const std::string& uploadDirectory,
                              const std::string& proposedName = {});

}  // namespace ov::transfer::ui
