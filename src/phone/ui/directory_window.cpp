/*
 * Shows the directory's entries in a modal list and maps each button to an operation on the state
 * returned by Phone(). Fill opens the directory and rebuilds the title and the list; the actions
 * that add or remove entries, or change the file, run it again. Each row remembers its block slot,
 * which Selected returns, and ShowSelected fills the statistics from that slot. The actions that
 * end the window set m_outcome before they end it, so the caller can read Result() once exec()
 * returns and start dialling only then.
 */
#include "phone/ui/directory_window.h"

#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_texts.h"
#include "phone/ui/phone_edit_dialog.h"
#include "platform/dos_path.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"

namespace ov::phone::ui {

namespace {

namespace fld = config::fld;

constexpr const char* kNeedSelection = "You need to select a record.";
constexpr const char* kCaption = "Phone Directory";

QString Q(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

// The picker starts in the configured phone folder, converted from its DOS form. The second
// pattern lets a file with another extension be picked.
std::string ChooseDirectoryFile(QWidget*) {
    return platform::ChooseOpenFileName(
        platform::ResolveDosPath(config::Prm().Text(fld::kPhoneFolder)),
        {{.label = "(*.PHO)", .pattern = "*.PHO"}, {.label = "(*.*)", .pattern = "*"}});
}

// The caption goes on the first line and the button's own text on the second, so "Dial" and "&D"
// give two lines and the shortcut Alt+D. An empty caption leaves the first line blank, as for
// "&Manual #", whose shortcut is Alt+M.
QToolButton* MakeToolButton(QWidget* parent, const char* name, const char* text,
                            const char* caption) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(QString::fromLatin1(caption) + QStringLiteral("\n") + QString::fromLatin1(text));
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setAutoRaise(false);
    // The mnemonic of the button's own text ("&D") stays its shortcut.
    const QString t = QString::fromLatin1(text);
    const qsizetype amp = t.indexOf(QLatin1Char('&'));
    // An ampersand at the very end has no letter after it to make a shortcut from.
    if (amp >= 0 && amp + 1 < t.size())
        b->setShortcut(QKeySequence(QStringLiteral("Alt+") + t[amp + 1]));
    return b;
}

PhoneDirectoryWindow::PhoneDirectoryWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PHONE_LIST_DIALOG"));
    setWindowTitle(QStringLiteral("Phone Directory"));
    setModal(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(0, 0, 127));
    dark.setColor(QPalette::WindowText, Qt::white);
    setPalette(dark);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    auto* tools = new QHBoxLayout;
    layout->addLayout(tools);
    struct Tool {
        const char* name;
        const char* text;
        const char* caption;
        void (PhoneDirectoryWindow::*action)();
    };
    const Tool kTools[] = {
        {.name = "dial",
         .text = "&D",
         .caption = "Dial",
         .action = &PhoneDirectoryWindow::DialSelected},
        {.name = "file",
         .text = "&F",
         .caption = "File",
         .action = &PhoneDirectoryWindow::ChooseFile},
        {.name = "edit",
         .text = "&E",
         .caption = "Edit",
         .action = &PhoneDirectoryWindow::EditSelected},
        {.name = "add",
         .text = "&A",
         .caption = "Add new",
         .action = &PhoneDirectoryWindow::AddEntry},
        {.name = "remove",
         .text = "&R",
         .caption = "Remove",
         .action = &PhoneDirectoryWindow::RemoveSelected},
        {.name = "manual",
         .text = "&Manual #",
         .caption = "",
         .action = &PhoneDirectoryWindow::ManualDial},
        {.name = "import",
         .text = "&I",
         .caption = "Import",
         .action = &PhoneDirectoryWindow::ImportFon},
        {.name = "close", .text = "&C", .caption = "Close", .action = nullptr},
    };
    for (const Tool& t : kTools) {
        QToolButton* b = MakeToolButton(this, t.name, t.text, t.caption);
        tools->addWidget(b);
        // A null action marks "close". It goes to reject, which is also where QDialog sends the
        // Escape key, so both ways out publish the texts and release the directory.
        if (t.action)
            connect(b, &QToolButton::clicked, this, [this, a = t.action] { (this->*a)(); });
        else
            connect(b, &QToolButton::clicked, this, &PhoneDirectoryWindow::reject);
    }

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    layout->addWidget(m_title);
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Four blanks and the widths 25, 16, 12 and 6 start the headings at columns 4, 29, 45, 57 and
    // 63, the columns of DirectoryListLine. A negative width pads on the right. Change the two
    // together, or the headings no longer stand over their data.
    auto* headings = new QLabel(QStringLiteral("    %1%2%3%4%5")
                                    .arg(QStringLiteral("Host Name"), -25)
                                    .arg(QStringLiteral("Phone Number"), -16)
                                    .arg(QStringLiteral("Line Control"), -12)
                                    .arg(QStringLiteral("Vid"), -6)
                                    .arg(QStringLiteral("Last Connect")),
                                this);
    headings->setFont(fixed);
    layout->addWidget(headings);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setFont(fixed);
    // A line's date starts at column 63 and takes 10 characters, so 76 character widths hold a
    // whole line with a little to spare.
    m_list->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QLatin1Char('M')) * 76);
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { ShowSelected(); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { DialSelected(); });

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    const char* kStatus[][2] = {
        {"lastConnect", "Last Connect"}, {"timeOnLine", "Time On Line"},
        {"monthTotal", "Month Total"},   {"yearTotal", "Year Total"},
        {"captureFile", "Capture File"}, {"captureOnConnect", "Capture on Connect"},
        {"autoLogin", "Aoto login"},     {"controlFlags", "Control Flags"},
    };
    // Two label and value pairs share a grid row: i = 3 goes to row 1, with its label in column 2
    // and its value in column 3. The limit 8 must match the number of pairs in kStatus.
    for (int i = 0; i < 8; ++i) {
        grid->addWidget(new QLabel(QString::fromLatin1(kStatus[i][1]), group), i / 2, (i % 2) * 2);
        grid->addWidget(AddField(kStatus[i][0]), i / 2, (i % 2) * 2 + 1);
    }
    layout->addWidget(group);
    // Fill writes to the title, the list and the fields, so it has to come after all of them have
    // been made.
    Fill();
}

