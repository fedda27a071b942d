/*
 * Paints the display model's cells, margin and caret, and keeps a record of what was painted.
 * ModelChanged starts a frame timer, FlushChanges compares the model with the record and requests
 * updates, and paintEvent draws the requested region and brings the record up to date. Setting
 * m_paintedColumns to 0 makes the record invalid, which forces a full repaint. In follow mode the
 * widget's size drives the terminal's column and row counts; otherwise the grid is zoomed and
 * placed within the widget.
 */
#include "terminal/view/terminal_view.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleHints>
#include <algorithm>

#include "terminal/ansi_emulator.h"
#include "terminal/terminal_display.h"
#include "terminal/view/terminal_font.h"

namespace ov::terminal {

namespace {

QColor ToQColor(Rgb c) { return QColor(c.r, c.g, c.b); }

// A painted cell can never hold this (attribute 0xFF with character 0 is never
// drawn), so a fresh record makes every cell look changed.
constexpr Cell kUnpainted{0, 0xFF};

}  // namespace

// WA_OpaquePaintEvent means Qt does not clear the background first, so paintEvent must cover the
// whole exposed area, margin included. SetTerminalFont comes last; it sets the cell size and glyph
// cache that painting relies on.
TerminalView::TerminalView(TerminalDisplay* display, QWidget* parent)
    : QWidget(parent), m_display(display) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    SetTerminalFont(DefaultTerminalFont());
}

QSize TerminalView::GridPixelSize() const {
    const TerminalScreen& s = m_display->Screen();
    return QSize(s.ColumnCount() * m_cell.width(), s.RowCount() * m_cell.height());
}

// In follow mode the grid sits at the top left at zoom 1, and pixels too few for another cell
// become margin at the right and bottom.
GridPlacement TerminalView::Placement() const {
    const TerminalScreen& s = m_display->Screen();
    if (m_followSize) return GridPlacement{s.ColumnCount(), s.RowCount(), 1, 0, 0};
    return PlaceGrid(s.ColumnCount(), s.RowCount(), width(), height(), m_cell.width(),
                     m_cell.height());
}

int TerminalView::Zoom() const { return Placement().zoom; }

QRect TerminalView::GridRect() const {
    GridPlacement at = Placement();
    return QRect(QPoint(at.x, at.y), GridPixelSize() * at.zoom);
}

void TerminalView::SetFollowWidgetSize(bool on) {
    m_followSize = on;
    m_paintedColumns = 0;
    if (on && (isVisible() || testAttribute(Qt::WA_Resized))) FitTerminalToWidget();
    updateGeometry();
    update();
}

void TerminalView::SetTerminalFont(const QFont& font) {
    m_font = font;
    QFontMetrics fm(font);
    // At least 1 each way, because the cell size is a divisor in FitTerminalToWidget and
    // paintEvent.
    m_cell = QSize(std::max(1, fm.horizontalAdvance(QLatin1Char('M'))), std::max(1, fm.height()));
    m_glyphs.SetFont(font, m_cell);
    m_paintedColumns = 0;  // everything is painted anew
    // A widget that was never sized has no size of its own yet to give the grid.
    if (m_followSize && (isVisible() || testAttribute(Qt::WA_Resized))) FitTerminalToWidget();
    updateGeometry();
    update();
}

bool TerminalView::ChooseTerminalFont() {
    QFont chosen;
    if (!ChooseFixedPitchFont(this, m_font, &chosen)) return false;
    SetTerminalFont(chosen);
    m_display->ClearScreen();
    update();
    return true;
}

// Only whole cells count: 805 x 500 pixels with 8 x 16 cells give 100 columns and 31 rows. A
// widget smaller than one cell still gets 1 x 1. When the counts stay the same, the model is left
// alone and no signal goes out.
void TerminalView::FitTerminalToWidget() {
    int columns = std::max(1, width() / m_cell.width());
    int rows = std::max(1, height() / m_cell.height());
    const TerminalScreen& s = m_display->Screen();
    if (columns == s.ColumnCount() && rows == s.RowCount()) return;
    m_display->ResizeTerminal(columns, rows);
    emit terminalResized(m_display->Screen().ColumnCount(), m_display->Screen().RowCount());
}

// A rate outside 10 to 500 is taken as 60, which gives 17 ms; 144 gives 7 ms.
int TerminalView::FrameMilliseconds() const {
    qreal rate = screen() ? screen()->refreshRate() : 60.0;
    if (rate < 10 || rate > 500) rate = 60.0;
    return std::max(1, qRound(1000.0 / rate));
}

// A running timer is not restarted, or a steady stream of changes would keep putting the repaint
// off.
void TerminalView::ModelChanged() {
    if (!m_frameTimer.isActive()) m_frameTimer.start(FrameMilliseconds(), this);
}

QRect TerminalView::CellRect(int column, int row) const {
    GridPlacement at = Placement();
    return QRect(at.x + column * m_cell.width() * at.zoom, at.y + row * m_cell.height() * at.zoom,
                 m_cell.width() * at.zoom, m_cell.height() * at.zoom);
}

QPoint TerminalView::CaretCell() const {
    const TerminalScreen& s = m_display->Screen();
    // A cursor column past the last one is shown in the last column, which keeps the cell lookups
    // inside the grid.
    return QPoint(std::min(s.CursorColumn(), s.ColumnCount() - 1), s.CursorRow());
}

QRect TerminalView::CaretRect() const {
    // A block one cell wide and a quarter cell high, from the cell's middle down.
    QPoint c = CaretCell();
    QRect cell = CellRect(c.x(), c.y());
    int zoom = Zoom();
    // Halves and quarters are taken in font pixels before zooming, so the caret stays on the
    // font's pixel grid: a 16-pixel cell at zoom 2 puts it 16 widget pixels down and 8 high.
    return QRect(cell.left(), cell.top() + m_cell.height() / 2 * zoom, cell.width(),
                 std::max(1, m_cell.height() / 4) * zoom);
}

