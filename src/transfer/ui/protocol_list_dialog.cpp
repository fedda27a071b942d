/*
 * Lets the user pick a protocol and then the file it needs. The dialog turns the selected row of
 * the internal list into a protocol number, and CompleteChoice takes such a number and opens a
 * file picker where one is called for. Zero is the shared sign that nothing is to start.
 */
#include "transfer/ui/protocol_list_dialog.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

#include "platform/file_dialog.h"

namespace ov::transfer::ui {

namespace {

// The first row is made current at once, so accepting the dialog untouched yields protocol 1. Qt's
// parent chain owns the widgets; the returned pointer is only for access.
QListWidget* FramedList(const QString& title, const QStringList& lines, QBoxLayout* into,
                        QWidget* parent) {
    auto* box = new QGroupBox(title, parent);
    auto* layout = new QVBoxLayout(box);
    auto* list = new QListWidget(box);
    list->addItems(lines);
    list->setCurrentRow(0);
    layout->addWidget(list);
    into->addWidget(box);
    return list;
}

}  // namespace

ProtocolListDialog::ProtocolListDialog(Direction direction, QWidget* parent) : QDialog(parent) {
    setObjectName("PROTOCOL_LIST_DIALOG");
    setWindowTitle(direction == Direction::kSend ? "Upload Prototols" : "Download Prototols");
    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    QStringList internals;
    // Rows follow the protocol numbers without gaps, which SelectedProtocol relies on when it adds
    // 1 to the row.
    for (int n = 1; n <= kProtocolCount; ++n) internals << ProtocolByNumber(n)->listText;
    m_internals = FramedList("Internals", internals, lists, this);
    m_externals = FramedList("Externals", {"HSLINK", "BIMODEM"}, lists, this);
    layout->addLayout(lists);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_internals, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(buttons);
    m_internals->setFocus();
}

// With no current row Qt gives -1, so the result is 0, which CompleteChoice rejects.
int ProtocolListDialog::SelectedProtocol() const { return m_internals->currentRow() + 1; }

ProtocolChoice CompleteChoice(Direction direction, int protocol, const std::string& startDirectory,
                              const std::string& uploadDirectory, const std::string& proposedName) {
    ProtocolChoice choice{protocol, {}};
    if (!ProtocolByNumber(protocol)) return {};
    if (direction == Direction::kReceive) {
        // A receive with protocol 2 returns {2, ""} without a picker; with protocol 5 it asks for
        // a name, and cancelling gives {0, ""}.
        if (protocol >= 4) {
            choice.file = platform::ChooseSaveFileName(startDirectory, proposedName);
            if (choice.file.empty()) choice.protocol = 0;
        }
    } else {
        choice.file = platform::ChooseOpenFileName(uploadDirectory);
        if (choice.file.empty()) choice.protocol = 0;
    }
    return choice;
}

}  // namespace ov::transfer::ui
