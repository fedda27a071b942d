/*
 * Lets the operator browse the message areas and messages, and write, delete or rename while no
 * caller is on. MessageAreasDialog packs the message files before it lists them, keeps each
 * message's offset and header beside its row, and reads the body only when a row is selected. A
 * new message goes through OperatorMessageDialog, where an outside editor works on a file that
 * Save then reads back and appends. Every change asks again whether a caller is on, as one may
 * have arrived since the dialog opened.
 */
#include "host/ui/message_areas_dialog.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <ctime>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/record_text.h"
#include "host/area_editing.h"
#include "host/file_base.h"
#include "host/message_base.h"
#include "platform/atomic_file.h"
#include "platform/message_box.h"
#include "ui/command_template.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/file_lister.h"
#include "ui/program_runner.h"
#include "ui/text_util.h"
#include "ui/view/look3d_style.h"

namespace ov::host::ui {

namespace {

namespace fld = config::fld;
using config::ui::FromRecordText;
using config::ui::ToRecordText;
using detail::AddButton;
using detail::ControlName;

constexpr std::string_view kNewMessageStart = "\r\n\r\n";

std::vector<std::string> RecordCommand(const std::string& templ, const std::string& file) {
    // A template that is empty or blank gives an empty vector, which RunEditor takes as nothing to
    // run.
    if (ov::ui::TrimLeft(templ).empty()) return {};
    return ov::ui::ExpandCommand(templ, {.file = file, .directory = {}, .argument = {}});
}

std::string CommandText(const std::vector<std::string>& argv) {
    std::string line;
    // Joins the words with single spaces and no quoting, so the result is fit for the error box
    // only: "edit" and "a.txt" give "edit a.txt".
    for (const std::string& word : argv) line += (line.empty() ? "" : " ") + word;
    return line;
}

// The body as the text field shows it: one line a CR.
QString BodyText(const std::string& body) {
    QStringList lines;
    size_t start = 0;
    // Each CR ends a line and is itself dropped; what follows the last one is added after the
    // loop. "a\rb" gives two lines, "a\r" gives "a" and an empty line, and an empty body gives one
    // empty line.
    for (size_t cr = body.find('\r'); cr != std::string::npos; cr = body.find('\r', start)) {
        lines << FromRecordText(body.substr(start, cr - start));
        start = cr + 1;
    }
    lines << FromRecordText(body.substr(start));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

// --- The operator's message ------------------------------------------------------------

OperatorMessageDialog::OperatorMessageDialog(const EditorContext& context, const QString& caption,
                                             QWidget* parent)
    : QDialog(parent), m_context(context) {
    setObjectName(QStringLiteral("QWK_HDR_EDIT_DLG"));
    setWindowTitle(caption);
    auto* grid = new QGridLayout(this);
    // Adds one labelled line at the given grid row and returns its edit field; the field spans
    // three columns so that the four buttons of row 4 fit beneath.
    auto field = [&](const char* label, int control, const std::string& text, int row) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), this), row, 0);
        auto* e = new QLineEdit(FromRecordText(text), this);
        e->setObjectName(ControlName(control));
        // Limits what is typed later; the SysOp's name is already cut to the same limit when it is
        // passed in.
        e->setMaxLength(kFieldLimit);
        grid->addWidget(e, row, 1, 1, 3);
        return e;
    };
    m_from = field("From ", kFrom, context.sysOpName.substr(0, kFieldLimit), 0);
    m_to = field("  To", kTo, {}, 1);
    m_subject = field("Subj", kSubject, {}, 2);
    auto* pub = new QRadioButton(QStringLiteral("&Public"), this);
    pub->setObjectName(ControlName(kPublic));
    auto* priv = new QRadioButton(QStringLiteral("Pri&Vate"), this);
    priv->setObjectName(ControlName(kPrivate));
    pub->setChecked(true);
    grid->addWidget(pub, 3, 0);
    grid->addWidget(priv, 3, 1);
    grid->addWidget(AddButton(this, "&External Editor", kEditor, [this] { RunEditor(false); }), 4,
                    0);
    grid->addWidget(AddButton(this, "&Spell Check", kSpeller, [this] { RunEditor(true); }), 4, 1);
    m_save = AddButton(this, "Sa&ve", kSave, [this] { Save(); });
    // Save takes its text from the message file, not from a field, so it waits until RunEditor has
    // been through once.
    m_save->setEnabled(false);
    grid->addWidget(m_save, 4, 2);
    grid->addWidget(AddButton(this, "&Abort", kAbort, [this] { reject(); }), 4, 3);
    grid->addWidget(AddButton(this, "&Config", kConfig,
                              [this] {
                                  if (m_context.configurePrograms)
                                      m_context.configurePrograms(this);
                                  else
                                      ov::ui::RunProgramsDialog(this, config::Prm());
                              }),
                    5, 0);
}

