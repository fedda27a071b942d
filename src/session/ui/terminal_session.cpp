/*
 * Builds the terminal's model, view, scroll-back list and typing editor, and ties them to the main
 * window and the serial line. Received bytes go into the display model and the view is then told
 * to repaint; the model's replies go back to the line. The list and the view share the terminal
 * area, and the list's opened and closed signals swap them and set the flag that says whether the
 * terminal is in front. Font, screen size and window size depend on each other: the font fixes the
 * cell size, and the window is fitted from cells. ConnectToChannel() is a separate step, and until
 * it is called the line's bytes do not reach this terminal.
 */
#include "session/ui/terminal_session.h"

#include <QActionGroup>
#include <QMenu>
#include <cstdio>

#include "config/font_description.h"
#include "config/parameter_record.h"
#include "config/settings_file.h"
#include "config/ui/line_edit_dialog.h"
#include "serial/capture_block.h"
#include "serial/modem_control.h"
#include "serial/serial_channel.h"
#include "session/run_state.h"
#include "session/ui/key_events.h"
#include "session/ui/main_window.h"
#include "terminal/history/capture.h"
#include "terminal/history_ui/scrollback_list_view.h"
#include "terminal/history_ui/typing_editor_window.h"
#include "terminal/scrollback.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_font.h"
#include "terminal/view/terminal_view.h"

namespace ov::session {

using config::Prm;
namespace fld = config::fld;

namespace {

// Sent lines go through the modem-string sender: "^" letters and "~" pauses in them
// are acted on.
void SendText(std::string_view text) { serial::SendCommandText(text); }

}  // namespace

// The display keeps a plain pointer to the scroll-back. The class declares the scroll-back first,
// so it is built before the display and destroyed after it.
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
    // The window asks for cells through these functions and needs no knowledge of the model. The
    // grid size is read at each call, so a changed screen size is followed.
    window->AttachTerminal(m_view, TerminalCells{
                                       .cellAt = [this](QPoint p) { return CellAt(p); },
                                       .cellRect = [this](int c, int r) { return CellRect(c, r); },
                                       .gridSize =
                                           [this] {
                                               const auto& s = m_display->Screen();
                                               return QSize(s.ColumnCount(), s.RowCount());
                                           },
                                       .rowText = [this](int row) { return RowText(row); },
                                   });

    m_editor = new terminal::TypingEditorWindow(window);
    // The editor's events are sent through the window's command table, so closing the editor runs
    // the same handler as the command does.
    m_editor->SetCloseCallback([this] { m_window->RunCommand(kCmdTypingEditorClosed); });
    m_editor->SetFileCallback([this] { m_window->RunCommand(kCmdEditorOpenFile); });

    // Key presses go to the keyboard handling: the key table, function-key macros and
    // the line.
    m_view->installEventFilter(new KeyEventFilter(m_view));
    // The flag is lowered along with the swap of widgets; CloseScrollBack() reads it to tell that
    // the list is open.
    connect(m_list, &terminal::ScrollBackListView::opened, this, [this] {
        State().mainWindowActive = false;
        m_window->SetScrollBackButtons(true);
        m_window->ShowTerminalWidget(m_list);
        m_list->setFocus();
    });
    // Undoes the steps of opening. The capture pane comes last because the list may have left its
    // counter there.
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

    // The order matters: the font gives the cell size that fitting the window needs, and the menu
    // must exist before SetScreenSize() can check its entry.
    LoadTerminalFont();
    terminal::ScreenSize size = terminal::kDefaultScreenSize;
    // A missing setting or an unknown name leaves the default size.
    if (std::optional<std::string> name = config::ReadSetting(config::kScreenSizeKey))
        size = terminal::ScreenSizeNamed(*name).value_or(size);
    AddScreenSizeMenu();
    // False, so that start-up does not write back the setting it has just read.
    SetScreenSize(size, false);
    // Typing reaches the line as soon as the window shows.
    m_view->setFocus();
}

void TerminalSession::LoadTerminalFont() {
    QFont font = terminal::DefaultTerminalFont();
    config::FontDescription stored =
        config::DecodeFontDescription(Prm().At(fld::kTerminalFont.offset));
    if (!terminal::FontFromDescription(stored, &font))
        std::fprintf(stderr, "ov: the terminal font \"%s\" is not installed; using the default\n",
                     stored.face.c_str());
    // The description stays as it is: the face may come back.
    ApplyTerminalFont(font, false);
}

