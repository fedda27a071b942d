/*
 * Shows the scroll-back lines in a Qt list and passes chosen ones on to a snapshot file or to the
 * sender. ShowScrollBackList has the model take a fresh walk of the buffer, and
 * CloseScrollBackList drops it again, so line counts, marked lines and text are there only between
 * the two. The model keeps the walk's entries, not their text, which it fetches from the buffer
 * when a row is painted or collected. Text stays in PC characters for files and sending and
 * becomes Unicode only for display.
 */
#include "terminal/history_ui/scrollback_list_view.h"

#include <QKeyEvent>
#include <algorithm>

#include "platform/cp437.h"
#include "terminal/history/snapshot.h"
#include "terminal/scrollback_list.h"
#include "terminal/view/terminal_font.h"

namespace ov::terminal {

namespace {

QString Cp437Text(const std::string& bytes) {
    return QString::fromStdString(platform::Cp437ToUtf8(bytes));
}

}  // namespace

// Only a reference to the buffer is kept, so the buffer must outlive the model.
ScrollBackModel::ScrollBackModel(const ScrollBack& buffer, QObject* parent)
    : QAbstractListModel(parent), m_buffer(buffer) {}

int ScrollBackModel::Reload() {
    // The reset pair tells the attached view that its old indexes and selection no longer hold;
    // m_lines may change only between the two calls.
    beginResetModel();
    m_lines = m_buffer.Lines();
    // A list view counts rows in an int.
    if (m_lines.size() > static_cast<size_t>(INT32_MAX)) m_lines.resize(INT32_MAX);
    endResetModel();
    return static_cast<int>(m_lines.size());
}

void ScrollBackModel::Clear() {
    beginResetModel();
    m_lines.clear();
    // clear() alone keeps the vector's capacity, so this asks for the memory back.
    m_lines.shrink_to_fit();
    endResetModel();
}

std::string ScrollBackModel::LineText(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= m_lines.size()) return {};
    return m_buffer.LineText(m_lines[static_cast<size_t>(row)]);
}

int ScrollBackModel::rowCount(const QModelIndex& parent) const {
    // Qt asks for the children of an item as well; in a flat list a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant ScrollBackModel::data(const QModelIndex& index, int role) const {
    // Other roles get an empty value, which leaves font and colours to the view.
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    return Cp437Text(LineText(index.row()));
}

ScrollBackListView::ScrollBackListView(const ScrollBack& buffer, QWidget* parent)
    : QListView(parent), m_model(buffer) {
    // The view doesn't take ownership of a model set this way, so the member is not deleted twice.
    setModel(&m_model);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setTextElideMode(Qt::ElideNone);
    QPalette pal = palette();
    // Both groups are set so that the list keeps its colours when its window isn't the active one.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Base, Qt::black);
        pal.setColor(group, QPalette::Text, Qt::white);
        // Selected lines are drawn inverted.
        pal.setColor(group, QPalette::Highlight, Qt::white);
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);
    setFont(DefaultTerminalFont());
    hide();
}

void ScrollBackListView::SetSender(std::function<void(std::string_view)> send) {
    m_send = std::move(send);
}

void ScrollBackListView::SetTerminalFont(const QFont& font) { setFont(font); }

bool ScrollBackListView::ShowScrollBackList() {
    int count = m_model.Reload();
    if (count == 0) {
        hide();
        return false;
    }
    QModelIndex last = m_model.index(count - 1);
    // Done while a closed list is still hidden, so currentChanged stays silent and the status text
    // is emitted explicitly below.
    selectionModel()->setCurrentIndex(last, QItemSelectionModel::ClearAndSelect);
    scrollToBottom();
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
    emit opened();
    emit statusTextChanged(QString::fromStdString(StatusText()));
    return true;
}

void ScrollBackListView::CloseScrollBackList() {
    hide();
    // The walk is not needed until the list opens again, and it can be large.
    m_model.Clear();
    emit closed();
}

void ScrollBackListView::WriteMarkedLines() {
    // The qualified name picks the free function; unqualified, it would find this member, which
    // takes no arguments.
    ov::terminal::WriteMarkedLines(MarkedLines());
    setFocus(Qt::OtherFocusReason);
}

void ScrollBackListView::WriteAllLines() {
    ov::terminal::WriteAllLines(AllLines());
    setFocus(Qt::OtherFocusReason);
}

void ScrollBackListView::SendMarked(bool quoted) {
    // The marked lines are collected before the list closes, because closing empties the model.
    SendLines(MarkedLines(), quoted, m_send);
    CloseScrollBackList();
}

void ScrollBackListView::SendLinesQuoted() { SendMarked(true); }

void ScrollBackListView::SendLinesPlain() { SendMarked(false); }

int ScrollBackListView::LineCount() const { return m_model.rowCount(); }

int ScrollBackListView::CurrentLine() const {
    QModelIndex current = currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

std::string ScrollBackListView::StatusText() const {
    return LineCounterText(static_cast<size_t>(LineCount()), static_cast<size_t>(CurrentLine()));
}

std::vector<std::string> ScrollBackListView::MarkedLines() const {
    // Qt doesn't promise these rows in list order. Sorting comes before the cut, so marking rows
    // 7, 2 and 5 gives 2, 5, 7, and a selection over the limit keeps its topmost lines.
    QModelIndexList rows = selectionModel()->selectedRows();
    std::vector<int> order;
    order.reserve(static_cast<size_t>(rows.size()));
    for (const QModelIndex& i : rows) order.push_back(i.row());
    std::sort(order.begin(), order.end());
    if (order.size() > kMaxMarkedLines) order.resize(kMaxMarkedLines);
    std::vector<std::string> lines;
    lines.reserve(order.size());
    for (int row : order) lines.push_back(m_model.LineText(row));
    return lines;
}

std::vector<std::string> ScrollBackListView::AllLines() const {
    std::vector<std::string> lines;
    int n = m_model.rowCount();
    lines.reserve(static_cast<size_t>(n));
    for (int row = 0; row < n; ++row) lines.push_back(m_model.LineText(row));
    return lines;
}

void ScrollBackListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        CloseScrollBackList();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ScrollBackListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QListView::currentChanged(current, previous);
    // No status text goes out while the list is hidden, such as during the selection made before
    // show().
    if (isVisible()) emit statusTextChanged(QString::fromStdString(StatusText()));
}

}  // namespace ov::terminal
