#pragma once
// The phone directory's entry points for the main window and the command line. The
// program creates one PhoneUi with its services and binds:
//   command 300 ("&Phone Directory")  -> OpenDirectoryWindow
//   command 301 (open the dialer)     -> OpenDialer
//   the main loop's dialer step       -> DialStep
//   ov --dial NAME|N                  -> DialByName
//   ov telnet://host[:port]           -> ManualDial("host:port")

#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "phone/dialer.h"
#include "phone/ui/dialer_dialog.h"
#include "serial/line_settings.h"

class QWidget;

namespace ov::phone::ui {

struct PhoneUiServices {
    QWidget* mainWindow = nullptr;  // parent of the windows
    DialerModem modem;
    DialerSession session;
    // Closes the port and opens it again with these settings (and once more with the
    // requested port when another one opened).
    std::function<void(serial::LineSettings& settings)> reopenPort;
    // Runs a main-window command by number; empty: the dialer opens directly.
    std::function<void(int command)> runCommand;
    // The one-line input dialog "Enter number to dial"; false when cancelled.
    std::function<bool(std::string& number)> askNumber;
    std::function<void()> minimiseMainWindow;  // the dialer's "&Backgrnd"
    // A dial of a directory entry starts (the current entry), before the dialer opens.
    std::function<void(const PhoneEntry& entry)> directoryDial;
};

class PhoneUi {
public:
    explicit PhoneUi(PhoneUiServices services);
    ~PhoneUi();

    // The modal directory window; a Dial or Manual # chosen there starts the dial.
    void OpenDirectoryWindow();
    // Opens the dialer dialog for the current entry (command 301).
    void OpenDialer();
    // Dials entry slot k of the current directory as the window's Dial does. False
    // (nothing started) for a slot without an entry or without a number.
    bool DialEntry(int k);
    // Dials the entry of that System Name or number; false for an unknown one, which
    // the caller reports (the command line says so on standard error, without a box).
    bool DialByName(const std::string& nameOrNumber);
    // Dials a typed number (or host:port) from an empty entry.
    void ManualDial(const std::string& number);
    // Asks for the number, then ManualDial; an empty answer ends there.
    void AskManualDial();
    // The main loop's dialer step.
    void DialStep();

    PhoneDialerDialog* DialerDialog() const { return m_dialer; }

private:
    void StartDial();
    void StartDirectoryDial();
    void Run(int command);

    PhoneUiServices m_services;
    QPointer<PhoneDialerDialog> m_dialer;
};

}  // namespace ov::phone::ui