// Both widgets take the font first, then the cell size is read back from the view, and the panel
// heights are worked out from the new cell height. Reading the size earlier would store that of
// the previous font.
void TerminalSession::ApplyTerminalFont(const QFont& font, bool describe) {
    m_view->SetTerminalFont(font);
    m_list->SetTerminalFont(font);
    if (describe)
        config::EncodeFontDescription(terminal::DescribeFont(font),
                                      Prm().At(fld::kTerminalFont.offset));
    QSize cell = m_view->CellSize();
    Prm().SetWord(fld::kCellWidth, cell.width());
    Prm().SetWord(fld::kCellHeight, cell.height());
    int top = terminal::PanelHeight(56, cell.height());
    int bottom = terminal::PanelHeight(60, cell.height());
    Prm().SetWord(fld::kTopPanelHeight, top);
    Prm().SetWord(fld::kBottomPanelHeight, bottom);
    m_window->SetPanelHeights(top, bottom);
}

void TerminalSession::AddScreenSizeMenu() {
    QMenu* configure = m_window->MenuNamed(QStringLiteral("C&onfigure"));
    // Without that menu m_screenSizeActions stays null, which SetScreenSize() allows for.
    if (!configure) return;
    QMenu* menu = configure->addMenu(QStringLiteral("Screen &Size"));
    menu->setObjectName("screenSizeMenu");
    // An action group is exclusive by default, so checking one size unchecks the one before.
    m_screenSizeActions = new QActionGroup(menu);
    for (const terminal::ScreenSizeChoice& c : terminal::kScreenSizes) {
        QAction* action = menu->addAction(QString::fromLatin1(c.name.data(), c.name.size()));
        action->setCheckable(true);
        action->setData(static_cast<int>(c.size));
        m_screenSizeActions->addAction(action);
        terminal::ScreenSize size = c.size;
        // triggered comes from the user's choice and not from setChecked(), so the marks set in
        // SetScreenSize() do not call it again.
        connect(action, &QAction::triggered, this, [this, size] { SetScreenSize(size, true); });
    }
}

// A choice with 0 columns has no fixed grid: the model is not resized here and the view follows
// its widget's size. A choice of 80 columns resizes the model and turns the following off.
void TerminalSession::SetScreenSize(terminal::ScreenSize size, bool remember) {
    m_screenSize = size;
    const terminal::ScreenSizeChoice& c = terminal::ScreenSizeInfo(size);
    if (c.columns > 0) m_display->ResizeTerminal(c.columns, c.rows);
    m_view->SetFollowWidgetSize(c.columns == 0);
    if (m_screenSizeActions)
        for (QAction* action : m_screenSizeActions->actions())
            action->setChecked(action->data().toInt() == static_cast<int>(size));
    // Comes after the resize, since a fixed size is fitted from the view's grid as it is now.
    FitWindow();
    std::string why;
    // A failed write is reported and nothing more; the new size stays in use for this run.
    if (remember && !config::WriteSetting(config::kScreenSizeKey, c.name, &why))
        std::fprintf(stderr, "ov: cannot keep the screen size in %s: %s\n",
                     std::string(config::kSettingsFileName).c_str(), why.c_str());
}

void TerminalSession::FitWindow() {
    // Following the window, it opens as a screen of 80 x 25 cells would.
    const terminal::ScreenSizeChoice& c = terminal::ScreenSizeInfo(m_screenSize);
    // With cells of 8 x 16 pixels, the following size asks for an area of 640 x 400.
    QSize cell = m_view->CellSize();
    m_window->FitTerminalArea(c.columns > 0 ? m_view->GridPixelSize()
                                            : QSize(80 * cell.width(), 25 * cell.height()));
}

TerminalSession::~TerminalSession() {
    // The display callback holds this object, so the line is detached before the widgets and the
    // model go.
    serial::SetTerminalDisplay({});
    serial::SetCaptureWrittenHook({});
    serial::SetCaptureDescriptor({});
    terminal::SetCaptureBlockFlush({});
    // The window owns these widgets but may outlive this session; they read the display
    // and the scroll-back, so they go before those do.
    delete m_editor;
    delete m_list;
    delete m_view;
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
    // Hiding the editor does not by itself bring typing back to the terminal, so the window is
    // activated and the view takes the focus.
    w->SetCommand(kCmdTypingEditorClosed, [this] {
        m_editor->hide();
        m_window->activateWindow();
        m_view->setFocus();
    });
    w->SetCommand(kCmdFont, [this] { ChooseFont(); });
    w->SetCommand(kCmdClearScreen, [this] { ClearScreen({}); });
    // This command carries a text, so its handler is registered with the table directly.
    w->Commands().Register(
        kCmdClearAndShowText, CommandOwner::kTerminal,
        CommandTable::Handler([this](const std::string& text) { ClearScreen(text); }));
}

