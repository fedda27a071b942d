#include "session/ui/terminal_session.h"

#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "platform/cp437.h"
#include "serial/capture_block.h"
#include "serial/serial_channel.h"
#include "session/run_state.h"
#include "session/ui/main_window.h"
#include "terminal/history/capture.h"
#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/history_ui/typing_editor_window.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

// Sent lines go out as they are; the modem-string sender acts on "^" letters and "~"
// pauses once it exists.
void SendText(std::string_view text) { serial::SendBytes(text); }

}  // namespace

TerminalSession::TerminalSession(MainWindow* window)
    : m_window(window),
      m_scrollBack(std::make_unique<terminal::ScrollBack>()),
      m_display(std::make_unique<terminal::TerminalDisplay>(80, 25, m_scrollBack.get())) {
    m_view = new terminal::TerminalView(m_display.get(), window->TerminalArea());
    m_view->setObjectName("terminalView");
    m_list = new terminal::ScrollBackListView(*m_scrollBack, window->TerminalArea());
    m_list->setObjectName("scrollBackList");
    m_list->SetSender(SendText);
    window->AddTerminalWidget(m_view);
    window->AddTerminalWidget(m_list);
    window->ShowTerminalWidget(m_view);

    m_editor = new terminal::TypingEditorWindow(window);
    m_editor->SetCloseCallback([this] { m_window->RunCommand(kCmdTypingEditorClosed); });

    // Typed characters go to the line in the PC character set (one that it lacks is
    // not sent); the key tables refine this.
    connect(m_view, &terminal::TerminalView::textTyped, this, [](const QString& text) {
        std::string bytes;
        for (char32_t u : text.toUcs4()) {
            int b = platform::UnicodeToCp437(u);
            if (b >= 0) bytes.push_back(static_cast<char>(b));
        }
        serial::SendBytes(bytes);
    });
    connect(m_list, &terminal::ScrollBackListView::opened, this, [this] {
        State().mainWindowActive = false;
        m_window->SetScrollBackButtons(true);
        m_window->ShowTerminalWidget(m_list);
        m_list->setFocus();
    });
    connect(m_list, &terminal::ScrollBackListView::closed, this, [this] {
        State().mainWindowActive = true;
        m_window->SetScrollBackButtons(false);
        m_window->ShowTerminalWidget(m_view);
        m_view->setFocus();
        RefreshCapturePane();
    });
    connect(m_list, &terminal::ScrollBackListView::statusTextChanged, this,
            [this](const QString& text) {
                m_window->SetCapturePane(text);
                m_capturePaneShown = false;  // the pane shows the list's counter now
            });
    RegisterCommands();
}

TerminalSession::~TerminalSession() {
    serial::SetTerminalDisplay({});
    serial::SetCaptureWrittenHook({});
    serial::SetCaptureDescriptor({});
    terminal::SetCaptureBlockFlush({});
}

void TerminalSession::RegisterCommands() {
    MainWindow* w = m_window;
    w->SetCommand(kCmdScrollBack, [this] { ShowScrollBack(); });
    w->SetCommand(kCmdScrollBackClose, [this] { CloseScrollBack(); });
    w->SetCommand(kCmdScrollBackAllToFile, [this] { m_list->WriteAllLines(); });
    w->SetCommand(kCmdScrollBackMarkedToFile, [this] { m_list->WriteMarkedLines(); });
    w->SetCommand(kCmdScrollBackSendQuoted, [this] { m_list->SendLinesQuoted(); });
    w->SetCommand(kCmdScrollBackSendPlain, [this] { m_list->SendLinesPlain(); });
    w->SetCommand(kCmdCaptureToggle, [this] { ToggleCaptureFile(); });
    w->SetCommand(kCmdTypingEditor, [this] { ShowTypingEditor(); });
    w->SetCommand(kCmdTypingEditorClosed, [this] {
        m_editor->hide();
        m_window->activateWindow();
        m_view->setFocus();
    });
    w->SetCommand(kCmdFont, [this] { ChooseFont(); });
}

void TerminalSession::Show(const uint8_t* bytes, int count) {
    m_display->DisplayBlock(bytes, count);
    m_view->ModelChanged();
}

void TerminalSession::ConnectToChannel() {
    serial::SetTerminalDisplay([this](const uint8_t* bytes, int count) { Show(bytes, count); });
    m_display->SetReplySink([](uint8_t byte) { serial::WriteByte(byte); });
    serial::SetCaptureWrittenHook(&terminal::NoteCaptureWrite);
    serial::SetCaptureDescriptor(&terminal::CaptureDescriptor);
    terminal::SetCaptureBlockFlush([] { serial::FlushCaptureBlock(); });
}

void TerminalSession::ShowScrollBack() { m_list->ShowScrollBackList(); }

void TerminalSession::CloseScrollBack() {
    if (m_list->isVisible() || !State().mainWindowActive) m_list->CloseScrollBackList();
}

void TerminalSession::ToggleCaptureFile() {
    if (!terminal::CaptureOpen()) {
        // Proposes the current phone entry's capture name.
        Prm().SetText(fld::kLineEditResult,
                      Prm().Text(config::Field{fld::kEntryCaptureFile.offset, 20}));
        config::ui::LineEditOptions options;
        options.prompt = QStringLiteral("Capture File Name");
        std::string name;
        if (config::ui::RunLineEditDialog(m_window, options, &name) && !name.empty())
            terminal::ToggleCapture(std::string_view(name));
    } else {
        terminal::ToggleCapture();
    }
    RefreshCapturePane();
}

void TerminalSession::RefreshCapturePane() {
    std::string text = terminal::CapturePaneText();
    if (m_capturePaneShown && text == m_shownCapturePane) return;
    m_capturePaneShown = true;
    m_shownCapturePane = text;
    m_window->SetCapturePane(QString::fromStdString(text));
}

void TerminalSession::ShowTypingEditor() { m_editor->ShowTypingEditor(); }

void TerminalSession::ChooseFont() { m_view->ChooseTerminalFont(); }

}  // namespace ov::session
