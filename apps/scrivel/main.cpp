// Scrivel: the suite's multiple-document text editor. An optional file path to open.
#include <QApplication>

#include "editor/ui/editor_dialogs.h"
#include "editor/ui/editor_frame.h"
#include "editor/ui/key_states.h"
#include "editor/ui/tool_bitmaps.h"
#include "platform/outside_file.h"
#include "platform/qt/qt_message_boxes.h"
#include "platform/qt/quit_signals.h"

int main(int argc, char** argv) {
    ov::platform::IgnoreFileSizeSignal();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Scrivel");
    QApplication::setWindowIcon(QIcon(ov::editor::ui::ProgramIcon("IDI_SCRIVEL", 32)));
    ov::editor::ui::QtEditorDialogs dialogs;
    ov::editor::ui::KeyStates keys(true);
    keys.WatchApplication();
    ov::editor::ui::EditorFrame frame(&dialogs, &keys);
    ov::platform::QtMessageBoxes boxes(&frame);
    ov::platform::InstallMessageBoxes(&boxes);

    // SIGTERM and SIGINT close the frame as Exit does, changed documents asked about.
    ov::platform::InstallQuitSignals([&frame](int) { frame.close(); });

    const QStringList args = QApplication::arguments();
    frame.Start(args.size() > 1 ? args.at(1) : QString());
    int rc = app.exec();
    ov::platform::RemoveQuitSignals();
    ov::platform::InstallMessageBoxes(nullptr);
    return rc;
}
