#include "config/ui/port_modem_panel.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace ov::config::ui {

PortModemPanel::PortModemPanel(PortModemPanelOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("PRM_PORTMDM_DIALOGS"));
    setWindowTitle(QStringLiteral("Port / Modem / Dialing"));
    auto* column = new QVBoxLayout(this);
    auto add = [&](const char* name, const QString& text, const std::function<void()>& action) {
        auto* button = new QPushButton(text, this);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        button->setEnabled(static_cast<bool>(action));
        connect(button, &QPushButton::clicked, this, [action] {
            if (action) action();
        });
        column->addWidget(button);
        return button;
    };
    add("portSetup", QStringLiteral("COMM Port Setup Defaults"), m_options.portSetup);
    add("modemCommands", QStringLiteral("&Modem Command Strings"), m_options.modemCommands);
    add("modemResponses", QStringLiteral("Modem &Response Strings"), m_options.modemResponses);
    add("dialModifiers", QStringLiteral("&Dial String Modifiers"), m_options.dialModifiers);
    std::function<void()> reference;
    if (m_options.showHelp) reference = [this] { m_options.showHelp(kAtReferenceTopic); };
    add("atReference", QStringLiteral("AT Command Reference"), reference);
    QPushButton* close = add("close", QStringLiteral("&Close"), [this] { accept(); });
    close->setDefault(true);
}

void RunPortModemPanel(QWidget* parent, PortModemPanelOptions options) {
    PortModemPanel panel(std::move(options), parent);
    panel.exec();
}

}  // namespace ov::config::ui
