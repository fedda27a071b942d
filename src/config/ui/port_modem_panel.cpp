/*
 * Shows a column of buttons that each run one function handed in by the owner, with Close at the
 * end. The local add helper builds them all alike and disables a button whose function is empty.
 * Actions run inside the panel's modal loop, and starting one does not itself end the panel, so
 * the user can go through several dialogs before closing it.
 */
#include "config/ui/port_modem_panel.h"

#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/view/look3d_style.h"

namespace ov::config::ui {

PortModemPanel::PortModemPanel(PortModemPanelOptions options, QWidget* parent)
    : QDialog(parent), m_options(std::move(options)) {
    setObjectName(QStringLiteral("PRM_PORTMDM_DIALOGS"));
    setWindowTitle(QStringLiteral("Port / Modem / Dialing"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto* group = new QGroupBox(this);
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(12, 16, 12, 12);
    auto add = [&](const char* name, const QString& text, const std::function<void()>& action) {
        auto* button = new QPushButton(text, group);
        button->setObjectName(QString::fromLatin1(name));
        // Without this, a button that gets the focus would take over Enter from Close, the default
        // button.
        button->setAutoDefault(false);
        button->setMinimumWidth(240);
        button->setEnabled(static_cast<bool>(action));
        // The function is captured by value because the click comes long after add and its
        // arguments are gone.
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
    // Wrapped only when showHelp is set; otherwise reference stays empty and add greys the button.
    // The wrapper also supplies the topic number, as add takes functions without arguments.
    if (m_options.showHelp) reference = [this] { m_options.showHelp(kAtReferenceTopic); };
    add("atReference", QStringLiteral("AT Command Reference"), reference);
    // Close goes through add like the others, with an action that is never empty, so it is always
    // enabled.
    QPushButton* close = add("close", QStringLiteral("&Close"), [this] { accept(); });
    close->setDefault(true);
    outer->addWidget(group);
    ov::ui::DecorateDialog(this, {.raised = {group},
                                  .sunken = {},
                                  .shadows = {close},
                                  .frameWidth = 4,
                                  .studs = true,
                                  .groupStyle = 0});
}

void RunPortModemPanel(QWidget* parent, PortModemPanelOptions options) {
    PortModemPanel panel(std::move(options), parent);
    panel.exec();
}

}  // namespace ov::config::ui