void TerminalView::FlushChanges() {
    // The frame timer repeats by itself; stopping it here makes it one-shot until the next
    // ModelChanged.
    m_frameTimer.stop();
    const TerminalScreen& s = m_display->Screen();
    int columns = s.ColumnCount();
    int rows = s.RowCount();
    // With another grid size the record cannot be compared row by row, so everything is repainted.
    if (columns != m_paintedColumns || rows != m_paintedRows) {
        update();
        return;
    }
    QRegion dirty;
    const Cell* now = s.Cells();
    const Cell* was = m_painted.data();
    for (int r = 0; r < rows; ++r, now += columns, was += columns) {
        // This test must stay ahead of the two scans below: they have no bounds check and stop
        // only because the row holds a difference.
        if (std::equal(now, now + columns, was)) continue;
        int first = 0;
        while (now[first] == was[first]) ++first;
        int last = columns - 1;
        while (now[last] == was[last]) --last;
        // One rectangle per row, from the first changed cell to the last, including unchanged
        // cells between them.
        dirty += CellRect(first, r).united(CellRect(last, r));
    }
    bool caretShown = CaretShown();
    // The caret's old cell is repainted to erase it and its new cell to draw it. An x of -1 means
    // no caret position has been recorded yet.
    if (caretShown != m_paintedCaretShown || (caretShown && CaretCell() != m_paintedCaret)) {
        if (m_paintedCaret.x() >= 0) dirty += CellRect(m_paintedCaret.x(), m_paintedCaret.y());
        dirty += CellRect(CaretCell().x(), CaretCell().y());
    }
    // Colours are compared, not attributes, so a change of foreground alone leaves the margin as
    // it is.
    if (BackgroundColour(s.Attribute()) != BackgroundColour(m_paintedMarginAttr))
        dirty += QRegion(rect()) - QRegion(GridRect());
    if (!dirty.isEmpty()) update(dirty);
}

void TerminalView::paintEvent(QPaintEvent* event) {
    const TerminalScreen& s = m_display->Screen();
    int columns = s.ColumnCount();
    int rows = s.RowCount();
    if (columns != m_paintedColumns || rows != m_paintedRows) {
        // Cells outside the exposed region keep kUnpainted, so the next FlushChanges still finds
        // them changed.
        m_painted.assign(static_cast<size_t>(columns) * rows, kUnpainted);
        m_paintedColumns = columns;
        m_paintedRows = rows;
    }
    QPainter p(this);
    // Zoomed cells are scaled pixel for pixel, never smoothed.
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    QRect area = event->rect();
    QRect grid = GridRect();
    int cellWidth = m_cell.width() * Zoom();
    int cellHeight = m_cell.height() * Zoom();
    for (const QRect& part : event->region()) {
        // Relative to the grid's corner, dividing by the zoomed cell size gives cell indexes: with
        // 16-pixel cells, x from 20 to 50 covers columns 1 to 3.
        QRect cells = part.intersected(grid).translated(-grid.topLeft());
        if (cells.isEmpty()) continue;
        int c1 = std::min(columns - 1, cells.right() / cellWidth);
        int r1 = std::min(rows - 1, cells.bottom() / cellHeight);
        for (int r = cells.top() / cellHeight; r <= r1; ++r) {
            for (int c = cells.left() / cellWidth; c <= c1; ++c) {
                const Cell& cell = s.At(c, r);
                p.drawImage(CellRect(c, r), m_glyphs.Cell(cell.ch, cell.attr));
                m_painted[static_cast<size_t>(r) * columns + c] = cell;
            }
        }
    }
    // The margin around the cells takes the current background, as an erased area
    // does.
    QRegion margin = QRegion(area) - QRegion(grid);
    for (const QRect& part : margin) p.fillRect(part, ToQColor(BackgroundColour(s.Attribute())));
    m_paintedMarginAttr = s.Attribute();

    m_paintedCaretShown = CaretShown();
    m_paintedCaret = CaretCell();
    if (m_paintedCaretShown) {
        const Cell& under = s.At(m_paintedCaret.x(), m_paintedCaret.y());
        QColor ink = ToQColor(ForegroundColour(under.attr));
        // Text in its own background colour would hide the caret, so a fixed colour is used there.
        if (ink == ToQColor(BackgroundColour(under.attr))) ink = ToQColor(kNormalColours[7]);
        p.fillRect(CaretRect(), ink);
    }
}

void TerminalView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_followSize) FitTerminalToWidget();
    m_paintedColumns = 0;  // the zoom and the grid's place may have changed
    update();
}

void TerminalView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    m_caretEnabled = true;
    m_caretOn = true;
    // The flash time is a whole on-off cycle, so 1000 toggles the caret every 500 ms. At zero or
    // below no timer starts and the caret stays on.
    int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (flash > 0) m_blinkTimer.start(flash / 2, this);
    FlushChanges();
}

void TerminalView::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    m_caretEnabled = false;
    m_blinkTimer.stop();
    FlushChanges();
}

// Keys that carry text go out through textTyped; the rest go to QWidget, which passes them on to
// the parent.
void TerminalView::keyPressEvent(QKeyEvent* event) {
    if (!event->text().isEmpty()) {
        emit textTyped(event->text());
        return;
    }
    QWidget::keyPressEvent(event);
}

void TerminalView::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_frameTimer.timerId()) {
        FlushChanges();
    } else if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        FlushChanges();
    } else {
        QWidget::timerEvent(event);
    }
}

}  // namespace ov::terminal
