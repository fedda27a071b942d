/*
 * Builds a modeless window of labels, a check box and four buttons, and hands what the operator
 * does to callbacks its owner sets. Texts flow inwards through SetText, which finds a label by the
 * control number stored on it; clicks and toggles flow outwards. An unset callback is skipped, so
 * the window can stand before its owner has wired it.
 */
#include "host/ui/host_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ov::host::ui {

namespace {

constexpr const char* kControlProperty = "controlId";

}  // namespace

HostDialog::HostDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("HOST_DIALOG");
    setModal(false);
    setWindowTitle(QString("> %1 <").arg("Host Mode"));
    auto* layout = new QVBoxLayout(this);
    auto* id = new QGroupBox("Host ID Data", this);
    auto* idLayout = new QVBoxLayout(id);
    for (int control : {kSystemName, kSysOpName, kWelcomeFile, kMainMenuFile, kLogoffFile}) {
        auto* label = new QLabel(id);
        // The number is kept as a dynamic property, which Label later searches for, so no member
        // is needed for each label.
        label->setProperty(kControlProperty, control);
        idLayout->addWidget(label);
    }
    m_allowNew = new QCheckBox("Allow New Callers", id);
    idLayout->addWidget(m_allowNew);
    connect(m_allowNew, &QCheckBox::toggled, this, [this](bool on) {
        if (onAllowNew) onAllowNew(on);
    });
    layout->addWidget(id);
    auto* status = new QGroupBox("Status", this);
    auto* statusLayout = new QVBoxLayout(status);
    for (int control : {kStatus, kStatusExtra, kModemLine}) {
        auto* label = new QLabel(status);
        label->setProperty(kControlProperty, control);
        if (control == kModemLine) label->setAlignment(Qt::AlignCenter);
        statusLayout->addWidget(label);
    }
    layout->addWidget(status);
    auto* buttons = new QHBoxLayout;
    const std::pair<int, const char*> kButtons[] = {{kTerminal, "&Terminal"},
                                                    {kBackground, "&Backgrnd"},
                                                    {kLocal, "&Local"},
                                                    {kSetup, "&Setup"}};
    for (const auto& button : kButtons) {
        const int control = button.first;
        auto* b = new QPushButton(button.second, this);
        b->setAutoDefault(false);
        // The number is captured by value, because the loop's variable is gone by the time a click
        // arrives.
        connect(b, &QPushButton::clicked, this, [this, control] {
            if (onButton) onButton(control);
        });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

QLabel* HostDialog::Label(int control) const {
    for (QLabel* label : findChildren<QLabel*>())
        if (label->property(kControlProperty).toInt() == control) return label;
    // A number that no label carries, such as a button's, gives null, and SetText then does
    // nothing.
    return nullptr;
}

void HostDialog::SetText(int control, std::string_view text) {
    if (QLabel* label = Label(control))
        label->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
}

void HostDialog::SetAllowNew(bool on) {
    // Without the blocker, setting the box from code would come back through onAllowNew as if the
    // operator had clicked it.
    QSignalBlocker block(m_allowNew);
    m_allowNew->setChecked(on);
}

void HostDialog::closeEvent(QCloseEvent* event) {
    // The owner is told before the window goes, here and in reject, so Escape and the window's
    // close button both reach it.
    if (onClosed) onClosed();
    event->accept();
}

void HostDialog::reject() {
    if (onClosed) onClosed();
    QDialog::reject();
}

}  // namespace ov::host::ui