// Registers the label under its name; the map only refers to it, and the widget tree owns it.
// ShowSelected looks names up with operator[], so a name it uses but that was never added here
// would yield a null pointer there.
QLabel* PhoneDirectoryWindow::AddField(const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    m_fields[name] = label;
    return label;
}

// An unknown name gives an empty string; find is used so that the lookup adds nothing to the map.
QString PhoneDirectoryWindow::FieldText(const char* name) const {
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? QString() : it->second->text();
}

bool PhoneDirectoryWindow::OfferOwnDirectory() {
    const std::string why = Phone().lastError;
    const std::string own = platform::ResolveDosPath(kDefaultDirectoryName);
    const std::string text = "The phone directory cannot be opened:\n" + why;
    // There is no alternative to offer when suiteReadOnly is set or when the file that failed is
    // already the program's own directory, so the reason is only shown.
    if (!Phone().suiteReadOnly.empty() || own == DirectoryPath()) {
        platform::ShowMessageBox(kCaption, text, platform::BoxIcon::Stop);
        return false;
    }
    // The user's file stays as it is, and stays named unless the user says otherwise.
    if (platform::ShowMessageBox(
            kCaption, text + "\n\nUse " + own + " instead? The file above is left as it is.",
            platform::BoxIcon::Question, platform::BoxButtons::YesNo) != platform::kIdYes)
        return false;
    // This only changes the name in the parameter record; Fill has to call OpenPhoneDirectory
    // again to open the file.
    config::Prm().SetText(fld::kPhoneDirectoryFile, kDefaultDirectoryName);
    return true;
}

// A read-only reason takes precedence over the last error. Callers use this right after a failed
// change, while lastError still belongs to that change.
bool PhoneDirectoryWindow::RefuseChange() {
    const std::string why = ReadOnlyReason().empty() ? Phone().lastError : ReadOnlyReason();
    if (why.empty()) return false;
    platform::ShowMessageBox(kCaption, "The phone directory cannot be changed:\n" + why,
                             platform::BoxIcon::Stop);
    return true;
}

