/*
 * Lets the operator edit the file list and the names and paths of the file areas. The dialog works
 * on copies of the records, and each rewrite passes the copy last read along with the new one, so
 * that a record changed meanwhile is noticed and the list read again. Typed changes are collected
 * by CommitEdits, which runs when a field is finished, when the row changes, at the start of each
 * button's action and on closing. Rows remember record indexes, so the file base is packed only
 * before the list is first filled and when the dialog closes. Writing is held back while a caller
 * is on.
 */
#include "host/ui/file_areas_dialog.h"

#include <unistd.h>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <optional>

#include "config/parameter_fields.h"
#include "config/parameter_record.h"
#include "config/ui/line_edit_dialog.h"
#include "config/ui/record_text.h"
#include "host/area_editing.h"
#include "host/file_base.h"
#include "platform/dos_file.h"
#include "platform/message_box.h"
#include "ui/text_util.h"
#include "ui/view/file_lister_dialog.h"
#include "ui/view/look3d_style.h"

namespace ov::host::ui {

namespace {

namespace fld = config::fld;
using config::ui::FromRecordText;
using config::ui::ToRecordText;
using detail::AddButton;
using detail::ControlName;

// Pixels from the left edge of the text: the name has 0 to 120, the size and date 120 to 280, and
// the description the rest of the row.
constexpr int kSizeColumn = 120;
constexpr int kDescriptionColumn = 280;

// Draws a file's line: the name, the size and date at one column, the description at
// the next.
class FileItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        QStyledItemDelegate::paint(painter, plain, index);
        painter->save();
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        // The columns are drawn with the painter's own pen, so the selected row's text colour has
        // to be chosen here.
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QRect r = option.rect.adjusted(2, 0, 0, 0);
        // An end of 0 stands for the right edge of the row. column(120, 280) gives a cell 160
        // wide, and text too long for its cell is shortened with an ellipsis instead of running
        // into the next column.
        auto column = [&](int x, int end, int role) {
            QRect cell(r.left() + x, r.top(), (end > 0 ? end : r.width()) - x, r.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                              option.fontMetrics.elidedText(index.data(role).toString(),
                                                            Qt::ElideRight, cell.width()));
        };
        column(0, kSizeColumn, FileAreasDialog::kNameRole);
        column(kSizeColumn, kDescriptionColumn, FileAreasDialog::kSizeDateRole);
        column(kDescriptionColumn, 0, FileAreasDialog::kDescriptionRole);
        painter->restore();
    }
};

}  // namespace

// The read-only state is settled once, when the dialog opens. Later actions also ask IsCallerOn
// again, since a caller may come on while the dialog is up.
FileAreasDialog::FileAreasDialog(const EditorContext& context, QWidget* parent)
    : QDialog(parent), m_context(context), m_readOnly(detail::IsCallerOn(context)) {
    const detail::AreaPanel panel = detail::MakeAreaPanel(
        this, "BBS_FILES_LIST_DIALOG", "File Areas Setup", "File Areas", kAreas, kPath, m_readOnly);
    QGroupBox* fields = panel.fields;
    QGridLayout* grid = panel.grid;
    m_areaList = panel.areas;
    m_path = panel.path;
    m_fileList = new QListWidget(fields);
    m_fileList->setObjectName(ControlName(kFiles));
    m_fileList->setItemDelegate(new FileItemDelegate(m_fileList));
    m_fileList->setMinimumSize(560, 220);
    grid->addWidget(m_fileList, 3, 0, 1, 2);
    m_name = new QLineEdit(fields);
    m_name->setObjectName(ControlName(kName));
    m_name->setMaxLength(static_cast<int>(kFileNameLimit));
    grid->addWidget(m_name, 4, 0);
    m_description = new QLineEdit(fields);
    m_description->setObjectName(ControlName(kDescription));
    m_description->setMaxLength(static_cast<int>(kDescriptionLimit));
    grid->addWidget(m_description, 4, 1);
    QPushButton* close = AddButton(this, "&Close", kClose, [this] { reject(); });
    QPushButton* add = AddButton(this, "&Add filename", kAdd, [this] { AddFile(); });
    QPushButton* remove = AddButton(this, "&Remove filename", kRemove, [this] { RemoveFile(); });
    QPushButton* edit = AddButton(this, "&Edit Area", kEditArea, [this] { EditArea(); });
    QPushButton* make = AddButton(this, "&Make New Area", kMakeArea, {});
    QPushButton* import =
        AddButton(this, "&Import File Desc", kImport, [this] { ImportDescription(); });
    make->setEnabled(false);
    detail::FinishAreaDialog(this, panel, {close, add, remove, edit, make, import}, close);

    if (m_readOnly) {
        for (QPushButton* b : {add, remove, edit, import}) b->setEnabled(false);
        m_name->setReadOnly(true);
        m_description->setReadOnly(true);
    }
    connect(m_areaList, &QListWidget::currentRowChanged, this, [this](int row) { ShowArea(row); });
    // The fields still show the row being left, and m_shownRow still names it, so its edits are
    // written before the new row's text replaces them.
    connect(m_fileList, &QListWidget::currentRowChanged, this, [this](int row) {
        CommitEdits();
        ShowFile(row);
    });
    // This may fire again for an edit that another path has already committed; the cleared
    // modified flags make the second call do nothing.
    connect(m_name, &QLineEdit::editingFinished, this, [this] { CommitEdits(); });
    connect(m_description, &QLineEdit::editingFinished, this, [this] { CommitEdits(); });

    // Comes before the lists are filled, because packing can change the record indexes that the
    // rows will hold.
    if (!m_readOnly) {
        PackFiles(m_context.files, m_context.downloadDir);
        const std::string base = m_context.files.PathOf(kFileBase);
        if (::access(base.c_str(), F_OK) != 0) platform::DosFile::Create(base);
    }
    FillAreas();
    FillFiles();
}