std::string OperatorMessageDialog::MessageFile() const {
    return m_context.files.PathOf(kMessageFile);
}

int OperatorMessageDialog::RunEditor(bool speller) {
    const std::string file = MessageFile();
    // The first editor run starts the text; a later one goes on with what is there.
    if (!speller && !m_fileMade) {
        // If the file can't be written, m_fileMade stays false and no editor starts, so the next
        // press tries again from the beginning.
        if (!platform::WriteFileAtomically(file, kNewMessageStart.data(), kNewMessageStart.size()))
            return -1;
        m_fileMade = true;
    }
    std::vector<std::string> argv;
    if (speller) {
        // A hook in the context wins over the record's program text, for the speller here and for
        // the editor below; only the editor has a default program when that text is empty.
        argv = m_context.spellerCommand
                   ? m_context.spellerCommand(file)
                   : RecordCommand(config::Prm().Text(fld::kSpellerProgram), file);
    } else {
        argv = m_context.editorCommand
                   ? m_context.editorCommand(file)
                   : RecordCommand(ov::ui::ProgramOrDefault(config::Prm().Text(fld::kEditorProgram),
                                                            ov::ui::kDefaultEditor),
                                   file);
    }
    // Stays 0 when there is no command, so an unset speller counts as a run without error.
    int code = 0;
    if (!argv.empty()) {
        code = ov::ui::RunProgram(argv, m_context.files.Directory());
        // kRunQuit is returned to the caller like other codes, but brings up no error box.
        if (code != 0 && code != ov::ui::kRunQuit)
            platform::ShowMessageBox("Return Code Non-Zero",
                                     CommandText(argv) + " returned " + std::to_string(code),
                                     platform::BoxIcon::Stop);
    }
    // A non-zero return code does not hold back saving; only the failed write above leaves before
    // this point.
    m_save->setEnabled(true);
    return code;
}

bool OperatorMessageDialog::Save() {
    const std::optional<std::string> text = ReadFileHead(MessageFile(), kEditorTextLimit);
    // A file that can't be read leaves the dialog open, with the header fields as they were typed.
    if (!text) return false;
    // A caller may have come on while the editor ran. Nothing is appended then, and the dialog
    // stays open so that Save can be pressed again later.
    if (detail::IsCallerOn(m_context)) return false;
    const MessageHeader header =
        OperatorMessageHeader(ToRecordText(m_from->text()), ToRecordText(m_to->text()),
                              ToRecordText(m_subject->text()), std::time(nullptr));
    const bool stored =
        AppendMessage(m_context.files, header, MessageBodyFromEditor(*text)).has_value();
    accept();
    return stored;
}

// --- The message areas ------------------------------------------------------------------

