#pragma once
// The commands of the program's tools and settings dialogs, registered with the main
// window's command table: the file lister, the editor on a chosen file, the command
// shell, the drop files hold list, the settings dialogs of the Configure menu, and the
// internal QWK reader. The runner and the QWK reader's state are the program's; these
// functions only connect them to the window.

#include <functional>
#include <string>
#include <vector>

namespace ov::qwk {
struct QwkSession;
}
namespace ov::ui {
class ProgramRunner;
}

namespace ov::session {

class MainWindow;

// The box of the External QWK Reader command while no reader program is set.
inline constexpr const char* kNoExternalReaderText =
    "No external QWK reader is set. Name one in Configure, External Programs used internaly.";

struct ToolContext {
    MainWindow& window;
    ui::ProgramRunner& runner;
    qwk::QwkSession& qwk;
    // The colour table or the button style changed: the program's look follows it.
    std::function<void()> restyle;
    // The terminal takes the record's terminal colours.
    std::function<void()> terminalColours;
};

// Registers the file lister (109), the editor on a file (110), the command shell (111),
// the drop files hold list (114) and dropped files, the directories (310), external
// programs (311), host mode (317) and colours (318) dialogs, the internal QWK reader
// (84, 85) and the external one (102). The context must outlive the window's commands.
void RegisterToolCommands(const ToolContext& context);

// Opens the QWK reader on packet, as the menu does once a packet was chosen; a packet
// that cannot be loaded says why in a box. False when nothing was loaded.
bool OpenQwkPacket(const ToolContext& context, const std::string& packet);

// The editor's command line for file: the record's editor text, or Scrivel (the one
// beside this program when there is one) for an empty or DOS text.
std::vector<std::string> EditorCommand(const std::string& file);

// Runs a script's "<RunProg>" command line. The DOS programs of the stored defaults
// get what stands in for them here (EDITOR.EXE the editor, LIST.COM the file viewer or,
// without a file, the file lister, VIEWGIF.EXE the desktop's viewer); another DOS
// program, and a program that cannot start, say why in a box. The runner's result.
int RunScriptProgram(MainWindow& window, const std::vector<std::string>& argv);

}  // namespace ov::session
