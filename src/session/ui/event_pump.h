#pragma once
// The waiting half of the main loop: between turns, handle window events and, when no
// activity has work right now, sleep until a window event (timers included) or
// received data on the line.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

namespace ov::session {

class EventPump : public QObject {
    Q_OBJECT
public:
    // While it lives, the clock's waits (TickDelay, PumpMessages) keep the windows painted and
    // answering the desktop: they handle window-system and posted events, but no
    // input (it waits for the next turn) and no timers or line notifiers (no activity
    // of the program runs inside a wait).
    EventPump();
    ~EventPump() override;

    // The line's descriptor to wake on (-1: none). Re-armed after every turn.
    void SetLineDescriptor(int fd);
    // While paused, data on the line does not wake the loop (the terminal poll is off).
    void SetLinePaused(bool paused);
    // After a turn: whether the terminal read anything. A line that woke the loop but
    // gave nothing (a hang-up keeps a descriptor readable) rests a little before it may
    // wake the loop again.
    void AfterTurn(bool gotData);

    // One wait-and-dispatch: without waiting when busy. The objects whose deletion was
    // deferred (deleteLater, a window closed with WA_DeleteOnClose) go at its end.
    void Pump(bool busy);

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_resume;
    bool m_paused = false;
    bool m_fired = false;
    int m_restMs = 0;
    int m_fd = -1;
};

}  // namespace ov::session
