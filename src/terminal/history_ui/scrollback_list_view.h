#pragma once
// The scroll-back list: the lines of the scroll-back ring in a list laid over the
// terminal area, in the terminal font, white on black, with extended selection. Its
// commands write the marked or all lines to a snapshot file and send the marked lines
// back to the line, plain or quoted.
//
// The owner lays the list over the terminal area and does the main window's part of
// opening and closing (saving and restoring the terminal screen, the top buttons'
// command ids, the status pane) on opened() and closed().

#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/scrollback.h"

namespace ov::terminal {

// The list's model: a walk of the ring taken when the list opens.
class ScrollBackModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ScrollBackModel(const ScrollBack& buffer, QObject* parent = nullptr);

    // Walks the ring again; returns the number of lines.
    int Reload();
    void Clear();
    std::string LineText(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const ScrollBack& m_buffer;
    std::vector<ScrollLine> m_lines;
};

class ScrollBackListView : public QListView {
    Q_OBJECT
public:
    explicit ScrollBackListView(const ScrollBack& buffer, QWidget* parent = nullptr);

    // Where sent lines go: the modem-string sender.
    void SetSender(std::function<void(std::string_view)> send);
    // The terminal font (the display's); DefaultTerminalFont() until set.
    void SetTerminalFont(const QFont& font);

    // Fills the list from the ring; with at least one line selects the last one, shows
    // the list, gives it the focus, emits opened() and returns true. An empty ring
    // leaves the list hidden and returns false.
    bool ShowScrollBackList();
    // Hides the list and emits closed(). Escape in the list does the same.
    void CloseScrollBackList();

    // The selected lines (at most 1,024, top to bottom) or all lines to a snapshot
    // file; the focus returns to the list afterwards.
    void WriteMarkedLines();
    void WriteAllLines();
    // The selected lines through the sender, then the list closes.
    void SendLinesQuoted();
    void SendLinesPlain();

    int LineCount() const;
    // The current line, counting from 1 (0 with no line).
    int CurrentLine() const;
    // "   Total %u / Current %u   " for the status line.
    std::string StatusText() const;
    // The selected lines in list order, at most 1,024.
    std::vector<std::string> MarkedLines() const;
    std::vector<std::string> AllLines() const;

signals:
    void opened();
    void closed();
    void statusTextChanged(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void SendMarked(bool quoted);

    ScrollBackModel m_model;
    std::function<void(std::string_view)> m_send;
};

}  // namespace ov::terminal
