#pragma once
// "IconBarClass": the tool bar of eight owner-drawn bitmap buttons along the frame's top.

#include <QAbstractButton>
#include <QPixmap>
#include <QWidget>
#include <vector>

namespace ov::editor::ui {

class IconBar;

class IconButton : public QAbstractButton {
    Q_OBJECT
public:
    IconButton(IconBar* bar, int id, int command, const QString& glyph);
    int Command() const { return m_command; }
    // The form last drawn: "Up", "Dn" or "In" (what a user saw).
    QString DrawnForm() const { return m_drawn; }
    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    IconBar* m_bar;
    int m_command;
    QPixmap m_up, m_down, m_inactive;
    QString m_drawn;
};

class IconBar : public QWidget {
    Q_OBJECT
public:
    explicit IconBar(QWidget* parent = nullptr);

    // Tool bar height: size-box height + 3 frame heights - one border.
    static int BarHeight();

    IconButton* ButtonFor(int command) const;
    const std::vector<IconButton*>& Buttons() const { return m_buttons; }
    void SetCommandEnabled(int command, bool enabled);

signals:
    void commandRequested(int command);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<IconButton*> m_buttons;
};

}  // namespace ov::editor::ui
