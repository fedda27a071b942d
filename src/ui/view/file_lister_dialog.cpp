/*
 * Shows places, subdirectories and files, and acts on the file selected. Enter probes a directory,
 * makes it m_dir and lets Refresh fill both lists again, so what is shown always follows m_dir.
 * The actions start from SelectedName, which also writes the name to the record. View, Run and
 * UnArc then pass a command to the ProgramRunner and wait for its end, while accept and reject
 * leave the outcome in the record's fields.
 */
#include "ui/view/file_lister_dialog.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "config/parameter_fields.h"
#include "platform/dos_path.h"
#include "platform/message_box.h"
#include "ui/command_template.h"
#include "ui/file_lister.h"
#include "ui/view/look3d_style.h"

namespace ov::ui {

namespace {

namespace fs = std::filesystem;
namespace fld = config::fld;

// Items keep the real name under this role because the visible line is formatted, as with the
// brackets around a directory, and cannot serve as a file name.
constexpr int kNameRole = Qt::UserRole;

QString Name(int control) { return QStringLiteral("control%1").arg(control); }

// The stored folder is used only while it is an existing directory; otherwise the lister starts in
// the process's current directory.
std::string StartDirectory(const config::ParameterRecord& record) {
    std::string dir = platform::ResolveDosPath(record.Text(fld::kFileListerFolder));
    std::error_code ec;
    if (!dir.empty() && fs::is_directory(dir, ec)) return fs::canonical(dir, ec).string();
    return fs::current_path(ec).string();
}

void Box(const std::string& text, platform::BoxIcon icon = platform::BoxIcon::Stop) {
    platform::ShowMessageBox("", text, icon);
}

}  // namespace

// The dialog keeps references to the record and the runner, so both must outlive it.
FileListerDialog::FileListerDialog(config::ParameterRecord& record, ProgramRunner* runner,
                                   QWidget* parent)
    : QDialog(parent), m_record(record), m_runner(runner ? *runner : Runner()) {
    setObjectName(QStringLiteral("DIRLIST_DIALOG"));
    auto* grid = new QGridLayout(this);
    m_places = new QComboBox(this);
    m_places->setObjectName(Name(11));
    m_dirs = new QListWidget(this);
    m_dirs->setObjectName(Name(21));
    m_dirs->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_count = new QLabel(this);
    m_count->setObjectName(Name(30));
    m_files = new QListWidget(this);
    m_files->setObjectName(Name(31));
    m_files->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_files->setMinimumWidth(420);
    grid->addWidget(m_places, 0, 0);
    grid->addWidget(m_count, 0, 1);
    grid->addWidget(m_dirs, 1, 0);
    grid->addWidget(m_files, 1, 1);
    auto* buttons = new QHBoxLayout;
    auto add = [&](int control, const char* text, void (FileListerDialog::*slot)()) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(Name(control));
        // Push buttons in a dialog are auto-default, so one with the focus would take the Enter
        // key. Switching that off leaves Enter to Select.
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* select = add(1, "&Select", &FileListerDialog::accept);
    select->setDefault(true);
    QPushButton* cancel = add(2, "&Cancel", &FileListerDialog::reject);
    add(40, "&View", &FileListerDialog::View);
    add(42, "&Run", &FileListerDialog::Run);
    add(44, "&UnArc", &FileListerDialog::UnArc);
    add(41, "&Delete", &FileListerDialog::Delete);
    grid->addLayout(buttons, 2, 0, 1, 2);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(10);
    DecorateDialog(this, {.raised = {},
                          .sunken = {m_dirs, m_files},
                          .shadows = {select, cancel},
                          .frameWidth = 2,
                          .studs = true,
                          .groupStyle = 0});

    // Only the lister's own directory is emptied, never the shared work folder.
    if (std::optional<std::string> work =
            ListerWorkDirectory(m_record.Text(fld::kWorkFolder), &m_workProblem)) {
        // Without a work directory m_work stays empty. The dialog still opens, and UnArc then
        // refuses with the reason kept in m_workProblem.
        m_work = *work;
        EmptyDirectory(m_work);
    }
    const std::string start = StartDirectory(m_record);
    int chosen = 0;
    size_t longest = 0;
    for (const Place& p : ListerPlaces()) {
        m_places->addItem(QString::fromStdString(p.label), QString::fromStdString(p.path));
        // The longest place that begins the start path wins: for "/home/u/x", the place "/home/u"
        // (7 characters) beats "/" (1). When none matches, the first entry stays chosen.
        if (start.rfind(p.path, 0) == 0 && p.path.size() > longest) {
            longest = p.path.size();
            chosen = m_places->count() - 1;
        }
    }
    m_places->setCurrentIndex(chosen);
    // activated is sent for the user's choice only, not for setCurrentIndex. It also comes when
    // the same entry is picked again, which leads back to the top of that place.
    connect(m_places, &QComboBox::activated, this, [this](int index) {
        const std::string path = m_places->itemData(index).toString().toStdString();
        if (Enter(path)) SetRecordPath(fld::kFileListerFolder, m_dir);
    });
    connect(m_dirs, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        const std::string name = item->data(kNameRole).toString().toStdString();
        std::error_code ec;
        // Resolving the joined path folds ".." and links, so m_dir does not grow with each step up
        // and down.
        const fs::path next = fs::weakly_canonical(fs::path(m_dir) / name, ec);
        if (!ec && Enter(next.string())) SetRecordPath(fld::kFileListerFolder, m_dir);
    });
    Enter(start);
}

