/*
 * Builds modal settings dialogs from tables of rows that pair a control number and label with a
 * parameter-record field. A builder hands its rows to FieldsDialog, which makes the edits and
 * buttons; the builder may then set hooks and add controls outside the rows, which need code of
 * their own to reach the record. OK runs in a fixed order: refuse, adjust the edits, copy them to
 * the record, follow-up work, close. The hooks and button handlers hold the caller's record by
 * reference, so it must outlive the dialog. The Run functions wait for the result;
 * MakeSettingsDialog only makes a dialog, chosen by name.
 */
#include "ui/dialogs/settings_dialogs.h"

#include <unistd.h>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "config/parameter_fields.h"
#include "config/ui/port_modem_panel.h"
#include "config/ui/record_text.h"
#include "host/host_files.h"
#include "host/password.h"
#include "host/user_file.h"
#include "platform/message_box.h"
#include "ui/dialogs/mail_setup_dialog.h"
#include "ui/file_lister.h"
#include "ui/text_util.h"
#include "ui/view/look3d_style.h"

namespace ov::ui {

namespace {

namespace fld = config::fld;
using config::ui::FromRecordText;
using config::ui::ToRecordText;

// Object name of a numbered control: 200 gives "control200". FieldsDialog::Edit searches by the
// number itself, not by this name.
QString Name(int control) { return QStringLiteral("control%1").arg(control); }

// Topics handed to SettingsHooks::showHelp by the Help buttons of the two modem dialogs.
constexpr int kModemCommandsHelp = 175;
constexpr int kModemResponsesHelp = 180;

// Label, control number and record field share one index: "Host Init 1" is entry 12, so it becomes
// control 212 over kModemCommands[12]. The loop runs to the field array's count, so the label
// table needs at least that many entries, in the same order.
std::vector<FieldRow> ModemCommandRows() {
    static constexpr const char* kLabels[] = {"Setup",       "Init 1",      "Init 2",     "Init 3",
                                              "Dial Prefix", "Dial Suffix", "Answer",     "Hang Up",
                                              "Off Hook",    "Abort",       "Reset",      "Echo",
                                              "Host Init 1", "Host Init 2", "Host Init 3"};
    std::vector<FieldRow> rows;
    for (uint32_t i = 0; i < fld::kModemCommands.count; ++i)
        rows.push_back({200 + static_cast<int>(i), kLabels[i], fld::kModemCommands[i]});
    return rows;
}

// Control numbers have gaps here: 221, then 223 to 231, then 233. The loop starts at response 1
// because Ok has its own row: "Ring" (i = 0) is control 223 over kModemResponses[1], "Connect 2"
// (i = 8) is control 231 over kModemResponses[9].
std::vector<FieldRow> ModemResponseRows() {
    std::vector<FieldRow> rows{{221, "Ok", fld::kResponseOk}};
    static constexpr const char* kLabels[] = {"Ring",         "No Carrier", "Error",
                                              "No Dial Tone", "Busy",       "No Answer",
                                              "Voice",        "Connect 1",  "Connect 2"};
    for (uint32_t i = 0; i < 9; ++i)
        rows.push_back({223 + static_cast<int>(i), kLabels[i], fld::kModemResponses[1 + i]});
    rows.push_back({233, "+FCON", fld::kResponseFcon});
    return rows;
}

// Rows are made with empty labels first and named afterwards. The second loop runs over the rows,
// so kDialModifiers must not hold more entries than the five labels.
std::vector<FieldRow> DialModifierRows() {
    std::vector<FieldRow> rows;
    for (uint32_t i = 0; i < fld::kDialModifiers.count; ++i)
        rows.push_back({20 + static_cast<int>(i), "", fld::kDialModifiers[i]});
    static constexpr const char* kLabels[] = {"Modifier 1", "Modifier 2", "Modifier 3",
                                              "Modifier 4", "Modifier 5"};
    for (size_t i = 0; i < rows.size(); ++i) rows[i].label = kLabels[i];
    return rows;
}

// The folders in the dialog's order; one character is kept free for the separator.
std::vector<FieldRow> DirectoryRows() {
    // Directories walks this list again on OK, both to complete the folder texts and to create the
    // folders, so a folder added here gets all of that without further code.
    return {
        {100, ".PHO Files", fld::kPhoneFolder, 127},  {101, ".CAP Files", fld::kCaptureFolder, 127},
        {102, ".SCR Files", fld::kScriptFolder, 127}, {103, "Screens", fld::kScreensFolder, 127},
        {104, "Dnlds", fld::kDownloadFolder, 127},    {105, "Uplds", fld::kUploadFolder, 127},
        {106, "VideoKey", fld::kKeyTableFolder, 127}, {107, "Temp/Work", fld::kWorkFolder, 127}};
}

// With no maxLength given, an edit takes as many characters as its field is wide. Programs looks
// up 200, 202, 181, 183 and 185 by number for its default texts; renumbering one of them here
// without changing it there makes Edit return null.
std::vector<FieldRow> ProgramRows() {
    return {{200, "Editor", fld::kEditorProgram},
            {201, "Speller", fld::kSpellerProgram},
            {202, "File Viewer", fld::kFileViewerProgram},
            {203, "QWK ARC", fld::kQwkArcProgram},
            {204, "QWK UNARC", fld::kQwkUnarcProgram},
            {207, "Extrn Reader", fld::kExternalReaderProgram},
            {180, "ZIP", fld::kZipProgram},
            {181, "UNZIP", fld::kUnzipProgram},
            {182, "ARJ", fld::kArjProgram},
            {183, "UNARJ", fld::kUnarjProgram},
            {184, "ARC", fld::kArcProgram},
            {185, "UNARJ", fld::kUnarcProgram}};
}

// HostSetup finds the SysOp name edit by its number 21 and follows its text, so that number has to
// stay in step. These five rows take grid rows 0 to 4; the further host controls go below.
std::vector<FieldRow> HostRows() {
    return {{20, "System Name", fld::kSystemName},
            {21, "SysOp Name", fld::kSysOpName},
            {22, "Welcome File", fld::kHostWelcomeFile},
            {23, "Main Menu File", fld::kHostMainMenuFile},
            {24, "Logoff File", fld::kHostLogoffFile}};
}

// Puts a check box across both grid columns, bound to a word of the record: any nonzero word shows
// as checked, and a toggle writes 1 or 0. The state is set before the signal is connected, so
// opening the dialog writes nothing. The box is not one of the dialog's rows, so accept() does not
// touch it.
QCheckBox* AddToggle(FieldsDialog& d, config::ParameterRecord& record, int control,
                     const char* text, config::Field field, int row) {
    auto* box = new QCheckBox(QString::fromLatin1(text), &d);
    box->setObjectName(Name(control));
    box->setChecked(record.Word(field) != 0);
    // Applies at once: Cancel keeps it.
    QObject::connect(box, &QCheckBox::toggled, &d,
                     [&record, field](bool on) { record.SetWord(field, on ? 1 : 0); });
    d.Grid()->addWidget(box, row, 0, 1, 2);
    return box;
}

// Adds a user with a password to the host's user file, making the file with the
// SysOp's record first when there is none.
void AddHostUser(QWidget* parent, const config::ParameterRecord& record, const std::string& dir,
                 const std::string& name, const std::string& password) {
    const std::string trimmed(TrimRight(TrimLeft(name)));
    // A name of blanks only ends here without a message, before any file is looked at.
    if (trimmed.empty()) return;
    const host::HostFiles files(dir.empty() ? std::filesystem::current_path().string() : dir);
    auto box = [](const std::string& text) {
        platform::ShowMessageBox("", text, platform::BoxIcon::Stop);
    };
    // The session holds the user file's offsets while a call is on.
    if (record.Byte(fld::kHostState) != 0)
        return box("A caller is on: add users when the call has ended.");
    // Comes before the search and the add, so the file with the SysOp's record is there when they
    // run. It also means that the SysOp's record can be made even if the new user is refused
    // further down.
    if (!host::EnsureSysOpRecord(files, record.Text(fld::kSysOpName)))
        return box("The user file could not be made.");
    host::CurrentUser found;
    // Only the result matters here, so the callback does nothing.
    if (host::FindUser(files, trimmed, found, [](std::string_view) {}))
        return box(trimmed + " is already in the user file.");
    // Written once, with its password: never a record without one in between.
    host::UserRecord added = host::NewCallerRecord(trimmed);
    // The password goes into the record in memory. If that fails, the function returns before
    // AddUser, and the file gets no record for this name.
    if (!password.empty() && !host::SetPassword(added, password))
        return box("The password of " + trimmed + " could not be stored.");
    host::CurrentUser user;
    if (!host::AddUser(files, added, user)) return box("The user file could not be written.");
    platform::ShowMessageBox("", trimmed + " was added to the user file.",
                             platform::BoxIcon::Information);
    (void)parent;
}

}  // namespace

// Lays out one label and edit per row, filled from the record at once, with the button row
// beneath. Nothing goes back to the record until accept(), so a builder can still change the
// edits, the grid and the hooks after construction.
FieldsDialog::FieldsDialog(config::ParameterRecord& record, const char* resourceName,
                           const char* title, const std::vector<FieldRow>& rows, int helpTopic,
                           const SettingsHooks& hooks, QWidget* parent)
    : QDialog(parent), m_record(record) {
    setObjectName(QString::fromLatin1(resourceName));
    setWindowTitle(QString::fromLatin1(title));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(14);
    m_fields = new QGroupBox(this);
    m_grid = new QGridLayout(m_fields);
    m_grid->setContentsMargins(10, 14, 10, 10);
    int row = 0;
    for (const FieldRow& r : rows) {
        auto* edit = new QLineEdit(FromRecordText(m_record.Text(r.field)), m_fields);
        edit->setObjectName(Name(r.control));
        // A row's own limit wins, such as 127 for the folders; 0 falls back to the field's width.
        edit->setMaxLength(r.maxLength > 0 ? r.maxLength : static_cast<int>(r.field.width));
        edit->setMinimumWidth(260);
        auto* label = new QLabel(QString::fromLatin1(r.label), m_fields);
        label->setBuddy(edit);
        m_grid->addWidget(label, row, 0);
        m_grid->addWidget(edit, row, 1);
        // The list that Edit() searches and accept() copies back. The row is stored by value, so
        // the caller's vector may be a temporary.
        m_rows.emplace_back(r, edit);
        ++row;
    }
    outer->addWidget(m_fields);
    auto* buttonGroup = new QGroupBox(this);
    m_buttons = new QHBoxLayout(buttonGroup);
    m_buttons->setContentsMargins(10, 14, 10, 10);
    QPushButton* ok = AddButton(QStringLiteral("&Ok"), Name(1));
    // AddButton turns autoDefault off, so OK is made the default explicitly: Enter in an edit then
    // presses OK.
    ok->setDefault(true);
    QPushButton* cancel = AddButton(QStringLiteral("&Cancel"), Name(2));
    connect(ok, &QPushButton::clicked, this, &FieldsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &FieldsDialog::reject);
    // Any topic but 0 makes the button, so -1 makes one too.
    if (helpTopic != 0) {
        QPushButton* help = AddButton(QStringLiteral("&Help"), QStringLiteral("help"));
        // Copies the function out of hooks, since the reference may be gone by the time of a
        // click. An unset function makes the click do nothing.
        connect(help, &QPushButton::clicked, this, [show = hooks.showHelp, helpTopic] {
            if (show) show(helpTopic);
        });
    }
    outer->addWidget(buttonGroup);
    DecorateSettingsDialog(this, m_fields, buttonGroup, {ok, cancel});
}

// Appends to the button row, so a button added by a builder stands to the right of Ok, Cancel and
// Help. Without autoDefault a focused button does not take the default role from OK.
QPushButton* FieldsDialog::AddButton(const QString& text, const QString& objectName) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    m_buttons->addWidget(b);
    return b;
}