void TerminalSession::ClearScreen(const std::string& text) {
    m_display->SetTerminalColours(0, 7);
    m_display->ClearScreen();
    if (text.empty())
        m_display->DisplayText("\r");
    else
        m_display->DisplayText(text);
    // The model was changed without going through Show(), so the view has to be told here.
    m_view->ModelChanged();
}

QPoint TerminalSession::CellAt(QPoint pixel) const {
    QRect grid = m_view->GridRect();
    // The view draws its cells zoomed, so pixels are divided by the zoomed size.
    QSize cell = m_view->CellSize() * m_view->Zoom();
    QPoint at = pixel - grid.topLeft();
    // Integer division rounds towards zero, which would put a pixel just left of the grid in
    // column 0. With cells 16 wide, -3 gives -1 and 35 gives 2. There is no upper limit: a pixel
    // beyond the last cell gives an index past the grid.
    auto div = [](int a, int b) { return a >= 0 ? a / b : -1; };
    return QPoint(div(at.x(), cell.width()), div(at.y(), cell.height()));
}

// The reverse of CellAt(), with the same zoom; column and row are not checked against the grid.
QRect TerminalSession::CellRect(int column, int row) const {
    QRect grid = m_view->GridRect();
    QSize cell = m_view->CellSize() * m_view->Zoom();
    return QRect(grid.left() + column * cell.width(), grid.top() + row * cell.height(),
                 cell.width(), cell.height());
}

std::string TerminalSession::RowText(int row) const {
    const terminal::TerminalScreen& screen = m_display->Screen();
    std::string text;
    // A row outside the screen gives an empty text, while a blank row gives a text of spaces.
    if (row < 0 || row >= screen.RowCount()) return text;
    for (int c = 0; c < screen.ColumnCount(); ++c) {
        uint8_t ch = screen.At(c, row).ch;
        // A cell without a character still adds one, so an index into the text is also the column.
        text.push_back(static_cast<char>(ch == 0 ? ' ' : ch));
    }
    return text;
}

void TerminalSession::Show(const uint8_t* bytes, int count) {
    m_display->DisplayBlock(bytes, count);
    m_view->ModelChanged();
}

void TerminalSession::ConnectToChannel() {
    serial::SetTerminalDisplay([this](const uint8_t* bytes, int count) { Show(bytes, count); });
    // Answers the terminal itself produces are written to the line byte by byte.
    m_display->SetReplySink([](uint8_t byte) { serial::WriteByte(byte); });
    serial::SetCaptureWrittenHook(&terminal::NoteCaptureWrite);
    serial::SetCaptureDescriptor(&terminal::CaptureDescriptor);
    terminal::SetCaptureBlockFlush([] { serial::FlushCaptureBlock(); });
}

void TerminalSession::ShowScrollBack() { m_list->ShowScrollBackList(); }

void TerminalSession::CloseScrollBack() {
    // isVisible() is false while a parent is hidden, even with the list open, so the flag is
    // tested as well.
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
        // A cancelled dialog or an empty name opens nothing.
        if (config::ui::RunLineEditDialog(m_window, options, &name) && !name.empty()) {
            if (openCapture)
                openCapture(name);
            else
                terminal::ToggleCapture(std::string_view(name));
        }
    } else {
        // Closing an open capture asks for no name.
        terminal::ToggleCapture();
    }
    RefreshCapturePane();
}

// Skips the window when the pane already shows this text. The list's counter clears
// m_capturePaneShown, so the next call writes the text even if it equals the one remembered.
void TerminalSession::RefreshCapturePane() {
    std::string text = terminal::CapturePaneText();
    if (m_capturePaneShown && text == m_shownCapturePane) return;
    m_capturePaneShown = true;
    m_shownCapturePane = text;
    m_window->SetCapturePane(QString::fromStdString(text));
}

void TerminalSession::ShowTypingEditor() { m_editor->ShowTypingEditor(); }

bool TerminalSession::ScreenSavedAway() const {
    // The pointers turn null when the window destroys its widgets, so each is tested before use.
    return (m_list && m_list->isVisible()) || (m_editor && m_editor->isVisible());
}

void TerminalSession::ChooseFont() {
    if (!m_view->ChooseTerminalFont()) return;
    // A font the user picked is also described in the record, unlike the one loaded at start. The
    // window is fitted afterwards, as the cell size may have changed.
    ApplyTerminalFont(m_view->TerminalFont(), true);
    FitWindow();
}

}  // namespace ov::session
