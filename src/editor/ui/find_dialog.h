#pragma once
// The modeless Find dialog: search text, match case, direction (down by default).

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace ov::editor::ui {

class FindDialog : public QDialog {
    Q_OBJECT
public:
    FindDialog(QWidget* parent, const QString& text, bool matchCase);

    QLineEdit* TextField() const { return m_text; }
    QCheckBox* MatchCaseBox() const { return m_matchCase; }
    QRadioButton* UpButton() const { return m_up; }
    QRadioButton* DownButton() const { return m_down; }
    QPushButton* FindNextButton() const { return m_findNext; }

signals:
    void findNext(const QString& text, bool forward, bool matchCase);

private:
    QLineEdit* m_text;
    QCheckBox* m_matchCase;
    QRadioButton* m_up;
    QRadioButton* m_down;
    QPushButton* m_findNext;
};

}  // namespace ov::editor::ui
