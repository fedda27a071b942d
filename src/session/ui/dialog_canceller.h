#pragma once
// Runs the program with nobody at the screen, for scripts and tests of the installed
// program (OV_CANCEL_DIALOGS=FILE): every modal dialog and message box is cancelled as
// soon as it is the active modal window, after a line naming it is appended to FILE,
//   QMessageBox<TAB>object name<TAB>caption<TAB>text      (a box)
//   PortSetupDialog<TAB>PRM_PORT_EDIT_DIALOG<TAB>Port Setup<TAB>   (any other dialog)
// and "main loop" is appended once the main loop runs.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>

class QWidget;

namespace ov::session {

inline constexpr const char* kCancelDialogsVariable = "OV_CANCEL_DIALOGS";

class DialogCanceller : public QObject {
    Q_OBJECT
public:
    // inMainLoop says when the main loop runs.
    DialogCanceller(std::string logPath, std::function<bool()> inMainLoop);

private:
    void Look();
    void Log(const QString& line);

    std::string m_logPath;
    std::function<bool()> m_inMainLoop;
    bool m_loopLogged = false;
    QPointer<QWidget> m_cancelled;
    QTimer m_timer;
};

}  // namespace ov::session
