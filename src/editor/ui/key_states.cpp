#include "editor/ui/key_states.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>

namespace ov::editor::ui {

KeyStates::KeyStates(bool useKeyboardLeds, QObject* parent)
    : QObject(parent), m_useLeds(useKeyboardLeds) {}

void KeyStates::WatchApplication() { QCoreApplication::instance()->installEventFilter(this); }

bool KeyStates::LedOn(ToggleKey key, bool& known) const {
    known = false;
    const char* suffix = nullptr;
    switch (key) {
        case ToggleKey::CapsLock:
            suffix = "::capslock";
            break;
        case ToggleKey::NumLock:
            suffix = "::numlock";
            break;
        case ToggleKey::ScrollLock:
            suffix = "::scrolllock";
            break;
        default:
            return false;
    }
    QDir leds("/sys/class/leds");
    bool on = false;
    for (const QString& name : leds.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(suffix)) continue;
        QFile f(leds.filePath(name) + "/brightness");
        if (!f.open(QIODevice::ReadOnly)) continue;
        known = true;
        on = on || f.readAll().trimmed().toInt() > 0;
    }
    return on;
}

bool KeyStates::IsOn(ToggleKey key) const {
    if (m_useLeds) {
        bool known = false;
        bool on = LedOn(key, known);
        if (known) return on;
    }
    return m_seen[static_cast<size_t>(key)];
}

bool KeyStates::eventFilter(QObject* watched, QEvent* event) {
    // A key press travels from the focus widget up to its parents and reaches this
    // filter once for each; it is counted on the first and forgotten at the next event
    // of another kind (its release at the latest).
    if (event->type() != QEvent::KeyPress) {
        m_current = nullptr;
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (!watched->isWidgetType() || key->isAutoRepeat() || m_current == event) return false;
    m_current = event;
    ToggleKey which;
    switch (key->key()) {
        case Qt::Key_F8:
            which = ToggleKey::Extend;
            break;
        case Qt::Key_CapsLock:
            which = ToggleKey::CapsLock;
            break;
        case Qt::Key_NumLock:
            which = ToggleKey::NumLock;
            break;
        case Qt::Key_ScrollLock:
            which = ToggleKey::ScrollLock;
            break;
        case Qt::Key_Insert:
            if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) return false;
            which = ToggleKey::Insert;
            break;
        default:
            return false;
    }
    auto& state = m_seen[static_cast<size_t>(which)];
    state = !state;
    if (which == ToggleKey::Insert) emit insertToggled(state);
    return false;
}

}  // namespace ov::editor::ui
