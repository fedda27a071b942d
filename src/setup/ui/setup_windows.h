#pragma once
// The installer's windows: the full-screen main window (class "ModemInstall") with its
// three owner-drawn buttons, the install dialog that runs the installer's steps one
// posted step at a time, and the about dialog.

#include <QAbstractButton>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QWidget>
#include <memory>

#include "setup/installer.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace ov::ui {
class Look3dStyle;
}

namespace ov::setup {

// A large button that draws a 3-D frame, an icon, a picture stretched to a third of
// its size and its caption.
class OwnerButton : public QAbstractButton {
    Q_OBJECT
public:
    OwnerButton(const QString& caption, QIcon icon, QPixmap picture, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QIcon m_icon;
    QPixmap m_picture;
};

class InstallDialog : public QDialog {
    Q_OBJECT
public:
    InstallDialog(SetupInf inf, InstallerEnvironment env, QWidget* parent = nullptr);

    const Installer& Core() const { return m_installer; }
    QPushButton* InstallButton() const { return m_install; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QLineEdit* DestinationField() const { return m_destField; }
    QLabel* ErrorText() const { return m_error; }
    QLabel* NoticeText() const { return m_notice; }

private:
    void Post(Step step);
    void RunStep(Step step);
    void Show();

    Installer m_installer;
    QLabel* m_menuStatus;
    QLabel* m_placesStatus;
    QLabel* m_error;
    QLabel* m_notice;
    QLabel* m_sourceLabel;
    QLabel* m_destLabel;
    QLabel* m_source;
    QLabel* m_dest;
    QLabel* m_destCaption;
    QLineEdit* m_destField;
    QPushButton* m_install;
    QPushButton* m_cancel;
    QPushButton* m_ok;
};

class AboutInstallDialog : public QDialog {
    Q_OBJECT
public:
    explicit AboutInstallDialog(QWidget* parent = nullptr);
};

// The about text: what is copied where, and what lies outside the directory.
QString AboutInstallText();

class InstallMainWindow : public QWidget {
    Q_OBJECT
public:
    // sourceDir: the distribution directory holding SETUP.INF.
    explicit InstallMainWindow(QString sourceDir, QWidget* parent = nullptr);
    ~InstallMainWindow() override;

    OwnerButton* Button(int index) const { return m_buttons[index]; }
    // Install: reads SETUP.INF and runs the install dialog; a script that cannot be
    // used is explained in a message box.
    void InstallCommand();
    void AboutCommand();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString m_sourceDir;
    std::unique_ptr<ui::Look3dStyle> m_style;
    OwnerButton* m_buttons[3] = {};
    bool m_firstScreen = true;
    QPixmap m_logo;
};

// The program's own drawings: the buttons' icons and pictures, the first screen's logo.
QIcon SetupIcon(int index);
QPixmap SetupPicture(int index);

}  // namespace ov::setup
