/*
 * Connects the tool commands of the main window's command table (file lister, editor, shell, drop
 * files, settings panels, external reader, QWK reader) to the dialogs and program launches behind
 * them. RegisterToolCommands stores lambdas that hold a copy of the ToolContext, whose references
 * must stay valid as long as a command can run. Paths, program templates and colours come from the
 * shared parameter record at the moment a command runs, so a changed setting applies the next
 * time. Scripts launch programs through RunScriptProgram, which swaps known DOS programs for local
 * ones before starting anything.
 */
#include "session/ui/program_commands.h"

#include <unistd.h>
#include <QApplication>
#include <QWidget>
#include <filesystem>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "platform/file_dialog.h"
#include "platform/help.h"
#include "platform/installed.h"
#include "platform/message_box.h"
#include "qwk/qwk_files.h"
#include "qwk/qwk_packet.h"
#include "qwk/ui/qwk_dialogs.h"
#include "session/commands.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "ui/command_template.h"
#include "ui/dialogs/colours_dialog.h"
#include "ui/dialogs/drop_files_dialog.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/file_lister.h"
#include "ui/program_runner.h"
#include "ui/view/file_lister_dialog.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

// The window a dialog opened now belongs to: the modal one on top (a panel opening
// its sub-dialogs), else the main window.
QWidget* Owner(MainWindow& window) {
    QWidget* modal = QApplication::activeModalWidget();
    return modal ? modal : &window;
}

// Resolves the running executable through /proc/self/exe and looks for name in the same folder.
// For example, with the executable at /opt/ov/bin/ov, "Scrivel" becomes /opt/ov/bin/Scrivel if
// that may be executed. If the link can't be read or the check fails, the bare name comes back.
std::string ProgramBesideThis(const std::string& name) {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return name;
    const std::filesystem::path beside = self.parent_path() / name;
    return ::access(beside.c_str(), X_OK) == 0 ? beside.string() : name;
}

// Stays silent for a zero result, for kRunQuit and for an empty command. Other results, negative
// ones included, are shown as a plain number after the command text.
void ReportRunResult(const std::vector<std::string>& argv, int result) {
    if (result == 0 || result == ui::kRunQuit || argv.empty()) return;
    platform::ShowMessageBox("Return Code Non-Zero",
                             qwk::CommandLineText(argv) + " returned " + std::to_string(result),
                             platform::BoxIcon::Stop);
}

void RunExternalReader(const ToolContext& c) {
    const std::vector<std::string> argv =
        ui::ExpandCommand(Prm().Text(fld::kExternalReaderProgram), {});
    // An expansion without words means there is nothing to start, so the user gets an explanation
    // instead of a launch.
    if (argv.empty()) {
        platform::ShowMessageBox("", kNoExternalReaderText, platform::BoxIcon::Information);
        return;
    }
    ReportRunResult(argv, c.runner.RunProgram(argv));
}

void EditChosenFile(const ToolContext& c) {
    const std::string file = platform::ChooseOpenFileName({}, {{"(*.*)", "*"}}, 0);
    if (file.empty()) return;
    const std::vector<std::string> argv = EditorCommand(file);
    ReportRunResult(argv, c.runner.RunProgram(argv));
}

void RunFileLister(MainWindow& window) {
    // The lister starts in the download directory.
    const std::string downloads = Prm().Text(fld::kDownloadFolder);
    // Must happen before the lister opens, because the lister is handed this same record. With no
    // download folder set, the lister's own folder setting stays as it was.
    if (!downloads.empty()) Prm().SetText(fld::kFileListerFolder, downloads);
    ui::RunFileLister(&window, Prm());
}

// Leaves the send action empty and passes the runner by address. That address is the referenced
// runner's, not a part of the context copy, so it stays good after the calling lambda ends.
ui::DropListActions DropActions(const ToolContext& c) { return {.send = {}, .runner = &c.runner}; }

