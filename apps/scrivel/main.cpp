// Scrivel: the suite's multiple-document text editor. An optional file path to open.
#include <QApplication>
#include <cstdio>

#include "editor/ui/editor_dialogs.h"
#include "editor/ui/editor_frame.h"
#include "editor/ui/key_states.h"
#include "editor/ui/tool_bitmaps.h"
#include "platform/message_box.h"
#include "platform/outside_file.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/quit_signals.h"

namespace {

// Exit code when a signal ended the program and some edits could be written nowhere.
constexpr int kExitEditsLost = 1;

}  // namespace

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    ov::platform::BlockQuitSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Scrivel");
    QApplication::setWindowIcon(QIcon(ov::editor::ui::ProgramIcon("IDI_SCRIVEL", 32)));
    ov::editor::ui::QtEditorDialogs dialogs;
    ov::editor::ui::KeyStates keys(true);
    keys.WatchApplication();
    ov::editor::ui::EditorFrame frame(&dialogs, &keys);
    ov::platform::QtMessageBoxes boxes(&frame);
    ov::platform::InstallMessageBoxes(&boxes);
    // Once a signal has ended the program every box that code under way still asks
    // for is answered at once (Cancel), so none can keep it alive.
    ov::platform::ScriptedMessageBoxes nobodyThere;
    nobodyThere.defaultAnswer = ov::platform::kIdCancel;

    // SIGTERM, SIGINT and SIGHUP end the program with nobody there to answer: unsaved
    // edits go to recovery files, and every event loop, a box's included, is left.
    int exitCode = 0;
    ov::platform::InstallQuitSignals([&](int) {
        if (!frame.Ending()) {
            ov::platform::InstallMessageBoxes(&nobodyThere);
            bool allSaved = true;
            const QStringList written = frame.EndWithRecovery(&allSaved);
            for (const QString& path : written)
                std::fprintf(stderr, "Scrivel: unsaved changes written to %s\n", qPrintable(path));
            if (!allSaved) {
                std::fprintf(stderr, "Scrivel: some unsaved changes could not be written\n");
                exitCode = kExitEditsLost;
            }
        }
        QCoreApplication::exit(exitCode);
    });
    ov::platform::UnblockQuitSignals();

    const QStringList args = QApplication::arguments();
    frame.Start(args.size() > 1 ? args.at(1) : QString());
    // A signal during the start (a box about the file) has already ended the program.
    int rc = frame.Ending() ? exitCode : app.exec();
    ov::platform::RemoveQuitSignals();
    ov::platform::InstallMessageBoxes(nullptr);
    return frame.Ending() ? exitCode : rc;
}