// Knows only the controls made from rows. Controls put into the grid later, such as the host
// dialog's 25 or 46, give null, as does any unknown number. Builders use the result unchecked, so
// they must pass a number from their own row table.
QLineEdit* FieldsDialog::Edit(int control) const {
    for (const auto& [row, edit] : m_rows)
        if (row.control == control) return edit;
    return nullptr;
}

// The order matters: refuseOk sees the edits while the record is still unchanged, beforeOk may
// rewrite the edits and have the new text stored, and afterOk can read the new values from the
// record. Closing comes last, so all this is done when exec() returns.
void FieldsDialog::accept() {
    if (refuseOk) {
        if (const std::string why = refuseOk(); !why.empty()) {
            platform::ShowMessageBox(windowTitle().toStdString(), why, platform::BoxIcon::Stop);
            return;
        }
    }
    if (beforeOk) beforeOk();
    // Copies every row, whether it was edited or not.
    for (const auto& [row, edit] : m_rows) m_record.SetText(row.field, ToRecordText(edit->text()));
    if (afterOk) afterOk();
    QDialog::accept();
}

void FieldsDialog::closeEvent(QCloseEvent* event) {
    // The result test keeps a close that arrives when the dialog is already accepted from storing
    // the fields and running the hooks a second time.
    if (closeIsOk && result() != QDialog::Accepted) {
        accept();
        event->accept();
        return;
    }
    QDialog::closeEvent(event);
}

