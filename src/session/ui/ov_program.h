#pragma once
// The ov program: start-up, the main loop and shutdown around the main window.

#include <QObject>
#include <memory>

#include "transfer/ui/transfer_commands.h"

#include "platform/qt/qt_message_boxes.h"

namespace ov::session {

class MainWindow;
class EventPump;
class TerminalSession;

// Holds SIGTERM and SIGINT back until OvProgram::Run can turn them into an orderly
// exit (call first thing in main).
void BlockQuitSignals();

class OvProgram : public QObject {
    Q_OBJECT
public:
    OvProgram();
    ~OvProgram() override;

    // Runs start-up, the loop and shutdown; returns the exit code.
    int Run();

    // Ends the program as the Exit command does (also from SIGTERM and SIGINT), even
    // while a modal dialog is open.
    void RequestQuit(int exitCode = 0);
    bool QuitRequested() const { return m_quit; }

    MainWindow* Window() const { return m_window.get(); }
    TerminalSession* Terminal() const { return m_terminal.get(); }

    // Start-up and loop internals the services call.
    bool CreateMainWindow();
    void RunPortSetup();
    void ReopenPort();
    bool AskLine(const std::string& prompt, std::string& answer);

private:
    void RunLoop();
    void InstallChannelHooks();
    void InstallTransfers();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<EventPump> m_pump;
    std::unique_ptr<TerminalSession> m_terminal;
    std::unique_ptr<transfer::ui::TransferCommands> m_transfers;
    platform::QtMessageBoxes m_boxes;  // no owner until the main window exists
    bool m_quit = false;
};

}  // namespace ov::session