// Reads the areas again and selects the first one, so an earlier selection is lost.
void FileAreasDialog::FillAreas() {
    m_areas = ReadFileAreas(m_context.files);
    if (m_areas.size() > kAreaListLimit) m_areas.resize(kAreaListLimit);
    m_areaList->clear();
    for (size_t i = 0; i < m_areas.size(); ++i)
        m_areaList->addItem(
            FromRecordText(AreaListText(kFileAreaLabel, static_cast<int>(i) + 1, m_areas[i].name)));
    m_areaList->setCurrentRow(m_areas.empty() ? -1 : 0);
    // Called directly because setCurrentRow sends no signal when the row stays the same, as with
    // an empty list that remains at -1.
    ShowArea(m_areaList->currentRow());
}

void FileAreasDialog::ShowArea(int row) {
    const bool valid = row >= 0 && row < static_cast<int>(m_areas.size());
    m_path->setText(valid ? FromRecordText(m_areas[static_cast<size_t>(row)].filesPath)
                          : QString());
}

// Empty when no area is selected; AddFile relies on this to tell a missing area from an unsuitable
// file name.
std::string FileAreasDialog::AreaPath() const {
    const int row = m_areaList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_areas.size())) return {};
    return m_areas[static_cast<size_t>(row)].filesPath;
}

// selectIndex is a record index, not a row. Removed records are skipped, so if record 1 of records
// 0 to 2 is removed, record 2 appears in row 1 and selectIndex 2 selects that row. An index that
// is not listed selects nothing.
void FileAreasDialog::FillFiles(long selectIndex) {
    // With no row shown, CommitEdits has nothing to write while the rows change their meaning.
    m_shownRow = -1;
    m_listed.clear();
    const std::vector<FileRecord> records = ReadFileRecords(m_context.files);
    for (size_t i = 0; i < records.size(); ++i)
        if (!records[i].Removed()) m_listed.push_back({static_cast<long>(i), records[i]});
    // Keeps the row-change handler from running on a half-built list; ShowFile is therefore called
    // by hand at the end.
    QSignalBlocker block(m_fileList);
    m_fileList->clear();
    int select = -1;
    for (size_t row = 0; row < m_listed.size(); ++row) {
        m_fileList->addItem(QString());
        RenewFileItem(static_cast<int>(row));
        if (m_listed[row].index == selectIndex) select = static_cast<int>(row);
    }
    m_fileList->setCurrentRow(select);
    ShowFile(select);
}