// The iterator is made only to learn whether the directory can be opened. On failure m_dir and
// both lists stay as they were. The lister folder field is left to the callers.
bool FileListerDialog::Enter(const std::string& dir) {
    std::error_code ec;
    fs::directory_iterator probe(dir, ec);
    if (ec) return false;
    m_dir = dir;
    Refresh();
    return true;
}

void FileListerDialog::Refresh() {
    setWindowTitle(QString::fromStdString(m_dir));
    SetRecordPath(fld::kPickerStartDirectory, m_dir);
    m_dirs->clear();
    for (const std::string& d : ListSubdirectories(m_dir)) {
        auto* item = new QListWidgetItem(QString::fromStdString("[" + d + "]"), m_dirs);
        item->setData(kNameRole, QString::fromStdString(d));
    }
    if (m_dirs->count() > 0) m_dirs->setCurrentRow(0);
    m_files->clear();
    const std::vector<ListedFile> files = ListFiles(m_dir);
    for (const ListedFile& f : files) {
        auto* item = new QListWidgetItem(QString::fromStdString(ListLine(f)), m_files);
        item->setData(kNameRole, QString::fromStdString(f.name));
    }
    m_count->setText(QString::fromStdString(FileCountText(files.size())));
    if (m_files->count() > 0) m_files->setCurrentRow(0);
    m_files->setFocus();
}

// A list can have a current item that is not selected, so both are checked. The name is stored in
// the record's receive file name as a side effect, even if the action is later refused.
std::optional<std::string> FileListerDialog::SelectedName() {
    QListWidgetItem* item = m_files->currentItem();
    if (!item || !item->isSelected()) return std::nullopt;
    const std::string name = item->data(kNameRole).toString().toStdString();
    m_record.SetText(fld::kReceiveFileName, name);
    return name;
}

std::string FileListerDialog::PathOf(const std::string& name) const {
    return (fs::path(m_dir) / name).string();
}

void FileListerDialog::SetRecordPath(config::Field field, const std::string& path) {
    // A path that does not fit is not stored cut short; the field keeps its text.
    if (path.size() < field.width) m_record.SetText(field, path);
}

// Only negative results are reported, so a program's own exit code, zero or not, stays silent. A
// start refused with error 2 comes as -(32 + 2) = -34.
void FileListerDialog::ReportRun(int result, const std::string& what) {
    if (result < 0) Box("WinExec error " + std::to_string(result) + " for " + what);
}

