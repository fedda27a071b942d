#pragma once
// "ABOUTBOX": the program information box.

#include <QDialog>

namespace ov::editor::ui {

class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent);
};

}  // namespace ov::editor::ui
