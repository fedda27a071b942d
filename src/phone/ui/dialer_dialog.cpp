/*
 * Shows the progress of a Dialer, which does the actual dialling, in a modeless dialog. The
 * constructor creates the labels and files them by name in m_fields; Start fills them from the
 * current entry and begins dialling, and Step then copies what each dialer report says has
 * changed. A connection, Cancel and closing the dialog all end in Finish, which lowers the shared
 * dialerActive flag and reports the end once.
 */
#include "phone/ui/dialer_dialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/parameter_record.h"
#include "phone/phone_directory.h"
#include "phone/phone_texts.h"
#include "session/run_state.h"

namespace ov::phone::ui {

namespace {

// Latin-1 maps each byte to one character, so any 8-bit text converts, and the explicit length
// means no terminator is needed.
QString Q(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

PhoneDialerDialog::PhoneDialerDialog(DialerModem modem, DialerSession session,
                                     DialerDialogActions actions, QWidget* parent)
    : QDialog(parent),
      m_dialer(std::move(modem), std::move(session)),
      m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("PHONE_DIALER_DIALOG"));
    setModal(false);
    // Closing only hides the dialog; the object and its labels live on until the owner destroys
    // it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    layout->addLayout(form);
    struct Field {
        const char* name;
        const char* label;
    };
    // The names are the keys the other methods use with m_fields[...]. An unknown key there would
    // insert a null label and then dereference it, so a renamed field must be renamed everywhere.
    constexpr Field kFields[] = {
        {.name = "phoneNumber", .label = "Phone Number"},
        {.name = "lineControl", .label = "Line Control"},
        {.name = "flags", .label = "Flags"},
        {.name = "captureFile", .label = "Capture File"},
        {.name = "password", .label = "Password"},
        {.name = "lastLineTime", .label = "Last Line Time"},
        {.name = "lastDate", .label = "Last Date"},
        {.name = "monthTotal", .label = "Month Total"},
        {.name = "yearTotal", .label = "Year Total"},
        {.name = "timer", .label = "Timer"},
        {.name = "tries", .label = "Tries"},
    };
    for (const Field& f : kFields)
        form->addRow(QString::fromLatin1(f.label), AddField(f.name, f.label));
    layout->addWidget(AddField("status", nullptr));
    layout->addWidget(AddField("result", nullptr));

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        // Push buttons in a dialog are auto-default in Qt, so Enter could otherwise press one by
        // accident.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    QPushButton* cycle = button("cycle", "C&ycle");
    QPushButton* background = button("backgrnd", "&Backgrnd");
    QPushButton* cancel = button("cancel", "&Cancel");
    // The status is refreshed here because Step rewrites it only after a redial.
    connect(cycle, &QPushButton::clicked, this, [this] {
        m_dialer.Cycle();
        m_fields["status"]->setText(Q(m_dialer.DialString()));
    });
    connect(background, &QPushButton::clicked, this, [this] {
        if (m_actions.background) m_actions.background();
    });
    // Dialling is aborted before Finish announces the end. The closed action therefore runs before
    // cancelled, with dialerActive already false.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_dialer.AbortDial();
        Finish();
        if (m_actions.cancelled) m_actions.cancelled();
    });
}

// Covers a dialog destroyed without Finish. After Finish the flag is left alone, as another dialog
// may have raised it since.
PhoneDialerDialog::~PhoneDialerDialog() {
    if (!m_finished) session::State().dialerActive = false;
}

// The dialog owns the label through Qt's parent link; the map only points to it.
QLabel* PhoneDialerDialog::AddField(const char* name, const char*) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    m_fields[name] = label;
    return label;
}

// Uses find rather than [] so that an unknown name gives an empty text and adds nothing to the
// map.
QString PhoneDialerDialog::FieldText(const char* name) const {
    const auto it = m_fields.find(name);
    return it == m_fields.end() ? QString() : it->second->text();
}

// The wanted entry must already be in Phone().current, since everything shown is taken from there.
void PhoneDialerDialog::Start() {
    const PhoneEntry& e = Phone().current;
    const config::ParameterRecord& prm = config::Prm();
    session::State().dialerActive = true;
    setWindowTitle(QStringLiteral("> %1 <").arg(Q(e.systemName)));
    m_fields["lastDate"]->setText(QStringLiteral(" %1   ").arg(Q(DateText(e.lastDate))));
    m_fields["lineControl"]->setText(Q(EntryLineText(e, prm)));
    m_fields["phoneNumber"]->setText(Q(e.phoneNumber));
    m_fields["captureFile"]->setText(Q(e.captureFile));
    m_fields["password"]->setText(
        QString(static_cast<qsizetype>(e.password.size()), QLatin1Char('.')));
    m_fields["lastLineTime"]->setText(Q(TicksText(e.lastLineTime)));
    m_fields["monthTotal"]->setText(Q(TicksText(MonthTotal(e, LocalNow()))));
    m_fields["yearTotal"]->setText(Q(TicksText(e.YearTotal())));
    m_fields["flags"]->setText(Q(FlagsText(e.flags)));
    findChild<QPushButton*>(QStringLiteral("cancel"))->setFocus();
    m_dialer.Start();
    // Read after the dialer has started, so that the dial string and the count belong to the first
    // attempt.
    m_fields["status"]->setText(Q(m_dialer.DialString()));
    m_fields["tries"]->setText(QString::number(m_dialer.Tries()));
}

void PhoneDialerDialog::Step() {
    // Lets the main loop go on calling after the end without driving the dialer further.
    if (m_finished) return;
    const StepReport r = m_dialer.Step();
    if (r.redialed) {
        m_fields["status"]->setText(Q(m_dialer.DialString()));
        m_fields["tries"]->setText(QString::number(m_dialer.Tries()));
    }
    if (r.timerChanged) m_fields["timer"]->setText(QString::number(r.timerSeconds));
    if (r.resultShown) {
        m_fields["tries"]->setText(QString::number(m_dialer.Tries()));
        m_fields["result"]->setText(Q(r.resultText));
    }
    // Comes last, so the labels already hold the final result when the closed action runs.
    if (r.connected) Finish();
}

// m_finished is set before hide and the callback, so a closed action that closes the dialog again
// returns at once instead of reporting twice.
void PhoneDialerDialog::Finish() {
    if (m_finished) return;
    m_finished = true;
    session::State().dialerActive = false;
    hide();
    if (m_actions.closed) m_actions.closed();
}

void PhoneDialerDialog::closeEvent(QCloseEvent* event) {
    Finish();
    event->accept();
}

// Qt sends Escape here. Finish hides the dialog itself, so QDialog::reject is not called.
void PhoneDialerDialog::reject() { Finish(); }

}  // namespace ov::phone::ui