// With nothing selected, or with a path too long for the record, the dialog stays open. The length
// is checked before the directory and send fields are written.
void FileListerDialog::accept() {
    const std::optional<std::string> name = SelectedName();
    if (!name) return;
    const std::optional<std::string> path = RecordPath(m_dir, *name);
    if (!path) {
        Box("The path of " + *name + " is too long to be kept: at most 127 characters fit.");
        return;
    }
    SetRecordPath(fld::kFileListerFolder, m_dir);
    SetRecordPath(fld::kPickerStartDirectory, m_dir);
    m_record.SetText(fld::kSendFileName, *path);
    QDialog::accept();
}

// The empty send file name tells the caller that nothing was chosen. The lister folder is still
// kept, so the next opening starts where this one ended.
void FileListerDialog::reject() {
    m_record.SetText(fld::kPickerStartDirectory, "");
    m_record.SetText(fld::kSendFileName, "");
    SetRecordPath(fld::kFileListerFolder, m_dir);
    QDialog::reject();
}

void FileListerDialog::View() {
    const std::optional<std::string> name = SelectedName();
    if (!name) return;
    const std::string viewer =
        ProgramOrDefault(m_record.Text(fld::kFileViewerProgram), kDefaultViewer);
    const std::vector<std::string> argv =
        ExpandCommand(viewer, {.file = PathOf(*name), .directory = m_dir, .argument = ""});
    ReportRun(m_runner.RunProgram(argv, m_dir), viewer);
}

void FileListerDialog::Run() {
    const std::optional<std::string> name = SelectedName();
    if (!name) return;
    const std::string path = PathOf(*name);
    if (!IsProgram(path)) {
        Box(*name + " is not a program.");
        return;
    }
    // The path goes as a single argument without a shell, so blanks in the name need no quoting.
    ReportRun(m_runner.RunProgram({path}, m_dir), *name);
}

void FileListerDialog::UnArc() {
    const std::optional<std::string> name = SelectedName();
    if (!name) return;
    const std::optional<Unpacker> unpacker = UnpackerFor(*name, m_record);
    if (!unpacker) {
        Box("No unpacker is configured for " + *name + ".", platform::BoxIcon::Information);
        return;
    }
    if (m_work.empty()) {
        Box("The lister's work directory cannot be used: " + m_workProblem + ".");
        return;
    }
    const std::vector<std::string> argv = ExpandCommand(
        unpacker->templ, {.file = PathOf(*name), .directory = m_work + "/", .argument = ""});
    // runInTarget decides where the unpacker starts: in the work directory, or in the directory
    // being listed.
    ReportRun(m_runner.RunProgram(argv, unpacker->runInTarget ? m_work : m_dir), unpacker->templ);
    // The work directory is shown whatever the result was, so files from a partly failed run can
    // be seen too.
    Enter(m_work);
}

void FileListerDialog::Delete() {
    const std::optional<std::string> name = SelectedName();
    if (!name) return;
    if (platform::ShowMessageBox("?", std::string(kDeleteFileText) + " " + *name,
                                 platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) != platform::kIdYes)
        return;
    std::error_code ec;
    const fs::path path = PathOf(*name);
    // fs::remove would also delete an empty directory, hence the check first. symlink_status looks
    // at the link itself, so a link to a directory can be removed without touching its target. A
    // file already gone gives false with no error, and the message then has no reason.
    if (fs::is_directory(fs::symlink_status(path, ec)) || !fs::remove(path, ec)) {
        Box("Could not delete " + *name + (ec ? ": " + ec.message() : std::string()) + ".");
        return;
    }
    const int row = m_files->currentRow();
    // takeItem hands the item over to the caller, who must delete it.
    delete m_files->takeItem(row);
    m_count->setText(QString::fromStdString(FileCountText(static_cast<size_t>(m_files->count()))));
    // The line above becomes current: after row 3 is deleted it is row 2, and after row 0 it is
    // the new row 0.
    if (m_files->count() > 0) m_files->setCurrentRow(row > 0 ? row - 1 : 0);
}

bool RunFileLister(QWidget* parent, config::ParameterRecord& record) {
    FileListerDialog dialog(record, nullptr, parent);
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace ov::ui
