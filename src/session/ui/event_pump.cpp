#include "session/ui/event_pump.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>

#include "platform/clock.h"

namespace ov::session {

EventPump::EventPump() {
    m_resume.setSingleShot(true);
    connect(&m_resume, &QTimer::timeout, this, [this] {
        if (m_notifier && !m_paused) m_notifier->setEnabled(true);
    });
    auto keepPainted = [] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers |
                                        QEventLoop::X11ExcludeTimers);
    };
    platform::SetTickWaitHandler(keepPainted);
    // An activity waiting inside its step lets the windows run the same way; a transfer
    // that needs its dialog's input installs its own pump.
    platform::SetMessagePump(keepPainted);
}

EventPump::~EventPump() {
    platform::SetTickWaitHandler({});
    platform::SetMessagePump({});
}

void EventPump::AfterTurn(bool gotData) {
    if (!m_fired || !m_notifier) return;
    m_fired = false;
    if (gotData) {
        m_restMs = 0;
        if (!m_paused) m_notifier->setEnabled(true);
    } else {
        // Readable without data: a hung-up line. Back off up to half a second.
        m_restMs = m_restMs == 0 ? 10 : std::min(m_restMs * 2, 500);
        m_resume.start(m_restMs);
    }
}

void EventPump::SetLineDescriptor(int fd) {
    if (fd == m_fd) return;
    m_notifier.reset();
    m_fd = fd;
    if (fd < 0) return;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    // A readable line wakes the wait; the terminal poll reads it in the next turn. The
    // notifier rests until then, so a line that stays readable (hang-up, a paused
    // poll) cannot spin the loop.
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] {
        m_notifier->setEnabled(false);
        m_fired = true;
    });
    m_fired = false;
    m_restMs = 0;
    m_notifier->setEnabled(!m_paused);
}

void EventPump::SetLinePaused(bool paused) {
    if (paused == m_paused) return;
    m_paused = paused;
    if (!m_notifier) return;
    if (paused)
        m_notifier->setEnabled(false);
    else if (!m_fired && !m_resume.isActive())
        m_notifier->setEnabled(true);
}

void EventPump::Pump(bool busy) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(busy ? QEventLoop::AllEvents
                                         : QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    // No event loop runs around the main loop, so Qt never finds a loop level at which
    // a deleteLater made by a step of the loop may go: it is delivered here, between
    // turns, where nothing of the program is on the stack.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace ov::session
