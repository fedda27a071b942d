#pragma once
// "EditChildClass": one document window of the frame, holding its plain-text edit
// control, the modified and untitled flags and the file's encoding and line ends.

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "editor/document_file.h"
#include "editor/text_codec.h"

namespace ov::editor::ui {

// The edit control (identifier 101): cyan on black, no wrapping. Files dropped on it
// are handed to the frame instead of being pasted as text.
class EditControl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EditControl(QWidget* parent = nullptr);

signals:
    void filesDropped(const QList<QUrl>& urls);

protected:
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dropEvent(QDropEvent* e) override;
};

class EditChild : public QWidget {
    Q_OBJECT
public:
    explicit EditChild(QWidget* parent = nullptr);

    EditControl* Edit() const { return m_edit; }

    // The window title: a path, or "Untitled:N" for a new document.
    QString Title() const { return m_title; }
    void SetTitle(const QString& title);

    bool IsModified() const;
    void SetModified(bool modified);
    bool IsUntitled() const { return m_untitled; }
    void SetUntitled(bool untitled) { m_untitled = untitled; }

    TextEncoding Encoding() const { return m_encoding; }
    LineEnd UsualLineEnd() const { return m_usualEnd; }

    // Loads the file into the control, keeping every line's terminator. On failure the
    // control is left empty. With staleBeforeNs, temporaries an interrupted save left
    // beside the file before that time are removed where they hold nothing the file
    // lacks (RemoveStaleTemporaries).
    LoadStatus LoadFile(const QString& path, int64_t staleBeforeNs = 0);
    // Loads the file again from where it was loaded or last saved; on failure the
    // text stays as it was.
    LoadStatus Reload();
    // Replaces the text as a load of bytes would (line ends and encoding included).
    void SetDocumentBytes(const std::string& bytes);
    // The text in `encoding`, with what it cannot hold counted (EncodeText).
    EncodedText Encode(TextEncoding encoding) const;
    // Every character kept: the document's own encoding when it holds them all,
    // otherwise UTF-8 (for recovery files).
    std::string DocumentBytes() const;
    // Writes encoded to path; on success the document takes that encoding, the copy
    // on disk is remembered and the modified flag is cleared. With replaceUnencodable
    // the characters the encoding could not hold are replaced in the text as they were
    // in the file, so the window shows what was saved.
    SaveStatus Write(const QString& path, const EncodedText& encoded,
                     bool replaceUnencodable = false);

    // Whether path is the file this document was loaded from or last saved to, and
    // another program has made, replaced or rewritten it since (ChangedOnDisk).
    bool ChangedOnDiskAt(const QString& path) const;
    // The file the document was loaded from or last saved to; empty when none.
    QString DiskPath() const { return m_diskPath; }

    // Where Save writes: the title itself when that file exists, otherwise the title
    // with the ".TXT" rule applied.
    QString SavePath() const;

    // The text as the control counts positions (one character per line break).
    std::u16string Text() const;

    // Asked before the window closes; false keeps it open. Not asked once the frame
    // has settled the close itself.
    void SetCloseQuery(std::function<bool(EditChild*)> query) { m_closeQuery = std::move(query); }
    void SetCloseAgreed() { m_closeAgreed = true; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::vector<TextLine> Lines() const;
    void ReplaceUnencodable(TextEncoding encoding);

    EditControl* m_edit;
    QString m_title;
    bool m_untitled = true;
    TextEncoding m_encoding = TextEncoding::Utf8;
    LineEnd m_usualEnd = LineEnd::Lf;
    QString m_diskPath;  // where m_known was taken
    KnownCopy m_known;
    std::function<bool(EditChild*)> m_closeQuery;
    bool m_closeAgreed = false;
};

}  // namespace ov::editor::ui