void PhoneDirectoryWindow::Fill() {
    OpenPhoneDirectory();
    // The offer is made once per Fill. If the second open fails too, its reason appears in the
    // title without another question.
    if (!Phone().lastError.empty() && OfferOwnDirectory()) OpenPhoneDirectory();
    // A copy is kept because lastError also reports failed changes, while Changeable needs to know
    // whether the open itself failed.
    m_notOpen = Phone().lastError;
    MarkOldFormat();
    const int count = EntryCount();
    QString title = QStringLiteral("Directory of %1,  %2 records")
                        .arg(Q(config::Prm().Text(fld::kPhoneDirectoryFile)))
                        .arg(count);
    if (!m_notOpen.empty())
        title += QStringLiteral("  (not open: %1)").arg(Q(m_notOpen));
    else if (!ReadOnlyReason().empty())
        title += QStringLiteral("  (read-only: %1)").arg(Q(ReadOnlyReason()));
    m_title->setText(title);
    m_list->clear();
    const PhoneState& s = Phone();
    // Lines are drawn from the block: the current entry stays as it is.
    for (int k = 0; k < count; ++k) {
        auto* item = new QListWidgetItem(
            Q(DirectoryListLine(s.block[static_cast<size_t>(k)], k, config::Prm())));
        // Selected reads the slot back from here, so the other methods work with block slots and
        // not with list rows.
        item->setData(Qt::UserRole, k);
        m_list->addItem(item);
    }
    // The stored index may lie past the end: index 9 in a directory of 4 entries selects row 3. An
    // empty directory is skipped, since count - 1 would be -1.
    if (count > 0) m_list->setCurrentRow(std::min<int>(s.header.currentIndex, count - 1));
    m_list->setFocus();
    // With no entries no row becomes current and no signal arrives, so this call is what blanks
    // the fields.
    ShowSelected();
}

int PhoneDirectoryWindow::Selected() const {
    const QListWidgetItem* item = m_list->currentItem();
    return item ? item->data(Qt::UserRole).toInt() : -1;
}

// The slot is also checked against the present EntryCount, because the list holds the entries as
// they were at the last Fill.
bool PhoneDirectoryWindow::NeedSelection() {
    if (Selected() >= 0 && Selected() < EntryCount()) return true;
    platform::ShowMessageBox("", kNeedSelection, platform::BoxIcon::Stop);
    return false;
}

void PhoneDirectoryWindow::ShowSelected() {
    const int k = Selected();
    if (k < 0 || k >= EntryCount()) {
        for (auto& [name, label] : m_fields) label->clear();
        return;
    }
    const PhoneEntry& e = Phone().block[static_cast<size_t>(k)];
    m_fields["lastConnect"]->setText(Q(DateTimeText(e.lastDate)));
    m_fields["timeOnLine"]->setText(Q(TicksText(e.lastLineTime)));
    // The month is taken from today's date, so the same entry can show another total once the
    // month changes.
    m_fields["monthTotal"]->setText(Q(TicksText(MonthTotal(e, LocalNow()))));
    m_fields["yearTotal"]->setText(Q(TicksText(e.YearTotal())));
    m_fields["captureFile"]->setText(Q(e.captureFile));
    m_fields["captureOnConnect"]->setText(e.Has(kFlagCapture) ? QStringLiteral("Yes")
                                                              : QStringLiteral(" No"));
    m_fields["autoLogin"]->setText(e.Has(kFlagAutoLogin) ? QStringLiteral("Yes")
                                                         : QStringLiteral(" No"));
    m_fields["controlFlags"]->setText(Q(FlagsText(e.flags)));
}

void PhoneDirectoryWindow::DialSelected() {
    if (!NeedSelection()) return;
    // If the entry cannot be selected for dialling, the window stays open and the outcome is
    // unchanged.
    if (!SelectEntryForDial(Selected())) return;
    m_outcome = Outcome::Dial;
    QDialog::accept();
}