void ShowColours(const ToolContext& c) {
    ui::ColourHooks hooks;
    hooks.coloursChanged = c.restyle;
    // Ignores the colour index and has the terminal colours refreshed as a whole; the foreground
    // hook below shares this behaviour. The context is captured by value because the dialog is
    // modeless and its hooks outlive this call.
    hooks.setTerminalBackground = [c](int) {
        if (c.terminalColours) c.terminalColours();
    };
    hooks.setTerminalForeground = hooks.setTerminalBackground;
    hooks.repaintMainWindow = [w = &c.window] { w->update(); };
    // The activity dialog while it is open.
    ui::ColoursDialog* dialog = ui::ShowColoursDialog(&c.window, Prm(), std::move(hooks));
    State().modelessDialog = dialog;
    // The dialog can be destroyed when no run state is installed any more, hence the lookup and
    // null check. The pointer is merely compared, not dereferenced, and the comparison keeps a
    // later dialog's entry from being cleared by an earlier one's end.
    QObject::connect(dialog, &QObject::destroyed, [dialog] {
        RunState* st = platform::Installed<RunState>::Current();
        if (st && st->modelessDialog == dialog) st->modelessDialog = nullptr;
    });
}

// Condition registered with the colours command. It turns false when ShowColours records its
// dialog and true again once the destroyed handler clears the entry; without a run state it holds.
bool NoActivityDialog() {
    RunState* st = platform::Installed<RunState>::Current();
    return !st || st->modelessDialog == nullptr;
}

qwk::ui::BrowserOptions QwkHooks(const ToolContext& c) {
    qwk::ui::BrowserOptions hooks;
    hooks.showHelp = [](int context) { platform::ShowHelp(context); };
    hooks.showOnTerminal = [w = &c.window](std::string_view text) {
        w->RunCommand(kCmdClearAndShowText, std::string(text));
    };
    // The owner is looked up when the hook fires, not when it is built, so the panel belongs to
    // the modal window then on top rather than to the main window behind it.
    hooks.configurePrograms = [w = &c.window] { ui::RunProgramsDialog(Owner(*w), Prm()); };
    return hooks;
}

}  // namespace

std::vector<std::string> EditorCommand(const std::string& file) {
    const std::string templ =
        ui::ProgramOrDefault(Prm().Text(fld::kEditorProgram), ui::kDefaultEditor);
    std::vector<std::string> argv =
        ui::ExpandCommand(templ, {.file = file, .directory = {}, .argument = {}});
    // Just the exact bare word is replaced; an editor configured with a path or under another name
    // is started as written.
    if (!argv.empty() && argv.front() == "Scrivel") argv.front() = ProgramBesideThis("Scrivel");
    return argv;
}

namespace {

// Undoes the encoding of a start failure, result = -(kRunStartError + code). A result of
// -(kRunStartError + kStartFileNotFound) thus selects the first case, while an unlisted code is
// reported with the raw result.
std::string StartFailureText(const std::string& program, int result) {
    std::string why;
    switch (-result - ui::kRunStartError) {
        case ui::kStartFileNotFound:
            why = "there is no such program";
            break;
        case ui::kStartPathNotFound:
            why = "its folder does not exist";
            break;
        case ui::kStartAccessDenied:
            why = "it may not be run (permission denied)";
            break;
        case ui::kStartOutOfMemory:
            why = "the system is out of memory";
            break;
        case ui::kStartBadFormat:
            why = "it is not a program this system can run";
            break;
        default:
            why = "error " + std::to_string(result);
            break;
    }
    return program + " could not be started: " + why + ".";
}

}  // namespace