// Draws on m_listed, so a changed record must be stored there before its item is renewed.
void FileAreasDialog::RenewFileItem(int row) {
    const Listed& l = m_listed[static_cast<size_t>(row)];
    QListWidgetItem* item = m_fileList->item(row);
    const QString name = FromRecordText(l.record.name);
    const QString sizeDate = FromRecordText(FileSizeDateText(l.record));
    const QString description = FromRecordText(l.record.description);
    // The record's byte offset in the file base: index 3 gives three record sizes. The index is
    // widened before the multiplication.
    item->setData(kOffsetRole, QVariant::fromValue<qlonglong>(static_cast<qlonglong>(l.index) *
                                                              kFileRecordSize));
    item->setData(kNameRole, name);
    item->setData(kSizeDateRole, sizeDate);
    item->setData(kDescriptionRole, description);
    item->setText(name + QStringLiteral("  ") + sizeDate + QStringLiteral("  ") + description);
}

// Any row outside the list, -1 included, empties both fields and leaves no row for CommitEdits to
// write.
void FileAreasDialog::ShowFile(int row) {
    const bool valid = row >= 0 && row < static_cast<int>(m_listed.size());
    m_shownRow = valid ? row : -1;
    m_name->setText(valid ? FromRecordText(m_listed[static_cast<size_t>(row)].record.name)
                          : QString());
    m_description->setText(
        valid ? FromRecordText(m_listed[static_cast<size_t>(row)].record.description) : QString());
    // Text filled in by the program is no edit; CommitEdits writes only when one of these flags is
    // set.
    m_name->setModified(false);
    m_description->setModified(false);
}

// Writes the fields back to the record in m_shownRow, which during a row change is not the list's
// current row.
void FileAreasDialog::CommitEdits() {
    if (m_shownRow < 0 || (!m_name->isModified() && !m_description->isModified())) return;
    // Cleared before anything else, so that a further call during the work below finds nothing to
    // commit.
    m_name->setModified(false);
    m_description->setModified(false);
    // The edit is dropped and the stored text put back, so the fields do not show a change that
    // was not saved.
    if (m_readOnly || detail::IsCallerOn(m_context)) return ShowFile(m_shownRow);
    Listed& l = m_listed[static_cast<size_t>(m_shownRow)];
    FileRecord updated = l.record;
    const std::string name = StoredFileName(ToRecordText(m_name->text()));
    // A name that is no plain DOS name stays as it was.
    if (!name.empty()) updated.name = name;
    updated.description = ToRecordText(m_description->text());
    // The field's limit counts characters, while the record's limit counts bytes after conversion.
    if (updated.description.size() > kDescriptionLimit)
        updated.description.resize(kDescriptionLimit);
    // FillFiles rebuilds m_listed and so ends the life of l; the stale case returns at once for
    // that reason.
    const long index = l.index;
    const EditResult r = RewriteFileRecord(m_context.files, index, l.record, updated);
    if (r == EditResult::Stale) return FillFiles();
    // The next rewrite passes l.record as the old record, so it is taken from the file and not
    // from updated. After a failed write the old record stays, and the fields go back to it.
    if (std::optional<FileRecord> now = ReadFileRecord(m_context.files, index);
        now && r == EditResult::Written)
        l.record = *now;
    RenewFileItem(m_shownRow);
    ShowFile(m_shownRow);
}

// A picker supplied by the context replaces the file lister. The lister leaves its choice in the
// parameter record, and an empty result means that nothing was chosen.
std::string FileAreasDialog::PickFile() {
    if (m_context.pickFile) return m_context.pickFile(this);
    if (!ov::ui::RunFileLister(this, config::Prm())) return {};
    return config::Prm().Text(fld::kSendFileName);
}

void FileAreasDialog::AddFile() {
    CommitEdits();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    const std::string source = PickFile();
    if (source.empty()) return;
    const std::optional<AddFilePlan> plan = PlanAddFile(AreaPath(), source);
    if (!plan) {
        const std::string name(ov::ui::FileNamePart(source));
        // With no area selected or no name in the path, the name's length is not the trouble, so
        // the action ends without this message.
        if (!AreaPath().empty() && !name.empty())
            platform::ShowMessageBox(
                "", name + " does not fit a file record: names have at most 12 characters.",
                platform::BoxIcon::Stop);
        return;
    }
    // A refused or failed copy ends the action before a record is added. Deleting the source is
    // offered only after the copy has succeeded, and the answer does not affect the record.
    if (plan->copy) {
        if (platform::ShowMessageBox("COPY FILE ?", "Copy " + source + " to " + plan->destination,
                                     platform::BoxIcon::Question,
                                     platform::BoxButtons::YesNo) != platform::kIdYes)
            return;
        if (ov::ui::CopyFileWithTime(source, plan->destination) != 1) return;
        if (platform::ShowMessageBox("DELETE FILE ?", "Delete " + source,
                                     platform::BoxIcon::Question,
                                     platform::BoxButtons::YesNo) == platform::kIdYes)
            ::unlink(source.c_str());
    }
    // Counts removed records too, so it is the index the appended record will get: with 5 records
    // stored, the new one is number 5, and FillFiles selects it.
    const long before = static_cast<long>(ReadFileRecords(m_context.files).size());
    if (!AppendFileRecord(m_context.files, NewFileRecord(plan->name, plan->destination))) return;
    FillFiles(before);
}

