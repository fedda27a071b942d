#pragma once
// Toggle states of the keys the status bar shows: F8 (EXT), Caps Lock, Num Lock,
// Scroll Lock and Insert (OVR).

#include <QObject>
#include <array>

namespace ov::editor::ui {

enum class ToggleKey { Extend, CapsLock, NumLock, ScrollLock, Insert };
inline constexpr int kToggleKeyCount = 5;

class KeyStates : public QObject {
    Q_OBJECT
public:
    // With useKeyboardLeds the lock keys are read from the keyboard LEDs the kernel
    // exposes (/sys/class/leds/*::capslock ...); without them, or where there are none,
    // every key's state is the count of its presses seen by this program, modulo 2.
    explicit KeyStates(bool useKeyboardLeds, QObject* parent = nullptr);

    bool IsOn(ToggleKey key) const;

    // Watches key presses of the whole application (an event filter on it).
    void WatchApplication();

signals:
    void insertToggled(bool overwrite);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool LedOn(ToggleKey key, bool& known) const;

    bool m_useLeds;
    std::array<bool, kToggleKeyCount> m_seen{};
    const QEvent* m_current = nullptr;
};

}  // namespace ov::editor::ui
