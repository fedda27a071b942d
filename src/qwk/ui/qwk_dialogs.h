#pragma once
// The QWK reader's windows: the area and message browser (QWK_AREA_DIALOG), the reply
// header dialog (QWK_HDR_EDIT_DLG) and the welcome screen (DISPSCREEN_DLG). Controls
// carry the object names "control<number>" of their dialog items.

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "qwk/qwk_browser.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace ov::terminal {
class TerminalDisplay;
class TerminalView;
}  // namespace ov::terminal

namespace ov::qwk::ui {

struct BrowserOptions {
    std::string editorProgram;  // command text; MSG.TMP's path is added
    std::string spellerProgram;
    std::string screensDirectory;   // where Write to file starts
    std::string downloadDirectory;  // where Load QWK's picker starts
    bool openDropDowns = true;      // open the area list when an area is to be chosen
    bool showWelcome = true;
    std::function<void(int context)> showHelp;             // the help file, context 115
    std::function<void(std::string_view)> showOnTerminal;  // the welcome text, unchanged
    std::function<void()> configurePrograms;               // the External Programs dialog
};

// The welcome screen: board, city and SysOp above the welcome file drawn by the
// terminal emulator; nothing the file asks of the terminal goes to the line.
class WelcomeDialog : public QDialog {
    Q_OBJECT
public:
    WelcomeDialog(const QwkControl& control, std::string_view screen, QWidget* parent = nullptr);
    ~WelcomeDialog() override;
    const ov::terminal::TerminalDisplay& Display() const { return *m_display; }

private:
    std::unique_ptr<ov::terminal::TerminalDisplay> m_display;
    ov::terminal::TerminalView* m_view = nullptr;
};

// The reply header: From, To, Subject, public or private, the external editor and
// speller on MSG.TMP, Save (once the editor or speller ran) and Abort.
class HeaderDialog : public QDialog {
    Q_OBJECT
public:
    HeaderDialog(QwkBrowser& browser, const ComposeFields& fields, bool isReply,
                 const BrowserOptions& options, const QString& caption, QWidget* parent = nullptr);

    // Runs the editor (or speller) on MSG.TMP and waits for it; returns its code.
    int RunEditor(bool speller);
    // Writes the reply and closes; false when nothing could be written.
    bool Save();

private:
    QwkBrowser& m_browser;
    ComposeFields m_fields;
    bool m_isReply;
    bool m_msgTmpMade = false;
    const BrowserOptions& m_options;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QRadioButton* m_private = nullptr;
    QPushButton* m_save = nullptr;
};

class AreaDialog : public QDialog {
    Q_OBJECT
public:
    AreaDialog(QwkSession& session, BrowserOptions options, QWidget* parent = nullptr);
    ~AreaDialog() override;

    // The load sequence for packet: false when it did not load (the dialog should end).
    bool OpenPacket(const std::string& packet);
    QwkBrowser& Browser() { return m_browser; }

    // The commands of the dialog's buttons, also reachable from tests.
    void SelectArea();
    void NextArea();
    void EnterMessage();
    void Reply();
    void WriteToFile();
    void Previous();
    void Next();
    void LoadAnother();
    void CloseBrowser();

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildAreaList();
    void SetChoosing(bool choosing);
    void ShowMessage();
    void OpenHeaderDialog(bool isReply);
    bool ClosingSequence();
    void ShowWelcome();

    QwkSession& m_session;
    BrowserOptions m_options;
    QwkBrowser m_browser;
    QComboBox* m_areas = nullptr;
    QListWidget* m_lines = nullptr;
    QLabel* m_from = nullptr;
    QLabel* m_to = nullptr;
    QLabel* m_subject = nullptr;
    QLabel* m_position = nullptr;
    QLabel* m_date = nullptr;
    QWidget* m_panels[2] = {nullptr, nullptr};
    bool m_closed = false;
};

// Opens the browser on packet (empty: the user picks one in the download directory),
// modally, with the settings and programs of the parameter record; session is the
// reader's state, owned by the caller. The hooks of hooks (help, terminal, programs
// dialog) are the program's; its other fields come from the record. Returns false when
// no packet was loaded.
bool RunQwkBrowser(QWidget* parent, QwkSession& session, const std::string& packet = {},
                   BrowserOptions hooks = {});

}  // namespace ov::qwk::ui
