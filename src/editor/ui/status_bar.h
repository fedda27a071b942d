#pragma once
// "StatBarClass": the status bar along the frame's bottom, a message pane (menu help,
// "Ready") and five key-state indicators (EXT, CAPS, NUM, SCRL, OVR).

#include <QFont>
#include <QString>
#include <QWidget>
#include <array>

#include "editor/ui/key_states.h"

namespace ov::editor::ui {

class StatusBar : public QWidget {
    Q_OBJECT
public:
    StatusBar(KeyStates* keys, QWidget* parent = nullptr);

    // Shows a string of the table by number in the message pane.
    void ShowString(int id);
    void ShowMessage(const QString& text);
    QString Message() const { return m_message; }

    // Reads the key states again and redraws the indicators.
    void RefreshIndicators();
    // What indicator k (0..4) shows now: its text or "".
    QString IndicatorText(int k) const;

    int BarHeight() const { return m_h + 7 * kBorder; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr int kBorder = 1;  // cxB, cyB
    QRect MessageTextRect() const;
    QRect IndicatorTextRect(int k) const;

    KeyStates* m_keys;
    QFont m_font;
    int m_h = 16, m_w = 8;  // line height with leading, widest character
    QString m_message;
    std::array<bool, kToggleKeyCount> m_shown{};
};

}  // namespace ov::editor::ui
