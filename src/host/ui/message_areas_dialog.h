#pragma once
// The message areas editor (BBS_MSG_LIST_DIALOG): the areas of BBSMAREA.DAT, the
// messages MAREA.NDX lists with the selected one's header and text, a new message from
// the operator (QWK_HDR_EDIT_DLG) and the deletion of one. Controls carry their
// numbers as object names ("control530").

#include <QDialog>
#include <string>
#include <vector>

#include "host/host_records.h"
#include "host/ui/host_editors.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace ov::host::ui {

// The operator's message: From, To and Subject, the text written with the external
// editor into MSG.TMP in the host directory, and "Sa&ve" once an editor or the speller
// has run.
class OperatorMessageDialog : public QDialog {
public:
    enum Control {
        kAbort = 2,
        kPublic = 120,
        kPrivate = 121,
        kFrom = 160,
        kTo = 161,
        kSubject = 162,
        kSave = 170,
        kEditor = 172,
        kSpeller = 173,
        kConfig = 311,
    };
    static constexpr int kFieldLimit = 34;
    static constexpr const char* kMessageFile = "MSG.TMP";

    OperatorMessageDialog(const EditorContext& context, const QString& caption,
                          QWidget* parent = nullptr);

    // Runs the editor (or the speller) on MSG.TMP; its result.
    int RunEditor(bool speller);
    // Stores the message; true when it was appended.
    bool Save();
    std::string MessageFile() const;

private:
    EditorContext m_context;
    bool m_fileMade = false;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QPushButton* m_save = nullptr;
};

class MessageAreasDialog : public QDialog {
public:
    enum Control {
        kClose = 2,
        kNewMessage = 300,
        kDelete = 302,
        kMakeArea = 525,
        kEditArea = 526,
        kAreas = 529,
        kMessages = 530,
        kFrom = 531,
        kTo = 532,
        kSubject = 533,
        kText = 534,
        kPath = 3030,
    };
    static constexpr int kOffsetRole = Qt::UserRole;

    MessageAreasDialog(const EditorContext& context, QWidget* parent = nullptr);

    bool ReadOnly() const { return m_readOnly; }
    void NewMessage();
    void DeleteMessage();
    void EditArea();

    void reject() override;  // "&Close" and closing the window

private:
    void FillAreas();
    void FillMessages();
    void ShowArea(int row);
    void ShowMessage(int row);

    struct Listed {
        long offset = 0;
        MessageHeader header;
    };

    EditorContext m_context;
    bool m_readOnly = false;
    bool m_finished = false;
    std::vector<MessageAreaRecord> m_areas;
    std::vector<Listed> m_listed;
    QListWidget* m_areaList = nullptr;
    QLabel* m_path = nullptr;
    QListWidget* m_messageList = nullptr;
    QLineEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_text = nullptr;
};

}  // namespace ov::host::ui