// Takes argv as program, file, further words. An editor call with "a.txt" and "x" becomes
// EditorCommand("a.txt") with "x" appended, whereas a program that is not a DOS one keeps its argv
// unchanged. Returns the run's result, or kRunNotFound when there is nothing that can be started.
int RunScriptProgram(MainWindow& window, const std::vector<std::string>& argv) {
    if (argv.empty()) return ui::kRunNotFound;
    std::vector<std::string> command;
    const std::string file = argv.size() > 1 ? argv[1] : std::string();
    switch (ui::DosProgramOf(argv.front())) {
        case ui::DosProgram::kNone:
            command = argv;
            break;
        case ui::DosProgram::kEditor:
            command = EditorCommand(file);
            break;
        case ui::DosProgram::kLister:
            if (file.empty()) {
                // Without a file there is nothing to view, so the built-in lister opens through
                // the command table and the script gets 0, which is not a program's exit code.
                window.RunCommand(kCmdFileLister);
                return 0;
            }
            command = ui::ExpandCommand(
                ui::ProgramOrDefault(Prm().Text(fld::kFileViewerProgram), ui::kDefaultViewer),
                {.file = file, .directory = {}, .argument = {}});
            break;
        case ui::DosProgram::kViewer:
            if (file.empty()) {
                window.RunCommand(kCmdFileLister);
                return 0;
            }
            // Uses the default viewer directly, while the lister case above first consults the
            // configured file viewer.
            command = ui::ExpandCommand(ui::kDefaultViewer,
                                        {.file = file, .directory = {}, .argument = {}});
            break;
        case ui::DosProgram::kOther:
            platform::ShowMessageBox("",
                                     argv.front() +
                                         " is a DOS program and cannot run here. Name a program of "
                                         "this system in its place.",
                                     platform::BoxIcon::Stop);
            return ui::kRunNotFound;
    }
    // The words after the file go to the program that stands in.
    if (command != argv)
        for (size_t i = 2; i < argv.size(); ++i) command.push_back(argv[i]);
    const int result = ui::RunProgram(command);
    // Results at or below this bound mean the program never started. The box explains why, and the
    // script still receives the same result; a started program's exit code is passed on without a
    // box.
    if (result <= -ui::kRunStartError)
        platform::ShowMessageBox("", StartFailureText(command.front(), result),
                                 platform::BoxIcon::Stop);
    return result;
}

bool OpenQwkPacket(const ToolContext& c, const std::string& packet) {
    return qwk::ui::RunQwkBrowser(&c.window, c.qwk, packet, QwkHooks(c));
}

void RegisterToolCommands(const ToolContext& context) {
    MainWindow& w = context.window;
    CommandTable& table = w.Commands();
    // The commands keep a copy of the context (its references and hooks).
    const ToolContext c = context;
    table.Register(kCmdFileLister, CommandOwner::kFileLister, [&w] { RunFileLister(w); });
    table.Register(kCmdEditorOpenFile, CommandOwner::kScrollBack, [c] { EditChosenFile(c); });
    table.Register(kCmdDosShell, CommandOwner::kProgramRunner, [c] { c.runner.RunCommandShell(); });
    table.Register(kCmdDropFilesHold, CommandOwner::kDropFiles,
                   [c] { ui::RunDropFilesDialog(&c.window, Prm(), DropActions(c)); });
    // Files dropped on the window arrive through this hook instead of a command, but share the
    // drop actions of the drop files dialog.
    w.onFilesDropped = [c](const std::vector<std::string>& paths) {
        ui::FilesDropped(&c.window, Prm(), paths, DropActions(c));
    };
    table.Register(kCmdDirectoriesSetup, CommandOwner::kSettings,
                   [&w] { ui::RunDirectoriesDialog(&w, Prm()); });
    table.Register(kCmdExternalProgramsSetup, CommandOwner::kSettings,
                   [&w] { ui::RunProgramsDialog(&w, Prm()); });
    table.Register(kCmdIemsiSetup, CommandOwner::kSettings,
                   [&w] { ui::RunIemsiDialog(&w, Prm()); });
    table.Register(kCmdMailSetup, CommandOwner::kSettings,
                   [&w] { ui::RunMailSetupDialog(&w, Prm()); });
    table.Register(kCmdHostModeSetup, CommandOwner::kSettings,
                   [&w] { ui::RunHostSetupDialog(&w, Prm()); });
    table.Register(kCmdColoursSetup, CommandOwner::kSettings,
                   std::function<void()>([c] { ShowColours(c); }), NoActivityDialog);
    table.Register(kCmdExternalQwkReader, CommandOwner::kProgramRunner,
                   [c] { RunExternalReader(c); });
    // Both ids open the same reader, with an empty packet name because the command itself names no
    // packet.
    for (int id : {kCmdQwkReader, kCmdQwkReaderToo})
        table.Register(id, CommandOwner::kQwkReader, [c] { OpenQwkPacket(c, {}); });
}

}  // namespace ov::session
