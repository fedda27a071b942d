/*
 * Polls on a timer for the active modal window, logs it and asks it to close. The timer also fires
 * inside a dialog's own event loop, which is how a blocking exec() gets ended.
 */
#include "session/ui/dialog_canceller.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QWidget>
#include <fstream>

namespace ov::session {

namespace {

constexpr int kLookIntervalMs = 25;

}  // namespace

DialogCanceller::DialogCanceller(std::string logPath, std::function<bool()> inMainLoop)
    : m_logPath(std::move(logPath)), m_inMainLoop(std::move(inMainLoop)) {
    connect(&m_timer, &QTimer::timeout, this, &DialogCanceller::Look);
    m_timer.start(kLookIntervalMs);
}

void DialogCanceller::Log(const QString& line) {
    // Opened and closed for each line, so the line is in the file before the dialog goes.
    std::ofstream out(m_logPath, std::ios::app | std::ios::binary);
    out << line.toStdString() << '\n';
}

void DialogCanceller::Look() {
    if (!m_loopLogged && m_inMainLoop && m_inMainLoop()) {
        m_loopLogged = true;
        Log(QStringLiteral("main loop"));
    }
    QWidget* modal = QApplication::activeModalWidget();
    // The one cancelled last may still be closing.
    if (modal == nullptr || modal == m_cancelled) return;
    // A QPointer clears itself when its widget dies, so a later dialog at the same address still
    // counts as new.
    m_cancelled = modal;
    QString text;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) text = box->text();
    // Keeps one dialog to one log line.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Log(QString::fromLatin1(modal->metaObject()->className()).section(QStringLiteral("::"), -1) +
        QLatin1Char('\t') + modal->objectName() + QLatin1Char('\t') + modal->windowTitle() +
        QLatin1Char('\t') + text);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        QMetaObject::invokeMethod(dialog, &QDialog::reject, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(modal, &QWidget::close, Qt::QueuedConnection);
}

}  // namespace ov::session