// Checks the read-only reason first, and RefuseChange then reports that same reason. The second
// check uses the reason saved by Fill, so nothing is edited, added or removed while the directory
// shown is not open.
bool PhoneDirectoryWindow::Changeable() {
    if (!ReadOnlyReason().empty()) {
        RefuseChange();
        return false;
    }
    if (!m_notOpen.empty()) {
        platform::ShowMessageBox(kCaption, "No phone directory is open:\n" + m_notOpen,
                                 platform::BoxIcon::Stop);
        return false;
    }
    return true;
}

void PhoneDirectoryWindow::EditSelected() {
    if (!NeedSelection() || !Changeable()) return;
    const int k = Selected();
    LoadEntry(k);
    PhoneEditDialog editor(Phone().current, this);
    // The result of exec is not tested because Cancel keeps confirmed changes to the flags and
    // line settings, and those have to be saved as well. The editor works directly on
    // Phone().current.
    editor.exec();
    if (!SaveEditedEntry(k)) {
        RefuseChange();
        // The block has not been given the edited entry at this point; the window is filled again
        // from a new open instead of redrawing the one row.
        Fill();
        return;
    }
    // The row's text and the statistics are read from the block, so the saved entry must be put
    // there before they are redrawn.
    StoreEntryInBlock(k);
    LoadEntry(k);
    m_list->item(m_list->currentRow())
        ->setText(Q(DirectoryListLine(Phone().block[static_cast<size_t>(k)], k, config::Prm())));
    ShowSelected();
}

void PhoneDirectoryWindow::AddEntry() {
    if (!Changeable()) return;
    PhoneState& s = Phone();
    s.current = NewEntry(LocalNow().tm_year);
    // Entry numbers are the slot plus one: with 5 entries the new one takes slot 5 and number 6.
    s.current.entryNumber = static_cast<uint16_t>(EntryCount() + 1);
    PhoneEditDialog editor(s.current, this);
    editor.exec();
    const bool added = AppendCurrentEntry();
    // The reason is shown before Fill, which opens the directory again and may replace lastError.
    if (!added) RefuseChange();
    Fill();
    // Fill selects the header's current index, so the new entry, which is last in the list, has to
    // be selected afterwards.
    if (added) m_list->setCurrentRow(m_list->count() - 1);
}

void PhoneDirectoryWindow::RemoveSelected() {
    if (!NeedSelection() || !Changeable()) return;
    // As in AddEntry, the failure is reported before Fill; the list is rebuilt in either case
    // because the slots after a removed entry change.
    if (!RemoveEntry(Selected())) RefuseChange();
    Fill();
}

void PhoneDirectoryWindow::ChooseFile() {
    const std::string path = ChooseDirectoryFile(this);
    if (path.empty()) return;
    // Fill opens whatever file the parameter record names, so storing the path is enough to switch
    // directories. A cancelled picker returned above and left the record alone.
    config::Prm().SetText(fld::kPhoneDirectoryFile, path);
    Fill();
}

void PhoneDirectoryWindow::ImportFon() {
    if (platform::ShowMessageBox("-- Convert Phone Directory --",
                                 "Choose YES to convert an Orv/DOS .FON file to Orw/Win format.",
                                 platform::BoxIcon::Question,
                                 platform::BoxButtons::YesNo) != platform::kIdYes)
        return;
    if (ConvertFonDirectory() > 0) Fill();
}

// The number is not asked for here: PhoneUi does that after exec() has returned and the modal
// window is gone.
void PhoneDirectoryWindow::ManualDial() {
    m_outcome = Outcome::ManualDial;
    ReleaseDirectory();
    QDialog::accept();
}

void PhoneDirectoryWindow::reject() {
    const int k = Selected();
    // The selected entry becomes the current one before PublishEntryTexts runs, and the directory
    // is released only after that. Without a selection the current entry stays as it was.
    if (k >= 0) LoadEntry(k);
    PublishEntryTexts();
    ReleaseDirectory();
    m_outcome = Outcome::Closed;
    QDialog::reject();
}

}  // namespace ov::phone::ui
