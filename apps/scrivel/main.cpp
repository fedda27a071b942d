// Scrivel: the suite's multiple-document text editor. An optional file path to open.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>

#include "editor/ui/editor_dialogs.h"
#include "editor/ui/editor_frame.h"
#include "editor/ui/key_states.h"
#include "editor/ui/tool_bitmaps.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnQuitSignal(int) {
    char b = 1;
    (void)!::write(g_signalPipe[1], &b, 1);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Scrivel");
    QApplication::setWindowIcon(QIcon(ov::editor::ui::ProgramIcon("IDI_SCRIVEL", 32)));
    ov::editor::ui::QtMessageBoxes boxes;
    ov::platform::InstallMessageBoxes(&boxes);
    ov::editor::ui::QtEditorDialogs dialogs;
    ov::editor::ui::KeyStates keys(true);
    keys.WatchApplication();
    ov::editor::ui::EditorFrame frame(&dialogs, &keys);

    // SIGTERM and SIGINT close the frame as Exit does, changed documents asked about.
    QSocketNotifier* quit = nullptr;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        quit = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(quit, &QSocketNotifier::activated, &frame, [&frame] {
            char b;
            (void)!::read(g_signalPipe[0], &b, 1);
            frame.close();
        });
        std::signal(SIGTERM, OnQuitSignal);
        std::signal(SIGINT, OnQuitSignal);
    }

    const QStringList args = QApplication::arguments();
    frame.Start(args.size() > 1 ? args.at(1) : QString());
    int rc = app.exec();
    ov::platform::InstallMessageBoxes(nullptr);
    return rc;
}
