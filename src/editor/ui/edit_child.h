#pragma once
// "EditChildClass": one document window of the frame, holding its plain-text edit
// control, the modified and untitled flags and the file's encoding and line ends.

#include <QList>
#include <QPlainTextEdit>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <string>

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
    // control is left empty.
    LoadStatus LoadFile(const QString& path);
    // Replaces the text as a load of bytes would (line ends and encoding included).
    void SetDocumentBytes(const std::string& bytes);
    // The bytes a save writes now.
    std::string DocumentBytes() const;
    // Writes the document to path; on success the modified flag is cleared.
    SaveStatus SaveTo(const QString& path);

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
    EncodedText Encode() const;

    EditControl* m_edit;
    QString m_title;
    bool m_untitled = true;
    TextEncoding m_encoding = TextEncoding::Utf8;
    LineEnd m_usualEnd = LineEnd::Lf;
    std::function<bool(EditChild*)> m_closeQuery;
    bool m_closeAgreed = false;
};

}  // namespace ov::editor::ui
