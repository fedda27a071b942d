#pragma once
// The status panes along the bottom of the main window: the activity, the line
// settings, the clock and the capture pane, each in a sunken frame, and the script
// pane that covers all four while a script runs.

#include <QWidget>
#include <array>
#include <string>

#include "session/status_line.h"

namespace ov::session {

class StatusPaneRow : public QWidget, public StatusPanes {
    Q_OBJECT
public:
    enum Pane { kActivity, kLine, kClock, kCapture, kPaneCount };

    explicit StatusPaneRow(QWidget* parent = nullptr);

    void ShowActivity(const std::string& text) override { Set(kActivity, text); }
    void ShowLine(const std::string& text) override { Set(kLine, text); }
    void ShowClock(const std::string& text) override { Set(kClock, text); }
    void ShowCapture(const std::string& text) override { Set(kCapture, text); }
    void ShowScriptPane(const std::string& text) override;
    void HideScriptPane() override;
    void DrawFrames(bool) override { update(); }
    void InvalidateIcon() override;

    QString Text(Pane pane) const { return m_texts[pane]; }
    bool ScriptPaneShown() const { return m_scriptShown; }
    QString ScriptText() const { return m_script; }
    // Where a pane lies in the row.
    QRect PaneRect(Pane pane) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Set(Pane pane, const std::string& text);

    std::array<QString, kPaneCount> m_texts;
    QString m_script;
    bool m_scriptShown = false;
};

}  // namespace ov::session
