/*
 * Builds the Qt dialogs that edit the trigger tables, function-key macros and user functions, and
 * that send or delete collected strings. Texts go from the parameter record into widgets as a
 * dialog is built, and the edited tables go back into it on OK. The panels of buttons act at once
 * instead, through hooks the caller supplies or by opening an editor on top of themselves. The
 * builders return a dialog that has not been run yet; the caller owns it and runs it. Handlers
 * hold the record by reference, so it must outlive the dialog, while the hooks they use are copied
 * and may be empty.
 */
#include "script/ui/automation_dialogs.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "config/ui/record_text.h"
#include "platform/message_box.h"
#include "script/caret_text.h"
#include "script/strings_list.h"
#include "ui/dialogs/settings_dialogs.h"

namespace ov::script::ui {

namespace fld = config::fld;
using config::ui::FromRecordText;
using config::ui::ToRecordText;
using ov::ui::FieldRow;
using ov::ui::FieldsDialog;

namespace {

// Two fewer than the sixteen auto-login entries: 14 and 15, the IEMSI and EMSI request entries,
// get no row, so this dialog neither shows nor stores them.
constexpr uint32_t kLoginEntriesShown = 14;
constexpr int kUserTitleLimit = 35;

// Object names carry the control number, so Name(200) gives "control200" and a widget can be found
// by its number.
QString Name(int control) { return QStringLiteral("control%1").arg(control); }

struct KeySet {
    const char* caption;
    config::FieldArray fields;
};
// Indexed by the set number that MakeKeyMacroEditDialog takes. The menu in MakeKeyMacrosDialog
// lists the sets in another order and passes these indexes, so reordering this table means
// changing the numbers there too.
const KeySet kKeySets[4] = {{"Normal", fld::kFKeyMacros},
                            {"Alt", fld::kAltFKeyMacros},
                            {"Control", fld::kCtrlFKeyMacros},
                            {"Shifted", fld::kShiftFKeyMacros}};

// A table of two edit columns over two field arrays; OK stores both.
struct Column {
    const char* heading;
    config::FieldArray fields;
    // Row i's edit is named with firstControl + i, so the two columns' starts must lie at least as
    // far apart as there are rows. With 200 and 220, fourteen login rows take 200 to 213 and 220
    // to 233.
    int firstControl;
    bool caret;  // shown in caret notation, stored as raw bytes
};

// Lays out headings in grid row 0, row labels in column 0 and the edits in columns 1 and 2. Both
// field arrays must hold at least rows entries, since each row reads one field from each.
std::unique_ptr<QDialog> MakeTableDialog(QWidget* parent, config::ParameterRecord& record,
                                         const char* resource, const char* title, uint32_t rows,
                                         const Column& left, const Column& right,
                                         const std::function<QString(uint32_t)>& rowLabel) {
    // The dialog gets an empty row list, so the edits added below are stored by the afterOk
    // handler set further down.
    auto d = std::make_unique<FieldsDialog>(record, resource, title, std::vector<FieldRow>{}, 0,
                                            ov::ui::SettingsHooks{}, parent);
    QGridLayout* grid = d->Grid();
    // Holds copies of the two columns next to their edits. The callers pass temporaries, which are
    // gone by the time OK is pressed, so the handler must not refer to left or right.
    std::vector<std::pair<Column, std::vector<QLineEdit*>>> edits = {{left, {}}, {right, {}}};
    for (int c = 0; c < 2; ++c) {
        const Column& col = edits[static_cast<size_t>(c)].first;
        grid->addWidget(new QLabel(QString::fromLatin1(col.heading), d->FieldsGroup()), 0, c + 1);
        for (uint32_t i = 0; i < rows; ++i) {
            const std::string stored = record.Text(col.fields[i]);
            auto* e = new QLineEdit(FromRecordText(col.caret ? CaretFromRaw(stored) : stored),
                                    d->FieldsGroup());
            e->setObjectName(Name(col.firstControl + static_cast<int>(i)));
            // Caret notation takes two characters for a control character or a literal caret, so
            // the edit allows double the trigger limit: three control bytes are shown as six
            // characters.
            e->setMaxLength(static_cast<int>(col.caret ? 2 * kTriggerTextLimit : col.fields.width));
            e->setMinimumWidth(col.caret ? 140 : 260);
            grid->addWidget(e, static_cast<int>(i) + 1, c + 1);
            edits[static_cast<size_t>(c)].second.push_back(e);
        }
    }
    for (uint32_t i = 0; i < rows; ++i)
        grid->addWidget(new QLabel(rowLabel(i), d->FieldsGroup()), static_cast<int>(i) + 1, 0);
    // Runs on OK with its own copy of the columns and edit pointers. Each text goes back through
    // the conversions in reverse order: first to the record's text, then from caret notation to
    // raw bytes where the column uses it.
    d->afterOk = [&record, edits] {
        for (const auto& [col, list] : edits) {
            for (uint32_t i = 0; i < list.size(); ++i) {
                std::string text = ToRecordText(list[i]->text());
                if (col.caret) text = RawFromCaret(text);
                record.SetText(col.fields[i], text);
            }
        }
    };
    return d;
}

QPushButton* AddButton(QWidget* owner, QLayout* layout, const QString& text, const QString& name) {
    auto* b = new QPushButton(text, owner);
    b->setObjectName(name);
    // Qt makes dialog buttons auto-default, which lets a focused button take over Enter. Turning
    // that off leaves Enter to the button a panel later marks with setDefault.
    b->setAutoDefault(false);
    layout->addWidget(b);
    return b;
}

}  // namespace

std::unique_ptr<QDialog> MakeAutoEngageDialog(QWidget* parent, config::ParameterRecord& record) {
    // Only the trigger column uses caret notation, because a protocol's start may hold control
    // bytes; the action is shown and stored as written.
    return MakeTableDialog(parent, record, "PRM_AUTOD_DLG", "Auto Engage Protocols",
                           static_cast<uint32_t>(fld::kAutoEngageTriggers.count),
                           {.heading = "Trigger (^X = Ctrl-X, ^! = ^)",
                            .fields = fld::kAutoEngageTriggers,
                            .firstControl = 200,
                            .caret = true},
                           {.heading = "Action",
                            .fields = fld::kAutoEngageActions,
                            .firstControl = 220,
                            .caret = false},
                           [](uint32_t i) { return QString::number(i + 1); });
}

std::unique_ptr<QDialog> MakeAutoLoginDialog(QWidget* parent, config::ParameterRecord& record) {
    return MakeTableDialog(
        parent, record, "PRM_AUTOL_DLG", "Intelligent Auto Login", kLoginEntriesShown,
        {.heading = "Prompt",
         .fields = fld::kAutoLoginPrompts,
         .firstControl = 200,
         .caret = false},
        {.heading = "Reply", .fields = fld::kAutoLoginReplies, .firstControl = 220, .caret = false},
        [](uint32_t i) {
            // Labels only the first row of each group: entries 0 to 8 are name prompts and 9 to 13
            // password prompts, matching kLastNameEntry and kLastPasswordEntry. These numbers must
            // change together.
            if (i == 0) return QStringLiteral("Name");
            if (i == 9) return QStringLiteral("Password");
            return QString();
        });
}

// Takes ownership, so the dialog is destroyed on return. The hook is called after Cancel as well
// as OK; Triggers matches through an index made from the trigger texts, which has to be rebuilt
// once they change.
bool RunTriggerDialog(std::unique_ptr<QDialog> dialog, const AutomationHooks& hooks) {
    const bool ok = dialog->exec() == QDialog::Accepted;
    if (hooks.tablesChanged) hooks.tablesChanged();
    return ok;
}

std::unique_ptr<QDialog> MakeKeyMacroEditDialog(QWidget* parent, config::ParameterRecord& record,
                                                int set) {
    // A set number outside 0 to 3 falls back to the Normal keys, so the table is never read past
    // its ends.
    const KeySet& keys = kKeySets[set < 0 || set > 3 ? 0 : set];
    static const char* const kLabels[12] = {"F1", "F2", "F3", "F4",  "F5",  "F6",
                                            "F7", "F8", "F9", "F10", "F11", "F12"};
    std::vector<FieldRow> rows;
    for (uint32_t k = 0; k < 12; ++k)
        rows.push_back({.control = 1001 + static_cast<int>(k),
                        .label = kLabels[k],
                        .field = keys.fields[k],
                        .maxLength = 0});
    auto d = std::make_unique<FieldsDialog>(record, "PRM_KBD_EDIT_DIALOG", "Key Press Macros", rows,
                                            0, ov::ui::SettingsHooks{}, parent);
    d->FieldsGroup()->setTitle(QString::fromLatin1(keys.caption));
    d->FieldsGroup()->setObjectName(Name(28));
    return d;
}

std::unique_ptr<QDialog> MakeKeyMacrosDialog(QWidget* parent, config::ParameterRecord& record,
                                             const AutomationHooks& hooks) {
    auto d = std::make_unique<QDialog>(parent);
    d->setObjectName(QStringLiteral("PRM_KBD_DIALOGS"));
    d->setWindowTitle(QStringLiteral("Key Press Macro Assignments"));
    auto* outer = new QVBoxLayout(d.get());
    QDialog* self = d.get();
    const std::pair<const char*, int> sets[] = {{"&Normal...F1 - F12", 0},
                                                {"&Shifted..F1 - F12", 3},
                                                {"&ALT......F1 - F12", 1},
                                                {"C&ontrol..F1 - F12", 2}};
    int control = 101;
    for (const auto& entry : sets) {
        // The index into kKeySets, not the button's position: the second button, Shifted, opens
        // set 3.
        const int set = entry.second;
        QPushButton* b = AddButton(self, outer, QString::fromLatin1(entry.first), Name(control++));
        QObject::connect(b, &QPushButton::clicked, self, [self, &record, set] {
            // The editor is a temporary that lives until exec returns. It opens on top of this
            // menu, which stays open for another set.
            MakeKeyMacroEditDialog(self, record, set)->exec();
        });
    }
    const std::pair<const char*, int> topics[] = {{"&Macros  Overview", kMacrosOverviewHelp},
                                                  {"Macros &Reference", kMacrosReferenceHelp}};
    for (const auto& entry : topics) {
        const int topic = entry.second;
        QPushButton* b = AddButton(self, outer, QString::fromLatin1(entry.first), Name(control++));
        // Copies the hook into the handler, since the caller's hooks object need not last as long
        // as the dialog.
        QObject::connect(b, &QPushButton::clicked, self, [show = hooks.showHelp, topic] {
            if (show) show(topic);
        });
    }
    // A panel of buttons, left with Close, which Enter presses as well.
    QPushButton* close = AddButton(self, outer, QStringLiteral("&Close"), Name(2));
    close->setDefault(true);
    QObject::connect(close, &QPushButton::clicked, self, &QDialog::accept);
    return d;
}

// Each function gets two neighbouring control numbers, the even one for its title and the odd one
// for its command: the fourth function (i = 3) has 226 and 227. The record must not hold more
// titles than the ten captions here.
std::unique_ptr<QDialog> MakeUserFunctionsSetup(QWidget* parent, config::ParameterRecord& record) {
    std::vector<FieldRow> rows;
    static const char* const kTitles[10] = {"Title &1", "Title &2", "Title &3", "Title &4",
                                            "Title &5", "Title &6", "Title &7", "Title &8",
                                            "Title &9", "Title 1&0"};
    for (uint32_t i = 0; i < fld::kUserFunctionTitles.count; ++i) {
        const int base = 220 + 2 * static_cast<int>(i);
        rows.push_back({.control = base,
                        .label = kTitles[i],
                        .field = fld::kUserFunctionTitles[i],
                        .maxLength = kUserTitleLimit});
        rows.push_back({.control = base + 1,
                        .label = "Command",
                        .field = fld::kUserFunctionScripts[i],
                        .maxLength = 0});
    }
    return std::make_unique<FieldsDialog>(record, "PRM_UTILS_EDIT_DLG", "User Defined Functions",
                                          rows, 0, ov::ui::SettingsHooks{}, parent);
}

std::unique_ptr<QDialog> MakeUserFunctionsPanel(QWidget* parent, config::ParameterRecord& record,
                                                const AutomationHooks& hooks) {
    auto d = std::make_unique<QDialog>(parent);
    d->setObjectName(QStringLiteral("UTILITY_DIALOG"));
    d->setWindowTitle(QStringLiteral("User Defined Functions"));
    auto* outer = new QVBoxLayout(d.get());
    QDialog* self = d.get();
    std::vector<QPushButton*> buttons;
    for (uint32_t i = 0; i < fld::kUserFunctionTitles.count; ++i) {
        // The numbers skip 259: the first nine buttons are 250 to 258 and the tenth is 260.
        const int control = i < 9 ? 250 + static_cast<int>(i) : 260;
        QPushButton* b = AddButton(self, outer, {}, Name(control));
        buttons.push_back(b);
        QObject::connect(b, &QPushButton::clicked, self, [self, &record, i, run = hooks.runMacro] {
            // Read at the click, not when the panel is built, so a command just changed through
            // Setup is the one that runs. The panel is accepted, and so hidden, before the macro
            // starts.
            const std::string text = record.Text(fld::kUserFunctionScripts[i]);
            self->accept();
            if (run) run(text);
        });
    }
    // Copies the button list as it stands here, so this must come after the loop that fills it.
    // The copy also lets the Setup handler use the buttons after this function has returned.
    auto showTitles = [&record, buttons] {
        for (uint32_t i = 0; i < buttons.size(); ++i)
            buttons[i]->setText(FromRecordText(record.Text(fld::kUserFunctionTitles[i])));
    };
    showTitles();
    QPushButton* setup = AddButton(self, outer, QStringLiteral("&Setup"), Name(270));
    QObject::connect(setup, &QPushButton::clicked, self, [self, &record, showTitles] {
        MakeUserFunctionsSetup(self, record)->exec();
        // The buttons still show the old titles after Setup stores new ones, so they are read
        // again however Setup was closed.
        showTitles();
    });
    QPushButton* close = AddButton(self, outer, QStringLiteral("&Close"), Name(2));
    close->setDefault(true);
    // Close rejects while a function button accepts, so the dialog's result tells whether a
    // function was chosen.
    QObject::connect(close, &QPushButton::clicked, self, &QDialog::reject);
    return d;
}

std::unique_ptr<QDialog> MakeStringsDialog(QWidget* parent, config::ParameterRecord& record,
                                           const AutomationHooks& hooks) {
    auto d = std::make_unique<QDialog>(parent);
    d->setObjectName(QStringLiteral("STRINGS_DIALOG"));
    d->setWindowTitle(QStringLiteral("Strings from [ Copy To Strings ]"));
    auto* outer = new QVBoxLayout(d.get());
    QDialog* self = d.get();
    auto* list = new QListWidget(self);
    list->setObjectName(QStringLiteral("list"));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    list->setMinimumWidth(420);
    outer->addWidget(list);
    // List row k stands for slot k of the strings, and the handlers below pass row numbers on as
    // slots. The list must therefore be refilled whenever the slots change.
    auto fill = [&record, list] {
        list->clear();
        for (const std::string& s : ListedStrings(record)) list->addItem(FromRecordText(s));
    };
    fill();
    // Returns the selected rows in ascending order. With none selected it shows the message itself
    // and returns an empty list, on which the callers stop and leave the dialog open.
    auto selected = [list] {
        std::vector<int> chosen;
        for (int row = 0; row < list->count(); ++row)
            if (list->item(row)->isSelected()) chosen.push_back(row);
        if (chosen.empty())
            platform::ShowMessageBox("", kSelectRecordText, platform::BoxIcon::Stop);
        return chosen;
    };
    auto* row = new QHBoxLayout;
    outer->addLayout(row);
    const std::pair<const char*, StringsSend> sends[] = {
        {"&Send as is", StringsSend::kAsIs},
        {"Send &with CRLF", StringsSend::kWithCrLf},
        {"Send as &MSG Quote", StringsSend::kMessageQuote}};
    int control = 101;
    for (const auto& entry : sends) {
        const StringsSend how = entry.second;
        QPushButton* b = AddButton(self, row, QString::fromLatin1(entry.first), Name(control++));
        QObject::connect(b, &QPushButton::clicked, self,
                         [self, &record, selected, how, send = hooks.sendToLine] {
                             const std::vector<int> chosen = selected();
                             if (chosen.empty()) return;
                             // The pieces are handed over one by one in slot order, and the dialog
                             // closes only after the last one.
                             for (const std::string& piece : StringsToSend(record, chosen, how))
                                 if (send) send(piece);
                             self->accept();
                         });
    }
    QPushButton* zap = AddButton(self, row, QStringLiteral("&Zap"), Name(control++));
    QObject::connect(zap, &QPushButton::clicked, self, [&record, selected, fill] {
        const std::vector<int> chosen = selected();
        if (chosen.empty()) return;
        ZapStrings(record, chosen);
        // Deleting moves later strings up: with five strings and rows 1 and 3 chosen, old slots 2
        // and 4 become 1 and 2. Without the refill, the next choice would hit the wrong slots.
        fill();
    });
    QPushButton* ok = AddButton(self, row, QStringLiteral("&Ok"), Name(1));
    // Ok only closes the dialog: it sends nothing, and strings already zapped are gone from the
    // record by then.
    ok->setDefault(true);
    QObject::connect(ok, &QPushButton::clicked, self, &QDialog::accept);
    return d;
}

}  // namespace ov::script::ui