// "/home/dl" becomes "/home/dl/", while a text that already ends in either separator is returned
// as it is. An empty text stays empty; adding to it would turn a folder that is not set into "/",
// the root.
std::string WithTrailingSeparator(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
    return folder + "/";
}

namespace {

std::unique_ptr<FieldsDialog> ModemCommands(QWidget* parent, config::ParameterRecord& record,
                                            const SettingsHooks& hooks) {
    auto d = std::make_unique<FieldsDialog>(record, "PRM_MDMC_EDIT_DIALOG", "Modem Command Strings",
                                            ModemCommandRows(), kModemCommandsHelp, hooks, parent);
    // Runs after the edits are in the record, so the block copied is the new one. The port number
    // is a zero-based index: 2 copies the live block over kPortModemProfiles[2]. A number outside
    // the table changes the live block only. The copy is raw bytes over the live block's full
    // width, so a profile entry must have the same layout and be no smaller.
    d->afterOk = [&record] {
        const int port = record.Word(fld::kPortNumber);
        if (port < 0 || port >= static_cast<int>(fld::kPortModemProfiles.count)) return;
        std::copy_n(record.At(fld::kLiveModemProfile.offset), fld::kLiveModemProfile.width,
                    record.At(fld::kPortModemProfiles[static_cast<uint32_t>(port)].offset));
    };
    return d;
}

std::unique_ptr<FieldsDialog> ModemResponses(QWidget* parent, config::ParameterRecord& record,
                                             const SettingsHooks& hooks) {
    return std::make_unique<FieldsDialog>(record, "PRM_MDMR_EDIT_DIALOG", "Modem Response Strings",
                                          ModemResponseRows(), kModemResponsesHelp, hooks, parent);
}

// The topic -1 is not 0, so the constructor makes the Help button, and the empty SettingsHooks
// leave it with no function to call.
std::unique_ptr<FieldsDialog> DialModifiers(QWidget* parent, config::ParameterRecord& record) {
    // Its Help button does nothing.
    auto d = std::make_unique<FieldsDialog>(record, "PRM_DIALS_EDIT_DIALOG",
                                            "Phone Number Modify Statements", DialModifierRows(),
                                            -1, SettingsHooks{}, parent);
    return d;
}

std::unique_ptr<FieldsDialog> Directories(QWidget* parent, config::ParameterRecord& record) {
    auto d = std::make_unique<FieldsDialog>(record, "PRM_DIR_EDIT_DIALOG", "Edit Directory Use",
                                            DirectoryRows(), 0, SettingsHooks{}, parent);
    // The hook is stored inside the dialog it points to, so a plain pointer stays valid as long as
    // the hook does, also after the unique_ptr has been moved to the caller.
    FieldsDialog* dialog = d.get();
    d->closeIsOk = true;
    // Works on the edits, not the record: accept() copies them right afterwards, so the separator
    // is stored with the folder.
    d->beforeOk = [dialog] {
        for (const FieldRow& r : DirectoryRows()) {
            QLineEdit* e = dialog->Edit(r.control);
            e->setText(QString::fromStdString(WithTrailingSeparator(e->text().toStdString())));
        }
    };
    // Creates the folders from the text now in the record, so what is made on disk matches what
    // was stored.
    d->afterOk = [&record] {
        for (const FieldRow& r : DirectoryRows()) MakeDirectory(record.Text(r.field));
    };
    return d;
}

std::unique_ptr<FieldsDialog> Programs(QWidget* parent, config::ParameterRecord& record) {
    auto d = std::make_unique<FieldsDialog>(record, "PRM_PROGS_EDIT_DLG", "External Programs",
                                            ProgramRows(), 0, SettingsHooks{}, parent);
    // The array is copied into the button's handler below, but its string views are not deep
    // copies: the default texts must live as long as the program.
    const std::pair<int, std::string_view> defaults[] = {{200, kDefaultEditor},
                                                         {202, kDefaultViewer},
                                                         {181, kDefaultUnzip},
                                                         {183, kDefaultUnarj},
                                                         {185, kDefaultUnarc}};
    // A placeholder only shows while the edit is empty and is not part of its text, so OK still
    // stores an empty field as empty.
    for (const auto& [control, text] : defaults)
        d->Edit(control)->setPlaceholderText(
            QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    FieldsDialog* dialog = d.get();
    QPushButton* reset = d->AddButton(QStringLiteral("&Defaults"), QStringLiteral("defaults"));
    // Fills the edits only; the record follows on OK. The seven programs without an entry in the
    // table keep their text.
    QObject::connect(reset, &QPushButton::clicked, dialog, [dialog, defaults] {
        for (const auto& [control, text] : defaults)
            dialog->Edit(control)->setText(
                QString::fromLatin1(text.data(), static_cast<int>(text.size())));
    });
    return d;
}

std::unique_ptr<FieldsDialog> HostSetup(QWidget* parent, config::ParameterRecord& record,
                                        const std::string& hostDirectory) {
    auto d = std::make_unique<FieldsDialog>(record, "HOST_EDIT_DIALOG", "Host Mode Setup",
                                            HostRows(), 0, SettingsHooks{}, parent);
    FieldsDialog* dialog = d.get();
    QGridLayout* grid = d->Grid();
    int row = grid->rowCount();
    // Shows a number rather than a record text, so it is no FieldRow and afterOk has to store it.
    auto* minutes = new QLineEdit(QString::number(record.Word(fld::kMinutesPerCall)), dialog);
    minutes->setObjectName(Name(25));
    minutes->setMaxLength(5);
    grid->addWidget(new QLabel(QStringLiteral("Minutes per call "), dialog), row, 0);
    grid->addWidget(minutes, row++, 1);
    AddToggle(*dialog, record, 41, "Allow &New Callers", fld::kAllowNewCallers, row++);
    AddToggle(*dialog, record, 44, "Allow Page Beeps", fld::kAllowPageBeeps, row++);
    auto* name = new QLineEdit(dialog);
    name->setObjectName(Name(46));
    name->setMaxLength(36);
    auto* password = new QLineEdit(dialog);
    password->setObjectName(Name(47));
    password->setMaxLength(12);
    password->setEchoMode(QLineEdit::Password);
    password->setPlaceholderText(QStringLiteral("password"));
    auto* add = new QPushButton(QStringLiteral("&Add User Name"), dialog);
    add->setObjectName(Name(45));
    add->setAutoDefault(false);
    auto* addRow = new QHBoxLayout;
    addRow->addWidget(name);
    addRow->addWidget(password);
    grid->addWidget(add, row, 0);
    grid->addLayout(addRow, row, 1);
    // How the SysOp comes by his password: at the board, in a local session (no caller
    // takes a record without one). Follows the SysOp name as it is typed.
    auto* note = new QLabel(dialog);
    note->setObjectName(QStringLiteral("sysOpPasswordNote"));
    note->setWordWrap(true);
    grid->addWidget(note, ++row, 0, 1, 2);
    // Settled once at opening, so the note and the work after OK use the same folder even if the
    // current directory changes meanwhile.
    const std::string dir =
        hostDirectory.empty() ? std::filesystem::current_path().string() : hostDirectory;
    QLineEdit* sysOp = d->Edit(21);
    // Asks for the note again with the trimmed name now in the edit and hides the label when there
    // is nothing to say. It reads the edit, not the record, because the record holds the old name
    // until OK.
    auto showNote = [dialog, note, sysOp, dir] {
        const std::string text = host::SysOpPasswordNote(
            host::HostFiles(dir), std::string(TrimRight(TrimLeft(ToRecordText(sysOp->text())))));
        note->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
        note->setVisible(!text.empty());
        // The dialog takes the note's lines.
        if (QLayout* layout = dialog->layout()) layout->activate();
        // The layout is activated first, so that the size taken here already counts the note's new
        // text or its absence.
        dialog->adjustSize();
    };
    // textChanged comes only with a change, so the first note needs this call.
    showNote();
    QObject::connect(sysOp, &QLineEdit::textChanged, dialog, showNote);
    // Adding works at once and does not wait for OK; Cancel does not take the user out again. Both
    // edits are emptied whether or not the user was added. The note is asked for again because
    // adding may have made the user file.
    QObject::connect(add, &QPushButton::clicked, dialog,
                     [&record, hostDirectory, name, password, dialog, showNote] {
                         AddHostUser(dialog, record, hostDirectory, ToRecordText(name->text()),
                                     password->text().toStdString());
                         name->clear();
                         password->clear();
                         showNote();
                     });
    // The minutes edit belongs to the dialog, so the pointer is good while the hook exists. A text
    // that is not a number is stored as 0.
    d->afterOk = [&record, minutes, dir] {
        record.SetWord(fld::kMinutesPerCall, minutes->text().toInt());
        // A SysOp's record made before his name was given takes it now.
        const host::HostFiles files(dir);
        // Leaves the user file alone during a call, as AddHostUser does. The existence test keeps
        // a plain OK from making a user file where there is none. The name comes from the record,
        // which already holds the edited one.
        if (record.Byte(fld::kHostState) == 0 &&
            ::access(files.PathOf(host::kUserFile).c_str(), F_OK) == 0)
            host::EnsureSysOpRecord(files, record.Text(fld::kSysOpName));
    };
    return d;
}

// Controls 210 upwards follow the order of kUserTexts, so labels and fields must be reordered
// together.
std::vector<FieldRow> IemsiRows() {
    static constexpr const char* kLabels[] = {"User Name",  "Alias",       "Location",
                                              "Data Phone", "Voice Phone", "Password"};
    std::vector<FieldRow> rows;
    for (uint32_t i = 0; i < fld::kUserTexts.count; ++i)
        rows.push_back({210 + static_cast<int>(i), kLabels[i], fld::kUserTexts[i]});
    return rows;
}

std::unique_ptr<FieldsDialog> Iemsi(QWidget* parent, config::ParameterRecord& record) {
    auto d = std::make_unique<FieldsDialog>(record, "PRM_IEMSI_EDIT_DLG", "IEMSI Login Data",
                                            IemsiRows(), 0, SettingsHooks{}, parent);
    // 215 is 210 + 5, the "Password" row of IemsiRows; a change of order there has to be followed
    // here.
    d->Edit(215)->setEchoMode(QLineEdit::Password);
    return d;
}

// Takes over the dialog, waits until it closes and destroys it on return. True means it was
// accepted; edits are in the record by then.
bool Exec(std::unique_ptr<FieldsDialog> d) { return d->exec() == QDialog::Accepted; }

}  // namespace

bool RunModemCommandsDialog(QWidget* parent, config::ParameterRecord& record,
                            const SettingsHooks& hooks) {
    return Exec(ModemCommands(parent, record, hooks));
}
bool RunModemResponsesDialog(QWidget* parent, config::ParameterRecord& record,
                             const SettingsHooks& hooks) {
    return Exec(ModemResponses(parent, record, hooks));
}
bool RunDialModifiersDialog(QWidget* parent, config::ParameterRecord& record) {
    return Exec(DialModifiers(parent, record));
}
bool RunDirectoriesDialog(QWidget* parent, config::ParameterRecord& record) {
    return Exec(Directories(parent, record));
}
bool RunProgramsDialog(QWidget* parent, config::ParameterRecord& record) {
    return Exec(Programs(parent, record));
}
bool RunIemsiDialog(QWidget* parent, config::ParameterRecord& record) {
    return Exec(Iemsi(parent, record));
}
bool RunMailSetupDialog(QWidget* parent, config::ParameterRecord& record) {
    return Exec(MakeMailSetupDialog(parent, record));
}
// False does not mean an unchanged record: the check boxes apply at once, and users added with the
// button stay in the user file.
bool RunHostSetupDialog(QWidget* parent, config::ParameterRecord& record,
                        const std::string& hostDirectory) {
    return Exec(HostSetup(parent, record, hostDirectory));
}

// Stores handlers that open the dialogs later. The hooks are copied into them, but the record is
// held by reference and must outlive the options and any panel made from them.
void AddModemDialogs(config::ui::PortModemPanelOptions& options, config::ParameterRecord& record,
                     const SettingsHooks& hooks) {
    // Asked at each click, not now, so the new dialog gets the modal window that is up at that
    // moment as its parent, or none if there is none.
    auto parent = [] { return QApplication::activeModalWidget(); };
    options.modemCommands = [parent, &record, hooks] {
        RunModemCommandsDialog(parent(), record, hooks);
    };
    options.modemResponses = [parent, &record, hooks] {
        RunModemResponsesDialog(parent(), record, hooks);
    };
    options.dialModifiers = [parent, &record] { RunDialModifiersDialog(parent(), record); };
}

// The dialogs have no parent, so the caller owns the result. An unknown name gives null.
std::unique_ptr<QDialog> MakeSettingsDialog(const std::string& name,
                                            config::ParameterRecord& record,
                                            const SettingsHooks& hooks) {
    if (name == "PRM_MDMC_EDIT_DIALOG") return ModemCommands(nullptr, record, hooks);
    if (name == "PRM_MDMR_EDIT_DIALOG") return ModemResponses(nullptr, record, hooks);
    if (name == "PRM_DIALS_EDIT_DIALOG") return DialModifiers(nullptr, record);
    if (name == "PRM_DIR_EDIT_DIALOG") return Directories(nullptr, record);
    if (name == "PRM_PROGS_EDIT_DLG") return Programs(nullptr, record);
    // An empty host directory means the current one.
    if (name == "HOST_EDIT_DIALOG") return HostSetup(nullptr, record, {});
    if (name == "PRM_IEMSI_EDIT_DLG") return Iemsi(nullptr, record);
    if (name == "MAIL_EDIT_DIALOG") return MakeMailSetupDialog(nullptr, record);
    if (name == "PRM_PORTMDM_DIALOGS") {
        config::ui::PortModemPanelOptions options;
        // Wraps the hook because the panel's function takes no argument: the parent is found at
        // the click, and an unset hook is skipped.
        options.portSetup = [portSetup = hooks.portSetup] {
            if (portSetup) portSetup(QApplication::activeModalWidget());
        };
        options.showHelp = hooks.showHelp;
        // Has to come before the options are moved into the panel, or its modem buttons would get
        // no handlers.
        AddModemDialogs(options, record, hooks);
        return std::make_unique<config::ui::PortModemPanel>(std::move(options));
    }
    return nullptr;
}

}  // namespace ov::ui