MessageAreasDialog::MessageAreasDialog(const EditorContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_readOnly(detail::IsCallerOn(context)) {
    const detail::AreaPanel panel =
        detail::MakeAreaPanel(this, "BBS_MSG_LIST_DIALOG", "Message Areas Setup", "Message Areas",
                              kAreas, kPath, m_readOnly);
    QGroupBox* fields = panel.fields;
    QGridLayout* grid = panel.grid;
    m_areaList = panel.areas;
    m_path = panel.path;
    m_messageList = new QListWidget(fields);
    m_messageList->setObjectName(ControlName(kMessages));
    m_messageList->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_messageList->setMinimumSize(640, 160);
    grid->addWidget(m_messageList, 3, 0, 1, 2);
    // These fields only display the selected message's header, hence read-only whether or not a
    // caller is on.
    auto shown = [&](int control, int row, const char* label) {
        grid->addWidget(new QLabel(QString::fromLatin1(label), fields), row, 0);
        auto* e = new QLineEdit(fields);
        e->setObjectName(ControlName(control));
        e->setReadOnly(true);
        grid->addWidget(e, row, 1);
        return e;
    };
    m_from = shown(kFrom, 4, "From");
    m_to = shown(kTo, 5, "To");
    m_subject = shown(kSubject, 6, "Subj");
    m_text = new QPlainTextEdit(fields);
    m_text->setObjectName(ControlName(kText));
    m_text->setReadOnly(true);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    grid->addWidget(m_text, 7, 0, 1, 2);
    QPushButton* close = AddButton(this, "&Close", kClose, [this] { reject(); });
    QPushButton* edit = AddButton(this, "&Edit Area", kEditArea, [this] { EditArea(); });
    QPushButton* make = AddButton(this, "&Make New Area", kMakeArea, {});
    QPushButton* add = AddButton(this, "&New Message", kNewMessage, [this] { NewMessage(); });
    QPushButton* remove = AddButton(this, "&Delete Message", kDelete, [this] { DeleteMessage(); });
    make->setEnabled(false);
    detail::FinishAreaDialog(this, panel, {close, edit, make, add, remove}, close);
    // Close is left out of the list, so a read-only dialog can still be left by its button.
    if (m_readOnly)
        for (QPushButton* b : {edit, add, remove}) b->setEnabled(false);

    connect(m_areaList, &QListWidget::currentRowChanged, this, [this](int row) { ShowArea(row); });
    connect(m_messageList, &QListWidget::currentRowChanged, this,
            [this](int row) { ShowMessage(row); });

    if (!m_readOnly) {
        // Packing must come before the lists are filled: it can move messages, and offsets read
        // earlier would then point to the wrong places.
        PackMessages(m_context.files);
        EnsureMessageAreas(m_context.files);
    }
    FillAreas();
    FillMessages();
}

void MessageAreasDialog::FillAreas() {
    m_areas = ReadMessageAreas(m_context.files);
    // Areas beyond the limit are left out of both the vector and the list, so a row number always
    // indexes m_areas.
    if (m_areas.size() > kAreaListLimit) m_areas.resize(kAreaListLimit);
    // Clearing and selecting would otherwise call ShowArea while the list is half built; it is
    // called once by hand at the end instead.
    QSignalBlocker block(m_areaList);
    m_areaList->clear();
    for (size_t i = 0; i < m_areas.size(); ++i)
        m_areaList->addItem(FromRecordText(
            AreaListText(kMessageAreaLabel, static_cast<int>(i) + 1, m_areas[i].name)));
    m_areaList->setCurrentRow(m_areas.empty() ? -1 : 0);
    ShowArea(m_areaList->currentRow());
}

void MessageAreasDialog::ShowArea(int row) {
    // A row of -1, which the list gives when nothing is selected, ends up here and empties the
    // path.
    const bool valid = row >= 0 && row < static_cast<int>(m_areas.size());
    m_path->setText(valid ? FromRecordText(m_areas[static_cast<size_t>(row)].path) : QString());
}

void MessageAreasDialog::FillMessages() {
    m_listed.clear();
    for (int32_t offset : ReadMessageIndex(m_context.files))
        if (std::optional<StoredMessage> m = ReadMessage(m_context.files, offset))
            m_listed.push_back({offset, m->header});
    QSignalBlocker block(m_messageList);
    m_messageList->clear();
    for (const Listed& l : m_listed) {
        auto* item = new QListWidgetItem(FromRecordText(MessageListText(l.header)), m_messageList);
        item->setData(kOffsetRole, QVariant::fromValue<qlonglong>(l.offset));
    }
    // No message is selected after a refill, so a delete needs a fresh choice and can't fall on
    // whichever message took the old row.
    m_messageList->setCurrentRow(-1);
    ShowMessage(-1);
}

void MessageAreasDialog::ShowMessage(int row) {
    std::optional<StoredMessage> m;
    if (row >= 0 && row < static_cast<int>(m_listed.size()))
        m = ReadMessage(m_context.files, m_listed[static_cast<size_t>(row)].offset);
    m_from->setText(m ? FromRecordText(m->header.from) : QString());
    m_to->setText(m ? FromRecordText(m->header.to) : QString());
    m_subject->setText(m ? FromRecordText(m->header.subject) : QString());
    m_text->setPlainText(m ? BodyText(m->body) : QString());
}

void MessageAreasDialog::NewMessage() {
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    const QString caption = m_areas.empty() ? QString() : FromRecordText(m_areas.front().name);
    OperatorMessageDialog dialog(m_context, caption, this);
    // Only an accepted dialog can have appended something; after an abort the list and its
    // selection stay as they are.
    if (dialog.exec() == QDialog::Accepted) FillMessages();
}

void MessageAreasDialog::DeleteMessage() {
    const int row = m_messageList->currentRow();
    // The selection is checked before the caller test, so the box appears whenever no row is
    // chosen.
    if (row < 0 || row >= static_cast<int>(m_listed.size())) return detail::ShowSelectRecord();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    const Listed l = m_listed[static_cast<size_t>(row)];
    DeleteListedMessage(m_context.files, l.offset, l.header);
    // The list is rebuilt from the index rather than having one row taken out, so it shows what
    // the files now hold.
    FillMessages();
}

void MessageAreasDialog::EditArea() {
    const int row = m_areaList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_areas.size())) return detail::ShowSelectRecord();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    // The record as listed is kept beside the edited copy, since RewriteMessageArea takes both.
    // Fields that are not asked for below carry over from the copy.
    const MessageAreaRecord listed = m_areas[static_cast<size_t>(row)];
    MessageAreaRecord updated = listed;
    config::ui::LineEditOptions options;  // "Enter text..."
    options.maxLength = 80;
    config::Prm().SetText(fld::kLineEditResult, listed.name);
    if (!config::ui::RunLineEditDialog(this, options, &updated.name)) return;
    // The path field keeps a terminator after its text.
    options.maxLength = static_cast<int>(message_area_field::kPath.width) - 1;
    config::Prm().SetText(fld::kLineEditResult, listed.path);
    // Leaving either dialog without a result ends the edit before anything is written, so a new
    // name is dropped too when the path is cancelled.
    if (!config::ui::RunLineEditDialog(this, options, &updated.path)) return;
    // Any result but Written means the list may no longer match the file, so it is read anew and
    // the first area is selected.
    if (RewriteMessageArea(m_context.files, row, listed, updated) != EditResult::Written)
        return FillAreas();
    // The record is read back so that the row shows what was stored, not what was typed. The file
    // could also have become shorter, hence the range check before the row is used.
    const std::vector<MessageAreaRecord> areas = ReadMessageAreas(m_context.files);
    if (static_cast<size_t>(row) >= areas.size()) return FillAreas();
    // Only this row is renewed, which keeps it selected; FillAreas would jump to the first one.
    m_areas[static_cast<size_t>(row)] = areas[static_cast<size_t>(row)];
    m_areaList->item(row)->setText(FromRecordText(
        AreaListText(kMessageAreaLabel, row + 1, areas[static_cast<size_t>(row)].name)));
    ShowArea(row);
}

void MessageAreasDialog::reject() {
    // The flag keeps a second reject from packing the files again.
    if (!m_finished) {
        m_finished = true;
        // The caller test is repeated because the state at opening may be long out of date, and
        // packing under a running session would move messages it refers to.
        if (!m_readOnly && !detail::IsCallerOn(m_context)) PackMessages(m_context.files);
    }
    QDialog::reject();
}

}  // namespace ov::host::ui
