#pragma once
// Program start-up and shutdown, in their fixed order. What needs windows, dialogs or
// the line is reached through StartupServices, so the order itself runs and is tested
// without a display.

#include <string>

#include "config/parameter_file.h"

namespace ov::session {

inline constexpr int kExitNoParameterFile = config::kLoadFailedExitCode;
// The program ends with this code when the record could not be saved at exit (and
// had ended with 0 otherwise), so that a script that started it sees the loss.
inline constexpr int kExitRecordNotSaved = 1;
// Another ov holds the suite (its lock file in the program folder): the program says
// which process and ends with this code, having changed nothing.
inline constexpr int kExitSuiteInUse = 3;

inline constexpr const char* kUserNamePrompt =
    "Enter your First and Last name as used for Log in to BBS";
// The line the empty terminal shows once the port is open: how to make a call.
inline constexpr const char* kTerminalHint =
    "Alt+D opens the phone directory; or type ATDT host:port to call a board.";

class StartupServices {
public:
    virtual ~StartupServices() = default;

    // Parameter file: LoadParameterFile's result (kLoadOk, kLoadRenamedToOld or
    // kLoadFailed).
    virtual long LoadParameters() = 0;
    virtual void ShowIncompatibleBox() = 0;
    // The second load failed too: tells the user what failed, before the program ends.
    virtual void ReportLoadFailure() {}
    virtual void SetInstanceHandle() {}

    // Registers the class and creates and shows the main window; false ends the program.
    virtual bool CreateMainWindow() = 0;
    virtual void LoadAccelerators() {}
    virtual void ClearActivityState() {}  // macro runner state, host input line

    virtual void
    PrepareChannel() = 0;  // InitChannel, ResetHistory, FlushCaptureBlock, LoadLineSettings
    virtual void DrawStatusLine() {}
    // Port Setup dialog (modal; its OK opens the port), then LoadLineSettings.
    virtual void RunPortSetup() = 0;
    virtual void SendModemSetupString() {}
    virtual void OpenPort() = 0;  // OpenWithReport with the line settings
    virtual bool PortOpen() = 0;
    virtual void LoadKeyTable() {}
    virtual void ResetTerminalColours() {}
    // Shows kTerminalHint on the terminal.
    virtual void ShowTerminalHint() {}
    virtual void PollTerminalOnce() {}
    virtual bool CarrierPresent() { return false; }
    virtual void AskOnlineQuestion() {}
    virtual void SendModemInitStrings() {}
    // One-line input dialog; false when cancelled.
    virtual bool AskLine(const std::string& prompt, std::string& answer) = 0;
    virtual void PostCommand(int command) = 0;

    // A quit (the Exit command, a signal) arrived during the start-up: while one of its
    // dialogs or boxes ran, or while it sent the modem strings.
    virtual bool QuitRequested() = 0;
};

// What StartUp returns when the start-up finished and the main loop should run.
inline constexpr int kRunMainLoop = -1;

// Runs the start-up in order: loads the parameter record (showing the incompatible-file
// box and loading again when it was renamed), creates the main window, prepares and
// opens the line (Port Setup first on a first start; when it is cancelled the
// preselected port opens anyway), loads the key table, resets the terminal colours,
// shows how to make a call, polls the line once and sends the modem's strings, asks for the
// user's name on a first run, and posts host mode when the record asks for it.
// Returns kRunMainLoop when the main loop should run, otherwise the exit code to end
// with (after ShutDown when the record was loaded: see recordLoaded).
int StartUp(StartupServices& services, bool& recordLoaded);

class ShutdownServices {
public:
    virtual ~ShutdownServices() = default;
    virtual void CloseRecorder() {}
    virtual void ReleaseKeyTable() {}
    virtual void ReleaseDisplay() {}
    virtual void CloseChannel() = 0;      // Close: writes the last capture block
    virtual void CloseCaptureFile() = 0;  // when the handle is not -1
    virtual void CloseSpareHandle() {}
    virtual long SaveParameters() = 0;
    // SaveParameters wrote nothing: tells the user that this run's settings are lost.
    virtual void ReportSaveFailure() {}
};

// Runs the shutdown; false when the record could not be saved (after ReportSaveFailure).
bool ShutDown(ShutdownServices& services);

// The exit code for a run that would end with code, once the shutdown's save is known.
inline int ExitCodeAfterShutdown(int code, bool saved) {
    return saved || code != 0 ? code : kExitRecordNotSaved;
}

}  // namespace ov::session
