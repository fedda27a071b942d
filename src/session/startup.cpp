/*
 * Takes the program from the parameter file to a running main loop, and back to a saved file at
 * the end. StartUp works on the record and the run state directly and reaches windows, dialogs and
 * the line through its services. After each stage where a dialog or modem string may have let a
 * quit in, it asks QuitRequested and gives up with the run state's exit code. ShutDown undoes the
 * open resources first and saves the record last.
 */
#include "session/startup.h"

#include "config/parameter_file.h"
#include "config/parameter_record.h"
#include "session/commands.h"
#include "session/run_state.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

int StartUp(StartupServices& s, bool& recordLoaded) {
    RunState& st = State();
    recordLoaded = false;

    long loaded = s.LoadParameters();
    // Any result but kLoadOk gets one more try, with the box only for a renamed file. Failing
    // again returns with recordLoaded still false.
    if (loaded != config::kLoadOk) {
        if (loaded == config::kLoadRenamedToOld) s.ShowIncompatibleBox();
        loaded = s.LoadParameters();
        if (loaded == config::kLoadFailed) {
            s.ReportLoadFailure();
            return kExitNoParameterFile;
        }
    }
    recordLoaded = true;
    auto& prm = Prm();
    // The handle is part of the record, and ShutDown closes whatever is not -1, so a number loaded
    // from the file must not remain.
    prm.SetWord(fld::kCaptureHandle, -1);
    prm.SetByte(fld::kScriptRecording, 0);
    s.SetInstanceHandle();

    if (!s.CreateMainWindow()) return 0;
    s.LoadAccelerators();

    st.dialerActive = false;
    st.modelessDialog = nullptr;
    st.running = true;
    // These bytes come from the file too; left at 1, they would make the first loop turn run a
    // reply nobody asked for.
    prm.SetByte(fld::kAutoEngagePending, 0);
    prm.SetByte(fld::kAutoLoginReplyPending, 0);
    prm.SetByte(fld::kAutoLoginArmed, 0);
    s.ClearActivityState();

    s.PrepareChannel();
    st.statusText = "Opening Port";
    s.DrawStatusLine();

    if (prm.Word(fld::kPortNumber) == -1) {
        prm.SetWord(fld::kPortNumber, 0);
        s.RunPortSetup();
        if (s.QuitRequested()) return st.exitCode;
        // Cancelled: the preselected port opens all the same, so that a first start
        // always leaves a line to type modem commands to.
        if (!s.PortOpen()) s.OpenPort();
        s.SendModemSetupString();
    } else {
        s.OpenPort();
    }
    if (s.QuitRequested()) return st.exitCode;

    s.LoadKeyTable();
    s.ResetTerminalColours();
    s.ShowTerminalHint();
    // A quit while a box waited ends the start-up here: the modem strings are not
    // worth their seconds to a program that is ending.
    if (s.QuitRequested()) return st.exitCode;

    if (s.PortOpen()) {
        s.PollTerminalOnce();
        bool carrier = s.CarrierPresent();
        if (carrier) s.AskOnlineQuestion();
        if (s.QuitRequested()) return st.exitCode;
        // The strings are held back only when there is a carrier and the carrier-detect byte is
        // not 0. The byte is read after the question has been asked.
        if (!carrier || prm.Byte(fld::kCarrierDetect) == 0) s.SendModemInitStrings();
        if (s.QuitRequested()) return st.exitCode;
    }

    if (prm.Word(fld::kFirstRun) == 0) {
        // Marked before asking, so a cancelled question or a quit still counts as the first run.
        prm.SetWord(fld::kFirstRun, 1);
        prm.SetText(fld::kLineEditResult, "");
        std::string answer;
        if (s.AskLine(kUserNamePrompt, answer))
            prm.SetText(fld::kUserName, answer.substr(0, 35));
        else
            prm.SetText(fld::kUserName, "");
        if (s.QuitRequested()) return st.exitCode;
    }

    st.statusText = "Terminal";
    s.DrawStatusLine();
    if (prm.Byte(fld::kHostAtStartup) == 1) s.PostCommand(kCmdHostMode);
    return kRunMainLoop;
}

bool ShutDown(ShutdownServices& s) {
    auto& prm = Prm();
    s.CloseRecorder();
    s.ReleaseKeyTable();
    s.ReleaseDisplay();
    // Must come before the capture file is closed, since closing the channel writes the last
    // capture block.
    s.CloseChannel();
    if (prm.Word(fld::kCaptureHandle) != -1) {
        s.CloseCaptureFile();
        prm.SetWord(fld::kCaptureHandle, -1);
    }
    prm.SetByte(fld::kScriptRecording, 0);
    s.CloseSpareHandle();
    if (s.SaveParameters() != 0) return true;
    s.ReportSaveFailure();
    return false;
}

}  // namespace ov::session
