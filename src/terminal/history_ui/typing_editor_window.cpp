#include "terminal/history_ui/typing_editor_window.h"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenuBar>
#include <QPainter>
#include <array>

#include "platform/cp437.h"

namespace ov::terminal {

namespace {

struct KeyRow {
    int qtKey;
    EditorKey key;
};

// Searched before the modifiers are looked at, so Ctrl+Home acts as Home.
constexpr std::array<KeyRow, 9> kKeys{{
    {Qt::Key_PageUp, EditorKey::PageUp},
    {Qt::Key_PageDown, EditorKey::PageDown},
    {Qt::Key_Home, EditorKey::Home},
    {Qt::Key_End, EditorKey::End},
    {Qt::Key_Left, EditorKey::Left},
    {Qt::Key_Right, EditorKey::Right},
    {Qt::Key_Up, EditorKey::Up},
    {Qt::Key_Down, EditorKey::Down},
    {Qt::Key_Delete, EditorKey::Delete},
}};

struct CharRow {
    int qtKey;
    uint8_t ch;
};

// Return is the main key and Enter the keypad's; both type a CR.
constexpr std::array<CharRow, 5> kControlChars{{
    {Qt::Key_Return, '\r'},
    {Qt::Key_Enter, '\r'},
    {Qt::Key_Backspace, '\b'},
    {Qt::Key_Tab, '\t'},
    {Qt::Key_Escape, 0x1B},
}};

}  // namespace

TypingEditorWindow::TypingEditorWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QStringLiteral("Typing Program"));
    setObjectName(QStringLiteral("Editor"));
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    m_menuBar = new QMenuBar(this);
    m_menuBar->setNativeMenuBar(false);
    // An item of the bar itself, with no menu under it: choosing it picks a file.
    m_fileAction = m_menuBar->addAction(QStringLiteral("&File"));
    connect(m_fileAction, &QAction::triggered, this, [this] {
        if (m_onFile) m_onFile();
    });
    QSize cell = CellSize();
    resize(cell.width() * 80, GridTop() + cell.height() * 25);
}

int TypingEditorWindow::GridTop() const { return m_menuBar->sizeHint().height(); }

QSize TypingEditorWindow::CellSize() const {
    QFontMetrics fm(font());
    // At least 1 each way, so a font without usable metrics can't give a window or caret of no
    // size.
    return QSize(std::max(1, fm.horizontalAdvance(QLatin1Char('M'))), std::max(1, fm.height()));
}

void TypingEditorWindow::SetCloseCallback(std::function<void()> onClose) {
    m_onClose = std::move(onClose);
}

void TypingEditorWindow::SetFileCallback(std::function<void()> onFile) {
    m_onFile = std::move(onFile);
}

void TypingEditorWindow::SetMessagePath(std::string path) { m_messagePath = std::move(path); }

void TypingEditorWindow::RebuildGrid() {
    QSize cell = CellSize();
    m_grid.Resize(TypingGrid::CellsFor(width(), cell.width()),
                  TypingGrid::CellsFor(height() - GridTop(), cell.height()));
    update();
}

void TypingEditorWindow::ShowTypingEditor() {
    // Showing delivers a pending resize, which makes the grid; a window shown again at
    // the same size gets none, so the grid is made here then (and only then, so a
    // too-large window reports it once). A window that is already open keeps the
    // text typed into it.
    m_resized = false;
    show();
    if (!m_resized && !m_grid.HasGrid()) RebuildGrid();
    raise();
    activateWindow();
    setFocus(Qt::OtherFocusReason);
}

bool TypingEditorWindow::event(QEvent* event) {
    // Tab is a character here, not a move to the next widget.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Backtab is taken too, so Shift+Tab doesn't move the focus either, though neither key
        // table lists it.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(event);
}

void TypingEditorWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_menuBar->setGeometry(0, 0, width(), GridTop());
    m_resized = true;
    RebuildGrid();
}

void TypingEditorWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Window));
    if (!m_grid.HasGrid()) return;
    p.translate(0, GridTop());
    QSize cell = CellSize();
    QFontMetrics fm(font());
    p.setPen(palette().color(QPalette::WindowText));
    for (int row = 0; row < m_grid.Rows(); ++row) {
        QString text = QString::fromStdString(platform::Cp437ToUtf8(m_grid.RowText(row)));
        p.drawText(0, row * cell.height() + fm.ascent(), text);
    }
    if (hasFocus()) {
        // A block caret a quarter of a cell high under the cursor's character.
        int h = std::max(2, cell.height() / 4);
        p.fillRect(m_grid.CursorColumn() * cell.width(),
                   (m_grid.CursorRow() + 1) * cell.height() - h, cell.width(), h,
                   palette().color(QPalette::WindowText));
    }
}

void TypingEditorWindow::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    for (const KeyRow& row : kKeys) {
        if (row.qtKey == key) {
            m_grid.Key(row.key);
            update();
            return;
        }
    }
    for (const CharRow& row : kControlChars) {
        if (row.qtKey == key) {
            m_grid.Char(row.ch);
            update();
            return;
        }
    }
    QString text = event->text();
    // Keys without text and Ctrl or Alt combinations are left to the base class, so shortcuts
    // don't type letters.
    if (text.isEmpty() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QWidget::keyPressEvent(event);
        return;
    }
    // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is looked up once, not as two
    // halves.
    for (char32_t u : text.toUcs4()) {
        // Handled before the conversion, because the test after it lets only codes from 0x20 up
        // through.
        if (u == '\n') {
            m_grid.Char('\n');
            continue;
        }
        // Typed characters arrive as Unicode; the grid holds PC characters.
        int b = platform::UnicodeToCp437(u);
        // An é (U+00E9) is stored as 0x82, its place in code page 437. Results outside the test
        // are dropped, so pasted-in control codes can't act as editing commands here.
        if (b >= 0x20 && b != 0x7F) m_grid.Char(static_cast<uint8_t>(b));
    }
    update();
}

void TypingEditorWindow::closeEvent(QCloseEvent* event) {
    // Written before Free, as WriteMessageFile does nothing without a grid. Freeing also makes the
    // next ShowTypingEditor start with a blank page. The callback comes last, so its receiver
    // finds the writing over.
    m_grid.WriteMessageFile(m_messagePath);
    m_grid.Free();
    event->accept();
    if (m_onClose) m_onClose();
}

}  // namespace ov::terminal
