#include "session/ui/terminal_session.h"

#include "serial/serial_channel.h"
#include "session/ui/main_window.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {

TerminalSession::TerminalSession(MainWindow* window)
    : m_scrollBack(std::make_unique<terminal::ScrollBack>()),
      m_display(std::make_unique<terminal::TerminalDisplay>(80, 25, m_scrollBack.get())) {
    m_view = new terminal::TerminalView(m_display.get(), window->TerminalArea());
    m_view->setObjectName("terminalView");
    window->SetTerminalWidget(m_view);
    // Typed keys go to the line as they are; the key tables refine this.
    connect(m_view, &terminal::TerminalView::textTyped, this, [](const QString& text) {
        QByteArray bytes = text.toLatin1();
        serial::SendBytes(reinterpret_cast<const uint8_t*>(bytes.constData()),
                          static_cast<int>(bytes.size()));
    });
}

TerminalSession::~TerminalSession() {
    serial::SetTerminalDisplay({});
}

void TerminalSession::Show(const uint8_t* bytes, int count) {
    m_display->DisplayBlock(bytes, count);
    m_view->ModelChanged();
}

void TerminalSession::ConnectToChannel() {
    serial::SetTerminalDisplay(serial::BlockSink{
        [](void* ctx, const uint8_t* bytes, int count) {
            static_cast<TerminalSession*>(ctx)->Show(bytes, count);
        },
        this});
    m_display->SetReplySink([](uint8_t byte) { serial::WriteByte(byte); });
}

}  // namespace ov::session
