/*
 * Implements a document window and the text widget inside it. Loading decodes the bytes, fills the
 * widget with the joined lines and stores each line's terminator in the user state of its block;
 * saving walks the blocks in the same order and encodes them. Beside the text, the window keeps
 * the encoding, the path on disk and a record of the copy known there, which a later check
 * compares with the file. Local files dropped on the widget are passed on by a signal, and closing
 * goes through a query that the owner may set.
 */
#include "editor/ui/edit_child.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMimeData>
#include <QTextBlock>
#include <QVBoxLayout>

#include "editor/document_rules.h"
#include "editor/ui/oem_font.h"
#include "editor/ui/tool_bitmaps.h"

namespace ov::editor::ui {

namespace {

// One local file among the URLs is enough; filesDropped then carries the whole list, other URLs
// included.
bool HasLocalFiles(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) return true;
    return false;
}

QString FromU16(const std::u16string& s) {
    // QChar and char16_t are both one 16-bit unit, so the data can be read in place; QString makes
    // its own copy, and the result does not depend on s.
    return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

std::u16string ToU16(const QString& s) {
    return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()),
                          static_cast<size_t>(s.size()));
}

// A block's user state holds its line's terminator (a LineEnd); a block the user made
// has -1 and takes the document's usual terminator when saved.
}  // namespace

EditControl::EditControl(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("edit");
    setProperty("controlId", 101);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The font has to be set before the tab stops, whose distance is measured from font().
    setFont(OemFixedFont());
    // Tab stops every eight columns, as the printout expands them.
    setTabStopDistance(8 * QFontMetricsF(font()).horizontalAdvance(u' '));
    QPalette pal = palette();
    pal.setColor(QPalette::Text, QColor(0, 255, 255));
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Highlight, QColor(0, 255, 255));
    pal.setColor(QPalette::HighlightedText, Qt::black);
    // The calls above set the colour for all colour groups, so the inactive ones must come after
    // them or they would be overwritten.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(0, 160, 160));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(pal);
}

// Qt delivers a drop only to a widget that has accepted the drag, so files are accepted here and
// again on each move.
void EditControl::dragEnterEvent(QDragEnterEvent* e) {
    if (HasLocalFiles(e->mimeData())) return e->acceptProposedAction();
    QPlainTextEdit::dragEnterEvent(e);
}

void EditControl::dragMoveEvent(QDragMoveEvent* e) {
    if (HasLocalFiles(e->mimeData())) return e->acceptProposedAction();
    QPlainTextEdit::dragMoveEvent(e);
}

void EditControl::dropEvent(QDropEvent* e) {
    if (HasLocalFiles(e->mimeData())) {
        e->acceptProposedAction();
        emit filesDropped(e->mimeData()->urls());
        // Returning here keeps the base class from inserting the URLs as text as well.
        return;
    }
    QPlainTextEdit::dropEvent(e);
}

