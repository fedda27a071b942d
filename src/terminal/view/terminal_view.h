#pragma once
// The terminal area: a widget that paints the display model's cells and caret.
// The owner says when the model changed; the view repaints, at most once a frame,
// only the cells that differ from what it last painted. Exposing, resizing or
// refocusing the window repaints from the model, so nothing shown is lost.

#include <QBasicTimer>
#include <QFont>
#include <QWidget>
#include <vector>

#include "terminal/screen_size.h"
#include "terminal/terminal_screen.h"
#include "terminal/view/glyph_cache.h"

namespace ov::terminal {

class TerminalDisplay;

class TerminalView : public QWidget {
    Q_OBJECT

public:
    // display must outlive the view.
    explicit TerminalView(TerminalDisplay* display, QWidget* parent = nullptr);

    // The model changed: schedule a repaint of what differs (coalesced to the
    // display's frame rate).
    void ModelChanged();
    // Repaint what differs now, without waiting for the next frame.
    void FlushChanges();

    // Sets the font the cells are drawn in (the cell size follows its metrics) and
    // sizes the terminal to the widget when that is on. The screen is kept.
    void SetTerminalFont(const QFont& font);
    QFont TerminalFont() const { return m_font; }
    QSize CellSize() const { return m_cell; }

    // The font dialog (fixed-pitch fonts only). On a choice: the new font, the
    // terminal resized to the new cell size, the screen cleared; returns true.
    bool ChooseTerminalFont();

    // On (the default): a widget resize sets the terminal's column and row counts.
    // Off: the grid keeps its size; a widget larger than the grid shows it at the
    // largest whole-number zoom that fits, centred, and a smaller one its top-left
    // part.
    void SetFollowWidgetSize(bool on);
    bool FollowsWidgetSize() const { return m_followSize; }

    // The widget size that shows the whole grid at a zoom of 1.
    QSize GridPixelSize() const;
    // How many widget pixels each font pixel takes, and where the grid is drawn.
    int Zoom() const;
    QRect GridRect() const;
    QSize sizeHint() const override { return GridPixelSize(); }

signals:
    // Text the user typed while the terminal had the keyboard focus.
    void textTyped(const QString& text);
    // The terminal's column and row counts changed with the widget size or font.
    void terminalResized(int columns, int rows);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    // Tab and Shift+Tab are keys for the line, not moves to the next widget.
    bool focusNextPrevChild(bool) override { return false; }

private:
    void FitTerminalToWidget();
    GridPlacement Placement() const;
    QRect CellRect(int column, int row) const;
    QRect CaretRect() const;
    QPoint CaretCell() const;
    bool CaretShown() const { return m_caretEnabled && m_caretOn; }
    int FrameMilliseconds() const;

    TerminalDisplay* m_display;
    QFont m_font;
    QSize m_cell{8, 16};
    GlyphCache m_glyphs;
    bool m_followSize = true;

    // What the last paints put on the widget, cell by cell.
    std::vector<Cell> m_painted;
    int m_paintedColumns = 0;
    int m_paintedRows = 0;
    QPoint m_paintedCaret{-1, -1};
    bool m_paintedCaretShown = false;
    uint8_t m_paintedMarginAttr = 0xFF;

    bool m_caretEnabled = false;  // the view has the keyboard focus
    bool m_caretOn = true;        // the blink phase
    QBasicTimer m_frameTimer;
    QBasicTimer m_blinkTimer;
};

}  // namespace ov::terminal