void FileAreasDialog::RemoveFile() {
    CommitEdits();
    const int row = m_fileList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_listed.size())) return detail::ShowSelectRecord();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    // A copy, since FillFiles clears the list that holds the original.
    const Listed l = m_listed[static_cast<size_t>(row)];
    RemoveListedFile(m_context.files, l.index, l.record, m_context.downloadDir);
    FillFiles();
}

// Asks for the name and then the path, and stores both in one rewrite; cancelling either prompt
// leaves the area unchanged.
void FileAreasDialog::EditArea() {
    CommitEdits();
    const int row = m_areaList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_areas.size())) return detail::ShowSelectRecord();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    const FileAreaRecord listed = m_areas[static_cast<size_t>(row)];
    FileAreaRecord updated = listed;
    config::Prm().SetText(fld::kLineEditResult, listed.name);
    config::ui::LineEditOptions nameOptions;
    nameOptions.prompt = QStringLiteral("Enter Area Description");
    nameOptions.maxLength = 80;
    if (!config::ui::RunLineEditDialog(this, nameOptions, &updated.name)) return;
    // The same parameter field serves both prompts, so it has to be loaded again with the path.
    config::Prm().SetText(fld::kLineEditResult, listed.filesPath);
    config::ui::LineEditOptions pathOptions;
    pathOptions.prompt = QStringLiteral("Enter Files Path");
    pathOptions.maxLength = 70;
    if (!config::ui::RunLineEditDialog(this, pathOptions, &updated.filesPath)) return;
    if (RewriteFileArea(m_context.files, row, listed, updated) != EditResult::Written)
        return FillAreas();
    // Read back so that m_areas holds the stored form, which the next edit passes as the old
    // record. The file may have become shorter meanwhile, hence the range check.
    const std::vector<FileAreaRecord> areas = ReadFileAreas(m_context.files);
    if (static_cast<size_t>(row) >= areas.size()) return FillAreas();
    m_areas[static_cast<size_t>(row)] = areas[static_cast<size_t>(row)];
    // Areas are numbered from 1 in the list, so row 0 is labelled as area 1.
    m_areaList->item(row)->setText(FromRecordText(
        AreaListText(kFileAreaLabel, row + 1, areas[static_cast<size_t>(row)].name)));
    ShowArea(row);
}

// Replaces the selected file's description with one made from the first kImportDescriptionBytes
// bytes of a chosen file. An unreadable file leaves the record alone.
void FileAreasDialog::ImportDescription() {
    CommitEdits();
    const int row = m_fileList->currentRow();
    if (row < 0 || row >= static_cast<int>(m_listed.size())) return detail::ShowSelectRecord();
    if (m_readOnly || detail::IsCallerOn(m_context)) return;
    const std::string path = PickFile();
    if (path.empty()) return;
    const std::optional<std::string> text = ReadFileHead(path, kImportDescriptionBytes);
    if (!text) return;
    Listed& l = m_listed[static_cast<size_t>(row)];
    FileRecord updated = l.record;
    updated.description = ImportedDescription(*text);
    const long index = l.index;
    // Unlike CommitEdits, any result other than a completed write reads the whole list again.
    if (RewriteFileRecord(m_context.files, index, l.record, updated) != EditResult::Written)
        return FillFiles();
    if (std::optional<FileRecord> now = ReadFileRecord(m_context.files, index)) l.record = *now;
    RenewFileItem(row);
    ShowFile(row);
}

void FileAreasDialog::reject() {
    // Closing can be asked for more than once; the flag lets the commit and the pack run a single
    // time.
    if (!m_finished) {
        m_finished = true;
        // Must precede the pack, which can move records away from the index the shown row holds.
        CommitEdits();
        if (!m_readOnly && !detail::IsCallerOn(m_context))
            PackFiles(m_context.files, m_context.downloadDir);
    }
    QDialog::reject();
}

}  // namespace ov::host::ui