EditChild::EditChild(QWidget* parent) : QWidget(parent), m_edit(new EditControl(this)) {
    setObjectName("EditChildClass");
    setWindowIcon(QIcon(ProgramIcon("IDI_DOC", 32)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    // Giving the window the focus puts it in the edit control, so typing works at once.
    setFocusProxy(m_edit);
}

void EditChild::SetTitle(const QString& title) {
    m_title = title;
    setWindowTitle(title);
    if (parentWidget()) parentWidget()->setWindowTitle(title);
}

bool EditChild::IsModified() const { return m_edit->document()->isModified(); }

void EditChild::SetModified(bool modified) { m_edit->document()->setModified(modified); }

void EditChild::SetDocumentBytes(const std::string& bytes) {
    DecodedText decoded = DecodeText(bytes);
    m_encoding = decoded.encoding;
    m_usualEnd = decoded.usualEnd;
    QString joined;
    joined.reserve(static_cast<qsizetype>(bytes.size() + 16));
    for (size_t i = 0; i < decoded.lines.size(); ++i) {
        // Every break goes in as a plain LF whatever the file had; the real terminator is put on
        // the block below.
        if (i) joined += QChar(u'\n');
        joined += FromU16(decoded.lines[i].text);
    }
    m_edit->setPlainText(joined);
    size_t i = 0;
    // SplitLines cuts where the widget starts a new block, so block i is line i. The states are
    // set after setPlainText, which builds the blocks anew.
    for (QTextBlock b = m_edit->document()->begin(); b.isValid() && i < decoded.lines.size();
         b = b.next(), ++i)
        b.setUserState(static_cast<int>(decoded.lines[i].end));
    SetModified(false);
}

LoadStatus EditChild::LoadFile(const QString& path, int64_t staleBeforeNs) {
    // The flag and the path are set even when reading fails, so the window still belongs to that
    // name.
    m_untitled = false;
    const std::string file = path.toStdString();
    LoadResult loaded = ReadDocumentFile(file);
    m_diskPath = path;
    if (loaded.status != LoadStatus::Ok) {
        // A name with no file yet is remembered as such: should another program make
        // the file before the first save, that save asks first.
        m_known = CopyAt(file, {});
        m_edit->clear();
        SetModified(false);
        return loaded.status;
    }
    m_known = loaded.copy;
    // This runs only after a successful read, because the temporaries are compared with the bytes
    // just loaded. The default time of 0 skips it.
    if (staleBeforeNs > 0) RemoveStaleTemporaries(file, loaded.bytes, staleBeforeNs);
    SetDocumentBytes(loaded.bytes);
    return LoadStatus::Ok;
}

LoadStatus EditChild::Reload() {
    const std::string file = m_diskPath.toStdString();
    LoadResult loaded = ReadDocumentFile(file);
    // Leaves before m_known or the text is touched, so a failed reload changes nothing.
    if (loaded.status != LoadStatus::Ok) return loaded.status;
    m_known = loaded.copy;
    SetDocumentBytes(loaded.bytes);
    return LoadStatus::Ok;
}

std::vector<TextLine> EditChild::Lines() const {
    std::vector<TextLine> lines;
    lines.reserve(static_cast<size_t>(m_edit->document()->blockCount()));
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) {
        int state = b.userState();
        // Anything outside the LineEnd values, such as the -1 of a new block, becomes None;
        // EncodeText then uses m_usualEnd for it, unless it is the last line.
        LineEnd end = state < 0 || state > static_cast<int>(LineEnd::ParagraphSeparator)
                          ? LineEnd::None
                          : static_cast<LineEnd>(state);
        lines.push_back({ToU16(b.text()), end});
    }
    return lines;
}

EncodedText EditChild::Encode(TextEncoding encoding) const {
    return EncodeText(Lines(), encoding, m_usualEnd);
}

std::string EditChild::DocumentBytes() const {
    return EncodeKeepingEverything(Lines(), m_encoding, m_usualEnd).bytes;
}

void EditChild::ReplaceUnencodable(TextEncoding encoding) {
    QTextCursor cursor(m_edit->document());
    // The edit block makes all replacements a single undo step.
    cursor.beginEditBlock();
    for (QTextBlock b = m_edit->document()->begin(); b.isValid(); b = b.next()) {
        const std::vector<TextSpan> spans = UnencodableSpans(ToU16(b.text()), encoding);
        // From the end, so the earlier offsets stay where they were.
        for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
            // In a block starting at 10, the span at 1 with length 2 selects 11 to 13, and both
            // units become one "?". The block's position is read afresh, since replacements in
            // earlier blocks may have moved it.
            cursor.setPosition(b.position() + static_cast<int>(it->at));
            cursor.setPosition(b.position() + static_cast<int>(it->at + it->length),
                               QTextCursor::KeepAnchor);
            cursor.insertText(QString(QChar(kReplacementByte)));
        }
    }
    cursor.endEditBlock();
}

SaveStatus EditChild::Write(const QString& path, const EncodedText& encoded,
                            bool replaceUnencodable) {
    const std::string file = path.toStdString();
    SaveStatus status = WriteDocumentFile(file, encoded.bytes);
    // A failed write leaves the text, the encoding, the known copy and the modified flag as they
    // were.
    if (status != SaveStatus::Ok) return status;
    // Must come before SetModified(false), because inserting the replacements marks the document
    // as modified again.
    if (replaceUnencodable && encoded.unencodable > 0) ReplaceUnencodable(encoded.encoding);
    m_encoding = encoded.encoding;
    m_diskPath = path;
    // The record is made from the bytes just written, so this save does not later count as a
    // change by another program.
    m_known = CopyAt(file, encoded.bytes);
    SetModified(false);
    return SaveStatus::Ok;
}

bool EditChild::ChangedOnDiskAt(const QString& path) const {
    // A document with no file yet, or a save to another path, has no known copy to compare, so the
    // answer is false.
    if (m_diskPath.isEmpty() || path != m_diskPath) return false;
    return ChangedOnDisk(m_known, path.toStdString());
}

QString EditChild::SavePath() const {
    // A file that already exists under its exact title is the one being edited (a
    // README or Makefile opened from disk), so it is saved in place.
    if (QFileInfo(m_title).isFile()) return m_title;
    return QString::fromStdString(SavePathFor(m_title.toStdString()));
}

// The raw text has one U+2029 between blocks, so offsets match cursor positions, and it keeps
// no-break spaces, which toPlainText would turn into ordinary ones.
std::u16string EditChild::Text() const { return ToU16(m_edit->document()->toRawText()); }

void EditChild::closeEvent(QCloseEvent* event) {
    // The order matters: an agreed close skips the question, and a window without a query closes
    // unasked.
    if (!m_closeAgreed && m_closeQuery && !m_closeQuery(this)) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace ov::editor::ui
